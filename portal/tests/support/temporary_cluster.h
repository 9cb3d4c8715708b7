#pragma once

// A throwaway PostgreSQL server for the tests and the load bench, when its programs are
// installed (VANTRI_PG_BIN, or the newest under /usr/lib/postgresql).

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

// A PostgreSQL cluster in a temporary folder, on a free port of 127.0.0.1, trusting local
// connections of the user "vantri". initdb refuses to run as root: then the cluster runs
// as the "postgres" user. For tests it runs without fsync; a measurement asks for a
// durable one, to compare with SQLite's synchronous commits.
class TemporaryCluster
{
public:
    ~TemporaryCluster()
    {
        if (m_started)
            run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"),
                                           QStringLiteral("immediate"), QStringLiteral("stop")});
    }

    static QString binDir()
    {
        const QString configured = qEnvironmentVariable("VANTRI_PG_BIN");
        if (!configured.isEmpty())
            return configured;
        QDir versions(QStringLiteral("/usr/lib/postgresql"));
        const QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        return found.isEmpty() ? QString()
                               : versions.filePath(found.last() + QStringLiteral("/bin"));
    }

    // The connection address, or empty with the reason in `whyNot`.
    QString start(QString *whyNot, bool durable = false)
    {
        if (!QFile::exists(binDir() + QStringLiteral("/initdb"))) {
            *whyNot = QStringLiteral("no PostgreSQL server programs (set VANTRI_PG_BIN)");
            return {};
        }
        if (::geteuid() == 0) {
            const passwd *user = ::getpwnam("postgres");
            if (!user || QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty()) {
                *whyNot =
                    QStringLiteral("running as root without a postgres user to run the cluster");
                return {};
            }
            if (::chown(QFile::encodeName(m_dir.path()).constData(), user->pw_uid, user->pw_gid) !=
                0) {
                *whyNot = QStringLiteral("cannot hand the cluster folder to the postgres user");
                return {};
            }
            m_asPostgres = true;
        }
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        m_port = port;
        if (!run(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), dataDir(), QStringLiteral("-A"), QStringLiteral("trust"),
                  QStringLiteral("-U"), QStringLiteral("vantri"), QStringLiteral("-E"),
                  QStringLiteral("UTF8"), QStringLiteral("--no-sync")})) {
            *whyNot = QStringLiteral("initdb failed");
            return {};
        }
        QString options =
            QStringLiteral("-k %1 -p %2 -c listen_addresses=127.0.0.1").arg(m_dir.path()).arg(port);
        if (!durable)
            options += QStringLiteral(" -c fsync=off");
        m_started = run(QStringLiteral("pg_ctl"),
                        {QStringLiteral("-D"), dataDir(), QStringLiteral("-o"), options,
                         QStringLiteral("-w"), QStringLiteral("-l"),
                         m_dir.filePath(QStringLiteral("log")), QStringLiteral("start")});
        if (!m_started) {
            *whyNot = QStringLiteral("the PostgreSQL server did not start");
            return {};
        }
        return QStringLiteral("postgresql://vantri@127.0.0.1:%1/postgres").arg(port);
    }

    // Another, empty database in the started cluster: its address, or empty on failure.
    QString createDatabase(const QString &name)
    {
        if (!m_started ||
            !run(QStringLiteral("createdb"),
                 {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                  QString::number(m_port), QStringLiteral("-U"), QStringLiteral("vantri"), name}))
            return {};
        return QStringLiteral("postgresql://vantri@127.0.0.1:%1/%2").arg(m_port).arg(name);
    }

private:
    QString dataDir() const { return m_dir.filePath(QStringLiteral("db")); }

    bool run(const QString &tool, const QStringList &arguments)
    {
        QProcess process;
        const QString program = binDir() + u'/' + tool;
        if (m_asPostgres)
            process.start(QStringLiteral("runuser"),
                          QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                      QStringLiteral("--"), program} +
                              arguments);
        else
            process.start(program, arguments);
        return process.waitForFinished(60'000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    bool m_asPostgres = false;
    bool m_started = false;
    quint16 m_port = 0;
};
