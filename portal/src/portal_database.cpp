#include "portal_database.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace portal {

namespace {

struct Migration
{
    int version;
    QStringList sqlite;
    QStringList postgres;
};

// Each step moves the schema up by one version; steps are never edited once released,
// only added.
const QList<Migration> &migrations()
{
    static const QList<Migration> steps{
        {1,
         {u"CREATE TABLE devices (id INTEGER PRIMARY KEY AUTOINCREMENT, "
          "app_device_id TEXT NOT NULL UNIQUE, app_type TEXT NOT NULL, "
          "mac_address TEXT NOT NULL UNIQUE, device_key TEXT NOT NULL UNIQUE, "
          "parent_pin TEXT NOT NULL, created_at BIGINT NOT NULL)"_s,
          u"CREATE TABLE playlists (id INTEGER PRIMARY KEY AUTOINCREMENT, "
          "device_id INTEGER NOT NULL REFERENCES devices(id) ON DELETE CASCADE, "
          "playlist_name TEXT NOT NULL, playlist_type TEXT NOT NULL, url TEXT NOT NULL, "
          "username TEXT NOT NULL, password TEXT NOT NULL, created_at BIGINT NOT NULL)"_s,
          u"CREATE INDEX playlists_by_device ON playlists (device_id, id)"_s},
         {u"CREATE TABLE devices (id BIGSERIAL PRIMARY KEY, "
          "app_device_id TEXT NOT NULL UNIQUE, app_type TEXT NOT NULL, "
          "mac_address TEXT NOT NULL UNIQUE, device_key TEXT NOT NULL UNIQUE, "
          "parent_pin TEXT NOT NULL, created_at BIGINT NOT NULL)"_s,
          u"CREATE TABLE playlists (id BIGSERIAL PRIMARY KEY, "
          "device_id BIGINT NOT NULL REFERENCES devices(id) ON DELETE CASCADE, "
          "playlist_name TEXT NOT NULL, playlist_type TEXT NOT NULL, url TEXT NOT NULL, "
          "username TEXT NOT NULL, password TEXT NOT NULL, created_at BIGINT NOT NULL)"_s,
          u"CREATE INDEX playlists_by_device ON playlists (device_id, id)"_s}},
        // Website sessions and failed logins, shared by every portal on the database. A
        // session is found by the SHA-256 of its cookie, never by the cookie itself.
        {2,
         {u"CREATE TABLE web_sessions (id_hash TEXT PRIMARY KEY, csrf_token TEXT NOT NULL, "
          "device_id BIGINT NOT NULL, last_used_at BIGINT NOT NULL, flash TEXT NOT NULL)"_s,
          u"CREATE INDEX web_sessions_by_use ON web_sessions (last_used_at)"_s,
          u"CREATE TABLE login_failures (id INTEGER PRIMARY KEY AUTOINCREMENT, "
          "limit_key TEXT NOT NULL, failed_at BIGINT NOT NULL)"_s,
          u"CREATE INDEX login_failures_by_key ON login_failures (limit_key, failed_at)"_s,
          u"CREATE INDEX login_failures_by_age ON login_failures (failed_at)"_s},
         {u"CREATE TABLE web_sessions (id_hash TEXT PRIMARY KEY, csrf_token TEXT NOT NULL, "
          "device_id BIGINT NOT NULL, last_used_at BIGINT NOT NULL, flash TEXT NOT NULL)"_s,
          u"CREATE INDEX web_sessions_by_use ON web_sessions (last_used_at)"_s,
          u"CREATE TABLE login_failures (id BIGSERIAL PRIMARY KEY, "
          "limit_key TEXT NOT NULL, failed_at BIGINT NOT NULL)"_s,
          u"CREATE INDEX login_failures_by_key ON login_failures (limit_key, failed_at)"_s,
          u"CREATE INDEX login_failures_by_age ON login_failures (failed_at)"_s}},
        // The key that signs the login form's token, one for every portal on the database.
        // Sessions are stored only at login from here on: the rows of visitors who never
        // logged in go.
        {3,
         {u"CREATE TABLE portal_secrets (name TEXT PRIMARY KEY, value TEXT NOT NULL)"_s,
          u"DELETE FROM web_sessions WHERE device_id = 0"_s},
         {u"CREATE TABLE portal_secrets (name TEXT PRIMARY KEY, value TEXT NOT NULL)"_s,
          u"DELETE FROM web_sessions WHERE device_id = 0"_s}},
    };
    return steps;
}

Error sqlError(const QString &what, const QSqlError &error)
{
    // PostgreSQL adds a DETAIL line that quotes the offending values (a device key, say):
    // only the first line of its message is kept.
    const QString database = error.databaseText().section(u'\n', 0, 0).trimmed();
    return Error{Error::Kind::Io, u"%1: %2 %3"_s.arg(what, database, error.driverText()).trimmed()};
}

QString nextConnectionName()
{
    static QAtomicInt counter;
    return u"vantri-portal-%1"_s.arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

bool applyPostgresUrl(QSqlDatabase &database, const QString &url, QString *problem)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || (parsed.scheme() != u"postgresql" && parsed.scheme() != u"postgres") ||
        parsed.host().isEmpty() || parsed.path().size() < 2) {
        *problem = u"--database must look like postgresql://user:password@host:5432/name"_s;
        return false;
    }
    database.setHostName(parsed.host());
    database.setPort(parsed.port(5432));
    database.setUserName(parsed.userName(QUrl::FullyDecoded));
    database.setPassword(parsed.password(QUrl::FullyDecoded));
    database.setDatabaseName(parsed.path().mid(1));
    QStringList options;
    for (const auto &[key, value] : QUrlQuery(parsed).queryItems(QUrl::FullyDecoded))
        options.append(key + u'=' + value);
    database.setConnectOptions(options.join(u';'));
    return true;
}

PortalDatabase::PortalDatabase(QString connectionName, bool postgres)
    : m_connectionName(std::move(connectionName))
    , m_postgres(postgres)
{}

PortalDatabase::~PortalDatabase()
{
    {
        QSqlDatabase database = connection();
        database.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase PortalDatabase::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

Result<std::unique_ptr<PortalDatabase>> PortalDatabase::open(const DatabaseSettings &settings)
{
    const bool postgres = !settings.postgresUrl.isEmpty();
    const QString name = nextConnectionName();
    std::unique_ptr<PortalDatabase> self(new PortalDatabase(name, postgres));
    QSqlDatabase database = QSqlDatabase::addDatabase(postgres ? u"QPSQL"_s : u"QSQLITE"_s, name);
    if (!database.isValid())
        return Error{Error::Kind::Io, u"the Qt SQL driver for %1 is not installed"_s.arg(
                                          postgres ? u"PostgreSQL"_s : u"SQLite"_s)};
    if (postgres) {
        QString problem;
        if (!applyPostgresUrl(database, settings.postgresUrl, &problem))
            return Error{Error::Kind::InvalidArgument, problem};
    } else {
        database.setDatabaseName(settings.sqliteFile);
        database.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s);
    }
    if (!database.open())
        return sqlError(u"cannot open the database"_s, database.lastError());
    if (!postgres) {
        if (auto configured = self->configureSqlite(); !configured)
            return configured.error();
    }
    if (auto migrated = self->migrate(); !migrated)
        return migrated.error();
    return self;
}

VoidResult PortalDatabase::configureSqlite()
{
    // WAL lets readers go on while a write commits; FULL makes each commit wait for the
    // disk, which is what "acknowledged" has to mean after a kill or a power cut.
    for (const QString &pragma : {u"PRAGMA journal_mode=WAL"_s, u"PRAGMA synchronous=FULL"_s,
                                  u"PRAGMA foreign_keys=ON"_s}) {
        if (auto done = query(pragma); !done)
            return done.error();
    }
    auto mode = query(u"PRAGMA journal_mode"_s);
    if (!mode)
        return mode.error();
    if (!mode->next() || mode->value(0).toString().toLower() != u"wal")
        return Error{Error::Kind::Io, u"the SQLite file cannot be put into WAL mode"_s};
    return success();
}

Result<QSqlQuery> PortalDatabase::query(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    // Without values there is nothing to bind; PostgreSQL cannot prepare schema changes.
    if (values.isEmpty()) {
        if (!query.exec(sql))
            return sqlError(u"a statement failed"_s, query.lastError());
        return query;
    }
    if (!query.prepare(sql))
        return sqlError(u"cannot prepare a statement"_s, query.lastError());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return sqlError(u"a statement failed"_s, query.lastError());
    return query;
}

VoidResult PortalDatabase::transaction(const std::function<VoidResult()> &work)
{
    QSqlDatabase database = connection();
    if (!database.transaction())
        return sqlError(u"cannot begin a transaction"_s, database.lastError());
    VoidResult result = work();
    if (!result) {
        database.rollback();
        return result;
    }
    if (!database.commit()) {
        const Error error = sqlError(u"cannot commit"_s, database.lastError());
        database.rollback();
        return error;
    }
    return success();
}

Result<int> PortalDatabase::schemaVersion()
{
    auto rows = query(u"SELECT version FROM portal_schema"_s);
    if (!rows)
        return rows.error();
    return rows->next() ? rows->value(0).toInt() : 0;
}

VoidResult PortalDatabase::migrate()
{
    if (!m_postgres)
        return migrateSteps();
    // Portals started together on one PostgreSQL database take turns: the first upgrades,
    // the others then find the schema current. SQLite's write lock does this by itself.
    constexpr qint64 kMigrationLock = 0x76616e747269; // any number, the same in every portal
    if (auto locked = query(u"SELECT pg_advisory_lock(?)"_s, {kMigrationLock}); !locked)
        return locked.error();
    VoidResult migrated = migrateSteps();
    if (auto unlocked = query(u"SELECT pg_advisory_unlock(?)"_s, {kMigrationLock});
        !unlocked && migrated)
        return unlocked.error();
    return migrated;
}

VoidResult PortalDatabase::migrateSteps()
{
    if (auto table =
            query(u"CREATE TABLE IF NOT EXISTS portal_schema (version INTEGER NOT NULL)"_s);
        !table)
        return table.error();
    auto version = schemaVersion();
    if (!version)
        return version.error();
    if (*version > kSchemaVersion)
        return Error{Error::Kind::Corrupt,
                     u"the database has schema version %1, newer than this portal's %2: "
                     "run a newer portal"_s.arg(*version)
                         .arg(kSchemaVersion)};
    bool hasRow = *version > 0;
    for (const Migration &step : migrations()) {
        if (step.version <= *version)
            continue;
        auto applied = transaction([&]() -> VoidResult {
            for (const QString &sql : m_postgres ? step.postgres : step.sqlite) {
                if (auto done = query(sql); !done)
                    return done.error();
            }
            auto done =
                hasRow ? query(u"UPDATE portal_schema SET version = ?"_s, {step.version})
                       : query(u"INSERT INTO portal_schema (version) VALUES (?)"_s, {step.version});
            return done ? success() : VoidResult(done.error());
        });
        hasRow = hasRow || applied.ok();
        if (!applied)
            return Error{applied.error().kind,
                         u"migration to schema version %1 failed: %2"_s.arg(step.version)
                             .arg(applied.error().message)};
    }
    return success();
}

} // namespace portal
