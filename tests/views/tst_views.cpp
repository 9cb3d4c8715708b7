// Qt Quick tests of the shared controls and screens, run against the real root view.

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "fake_http_server.h"
#include "quick_root.h"
#include "shared/config/app_globals.h"

class ViewsSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        if (m_quick.prepare(engine)) {
            // What the portal would have given this device.
            appGlobals().macAddress = QStringLiteral("86:3b:08:bc:e5:e0");
            appGlobals().deviceKey = QStringLiteral("412735");
            // The screens' catalogue is an M3U playlist: its entries play their own addresses.
            appGlobals().isM3u = true;
            // What an Xtream login would have given: the account's expiry in seconds.
            m_quick.root().user()->updateExpired(QStringLiteral("1800121315"));
            m_server = std::make_unique<FakeHttpServer>();
            m_server->reply(QStringLiteral("/sample.m3u"), 200, samplePlaylist(),
                            "audio/x-mpegurl");
        }
        // A small catalogue for the screens, and where their pictures go (the build folder).
        engine->rootContext()->setContextProperty(QStringLiteral("samplePlaylistUrl"),
                                                  m_server->url(QStringLiteral("/sample.m3u")));
        engine->rootContext()->setContextProperty(
            QStringLiteral("screenshotDir"),
            QDir::current().filePath(QStringLiteral("screenshots")));
        QDir::current().mkpath(QStringLiteral("screenshots"));
    }
    void cleanupTestCase()
    {
        m_quick.reset();
        m_server.reset();
    }

private:
    static QByteArray samplePlaylist()
    {
        QByteArray text = "#EXTM3U\n";
        const char *groups[] = {"News", "Sport", "Kids", "Documentary", "Music", "XXX Late"};
        int n = 0;
        for (const char *group : groups) {
            for (int i = 0; i < 3; ++i, ++n) {
                text += "#EXTINF:-1 tvg-name=\"" + QByteArray(group) + ' ' + QByteArray::number(i) +
                        "\" group-title=\"" + group + "\"," + group + ' ' + QByteArray::number(i) +
                        "\nhttp://127.0.0.1:9/live/" + QByteArray::number(n) + ".ts\n";
            }
        }
        const char *films[] = {"Action", "Comedy", "Drama"};
        for (const char *group : films) {
            text += "#EXTINF:-1 group-title=\"" + QByteArray(group) + "\",A " + group +
                    " film\n"
                    "http://127.0.0.1:9/movie/u/p/" +
                    QByteArray::number(++n) + ".mp4\n";
        }
        return text;
    }

    std::unique_ptr<FakeHttpServer> m_server;
    QuickRoot m_quick;
};

QUICK_TEST_MAIN_WITH_SETUP(views, ViewsSetup)
#include "tst_views.moc"
