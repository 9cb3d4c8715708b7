// Qt Quick tests of the settings' parental-control dialogs, opened in the dialog layer of
// the root view as the settings open them, over a small catalogue and a fake portal.

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include "fake_portal.h"
#include "quick_root.h"
#include "shared/config/app_globals.h"

class ParentalSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        if (m_quick.prepare(engine)) {
            m_portal = std::make_unique<FakePortal>();
            m_portal->answer(QStringLiteral("/api//changeParentPin"),
                             QJsonObject{{QStringLiteral("status"), QStringLiteral("success")}});
            m_portal->server.reply(QStringLiteral("/sample.m3u"), 200, samplePlaylist(),
                                   "audio/x-mpegurl");
            appGlobals().apiUrl = m_portal->base(QStringLiteral("/api/"));
            appGlobals().macAddress = QStringLiteral("86:3b:08:bc:e5:e0");
        }
        engine->rootContext()->setContextProperty(
            QStringLiteral("samplePlaylistUrl"),
            m_portal->server.url(QStringLiteral("/sample.m3u")));
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), this);
        engine->rootContext()->setContextProperty(
            QStringLiteral("screenshotDir"),
            QDir::current().filePath(QStringLiteral("screenshots")));
        QDir::current().mkpath(QStringLiteral("screenshots"));
    }
    void cleanupTestCase()
    {
        m_quick.reset();
        m_portal.reset();
    }

    // The PIN codes the portal was sent, in order.
    Q_INVOKABLE QStringList sentPins() const
    {
        QStringList pins;
        for (const QJsonObject &request : m_portal->decodedRequests)
            pins.append(request.value(QStringLiteral("pin_code")).toString());
        return pins;
    }

    // The stored list of hidden categories of the open data box.
    Q_INVOKABLE QString lockedChannels() const
    {
        return service<StorageRepository>().getStringData(QStringLiteral("locked-channels"));
    }
    // Back to no stored PIN: the shipped one is in force.
    Q_INVOKABLE void resetLockCode()
    {
        service<StorageRepository>().saveCoreData(QStringLiteral("lock-code"), QString());
    }
    Q_INVOKABLE void setLockedChannels(const QString &text)
    {
        service<StorageRepository>().saveStringData(QStringLiteral("locked-channels"), text);
    }

private:
    static QByteArray samplePlaylist()
    {
        QByteArray text = "#EXTM3U\n";
        int n = 0;
        for (const char *group : {"News", "Sport", "Kids", "Documentary", "Music", "XXX Late"}) {
            text += "#EXTINF:-1 group-title=\"" + QByteArray(group) + "\"," + group +
                    " 1\nhttp://127.0.0.1:9/live/" + QByteArray::number(++n) + ".ts\n";
        }
        for (const char *group : {"Action", "Comedy", "Drama"}) {
            text += "#EXTINF:-1 group-title=\"" + QByteArray(group) + "\",A " + group +
                    " film\nhttp://127.0.0.1:9/movie/u/p/" + QByteArray::number(++n) + ".mp4\n";
        }
        return text;
    }

    std::unique_ptr<FakePortal> m_portal;
    QuickRoot m_quick;
};

QUICK_TEST_MAIN_WITH_SETUP(parental, ParentalSetup)
#include "tst_parental_views.moc"
