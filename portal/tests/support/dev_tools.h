#pragma once

// A headless Chromium driven through its DevTools protocol over a WebSocket: start it,
// call protocol methods and wait for their answers or for events. Only what the website
// test needs; every wait turns the event loop, so servers on the test's thread keep going.

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include "test_http.h"

class DevTools
{
public:
    ~DevTools()
    {
        m_socket.close();
        m_browser.kill();
        m_browser.waitForFinished(5000);
    }

    // The browser program, or empty when none is installed.
    static QString findBrowser()
    {
        const QString configured = qEnvironmentVariable("VANTRI_CHROMIUM");
        if (!configured.isEmpty())
            return configured;
        for (const QString &name :
             {QStringLiteral("chromium"), QStringLiteral("chromium-browser")}) {
            const QString path = QStandardPaths::findExecutable(name);
            if (!path.isEmpty())
                return path;
        }
        return {};
    }

    // Starts the browser with a fresh profile and connects to its one page.
    bool start(const QString &program)
    {
        m_browser.setProgram(program);
        m_browser.setArguments(
            {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
             QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"),
             QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
             QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
             QStringLiteral("--window-size=1280,900"), QStringLiteral("--remote-debugging-port=0"),
             QStringLiteral("--user-data-dir=") + m_profile.path(), QStringLiteral("about:blank")});
        m_browser.setProcessChannelMode(QProcess::MergedChannels);
        m_browser.start();
        if (!m_browser.waitForStarted(10'000))
            return false;
        // The browser writes its debugging port into the profile once it listens.
        QFile portFile(QDir(m_profile.path()).filePath(QStringLiteral("DevToolsActivePort")));
        for (int i = 0; i < 200 && !(portFile.exists() && portFile.size() > 0); ++i)
            wait(50);
        if (!portFile.open(QIODevice::ReadOnly))
            return false;
        const QByteArray port = portFile.readLine().trimmed();
        TestHttp http;
        const HttpAnswer targets =
            http.get(QUrl(QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port) +
                          QStringLiteral("/json/list")));
        QString pageSocket;
        for (const QJsonValue &target : QJsonDocument::fromJson(targets.body).array()) {
            if (target.toObject().value(QStringLiteral("type")).toString() == u"page")
                pageSocket =
                    target.toObject().value(QStringLiteral("webSocketDebuggerUrl")).toString();
        }
        if (pageSocket.isEmpty())
            return false;
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket,
                         [this](const QString &text) { receive(text); });
        QEventLoop loop;
        QObject::connect(&m_socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        m_socket.open(QUrl(pageSocket));
        loop.exec();
        return m_socket.state() == QAbstractSocket::ConnectedState;
    }

    // The "result" of a protocol method; empty (and lastError set) on failure.
    QJsonObject call(const QString &method, const QJsonObject &params = {})
    {
        const int id = ++m_lastId;
        m_socket.sendTextMessage(
            QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                                        {QStringLiteral("method"), method},
                                                        {QStringLiteral("params"), params}})
                                  .toJson(QJsonDocument::Compact)));
        for (int i = 0; i < 300 && !m_answers.contains(id); ++i)
            wait(50);
        const QJsonObject answer = m_answers.take(id);
        lastError = answer.value(QStringLiteral("error"))
                        .toObject()
                        .value(QStringLiteral("message"))
                        .toString();
        if (answer.isEmpty())
            lastError = QStringLiteral("no answer to ") + method;
        return answer.value(QStringLiteral("result")).toObject();
    }

    // The value of a script run in the page.
    QJsonValue evaluate(const QString &script)
    {
        const QJsonObject result =
            call(QStringLiteral("Runtime.evaluate"),
                 {{QStringLiteral("expression"), script}, {QStringLiteral("returnByValue"), true}});
        return result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
    }

    // Runs `action` and waits for the page load that it causes.
    bool loadAfter(const std::function<void()> &action)
    {
        m_events.clear();
        action();
        for (int i = 0; i < 300; ++i) {
            if (m_events.contains(QStringLiteral("Page.loadEventFired")))
                return true;
            wait(50);
        }
        return false;
    }

    // A PNG of the page as it is drawn now.
    QByteArray screenshot()
    {
        const QJsonObject result = call(QStringLiteral("Page.captureScreenshot"),
                                        {{QStringLiteral("format"), QStringLiteral("png")}});
        return QByteArray::fromBase64(result.value(QStringLiteral("data")).toString().toLatin1());
    }

    QString lastError;

private:
    void receive(const QString &text)
    {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.contains(QStringLiteral("id")))
            m_answers.insert(message.value(QStringLiteral("id")).toInt(), message);
        else
            m_events.append(message.value(QStringLiteral("method")).toString());
    }

    static void wait(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QTemporaryDir m_profile;
    QProcess m_browser;
    QWebSocket m_socket;
    int m_lastId = 0;
    QHash<int, QJsonObject> m_answers;
    QStringList m_events;
};
