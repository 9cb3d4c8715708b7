#pragma once

// The world of an end-to-end test: the sample provider and the real portal as child
// processes on free local ports, the portal seeding every new device with one playlist of
// the provider, and the real root view started in-process on top of them. Plus the checks
// the tests share: that a stream really plays into the window, and screenshots.

#include <QDir>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/startup.h"
#include "player/mpv_player.h"
#include "player/mpv_video_item.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"
#include "stall_guard.h"
#include "views/app/my_app.h"

namespace e2e {

// First-time media generation by the provider takes a while on a slow machine.
inline constexpr int kPlayTimeoutMs = 90'000;

inline QByteArray firstLine(QProcess &process)
{
    if (!process.waitForStarted(10'000))
        return {};
    for (int i = 0; i < 100 && !process.canReadLine(); ++i)
        process.waitForReadyRead(100);
    return process.readLine().trimmed();
}

// The share of clearly lit pixels inside `item` in a grab of its window.
inline double litShare(QQuickItem *item)
{
    const QImage frame = item->window()->grabWindow();
    const qreal ratio = frame.width() / double(item->window()->width());
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    int lit = 0;
    int all = 0;
    for (int y = int(area.top() + 4); y < int(area.bottom() - 4); y += 4) {
        for (int x = int(area.left() + 4); x < int(area.right() - 4); x += 4) {
            const QColor c = frame.pixelColor(int(x * ratio), int(y * ratio));
            lit += c.red() + c.green() + c.blue() > 120 ? 1 : 0;
            ++all;
        }
    }
    return all ? double(lit) / all : 0;
}

template<typename T>
T *findIn(QObject *root, const QString &name = {})
{
    return root ? root->findChild<T *>(name) : nullptr;
}

// Plays: the engine says so, the position moves and lit frames reach the window.
inline void verifyPlays(MpvPlayer *player, MpvVideoItem *video)
{
    QVERIFY(player);
    QVERIFY(video);
    QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), kPlayTimeoutMs);
    const int frames = video->framesDrawn();
    QTRY_VERIFY_WITH_TIMEOUT(video->framesDrawn() > frames + 2, 20'000);
    const qint64 position = player->position();
    QTRY_VERIFY_WITH_TIMEOUT(player->position() > position + 300'000, 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(litShare(video) > 0.05, 10'000);
}

class World
{
public:
    struct Run
    {
        MyApp root;
        QQmlApplicationEngine engine;
        QQuickWindow *window = nullptr;
        ~Run() { ServiceLocator::instance().reset(); }
    };

    QString providerUrl;
    QString portalUrl; // the website; the API is under /api/
    std::unique_ptr<Run> run;

    // Starts both servers and the program; `playlistPath` is the provider address (path
    // and query) of the playlist every new device gets.
    void start(const QString &playlistPath)
    {
        // A hang on the UI thread ends the run with a message, not by the runner's watchdog.
        m_stallGuard = std::make_unique<StallGuard>();
        QVERIFY(m_home.isValid());
        QVERIFY(m_portalData.isValid());
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        // Generated media are kept beside the test between runs.
        const QString media = QDir::current().filePath(QStringLiteral("e2e-media"));

        m_provider.start(QStringLiteral(VANTRI_SAMPLE_PROVIDER),
                         {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                          QStringLiteral("--media"), media});
        const QByteArray providerLine = firstLine(m_provider);
        QVERIFY2(providerLine.startsWith("listening on "), providerLine.constData());
        providerUrl = QString::fromUtf8(providerLine.mid(13));

        m_portal.start(QStringLiteral(VANTRI_PORTAL),
                       {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                        QStringLiteral("--data"), m_portalData.path(),
                        QStringLiteral("--seed-playlist"),
                        QStringLiteral("Sample streams=") + providerUrl + playlistPath});
        const QByteArray portalLine = firstLine(m_portal);
        QVERIFY2(portalLine.startsWith("http://127.0.0.1:"), portalLine.constData());
        portalUrl = QString::fromUtf8(portalLine);

        // This device's stored portal address is the local portal.
        {
            StorageRepository storage;
            storage.initBoxStore(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                 QStringLiteral("/localData"));
            QVERIFY(storage.initCoreStorage().ok());
            storage.saveCoreData(StoreKeys::kApiUrl,
                                 QString::fromUtf8(portalLine) + QStringLiteral("/api/"));
            // And its website, as a first start would have learnt it.
            storage.saveCoreData(StoreKeys::kMainUrl, QString::fromUtf8(portalLine));
        }

        startProgram();
    }

    // The program starts (again): from its store, as a user starting it anew would.
    void startProgram()
    {
        run.reset();
        appGlobals() = AppGlobals{};
        QVERIFY(prepareRun().ok());
        run = std::make_unique<Run>();
        auto window = showRootView(run->engine);
        QVERIFY(window);
        run->window = *window;
    }

    void stop()
    {
        run.reset();
        for (QProcess *process : {&m_portal, &m_provider}) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
        }
    }

    // By object name: in the object tree, or else in the scene (what a Loader or a view
    // makes has no object parent to be found by).
    QQuickItem *item(const QString &name) const
    {
        if (auto *found = run->window->findChild<QQuickItem *>(name))
            return found;
        return inScene(run->window->contentItem(), name);
    }
    // The first object of type T anywhere in the window, popups and dialogs included.
    template<typename T>
    T *anywhere() const
    {
        QQuickItem *root = run->window->contentItem();
        while (root->parentItem())
            root = root->parentItem();
        return firstOf<T>(root);
    }
    template<typename T>
    static T *firstOf(QQuickItem *root)
    {
        if (auto *found = root->findChild<T *>(QString(), Qt::FindDirectChildrenOnly))
            return found;
        for (QQuickItem *child : root->childItems()) {
            if (T *found = firstOf<T>(child))
                return found;
        }
        return nullptr;
    }
    static QQuickItem *inScene(QQuickItem *root, const QString &name)
    {
        if (!root || root->objectName() == name)
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = inScene(child, name))
                return found;
        }
        return nullptr;
    }

    // Pictures of the screens for the documentation, in the build folder.
    void saveScreenshot(const QString &name) const
    {
        QDir::current().mkpath(QStringLiteral("screenshots"));
        run->window->grabWindow().save(QDir::current().filePath(QStringLiteral("screenshots/") +
                                                                name + QStringLiteral(".png")));
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<StallGuard> m_stallGuard;
    QTemporaryDir m_portalData;
    QProcess m_provider;
    QProcess m_portal;
};

} // namespace e2e
