#pragma once

// Contract: the reconnecting rule of one MpvPlayer, attached to it as its child (attach()
// makes it once, find() looks it up) and living exactly as long as the player. UI thread only.
//
// A stream that has played and then ends or fails is opened again, with the same address
// and headers, after growing waits (1, 2, 4, 8 and 16 s by default). While a round waits and
// tries, `reconnecting` is set and the failures of its tries are not the stream's failure;
// the first try that loads ends the round and the count starts over. After the last failed
// try the round ends with gaveUp() and the failure stands, as if there had been no round.
//
// A live stream counts as dropped whenever it ends; an on-demand one (a movie, an episode, a
// past programme) when it fails, or ends well before its known duration, and it is reopened
// at the position it had. A stream that never played is left to fail at once. Any other
// open() or dispose() of the player cancels a round.

#include <chrono>
#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include "models/stream/stream_extras.h"
#include "player/mpv_player.h"

class StreamKeeper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY reconnectingChanged)
    Q_PROPERTY(bool live READ isLive WRITE setLive NOTIFY liveChanged)
    Q_PROPERTY(int attempt READ attempt NOTIFY attemptChanged)

public:
    static constexpr int kTries = 5;
    // An on-demand stream that ends this close to its duration has simply ended.
    static constexpr qint64 kEndMarginUs = 5'000'000;
    // How long a try has to play before the stream counts as back.
    static constexpr std::chrono::milliseconds kSteadyPlay{10'000};
    // The wait before try `attempt` (1 to kTries).
    using WaitFunction = std::function<std::chrono::milliseconds(int attempt)>;
    static std::chrono::milliseconds defaultWait(int attempt);

    // The player's keeper, made on first use.
    static StreamKeeper *attach(MpvPlayer *player);
    // The player's keeper, or null when none was attached.
    static StreamKeeper *find(const MpvPlayer *player);

    bool reconnecting() const { return m_state != State::Watching; }
    // Live unless told otherwise.
    bool isLive() const { return m_live; }
    void setLive(bool live);
    // The try under way, waited for or still proving itself (1 to kTries); 0 outside a
    // round.
    int attempt() const { return m_attempt; }
    void setWait(WaitFunction wait) { m_wait = std::move(wait); }
    void setSteadyPlay(std::chrono::milliseconds time)
    {
        m_steadyPlayUs = qint64(time.count()) * 1000;
    }

Q_SIGNALS:
    void reconnectingChanged();
    void liveChanged();
    void attemptChanged();
    // The last try failed too: the stream stays failed.
    void gaveUp();

private:
    enum class State {
        Watching,
        Waiting,
        Trying
    };

    explicit StreamKeeper(MpvPlayer *player);
    void onPlaying();
    void onPosition(qint64 positionUs);
    void onEnded(MpvPlayer::EndReason reason);
    bool dropped(MpvPlayer::EndReason reason) const;
    void scheduleNext();
    void endRound(bool failed);
    void cancel();
    QCoro::Task<> retry();
    void setState(State state);
    void setAttempt(int attempt);

    QPointer<MpvPlayer> m_player;
    QTimer m_timer;
    WaitFunction m_wait;
    State m_state = State::Watching;
    bool m_live = true;
    bool m_played = false;  // the stream of the last open() has played
    bool m_ownOpen = false; // inside our own open() call
    int m_attempt = 0;
    // A try has loaded; the round ends once the stream has played on from m_settleFromUs.
    bool m_settling = false;
    qint64 m_settleFromUs = -1;
    qint64 m_steadyPlayUs = qint64(kSteadyPlay.count()) * 1000;
    QString m_url;
    StreamHeaders m_headers;
    qint64 m_positionUs = 0; // where an on-demand stream was while it played
    qint64 m_resumeUs = 0;
};
