// Zapping: the time from a channel being chosen (MpvPlayer::open called) to its first frame
// drawn in the window (MpvVideoItem::frameDrawn), for the sample provider's MPEG-TS and HLS
// live addresses, with one player switching through the channels as a user does; next to
// the mpv command-line player on the same addresses in the same run; and the resident
// memory of this process over many channel switches.
//
// Which frameDrawn is the new channel's: libmpv may still redraw the channel before (or
// black) after the new file has loaded, so "the first frameDrawn after the load" can be the
// old picture. A second libmpv client on the player's core sees "playback-restart", which
// the core sends once the item's render has taken the new file's first frame; the item
// renders as soon as libmpv has a frame, so the first frameDrawn after the restart is the
// new channel's picture in the window.
//
// The reference: one idle `mpv` process, started before any timing so that its start-up is
// not counted, driven over its JSON IPC socket. A zap sends `loadfile URL replace` and ends
// at the new entry's "playback-restart": its VO has output the first frame. The VO is
// --vo=image (JPEG into a scratch folder), a real conversion and output of each frame;
// --vo=null is no lower bound with this mpv, which then starts the new video chain ~24 ms
// later. Both sides use hwdec=no, ao=null and our network options.
//
// Usage: bench_zap [--channels N] [--rounds N] [--switches N] [--media DIR]
//   --media DIR keeps the generated streams there (default: a temporary folder, so each
//   run first spends ~3 s of ffmpeg per address, before any timing).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <optional>
#include <thread>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <mpv/client.h>
#include <qcoro/qcorotask.h>

#include "bench_util.h"
#include "player/mpv_player.h"
#include "player/mpv_video_item.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kZapTimeoutMs = 15'000;
constexpr int kDwellMs = 400;    // watching each channel briefly before the next
constexpr int kSettleMs = 1'000; // before reading the resident memory
const QStringList kChannelIds{u"101"_s, u"102"_s, u"103"_s, u"104"_s, u"105"_s, u"106"_s};
const char *const kFormats[] = {"ts", "m3u8"};
const char *const kFormatNames[] = {"MPEG-TS", "HLS"};

// One clock for every thread.
qint64 now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void pump(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// All times from the call that chose the channel, in ms; -1 when it never came.
struct Zap
{
    double loaded = -1;  // file loaded (demuxer opened, decoders made)
    double restart = -1; // mpv's playback-restart: first frame taken by the VO
    double frame = -1;   // ours: first frame drawn in the window
    // Ours: the scene graph frame that drew it (sync = the item's updatePaintNode, which
    // runs mpv's software render and makes the texture; paint = drawing the scene).
    double syncStart = -1;
    double sync = -1;
    double paint = -1;
    int redraws = 0; // ours: frames drawn between the call and the new picture
    bool ok(bool ours) const { return ours ? frame >= 0 : restart >= 0; }
};

struct Figures
{
    QList<Zap> zaps;
    int failed = 0;

    void add(const Zap &zap, bool ours)
    {
        if (zap.ok(ours))
            zaps.append(zap);
        else
            ++failed;
    }
    double medianOf(double Zap::*field) const
    {
        QList<double> values;
        for (const Zap &zap : zaps)
            values.append(zap.*field);
        return median(values);
    }
    double maxOf(double Zap::*field) const
    {
        double most = -1;
        for (const Zap &zap : zaps)
            most = std::max(most, zap.*field);
        return most;
    }
    int redraws() const
    {
        int sum = 0;
        for (const Zap &zap : zaps)
            sum += zap.redraws;
        return sum;
    }
};

// A second client on the player's core: it receives the core's events too, without
// touching the player's own queue.
class RestartWatch
{
public:
    explicit RestartWatch(mpv_handle *core)
        : m_client(mpv_create_client(core, "bench"))
    {
        if (m_client)
            m_thread = std::thread([this] { run(); });
    }
    ~RestartWatch()
    {
        if (!m_client)
            return;
        m_quit = true;
        mpv_wakeup(m_client);
        m_thread.join();
        mpv_destroy(m_client);
    }
    bool isValid() const { return m_client != nullptr; }

    // Before a loadfile: the next file's restart is wanted.
    void arm()
    {
        m_started = false;
        m_restartAt = 0;
    }
    qint64 restartAt() const { return m_restartAt; } // 0 until then

private:
    void run()
    {
        while (!m_quit) {
            const mpv_event *event = mpv_wait_event(m_client, -1);
            const qint64 at = now();
            if (event->event_id == MPV_EVENT_SHUTDOWN)
                break;
            if (event->event_id == MPV_EVENT_START_FILE)
                m_started = true;
            else if (event->event_id == MPV_EVENT_PLAYBACK_RESTART && m_started && !m_restartAt)
                m_restartAt = at;
        }
    }

    mpv_handle *m_client;
    std::thread m_thread;
    std::atomic<bool> m_quit = false;
    std::atomic<bool> m_started = false;
    std::atomic<qint64> m_restartAt = 0;
};

// Our player and its item in a window of the application's size.
class Ours
{
public:
    Ours()
    {
        m_window.resize(1280, 720);
        m_item = new MpvVideoItem(m_window.contentItem());
        m_item->setSize(QSizeF(1280, 720));
        m_window.show();
        m_item->setPlayer(&m_player);
        if (m_player.isValid())
            m_watch = std::make_unique<RestartWatch>(m_player.handle());
        // Direct: these may come from the scene graph's thread.
        const auto stamp = [](std::atomic<qint64> &at) { return [&at] { at = now(); }; };
        QObject::connect(&m_window, &QQuickWindow::beforeSynchronizing, &m_window,
                         stamp(m_syncStart), Qt::DirectConnection);
        QObject::connect(&m_window, &QQuickWindow::afterSynchronizing, &m_window, stamp(m_syncEnd),
                         Qt::DirectConnection);
        QObject::connect(&m_window, &QQuickWindow::beforeRendering, &m_window, stamp(m_paintStart),
                         Qt::DirectConnection);
        QObject::connect(&m_window, &QQuickWindow::afterRendering, &m_window, stamp(m_paintEnd),
                         Qt::DirectConnection);
    }
    ~Ours() { m_watch.reset(); } // its client must go before the player's handle

    bool isValid() const { return m_player.isValid() && m_watch && m_watch->isValid(); }
    bool usesOpenGl() const { return m_item->usesOpenGl(); }

    Zap zap(const QString &url)
    {
        struct Drawn
        {
            qint64 at, syncStart, syncEnd, paintStart, paintEnd;
        };
        QList<Drawn> drawn;
        Zap zap;
        QEventLoop loop;
        bool finished = false;
        const auto finish = [&] {
            finished = true;
            loop.quit();
        };
        m_watch->arm();
        const qint64 start = now();
        const auto since = [start](qint64 at) { return ms(at - start); };
        // Settled at the first frame put in the window after the restart: the item renders
        // each frame as soon as libmpv has it (the restart follows that render), and the next
        // texture swap shows it, or an even later frame of the same channel.
        const auto check = [&] {
            const qint64 restart = m_watch->restartAt();
            if (finished || !restart)
                return;
            for (qsizetype i = 0; i < drawn.size(); ++i) {
                const Drawn &d = drawn[i];
                if (d.at < restart)
                    continue;
                zap.restart = since(restart);
                zap.frame = since(d.at);
                zap.syncStart = since(d.syncStart);
                zap.sync = ms(d.syncEnd - d.syncStart);
                zap.paint = ms(d.paintEnd - d.paintStart);
                zap.redraws = int(i);
                finish();
                return;
            }
        };
        QObject::connect(m_item, &MpvVideoItem::frameDrawn, &loop, [&] {
            drawn.append({now(), m_syncStart, m_syncEnd, m_paintStart, m_paintEnd});
            check();
        });
        QTimer poll;
        poll.setTimerType(Qt::PreciseTimer);
        QObject::connect(&poll, &QTimer::timeout, &loop, check);
        poll.start(5);
        QTimer::singleShot(kZapTimeoutMs, &loop, finish);
        QCoro::connect(m_player.open(url), &loop, [&](bool ok) {
            zap.loaded = since(now());
            if (!ok)
                finish();
        });
        if (!finished)
            loop.exec();
        return zap;
    }

    void stop()
    {
        const char *command[] = {"stop", nullptr};
        mpv_command_async(m_player.handle(), 0, command);
        pump(100);
    }

private:
    QQuickWindow m_window;
    MpvVideoItem *m_item = nullptr;
    std::atomic<qint64> m_syncStart = 0, m_syncEnd = 0, m_paintStart = 0, m_paintEnd = 0;
    MpvPlayer m_player{MpvPlayer::Options{.video = true, .audio = false}};
    std::unique_ptr<RestartWatch> m_watch;
};

// The mpv command-line player, idle, driven over its JSON IPC socket.
class Reference
{
public:
    ~Reference() { quit(); }

    bool start(const QString &executable, const QString &socketPath, const QString &frames)
    {
        m_frames = frames;
        QDir().mkpath(m_frames);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(executable,
                        {u"--no-config"_s, u"--idle=yes"_s, u"--terminal=no"_s,
                         u"--input-default-bindings=no"_s, u"--osc=no"_s, u"--load-scripts=no"_s,
                         u"--ytdl=no"_s, u"--vo=image"_s, u"--vo-image-format=jpg"_s,
                         u"--vo-image-outdir="_s + frames, u"--ao=null"_s, u"--hwdec=no"_s,
                         u"--tls-verify=yes"_s, u"--network-timeout=15"_s,
                         u"--stream-lavf-o=reconnect=1,reconnect_streamed=1,"
                         "reconnect_on_network_error=1,reconnect_delay_max=4"_s,
                         u"--input-ipc-server="_s + socketPath});
        if (!m_process.waitForStarted(5'000))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5'000) {
            m_socket.connectToServer(socketPath);
            if (m_socket.waitForConnected(200))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    Zap zap(const QString &url)
    {
        Zap zap;
        m_socket.readAll(); // events of the channel before
        m_buffer.clear();
        const qint64 start = now();
        const auto elapsed = [start] { return ms(now() - start); };
        send(QJsonArray{u"loadfile"_s, url, u"replace"_s});
        bool started = false;
        while (elapsed() < kZapTimeoutMs) {
            const std::optional<QJsonObject> message = next(kZapTimeoutMs - int(elapsed()));
            if (!message)
                break;
            const QString event = message->value(u"event"_s).toString();
            // Entry ids grow with each loadfile: a larger one is the new channel's.
            if (event == u"start-file" &&
                message->value(u"playlist_entry_id"_s).toInt() > m_lastEntry) {
                m_lastEntry = message->value(u"playlist_entry_id"_s).toInt();
                started = true;
            } else if (started && event == u"file-loaded") {
                zap.loaded = elapsed();
            } else if (started && event == u"playback-restart") {
                zap.restart = elapsed();
                break;
            } else if (started && event == u"end-file") {
                break; // failed
            }
        }
        return zap;
    }

    void stop()
    {
        send(QJsonArray{u"stop"_s});
        pump(100);
        QDir(m_frames).removeRecursively(); // 25 pictures a second
        QDir().mkpath(m_frames);
    }

    void quit()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        if (m_socket.state() == QLocalSocket::ConnectedState)
            send(QJsonArray{u"quit"_s});
        if (!m_process.waitForFinished(3'000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    void send(const QJsonArray &command)
    {
        m_socket.write(
            QJsonDocument(QJsonObject{{u"command"_s, command}}).toJson(QJsonDocument::Compact) +
            '\n');
        m_socket.flush();
    }

    std::optional<QJsonObject> next(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (true) {
            const qsizetype newline = m_buffer.indexOf('\n');
            if (newline >= 0) {
                const QByteArray line = m_buffer.left(newline);
                m_buffer.remove(0, newline + 1);
                return QJsonDocument::fromJson(line).object();
            }
            const int left = timeoutMs - int(clock.elapsed());
            if (left <= 0 || !m_socket.waitForReadyRead(left))
                return std::nullopt;
            m_buffer += m_socket.readAll();
        }
    }

    QProcess m_process;
    QLocalSocket m_socket;
    QByteArray m_buffer;
    QString m_frames;
    int m_lastEntry = 0;
};

// Asks for every address once, so that the provider's ffmpeg runs before any timing.
bool warm(const QStringList &urls)
{
    QNetworkAccessManager http;
    for (const QString &url : urls) {
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Range", "bytes=0-0"); // .ts: the first byte is enough
        request.setTransferTimeout(120'000);
        QNetworkReply *reply = http.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            std::printf("cannot warm %s: %s\n", qPrintable(url), qPrintable(reply->errorString()));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The item draws with the software render API, which works headless.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program itself sets it (src/main.cpp).
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const QString &name, int fallback) {
        const qsizetype at = args.indexOf(name);
        return at > 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
    };
    const int channels = std::clamp(option(u"--channels"_s, 5), 2, int(kChannelIds.size()));
    const int rounds = std::max(1, option(u"--rounds"_s, 10));
    const int switches = option(u"--switches"_s, 200);
    QTemporaryDir scratch;
    const qsizetype mediaAt = args.indexOf(u"--media"_s);
    const QString media =
        mediaAt > 0 && mediaAt + 1 < args.size() ? args[mediaAt + 1] : scratch.filePath(u"media"_s);

    QProcess provider;
    provider.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    provider.start(QStringLiteral(VANTRI_SAMPLE_PROVIDER),
                   {u"--listen"_s, u"127.0.0.1:0"_s, u"--media"_s, media, u"--user"_s, u"demo"_s,
                    u"--password"_s, u"demo"_s});
    if (!provider.waitForReadyRead(10'000)) {
        std::printf("the sample provider did not start\n");
        return 1;
    }
    const QByteArray line = provider.readLine().trimmed();
    if (!line.startsWith("listening on ")) {
        std::printf("the sample provider said: %s\n", line.constData());
        return 1;
    }
    const QString base = QString::fromLatin1(line.mid(13));
    const auto address = [&](int channel, int format) {
        return u"%1/live/demo/demo/%2.%3"_s.arg(base, kChannelIds[channel],
                                                QLatin1StringView(kFormats[format]));
    };
    QStringList all;
    for (int format = 0; format < 2; ++format) {
        for (int channel = 0; channel < channels; ++channel)
            all.append(address(channel, format));
    }
    QElapsedTimer warming;
    warming.start();
    if (!warm(all))
        return 1;
    std::printf("sample provider at %s; %d channels × (MPEG-TS, HLS) ready in %.1f s\n",
                qPrintable(base), channels, warming.elapsed() / 1000.0);

    std::optional<Reference> reference;
    const QString mpv = QStandardPaths::findExecutable(u"mpv"_s);
    if (mpv.isEmpty()) {
        std::printf("no mpv command found: the reference is left out (Debian package mpv)\n");
    } else {
        reference.emplace();
        if (!reference->start(mpv, scratch.filePath(u"mpv.sock"_s),
                              scratch.filePath(u"frames"_s))) {
            std::printf("mpv did not open its IPC socket: the reference is left out\n");
            reference.reset();
        }
    }

    Ours ours;
    if (!ours.isValid()) {
        std::printf("cannot make the player\n");
        return 1;
    }
    const qint64 startKiB = residentKiB();

    // First use of every address in both players, untimed: the first open in a process
    // pays for things a zap does not (FFmpeg's formats, the scene graph's start).
    int unplayable = 0;
    for (const QString &url : all) {
        unplayable += !ours.zap(url).ok(true);
        if (reference)
            unplayable += !reference->zap(url).ok(false);
        pump(kDwellMs);
    }
    std::printf("first use of each address (untimed): %s\n",
                unplayable ? qPrintable(u"%1 FAILED"_s.arg(unplayable)) : "all play");
    ours.stop();
    if (reference)
        reference->stop();

    // Each block zaps through every channel of one format, starting from the last one
    // playing; players and formats take turns so that a busy moment of the machine does
    // not fall on one side only.
    Figures figures[2][2]; // [format][ours, mpv]
    for (int round = 0; round < rounds; ++round) {
        for (int format = 0; format < 2; ++format) {
            for (int side = 0; side < 2; ++side) {
                if (side == 1 && !reference)
                    continue;
                const auto zap = [&](const QString &url) {
                    return side == 0 ? ours.zap(url) : reference->zap(url);
                };
                zap(address(channels - 1, format));
                pump(kDwellMs);
                for (int channel = 0; channel < channels; ++channel) {
                    figures[format][side].add(zap(address(channel, format)), side == 0);
                    pump(kDwellMs);
                }
                if (side == 0)
                    ours.stop();
                else
                    reference->stop();
            }
        }
    }
    if (reference)
        reference->quit();

    std::printf(
        "\nzap time from the call, %d channels × %d rounds per format, %d ms on each channel:\n"
        "  ours: open(url) → first frame drawn in a 1280×720 window (%s, the item's %s "
        "path)\n"
        "  mpv:  loadfile over IPC → playback-restart, --vo=image (jpg) --ao=null --hwdec=no, one "
        "idle process\n",
        channels, rounds, kDwellMs, qPrintable(QGuiApplication::platformName()),
        ours.usesOpenGl() ? "OpenGL" : "software render");
    for (int format = 0; format < 2; ++format) {
        const Figures &mine = figures[format][0];
        const Figures &theirs = figures[format][1];
        const double ourMedian = mine.medianOf(&Zap::frame);
        std::printf("  %-7s ours: median %5.1f ms, max %5.1f ms", kFormatNames[format], ourMedian,
                    mine.maxOf(&Zap::frame));
        if (reference) {
            const double theirMedian = theirs.medianOf(&Zap::restart);
            std::printf(
                "   mpv: median %5.1f ms, max %5.1f ms   ratio of medians %.2f (target ≤ 1.2)",
                theirMedian, theirs.maxOf(&Zap::restart), ourMedian / theirMedian);
        }
        std::printf(
            "   [%lld zaps%s]\n", qlonglong(mine.zaps.size()),
            mine.failed || theirs.failed
                ? qPrintable(u", FAILED: ours %1, mpv %2"_s.arg(mine.failed).arg(theirs.failed))
                : "");
        std::printf(
            "          medians, ours: loaded %.1f → restart %.1f → its sync began %.1f, sync "
            "(texture swap) %.1f, paint %.1f → frameDrawn %.1f ms; %d redraws "
            "of the channel before in all\n",
            mine.medianOf(&Zap::loaded), mine.medianOf(&Zap::restart),
            mine.medianOf(&Zap::syncStart), mine.medianOf(&Zap::sync), mine.medianOf(&Zap::paint),
            ourMedian, mine.redraws());
        if (reference)
            std::printf("                   mpv:  loaded %.1f → restart %.1f ms\n",
                        theirs.medianOf(&Zap::loaded), theirs.medianOf(&Zap::restart));
    }

    // Resident memory over many switches through every channel in both formats (the format
    // changes at each switch). Both readings are taken at the end of a full cycle, so at the
    // same address, after the same settling.
    const int cycle = 2 * channels;
    const int lastSwitch = std::max(2, switches / cycle) * cycle;
    const auto cycled = [&](int k) {
        const int channel = k % channels;
        // With an even number of channels, the second half of the cycle swaps the formats.
        const int format = (k + (channels % 2 ? 0 : k / channels)) % 2;
        return address(channel, format);
    };
    const auto rss = [](int after) {
        pump(kSettleMs);
        const qint64 raw = residentKiB();
        malloc_trim(0);
        const qint64 trimmed = residentKiB();
        std::printf("  after %3d switches: %6.1f MB (%.1f MB after malloc_trim)\n", after,
                    raw / 1024.0, trimmed / 1024.0);
        return std::pair{raw, trimmed};
    };
    std::printf(
        "\nresident memory of this process (%.1f MB once the player was made; it has switched "
        "%d times before this)\n",
        startKiB / 1024.0, int(all.size()) + rounds * 2 * (channels + 1));
    std::pair<qint64, qint64> early, late;
    int failedSwitches = 0;
    QElapsedTimer switching;
    switching.start();
    for (int k = 0; k < lastSwitch; ++k) {
        failedSwitches += !ours.zap(cycled(k % cycle)).ok(true);
        if (k + 1 == cycle)
            early = rss(k + 1);
        else if (k + 1 == lastSwitch)
            late = rss(k + 1);
        else
            pump(50);
    }
    std::printf(
        "  difference: %+.1f MB (%+.1f MB after malloc_trim) over %d switches in %.0f s%s\n",
        (late.first - early.first) / 1024.0, (late.second - early.second) / 1024.0,
        lastSwitch - cycle, switching.elapsed() / 1000.0,
        failedSwitches ? qPrintable(u"; %1 switches FAILED"_s.arg(failedSwitches)) : "");
    // What playing a channel holds, against the player with nothing loaded.
    ours.stop();
    pump(kSettleMs);
    malloc_trim(0);
    std::printf("  stopped, nothing playing: %.1f MB after malloc_trim\n", residentKiB() / 1024.0);

    provider.kill();
    provider.waitForFinished();
    return 0;
}
