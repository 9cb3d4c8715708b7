// Soak: the whole program over a long session, for memory that grows. The real portal hands
// this device the sample provider's account, the real root view starts in-process (headless
// unless QT_QPA_PLATFORM says otherwise), and the live TV page is driven as a user would:
// zaps through a category's channels, now and then full window and back, now and then
// Back to the home screen and into the category again (so players and pages are made and
// destroyed); then one channel plays full window for a long time. The resident memory of
// the process is printed every minute, and at the end its growth from the fifth minute on.
//
// Usage: bench_soak [--zaps N] [--play-minutes M] [--media DIR]
//   defaults: 2000 zaps, 30 minutes of play; --media keeps the provider's generated
//   streams between runs.

#include <cstdio>
#include <malloc.h>
#include <memory>

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "app/startup.h"
#include "bench_util.h"
#include "blocs/content/content_bloc.h"
#include "player/mpv_player.h"
#include "player/mpv_threads.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"
#include "views/app/my_app.h"
#include "views/channels/channels_controller.h"
#include "views/home_screen/home_controller.h"

using namespace Qt::StringLiterals;

namespace {

// These four pace the zap loop: each zap waits up to kZapLimitMs for playback and then dwells
// kDwellMs. Every kFullEvery-th zap (25, 50, …) also enters and leaves the full window. Every
// kReopenEvery-th zap (100, 200, …) leaves the page and opens it again. As 100 is a multiple of
// 25, those zaps do both, the full window first.
constexpr int kDwellMs = 300;     // watching each channel briefly before the next
constexpr int kZapLimitMs = 5000; // a channel that does not play by then is passed over
constexpr int kReopenEvery = 100; // zaps between a Back and a new visit of the page
constexpr int kFullEvery = 25;    // zaps between two visits of the full window

// Runs a nested event loop for the given time, so timers, network replies and the scene keep
// working while main() waits; the sampler's minute report also only fires inside these loops.
void pump(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Polls done() every 20 ms. It returns true at once if the condition already holds, and false once
// more than limitMs have passed. The check comes before the time test, so a condition met during
// the last pump still counts, and the overshoot is about one pump.
template<typename Done>
bool waitFor(Done done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        pump(20);
    }
    return true;
}

// Waits up to 10 s for the process to start, then up to 600 × 100 ms (about a minute) for a whole
// line. Callers test the line's prefix, so an empty or partial line counts as a failed start.
QByteArray firstLine(QProcess &process)
{
    if (!process.waitForStarted(10'000))
        return {};
    for (int i = 0; i < 600 && !process.canReadLine(); ++i)
        process.waitForReadyRead(100);
    return process.readLine().trimmed();
}

// Depth-first over visual children, the root itself first; null for a null root or when no item
// has that objectName.
QQuickItem *inScene(QQuickItem *root, const QString &name)
{
    if (!root || root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = inScene(child, name))
            return found;
    }
    return nullptr;
}

// findChild covers the QObject tree; the walk over childItems() also covers QML items whose visual
// parent is not their QObject parent.
template<typename T>
T *firstOf(QObject *root)
{
    if (!root)
        return nullptr;
    if (auto *found = root->findChild<T *>())
        return found;
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems()) {
            if (T *found = firstOf<T>(child))
                return found;
        }
    }
    return nullptr;
}

// KiB divided by 1024, e.g. 204800 KiB gives 200.0 MB.
double megabytes()
{
    return double(residentKiB()) / 1024.0;
}

// What the allocator holds: in use (small blocks and mapped big ones) and free but kept.
struct Heap
{
    double inUse = 0;
    double kept = 0;
};
Heap heap()
{
    // From glibc's mallinfo2: uordblks (small blocks in use) plus hblkhd (mmapped blocks) is in
    // use, and fordblks is free space the allocator keeps; both are divided by 2^20.
    const struct mallinfo2 info = mallinfo2();
    return {double(info.uordblks + info.hblkhd) / 1048576.0, double(info.fordblks) / 1048576.0};
}

} // namespace

int main(int argc, char *argv[])
{
    // A platform already chosen is kept, otherwise offscreen; this must be set before
    // QGuiApplication is built, as the platform plugin is picked there.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption zapsOption(u"zaps"_s, u"channel switches"_s, u"N"_s, u"2000"_s);
    const QCommandLineOption playOption(u"play-minutes"_s, u"minutes of play after them"_s, u"M"_s,
                                        u"30"_s);
    const QCommandLineOption mediaOption(u"media"_s, u"folder of generated streams"_s, u"DIR"_s);
    parser.addOptions({zapsOption, playOption, mediaOption});
    parser.addHelpOption();
    parser.process(app);
    // A value that is not a number reads as 0: zero zaps skips the zap loop, and zero minutes ends
    // the play phase at once.
    const int zaps = parser.value(zapsOption).toInt();
    const int playMinutes = parser.value(playOption).toInt();

    QTemporaryDir home;
    QTemporaryDir portalData;
    QTemporaryDir scratchMedia;
    // Points the app-data location used below at a fresh temporary home, so this run neither reads
    // nor writes an earlier run's local data.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const QString media =
        parser.isSet(mediaOption) ? parser.value(mediaOption) : scratchMedia.path();
    QDir().mkpath(media);

    QProcess provider;
    provider.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the system choose; the provider reports its address as its first line.
    provider.start(QStringLiteral(VANTRI_SAMPLE_PROVIDER),
                   {u"--listen"_s, u"127.0.0.1:0"_s, u"--media"_s, media});
    const QByteArray providerLine = firstLine(provider);
    if (!providerLine.startsWith("listening on ")) {
        std::fprintf(stderr, "the sample provider did not start\n");
        return 1;
    }
    // Skips the 13 characters of "listening on ", leaving the provider's base URL.
    const QString providerUrl = QString::fromUtf8(providerLine.mid(13));
    QProcess portal;
    portal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    portal.start(QStringLiteral(VANTRI_PORTAL),
                 {u"--listen"_s, u"127.0.0.1:0"_s, u"--data"_s, portalData.path(),
                  u"--seed-playlist"_s,
                  u"Sample streams="_s + providerUrl +
                      u"/get.php?username=demo&password=demo&type=m3u_plus"_s});
    const QByteArray portalLine = firstLine(portal);
    if (!portalLine.startsWith("http://127.0.0.1:")) {
        std::fprintf(stderr, "the portal did not start\n");
        return 1;
    }
    {
        // Writes the portal's URLs into the app-data store the app reads at start, inside a block
        // so this StorageRepository is gone before prepareRun().
        StorageRepository storage;
        storage.initBoxStore(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                             u"/localData"_s);
        if (!storage.initCoreStorage().ok())
            return 1;
        storage.saveCoreData(StoreKeys::kApiUrl, QString::fromUtf8(portalLine) + u"/api/"_s);
        storage.saveCoreData(StoreKeys::kMainUrl, QString::fromUtf8(portalLine));
    }

    if (!prepareRun().ok())
        return 1;
    QElapsedTimer clock;
    clock.start();
    // -1 marks the fifth minute as not yet reached; the growth line is printed only when the run
    // lasted that long.
    double fifthMinute = -1;
    double last = 0;
    QString phase = u"start"_s;
    int zapsDone = 0;
    int passedOver = 0;
    int minute = 0;
    // Every minute, whatever the loops below are doing.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        ++minute;
        last = megabytes();
        if (minute == 5)
            fifthMinute = last;
        const Heap now = heap();
        std::printf("minute %3d  %-4s zaps %5d  resident %6.1f MB  heap in use %6.1f MB, "
                    "free but kept %6.1f MB\n",
                    minute, qPrintable(phase), zapsDone, last, now.inUse, now.kept);
        std::fflush(stdout);
    });
    sampler.start(60'000);

    {
        // Root and engine live in this block, so the views and players are destroyed before the
        // service locator is reset and the mpv threads are awaited.
        MyApp root;
        QQmlApplicationEngine engine;
        auto window = showRootView(engine);
        if (!window)
            return 1;
        QQuickWindow *shown = *window;
        const auto item = [&](const QString &name) { return inScene(shown->contentItem(), name); };
        // The catalogue wait starts only once the home screen is found; each wait may take up to a
        // minute.
        if (!waitFor([&] { return item(u"homeScreen"_s) != nullptr; }, 60'000) ||
            !waitFor([&] { return root.content()->state().status == ContentProcessStatus::LOADED; },
                     60'000)) {
            std::fprintf(stderr, "the home screen or the catalogue never came\n");
            return 1;
        }
        std::printf("started in %.1f s, resident %.1f MB, scene graph on %s\n",
                    clock.elapsed() / 1000.0, megabytes(),
                    shown->rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                        ? "the software renderer"
                        : "OpenGL");

        // Picks the third category (index 2) of panel 0 by its "position" value. It returns null
        // when there is no home controller or fewer than three categories, otherwise the last
        // channels controller seen within 20 s, which may be null.
        const auto openLive = [&]() -> ChannelsController * {
            auto *homeController = firstOf<HomeController>(item(u"homeScreen"_s));
            if (!homeController)
                return nullptr;
            const QVariantList panel = homeController->panelCategories(0);
            if (panel.size() < 3)
                return nullptr;
            homeController->selectCategory(0, panel.at(2).toMap().value(u"position"_s).toInt());
            ChannelsController *channels = nullptr;
            waitFor(
                [&] {
                    channels = firstOf<ChannelsController>(item(u"channelsScreen"_s));
                    return channels && !channels->channels().isEmpty();
                },
                20'000);
            return channels;
        };
        // Playing means the first playlist entry is this URL and the position has moved past zero,
        // not merely that the stream was opened.
        const auto playing = [](ChannelsController *channels, const QString &url) {
            MpvPlayer *player = channels->player();
            return player && player->isPlaying() && player->playlist().value(0) == url &&
                   player->position() > 0;
        };

        phase = u"zap"_s;
        ChannelsController *channels = openLive();
        if (!channels) {
            std::fprintf(stderr, "the live TV page did not open\n");
            return 1;
        }
        bool forward = true;
        while (zapsDone < zaps) {
            const int count = int(channels->channels().size());
            const int index = channels->selectedChannelIndex();
            // Bounces between the ends of the list: with 4 channels, at index 3 going forward the
            // direction flips and skip(false) goes to 2; with a single channel the direction flips
            // on each zap.
            if (forward && index + 1 >= count)
                forward = false;
            else if (!forward && index <= 0)
                forward = true;
            channels->skip(forward);
            ++zapsDone;
            // The URL is read right after the skip and names the channel to wait for; a channel
            // not playing within kZapLimitMs is counted as passed over and the loop moves on.
            const QString url = channels->player()->playlist().value(0);
            if (!waitFor([&] { return playing(channels, url); }, kZapLimitMs))
                ++passedOver;
            pump(kDwellMs);
            if (zapsDone % kFullEvery == 0) {
                channels->enterFullPlayer();
                pump(kDwellMs);
                channels->leaveFullPlayer();
            }
            if (zapsDone % kReopenEvery == 0) {
                // The old controller belongs to the page being left, so channels is replaced by
                // the one from the new visit.
                channels->goBack();
                if (!waitFor([&] { return item(u"channelsScreen"_s) == nullptr; }, 10'000) ||
                    !(channels = openLive())) {
                    std::fprintf(stderr, "the live TV page did not come back\n");
                    return 1;
                }
            }
        }
        std::printf("%d zaps in %.1f min, %d passed over (not playing within %d ms)\n", zapsDone,
                    clock.elapsed() / 60000.0, passedOver, kZapLimitMs);

        phase = u"play"_s;
        channels->enterFullPlayer();
        const qint64 playUntil = clock.elapsed() + qint64(playMinutes) * 60'000;
        // Pumping in one-second steps keeps the sampler printing through the long play.
        while (clock.elapsed() < playUntil)
            pump(1000);
        last = megabytes();
        std::printf("end after %.1f min: resident %.1f MB\n", clock.elapsed() / 60000.0, last);
        if (fifthMinute >= 0)
            std::printf("growth from the fifth minute to the end: %+.1f MB (aim: under 10 MB)\n",
                        last - fifthMinute);
    }
    // Teardown after the views are gone: services reset, mpv threads awaited for up to 10 s, then
    // each child process gets 5 s to terminate before it is killed.
    ServiceLocator::instance().reset();
    mpv_threads::waitForAll(std::chrono::seconds(10));
    for (QProcess *process : {&portal, &provider}) {
        process->terminate();
        if (!process->waitForFinished(5000))
            process->kill();
    }
    return 0;
}
