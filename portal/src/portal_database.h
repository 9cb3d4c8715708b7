#pragma once

// Contract: PortalDatabase owns one Qt SQL connection, to an SQLite file (the default) or
// to PostgreSQL, and the portal's schema in it. open() creates or migrates the schema to
// kSchemaVersion; a database written by a newer portal is refused rather than guessed at.
// Several portals may share one PostgreSQL database; they upgrade it one at a time.
// SQLite runs in WAL mode with full synchronisation, so a committed transaction survives
// the process being killed. Every statement goes through query() with bound values; no
// value is ever spliced into SQL text. Errors come back as results whose messages carry
// the driver's text but never a bound value (passwords pass through here).
// One thread only: the thread that opened it.

#include <functional>
#include <memory>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include "shared/utils/result.h"

namespace portal {

struct DatabaseSettings
{
    QString sqliteFile;  // used when postgresUrl is empty
    QString postgresUrl; // postgresql://user:password@host:port/name[?option=value...]
};

class PortalDatabase
{
public:
    static constexpr int kSchemaVersion = 3;

    static Result<std::unique_ptr<PortalDatabase>> open(const DatabaseSettings &settings);
    ~PortalDatabase();
    PortalDatabase(const PortalDatabase &) = delete;
    PortalDatabase &operator=(const PortalDatabase &) = delete;

    bool isPostgres() const { return m_postgres; }
    Result<int> schemaVersion();

    // Prepares sql, binds values in order, runs it.
    Result<QSqlQuery> query(const QString &sql, const QVariantList &values = {});
    // Runs work inside one transaction: committed when it succeeds, rolled back otherwise.
    VoidResult transaction(const std::function<VoidResult()> &work);

private:
    PortalDatabase(QString connectionName, bool postgres);
    QSqlDatabase connection() const;
    VoidResult migrate();
    VoidResult migrateSteps();
    VoidResult configureSqlite();

    QString m_connectionName;
    bool m_postgres = false;
};

// The parts of a postgresql:// address as Qt's driver takes them; false when it is not one.
bool applyPostgresUrl(QSqlDatabase &database, const QString &url, QString *problem);

} // namespace portal
