#pragma once

// Contract: one libmpv player. Every operation and state the playback screens use, over one
// mpv_handle: open a one-entry playlist (completing once the media is opened or has
// failed), play, play/pause, seek in microseconds, volume 0..200, subtitle and audio tracks
// with the pseudo tracks "no" and "auto", and the playing / buffering / error / position
// events. libmpv's wakeup callback only queues a drain of its events on this object's
// thread (the UI thread); state is read from the observed properties there.
//
// Safety: libmpv trusts whatever address it is given, and a playlist or a server decides
// these addresses, so only stream schemes (http, https, rtsp, rtmp, rtmps, udp, rtp) are
// opened; anything else fails like a dead stream. Certificates are verified; mpv's log is
// passed on with addresses redacted.
//
// dispose() (or destruction) stops playback and frees the handle; an open() still waiting
// then completes with false.

#include <memory>
#include <utility>
#include <vector>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "models/stream/stream_extras.h"

struct mpv_handle;
struct mpv_event;

// The loadfile command of one stream with request headers, as words and per-file options,
// in the form the client API version `apiVersion` (mpv_client_api_version()) reads.
struct LoadFileCommand
{
    QList<QByteArray> words;                                // "loadfile", url, "replace"[, index]
    std::vector<std::pair<QByteArray, QByteArray>> options; // in order; a name may repeat
};
LoadFileCommand loadFileCommand(unsigned long apiVersion, const QByteArray &url,
                                const StreamHeaders &headers);

// The outcome of one open(), shared by the player and the waiting coroutine so that it can
// be settled even while the player is being destroyed.
class OpenWaiter : public QObject
{
    Q_OBJECT

public:
    bool done = false;
    bool ok = false;

Q_SIGNALS:
    void finished();
};

struct PlayerTrack
{
    QString id; // "no", "auto" or the engine's number
    QString title;
    QString language;

    bool operator==(const PlayerTrack &other) const { return id == other.id; }
};

class MpvPlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
    Q_PROPERTY(bool buffering READ isBuffering NOTIFY bufferingChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY durationChanged)

public:
    // Why the file of the last open() ended, as libmpv tells it.
    enum class EndReason {
        Eof,
        Stop,
        Quit,
        Error,
        Redirect
    };
    Q_ENUM(EndReason)

    struct Options
    {
        bool video = true; // false: no picture at all (vo=null), for tests and probes
        bool audio = true; // false: ao=null
    };
    explicit MpvPlayer(QObject *parent = nullptr)
        : MpvPlayer(Options(), parent)
    {}
    explicit MpvPlayer(Options options, QObject *parent = nullptr);
    ~MpvPlayer() override;

    static constexpr double kMaxVolume = 200;
    static bool isStreamAddress(const QString &url);

    bool isValid() const { return m_mpv != nullptr; }
    mpv_handle *handle() const { return m_mpv; }
    // The handle for a holder that frees its render context on another thread (the
    // OpenGL video path frees it on the scene graph's thread, with its GL context current):
    // libmpv's core then stays until that holder lets it go too, stopped.
    std::shared_ptr<mpv_handle> core() const { return m_core; }
    void dispose();

    // A player made with video waits (up to a few seconds) for its video item to make the
    // render context before it loads anything: libmpv plays a file loaded without one
    // without its picture.
    void setVideoReady(bool ready);

    // Replaces what was playing; true once the media is opened, false when it cannot be.
    // `headers` apply to this stream only: the next open() without them sends none.
    QCoro::Task<bool> open(QString url, StreamHeaders headers = {});
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void playOrPause();
    void seek(qint64 positionUs);
    void setVolume(double volume);
    void setSubtitleTrack(const PlayerTrack &track);
    void setAudioTrack(const PlayerTrack &track);
    // Subtitles centred, white on 45 % black, `fontSize` high, with `marginX` free at each
    // side and `marginY` under them.
    void setSubtitleStyle(double fontSize, int marginX, int marginY);

    bool isPlaying() const { return m_playing; }
    bool isBuffering() const { return m_buffering; }
    // An open() is still waiting for its media.
    bool isOpening() const { return m_waiter != nullptr; }
    qint64 position() const { return m_positionUs; } // microseconds
    qint64 duration() const { return m_durationUs; } // 0 while unknown
    double volume() const { return m_volume; }
    QList<PlayerTrack> subtitleTracks() const { return withPseudoTracks(m_subtitles); }
    QList<PlayerTrack> audioTracks() const { return withPseudoTracks(m_audios); }
    PlayerTrack currentSubtitleTrack() const { return m_subtitle; }
    PlayerTrack currentAudioTrack() const { return m_audio; }
    QStringList playlist() const { return m_playlist; }
    // The headers of the last open().
    const StreamHeaders &headers() const { return m_headers; }

Q_SIGNALS:
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void errorOccurred(const QString &message);
    void positionChanged(qint64 positionUs);
    void durationChanged(qint64 durationUs);
    void volumeChanged(double volume);
    void tracksChanged();
    // The media of the last open() is loaded (or failed: ok false).
    void opened(bool ok);
    // The file of the last open() ended after it had started; sent before errorOccurred.
    void fileEnded(MpvPlayer::EndReason reason);
    // A new open() or dispose() took over from whatever the last open() played.
    void replaced();
    // Before the handle goes: render contexts must be freed first.
    void aboutToDispose();
    void videoReadyChanged();

private:
    static QList<PlayerTrack> withPseudoTracks(const QList<PlayerTrack> &tracks);
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void updatePlaying();
    void fail(const QString &message);
    void settle(bool ok);
    void fileStarted();
    void setTimes(qint64 positionUs, qint64 durationUs);

    mpv_handle *m_mpv = nullptr;
    std::shared_ptr<mpv_handle> m_core; // its last owner destroys the core
    bool m_paused = false;
    bool m_idle = true;
    bool m_cachePaused = false;
    bool m_playing = false;
    bool m_buffering = false;
    qint64 m_positionUs = 0;
    qint64 m_durationUs = 0;
    double m_volume = 100;
    QList<PlayerTrack> m_subtitles;
    QList<PlayerTrack> m_audios;
    PlayerTrack m_subtitle{QStringLiteral("auto"), {}, {}};
    PlayerTrack m_audio{QStringLiteral("auto"), {}, {}};
    QStringList m_playlist;
    StreamHeaders m_headers;
    std::shared_ptr<OpenWaiter> m_waiter;      // of the open() still waiting, if any
    std::shared_ptr<OpenWaiter> m_videoWaiter; // of an open() waiting for the video item
    quint64 m_opens = 0;
    bool m_loaded = false;
    bool m_video = true;
    bool m_videoReady = false;
    // After a loadfile, events of the file it replaced (and of files loaded before it) may
    // still be queued: they count only once the playlist entry this loadfile made has
    // started. Its id comes with the command's reply.
    bool m_awaitingStart = false;
    qint64 m_expectedEntry = -1;
    qint64 m_startedEntry = -1;
    bool m_drainQueued = false;
    bool m_failing = false; // inside fail(): its settle is no replacement
};
