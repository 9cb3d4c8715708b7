#pragma once

// The real vantri-portal program, started by a test on a free port of 127.0.0.1 with a
// data folder of the test's. The address comes from the first line it prints. Its log
// goes to the test's standard error.

#include <QProcess>
#include <QProcessEnvironment>

class PortalProcess
{
public:
    ~PortalProcess() { stop(); }

    static QString program() { return qEnvironmentVariable("VANTRI_PORTAL"); }

    bool start(const QString &dataDir, const QStringList &extra = {})
    {
        m_process.setProgram(program());
        m_process.setArguments(QStringList{QStringLiteral("--listen"),
                                           QStringLiteral("127.0.0.1:0"), QStringLiteral("--data"),
                                           dataDir} +
                               extra);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10'000))
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10'000))
                return false;
        }
        m_url = QString::fromUtf8(m_process.readLine()).trimmed();
        return m_url.startsWith(u"http://127.0.0.1:");
    }
    QString url() const { return m_url; }
    // SIGKILL: the process gets no chance to finish anything.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(10'000);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10'000))
            kill();
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QString m_url;
};
