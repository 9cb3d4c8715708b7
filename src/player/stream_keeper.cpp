#include "player/stream_keeper.h"

#include <QLoggingCategory>

#include "shared/net/redact.h"

using namespace std::chrono_literals;

namespace {

Q_LOGGING_CATEGORY(lcKeeper, "vantri.player.keeper")

} // namespace

std::chrono::milliseconds StreamKeeper::defaultWait(int attempt)
{
    return 1000ms * (1 << qBound(0, attempt - 1, kTries - 1));
}

StreamKeeper *StreamKeeper::attach(MpvPlayer *player)
{
    if (!player)
        return nullptr;
    if (StreamKeeper *keeper = find(player))
        return keeper;
    return new StreamKeeper(player);
}

StreamKeeper *StreamKeeper::find(const MpvPlayer *player)
{
    return player ? player->findChild<StreamKeeper *>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

StreamKeeper::StreamKeeper(MpvPlayer *player)
    : QObject(player)
    , m_player(player)
    , m_wait(&StreamKeeper::defaultWait)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &StreamKeeper::retry);
    connect(player, &MpvPlayer::playingChanged, this, [this](bool playing) {
        if (playing)
            onPlaying();
    });
    connect(player, &MpvPlayer::positionChanged, this, &StreamKeeper::onPosition);
    connect(player, &MpvPlayer::fileEnded, this, &StreamKeeper::onEnded);
    // fail() reports a try that could not even start (no end-file comes then).
    connect(player, &MpvPlayer::errorOccurred, this, [this] {
        if (m_state == State::Trying && !m_ownOpen)
            scheduleNext();
    });
    // A paused player loads without playing: loaded is enough to show it back.
    connect(player, &MpvPlayer::opened, this, [this](bool ok) {
        if (ok && m_state == State::Trying)
            onPlaying();
    });
    connect(player, &MpvPlayer::replaced, this, [this] {
        if (!m_ownOpen)
            cancel();
    });
}

void StreamKeeper::setLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    Q_EMIT liveChanged();
}

void StreamKeeper::onPlaying()
{
    if (m_state == State::Waiting)
        return;
    const QStringList playlist = m_player->playlist();
    m_url = playlist.value(0);
    m_headers = m_player->headers();
    m_played = true;
    if (m_state != State::Trying)
        return;
    if (!m_live && m_resumeUs > 0) {
        m_player->seek(m_resumeUs);
        m_positionUs = m_resumeUs;
    }
    // Back on screen, but not yet back: the count goes on if it drops again soon.
    m_settling = true;
    m_settleFromUs = -1;
    setState(State::Watching);
}

void StreamKeeper::onPosition(qint64 us)
{
    if (m_state != State::Watching || !m_player->isPlaying())
        return;
    m_positionUs = us;
    // A zap between two playing streams never stops playing: the new one's position is
    // what tells that it played (the old one's may still come while it opens).
    if (!m_played && !m_player->isOpening())
        onPlaying();
    if (!m_settling)
        return;
    // The first position after the try (or one before it, after a seek or a restart of the
    // stream's clock) is where its steady play is counted from.
    if (m_settleFromUs < 0 || us < m_settleFromUs)
        m_settleFromUs = us;
    else if (us - m_settleFromUs >= m_steadyPlayUs)
        endRound(false);
}

bool StreamKeeper::dropped(MpvPlayer::EndReason reason) const
{
    if (reason == MpvPlayer::EndReason::Error)
        return true;
    if (reason != MpvPlayer::EndReason::Eof)
        return false;
    // Without a known duration an on-demand end cannot be told from a drop: it is an end.
    const qint64 duration = m_player->duration();
    return m_live || (duration > 0 && m_positionUs < duration - kEndMarginUs);
}

void StreamKeeper::onEnded(MpvPlayer::EndReason reason)
{
    switch (m_state) {
    case State::Watching:
        if (!m_played || m_url.isEmpty() || !dropped(reason))
            return;
        qCInfo(lcKeeper, "stream dropped, reconnecting to %s", qPrintable(redactUrl(m_url)));
        m_resumeUs = m_live ? 0 : m_positionUs;
        scheduleNext();
        break;
    case State::Trying:
        // An error is followed by errorOccurred, which counts the try.
        if (reason == MpvPlayer::EndReason::Eof)
            scheduleNext();
        break;
    case State::Waiting:
        break;
    }
}

void StreamKeeper::scheduleNext()
{
    if (m_attempt >= kTries) {
        endRound(true);
        return;
    }
    setAttempt(m_attempt + 1);
    setState(State::Waiting);
    m_timer.start(m_wait(m_attempt));
}

QCoro::Task<> StreamKeeper::retry()
{
    if (!m_player || m_state != State::Waiting)
        co_return;
    setState(State::Trying);
    // Our own open() settles the one before it: that is no zap.
    m_ownOpen = true;
    QCoro::Task<bool> opening = m_player->open(m_url, m_headers);
    m_ownOpen = false;
    // A loadfile refused at once fails inside open() itself.
    if (m_state == State::Trying && !m_player->isOpening() && !m_player->isPlaying())
        scheduleNext();
    // Its outcome arrives through the player's signals; `this` is not touched after this.
    co_await std::move(opening);
}

void StreamKeeper::endRound(bool failed)
{
    m_timer.stop();
    m_settling = false;
    setAttempt(0);
    if (failed)
        m_played = false; // nothing to come back to until it plays again
    setState(State::Watching);
    if (failed) {
        qCInfo(lcKeeper, "stream did not come back after %d tries", kTries);
        Q_EMIT gaveUp();
    }
}

void StreamKeeper::cancel()
{
    m_timer.stop();
    m_settling = false;
    m_played = false;
    m_url.clear();
    m_headers = {};
    m_positionUs = m_resumeUs = 0;
    setAttempt(0);
    setState(State::Watching);
}

void StreamKeeper::setState(State state)
{
    const bool was = reconnecting();
    m_state = state;
    if (was != reconnecting())
        Q_EMIT reconnectingChanged();
}

void StreamKeeper::setAttempt(int attempt)
{
    if (attempt == m_attempt)
        return;
    m_attempt = attempt;
    Q_EMIT attemptChanged();
}
