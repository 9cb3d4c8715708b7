#include "player/mpv_player.h"

#include <clocale>
#include <utility>
#include <vector>

#include <QLoggingCategory>
#include <QUrl>

#include <mpv/client.h>
#include <qcoro/qcorosignal.h>

#include "player/mpv_threads.h"
#include "shared/net/redact.h"

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcMpv, "vantri.mpv")

// Reply ids of the properties we observe.
enum Observed : quint64 {
    kPause = 1,
    kCorePausedForCache,
    kTimePos,
    kDuration,
    kVolume,
    kTrackList,
};

// Reply ids of loadfile commands: this base plus the open()'s generation.
constexpr quint64 kLoadReply = quint64(1) << 32;

void setOption(mpv_handle *mpv, const char *name, const char *value)
{
    if (const int status = mpv_set_option_string(mpv, name, value); status < 0)
        qCWarning(lcMpv, "option %s: %s", name, mpv_error_string(status));
}

// Asynchronous: a synchronous write waits for libmpv's core, which may be busy opening a
// stream, and these run on the UI thread. libmpv copies the value before returning.
void setString(mpv_handle *mpv, const char *name, const char *value)
{
    mpv_set_property_async(mpv, 0, name, MPV_FORMAT_STRING, &value);
}

// The stream's headers go as per-file options of loadfile: mpv sets them for this file only
// and puts the previous values back when it ends, so the next file opens with none.
int loadFile(mpv_handle *mpv, quint64 reply, const QByteArray &url, const StreamHeaders &headers)
{
    if (headers.isEmpty()) {
        const char *command[] = {"loadfile", url.constData(), "replace", nullptr};
        return mpv_command_async(mpv, reply, command);
    }
    const LoadFileCommand command = loadFileCommand(mpv_client_api_version(), url, headers);
    std::vector<mpv_node> values(command.options.size());
    std::vector<char *> keys(command.options.size());
    for (size_t i = 0; i < command.options.size(); ++i) {
        keys[i] = const_cast<char *>(command.options[i].first.constData());
        values[i].format = MPV_FORMAT_STRING;
        values[i].u.string = const_cast<char *>(command.options[i].second.constData());
    }
    mpv_node_list map{int(command.options.size()), values.data(), keys.data()};
    std::vector<mpv_node> args(size_t(command.words.size()) + 1);
    for (qsizetype i = 0; i < command.words.size(); ++i) {
        args[size_t(i)].format = MPV_FORMAT_STRING;
        args[size_t(i)].u.string = const_cast<char *>(command.words[i].constData());
    }
    args.back().format = MPV_FORMAT_NODE_MAP;
    args.back().u.list = &map;
    mpv_node_list argList{int(args.size()), args.data(), nullptr};
    mpv_node node;
    node.format = MPV_FORMAT_NODE_ARRAY;
    node.u.list = &argList;
    // libmpv copies the command before returning.
    return mpv_command_node_async(mpv, reply, &node);
}

MpvPlayer::EndReason endReason(int reason)
{
    switch (reason) {
    case MPV_END_FILE_REASON_EOF:
        return MpvPlayer::EndReason::Eof;
    case MPV_END_FILE_REASON_QUIT:
        return MpvPlayer::EndReason::Quit;
    case MPV_END_FILE_REASON_ERROR:
        return MpvPlayer::EndReason::Error;
    case MPV_END_FILE_REASON_REDIRECT:
        return MpvPlayer::EndReason::Redirect;
    default:
        return MpvPlayer::EndReason::Stop;
    }
}

QString nodeText(const mpv_node &node)
{
    return node.format == MPV_FORMAT_STRING ? QString::fromUtf8(node.u.string) : QString();
}

// The playlist entry a loadfile made, from its reply; -1 when the reply does not say.
qint64 entryId(const mpv_node &result)
{
    if (result.format != MPV_FORMAT_NODE_MAP)
        return -1;
    for (int i = 0; i < result.u.list->num; ++i) {
        if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
            result.u.list->values[i].format == MPV_FORMAT_INT64)
            return result.u.list->values[i].u.int64;
    }
    return -1;
}

} // namespace

LoadFileCommand loadFileCommand(unsigned long apiVersion, const QByteArray &url,
                                const StreamHeaders &headers)
{
    LoadFileCommand command;
    command.words = {"loadfile", url, "replace"};
    // From client API 2.3 (mpv 0.38) an index comes before the options; -1 is "none".
    if (apiVersion >= MPV_MAKE_VERSION(2, 3))
        command.words.append("-1");
    if (!headers.userAgent.isEmpty())
        command.options.emplace_back("user-agent", headers.userAgent);
    if (!headers.referrer.isEmpty())
        command.options.emplace_back("referrer", headers.referrer);
    // One item each, appended whole: the list option's own splitting at commas has no
    // escape for a backslash before a comma, so a value ending in one would swallow the
    // next header.
    for (const auto &[name, value] : headers.fields)
        command.options.emplace_back("http-header-fields-append", name + ": " + value);
    return command;
}

MpvPlayer::MpvPlayer(Options options, QObject *parent)
    : QObject(parent)
{
    // libmpv refuses to start under a locale whose decimal point is not ".".
    std::setlocale(LC_NUMERIC, "C");
    m_video = options.video;
    m_mpv = mpv_create();
    if (!m_mpv) {
        qCWarning(lcMpv, "mpv_create failed");
        return;
    }
    setOption(m_mpv, "vo", options.video ? "libmpv" : "null");
    if (!options.audio)
        setOption(m_mpv, "ao", "null");
    setOption(m_mpv, "terminal", "no");
    setOption(m_mpv, "input-default-bindings", "no");
    setOption(m_mpv, "idle", "yes");
    setOption(m_mpv, "hwdec", "no");
    setOption(m_mpv, "ytdl", "no");
    setOption(m_mpv, "volume-max", "200");
    // By default the video output takes each frame 50 ms before it is due and then waits,
    // unwakeable, for its display time; the core waits for it while it switches files,
    // which put up to a frame's time on every channel switch. Our "display" is handing the
    // picture to Qt, which gains nothing from being early.
    setOption(m_mpv, "video-timing-offset", "0");
    // Show a new file's first frame once it is decoded, not once a second one is (the core
    // otherwise wants two to know a frame's duration; the container's rate serves too).
    setOption(m_mpv, "video-latency-hacks", "yes");
    // This libmpv does not check certificates unless told to.
    setOption(m_mpv, "tls-verify", "yes");
    setOption(m_mpv, "network-timeout", "15");
    // libmpv's own defaults let one player's stream buffer take 150 MiB ahead and 50 MiB
    // behind, reading a whole film ahead as fast as the server sends it, and a page may hold
    // two players. Half a minute ahead bridges any network hiccup; a seek further back reads
    // again with a byte range.
    setOption(m_mpv, "cache-secs", "30");
    setOption(m_mpv, "demuxer-max-bytes", "64MiB");
    setOption(m_mpv, "demuxer-max-back-bytes", "16MiB");
    // Live streams drop now and then: let FFmpeg reconnect instead of ending the stream.
    setOption(
        m_mpv, "stream-lavf-o",
        "reconnect=1,reconnect_streamed=1,reconnect_on_network_error=1,reconnect_delay_max=4");
    // No built-in scripts (on-screen controller, console, statistics, profiles): each would
    // hook into every file load, and the overlay draws its own controls.
    setOption(m_mpv, "load-scripts", "no");
    setOption(m_mpv, "osc", "no");
    setOption(m_mpv, "load-stats-overlay", "no");
    setOption(m_mpv, "load-osd-console", "no");
    setOption(m_mpv, "load-auto-profiles", "no");
    if (const int status = mpv_initialize(m_mpv); status < 0) {
        qCWarning(lcMpv, "mpv_initialize: %s", mpv_error_string(status));
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    // Destroying a core waits for it to stop: never on the UI thread.
    m_core = std::shared_ptr<mpv_handle>(
        m_mpv, [](mpv_handle *mpv) { mpv_threads::start([mpv] { mpv_terminate_destroy(mpv); }); });
    mpv_request_log_messages(m_mpv, "warn");
    mpv_observe_property(m_mpv, kPause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, kCorePausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, kDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, kVolume, "volume", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, kTrackList, "track-list", MPV_FORMAT_NODE);
    // Called on any libmpv thread: only queue a drain on ours. The callback is cleared
    // before the handle goes, and queued calls die with this object.
    mpv_set_wakeup_callback(
        m_mpv,
        [](void *self) {
            auto *player = static_cast<MpvPlayer *>(self);
            QMetaObject::invokeMethod(
                player, [player] { player->drainEvents(); }, Qt::QueuedConnection);
        },
        this);
}

MpvPlayer::~MpvPlayer()
{
    dispose();
}

void MpvPlayer::dispose()
{
    if (!m_mpv)
        return;
    Q_EMIT aboutToDispose();
    mpv_handle *mpv = m_mpv;
    mpv_set_wakeup_callback(mpv, nullptr, nullptr);
    m_mpv = nullptr;
    // Silent at once, even while a video path still holds the core.
    const char *stop[] = {"stop", nullptr};
    mpv_command_async(mpv, 0, stop);
    m_core.reset();
    m_loaded = false;
    updatePlaying();
    // An open() still waiting ends now.
    if (std::shared_ptr<OpenWaiter> waiter = std::exchange(m_videoWaiter, nullptr)) {
        waiter->done = true;
        waiter->ok = false;
        Q_EMIT waiter->finished();
    }
    settle(false);
}

void MpvPlayer::setVideoReady(bool ready)
{
    if (ready == m_videoReady)
        return;
    m_videoReady = ready;
    if (ready) {
        if (std::shared_ptr<OpenWaiter> waiter = std::exchange(m_videoWaiter, nullptr)) {
            waiter->done = waiter->ok = true;
            Q_EMIT waiter->finished();
        }
    }
    Q_EMIT videoReadyChanged();
}

void MpvPlayer::settle(bool ok)
{
    if (std::shared_ptr<OpenWaiter> waiter = std::exchange(m_waiter, nullptr)) {
        waiter->done = true;
        waiter->ok = ok;
        Q_EMIT waiter->finished();
    }
    Q_EMIT opened(ok);
    if (!ok && !m_failing)
        Q_EMIT replaced();
}

bool MpvPlayer::isStreamAddress(const QString &url)
{
    static const QStringList schemes{u"http"_s,  u"https"_s, u"rtsp"_s, u"rtmp"_s,
                                     u"rtmps"_s, u"udp"_s,   u"rtp"_s};
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && !parsed.host().isEmpty() &&
           schemes.contains(parsed.scheme(), Qt::CaseInsensitive);
}

QCoro::Task<bool> MpvPlayer::open(QString url, StreamHeaders headers)
{
    if (!m_mpv)
        co_return false;
    settle(false); // the open() this one replaces
    m_playlist = {url};
    m_headers = std::move(headers);
    if (!isStreamAddress(url)) {
        qCWarning(lcMpv, "refused to open %s", qPrintable(redactUrl(url)));
        const char *stop[] = {"stop", nullptr};
        mpv_command_async(m_mpv, 0, stop);
        setTimes(0, 0);
        fail(u"not a stream address"_s);
        co_return false;
    }
    const quint64 mine = ++m_opens;
    // Opening from here on; the times of the file it replaces are no longer the player's,
    // and that file's events still on their way are not this one's.
    const auto waiter = std::make_shared<OpenWaiter>();
    m_waiter = waiter;
    m_awaitingStart = true;
    m_expectedEntry = -1;
    m_startedEntry = -1;
    setTimes(0, 0);
    if (m_video && !m_videoReady) {
        const auto ready = std::make_shared<OpenWaiter>();
        m_videoWaiter = ready;
        co_await qCoro(ready.get(), &OpenWaiter::finished, std::chrono::seconds(3));
        // Settled false only by dispose(): `this` may be gone.
        if (ready->done && !ready->ok)
            co_return false;
        if (mine != m_opens || !m_mpv)
            co_return false; // replaced by a later open()
    }
    if (const int status = loadFile(m_mpv, kLoadReply + mine, url.toUtf8(), m_headers);
        status < 0) {
        fail(QString::fromUtf8(mpv_error_string(status)));
        co_return false;
    }
    if (!waiter->done)
        co_await qCoro(waiter.get(), &OpenWaiter::finished);
    co_return waiter->ok;
}

void MpvPlayer::play()
{
    if (m_mpv)
        setString(m_mpv, "pause", "no");
}

void MpvPlayer::pause()
{
    if (m_mpv)
        setString(m_mpv, "pause", "yes");
}

void MpvPlayer::playOrPause()
{
    if (!m_mpv)
        return;
    const char *command[] = {"cycle", "pause", nullptr};
    mpv_command_async(m_mpv, 0, command);
}

void MpvPlayer::seek(qint64 positionUs)
{
    if (!m_mpv)
        return;
    const QByteArray seconds =
        QByteArray::number(double(qMax<qint64>(0, positionUs)) / 1e6, 'f', 6);
    const char *command[] = {"seek", seconds.constData(), "absolute", nullptr};
    mpv_command_async(m_mpv, 0, command);
}

void MpvPlayer::setVolume(double volume)
{
    // libmpv does not clamp written volumes to volume-max, and refuses negative ones.
    double clamped = qBound(0.0, volume, kMaxVolume);
    if (!m_mpv)
        return;
    mpv_set_property_async(m_mpv, 0, "volume", MPV_FORMAT_DOUBLE, &clamped);
    // Known at once, so that quick steps add up instead of starting from a stale value.
    if (clamped != m_volume) {
        m_volume = clamped;
        Q_EMIT volumeChanged(m_volume);
    }
}

void MpvPlayer::setSubtitleTrack(const PlayerTrack &track)
{
    if (!m_mpv)
        return;
    m_subtitle = track;
    const QByteArray id = track.id.toUtf8();
    setString(m_mpv, "sid", id.constData());
    Q_EMIT tracksChanged();
}

void MpvPlayer::setAudioTrack(const PlayerTrack &track)
{
    if (!m_mpv)
        return;
    m_audio = track;
    const QByteArray id = track.id.toUtf8();
    setString(m_mpv, "aid", id.constData());
    Q_EMIT tracksChanged();
}

void MpvPlayer::setSubtitleStyle(double fontSize, int marginX, int marginY)
{
    if (!m_mpv)
        return;
    const QByteArray size = QByteArray::number(fontSize);
    const QByteArray x = QByteArray::number(marginX);
    const QByteArray y = QByteArray::number(marginY);
    setString(m_mpv, "sub-font-size", size.constData());
    setString(m_mpv, "sub-color", "#FFFFFFFF");
    setString(m_mpv, "sub-back-color", "#73000000");
    setString(m_mpv, "sub-border-size", "0");
    setString(m_mpv, "sub-shadow-offset", "0");
    setString(m_mpv, "sub-align-x", "center");
    setString(m_mpv, "sub-margin-x", x.constData());
    setString(m_mpv, "sub-margin-y", y.constData());
}

QList<PlayerTrack> MpvPlayer::withPseudoTracks(const QList<PlayerTrack> &tracks)
{
    QList<PlayerTrack> all{{u"no"_s, {}, {}}, {u"auto"_s, {}, {}}};
    all.append(tracks);
    return all;
}

void MpvPlayer::fail(const QString &message)
{
    m_loaded = false;
    updatePlaying();
    Q_EMIT errorOccurred(message);
    m_failing = true;
    settle(false);
    m_failing = false;
}

void MpvPlayer::updatePlaying()
{
    const bool playing = m_loaded && !m_paused;
    if (playing != m_playing) {
        m_playing = playing;
        Q_EMIT playingChanged(playing);
    }
    const bool buffering = m_loaded && m_cachePaused;
    if (buffering != m_buffering) {
        m_buffering = buffering;
        Q_EMIT bufferingChanged(buffering);
    }
}

void MpvPlayer::fileStarted()
{
    m_awaitingStart = false;
    setTimes(0, 0);
}

void MpvPlayer::setTimes(qint64 positionUs, qint64 durationUs)
{
    if (positionUs != m_positionUs) {
        m_positionUs = positionUs;
        Q_EMIT positionChanged(positionUs);
    }
    if (durationUs != m_durationUs) {
        m_durationUs = durationUs;
        Q_EMIT durationChanged(durationUs);
    }
}

void MpvPlayer::drainEvents()
{
    while (m_mpv) {
        const mpv_event *event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvPlayer::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *property = static_cast<const mpv_event_property *>(event.data);
        const bool present = property->format != MPV_FORMAT_NONE && property->data;
        switch (event.reply_userdata) {
        case kPause:
            m_paused = present && *static_cast<const int *>(property->data);
            updatePlaying();
            break;
        case kCorePausedForCache:
            m_cachePaused = present && *static_cast<const int *>(property->data);
            updatePlaying();
            break;
        case kTimePos:
            // Until the file of the last open() has started, the times are those of the
            // file it replaces.
            if (present && !m_awaitingStart)
                setTimes(qint64(*static_cast<const double *>(property->data) * 1e6), m_durationUs);
            break;
        case kDuration:
            if (!m_awaitingStart)
                setTimes(m_positionUs,
                         present ? qint64(*static_cast<const double *>(property->data) * 1e6) : 0);
            break;
        case kVolume:
            if (present) {
                m_volume = *static_cast<const double *>(property->data);
                Q_EMIT volumeChanged(m_volume);
            }
            break;
        case kTrackList: {
            m_subtitles.clear();
            m_audios.clear();
            if (present) {
                const auto *list = static_cast<const mpv_node *>(property->data);
                if (list->format == MPV_FORMAT_NODE_ARRAY) {
                    for (int i = 0; i < list->u.list->num; ++i) {
                        const mpv_node &item = list->u.list->values[i];
                        if (item.format != MPV_FORMAT_NODE_MAP)
                            continue;
                        PlayerTrack track;
                        QString type;
                        const mpv_node_list *map = item.u.list;
                        for (int k = 0; k < map->num; ++k) {
                            const QLatin1StringView key(map->keys[k]);
                            const mpv_node &value = map->values[k];
                            if (key == "id"_L1 && value.format == MPV_FORMAT_INT64)
                                track.id = QString::number(value.u.int64);
                            else if (key == "type"_L1)
                                type = nodeText(value);
                            else if (key == "title"_L1)
                                track.title = nodeText(value);
                            else if (key == "lang"_L1)
                                track.language = nodeText(value);
                        }
                        if (type == u"sub")
                            m_subtitles.append(track);
                        else if (type == u"audio")
                            m_audios.append(track);
                    }
                }
            }
            Q_EMIT tracksChanged();
            break;
        }
        default:
            break;
        }
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata != kLoadReply + m_opens || !m_awaitingStart)
            break;
        if (event.error < 0) {
            // Refused (an option it does not take): no file starts, and none ends.
            qCWarning(lcMpv, "loadfile refused: %s", mpv_error_string(event.error));
            fail(QString::fromUtf8(mpv_error_string(event.error)));
            break;
        }
        m_expectedEntry = entryId(static_cast<const mpv_event_command *>(event.data)->result);
        if (m_expectedEntry >= 0 && m_expectedEntry == m_startedEntry)
            fileStarted();
        break;
    case MPV_EVENT_START_FILE: {
        if (!m_awaitingStart)
            break;
        const auto *start = static_cast<const mpv_event_start_file *>(event.data);
        m_startedEntry = start->playlist_entry_id;
        if (m_expectedEntry >= 0 && m_expectedEntry == m_startedEntry)
            fileStarted();
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        if (m_awaitingStart)
            break;
        m_loaded = true;
        updatePlaying();
        settle(true);
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (m_awaitingStart)
            break;
        Q_EMIT fileEnded(endReason(end->reason));
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            fail(QString::fromUtf8(mpv_error_string(end->error)));
        } else if (end->reason == MPV_END_FILE_REASON_EOF) {
            m_loaded = false;
            updatePlaying();
        }
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *message = static_cast<const mpv_event_log_message *>(event.data);
        // Stream addresses carry the account, headers cookies and tokens; the log never does.
        QByteArray text = QByteArray(message->text).trimmed();
        const auto hide = [&text](const QByteArray &value) {
            if (value.size() >= 3) // shorter ones would blank out letters of every message
                text.replace(value, "<header>");
        };
        hide(m_headers.userAgent);
        hide(m_headers.referrer);
        for (const auto &field : std::as_const(m_headers.fields))
            hide(field.second);
        qCWarning(lcMpv, "%s: %s", message->prefix,
                  qPrintable(redactText(QString::fromUtf8(text))));
        break;
    }
    default:
        break;
    }
}
