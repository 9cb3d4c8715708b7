/*
 * Holds the overlay's decisions for one player screen. It follows one MpvPlayer through a list of
 * connections that each setPlayer rebuilds, and turns buffering, error, playing and stream-keeper
 * events into a status only while the overlay is shown. It derives the current and next programme
 * lines from either a channel's guide or the content state's catch-up list, and records the
 * content as watched at most once after start(). Pointer events drive a single-shot timer that
 * hides the controls. Player actions go to PlayerRepository helpers or to the player itself, and
 * each is skipped when no player is set.
 */
#include "views/widgets/player_control_bar_controller.h"

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "models/channel/channel_model.h"
#include "models/content/content_model.h"
#include "repositories/player/player_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_locator.h"
#include "views/app/my_app.h"

using namespace Qt::StringLiterals;

// Used from QML: the content and episode holders and the view context come from the root view
// instance, which must exist by then, and the repositories come from the service locator.
PlayerControlBarController::PlayerControlBarController(QObject *parent)
    : PlayerControlBarController(*MyApp::instance()->content(), MyApp::instance()->episods(),
                                 MyApp::instance(), service<PlayerRepository>(),
                                 service<UtilRepository>(), parent)
{}

PlayerControlBarController::PlayerControlBarController(ContentBloc &content, EpisodsBloc *episods,
                                                       ViewContext *context,
                                                       PlayerRepository &player,
                                                       UtilRepository &util, QObject *parent)
    : QObject(parent)
    , m_contentBloc(content)
    , m_episods(episods)
    , m_context(context)
    , m_playerRepository(player)
    , m_util(util)
{
    // One timeout per showing: pointerMoved starts the timer only when the controls were hidden,
    // and the timeout hides them after kControlsMs (7000 ms).
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kControlsMs);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        // While the overlay is not shown, the timeout leaves the visibility as it is.
        if (m_shown)
            setControlsVisible(false);
    });
    // The catch-up list and its selection live in the content state.
    connect(&content, &ContentBloc::changed, this, [this] {
        // Only the catch-up kind reads its programme lines from the content state, so for any
        // other kind these changes cannot move the lines.
        if (m_type == int(ContentsType::program))
            refresh();
    });
}

void PlayerControlBarController::setPlayer(QObject *player)
{
    // Any object that is not an MpvPlayer, and null, becomes null here, which detaches the overlay
    // from the current player.
    auto *next = qobject_cast<MpvPlayer *>(player);
    if (next == m_player)
        return;
    // The old connections are dropped before the switch, so events from the previous player can no
    // longer change this overlay's status.
    for (const auto &connection : std::as_const(m_playerConnections))
        disconnect(connection);
    m_playerConnections.clear();
    m_player = next;
    // The keeper was attached to the old player; start() attaches a new one to the new player.
    m_keeper = nullptr;
    // An overlay that has already started listens to the new player at once; before start(),
    // connecting waits for it.
    if (m_started)
        start();
    Q_EMIT playerChanged();
    // volume() reads from the player, so a new player can mean a new value.
    Q_EMIT volumeChanged();
}

void PlayerControlBarController::setType(int type)
{
    if (type == m_type)
        return;
    m_type = type;
    refresh();
    Q_EMIT contentChanged();
}

void PlayerControlBarController::setContent(const QVariant &content)
{
    // Stored before the recording check, so the queued recordWatched sees this content.
    m_content = content;
    // Not while the binding that set the content is still being evaluated: the record
    // publishes a new content state, which that binding depends on.
    if (m_started && !m_recorded)
        QMetaObject::invokeMethod(this, &PlayerControlBarController::recordWatched,
                                  Qt::QueuedConnection);
    // For channels the programme lines depend on the content's guide.
    refresh();
    Q_EMIT contentChanged();
}

QString PlayerControlBarController::title() const
{
    // A title is given only for movies and episodes; the channel kinds use channelTitle, and
    // content of another type gives an empty string.
    if (m_type == int(ContentsType::movie)) {
        if (const auto movie = m_content.value<ContentPtr>())
            return movie->title;
    } else if (m_type == int(ContentsType::episod)) {
        if (const auto episod = m_content.value<EpisodPtr>())
            return episod->title;
    }
    return {};
}

QString PlayerControlBarController::channelTitle() const
{
    const auto channel = m_content.value<ChannelPtr>();
    return channel ? channel->title : QString();
}

QString PlayerControlBarController::channelIcon() const
{
    const auto channel = m_content.value<ChannelPtr>();
    return channel ? QString::fromUtf8(channel->icon) : QString();
}

void PlayerControlBarController::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}

void PlayerControlBarController::setNarrow(bool narrow)
{
    if (narrow == m_narrow)
        return;
    m_narrow = narrow;
    Q_EMIT controlsChanged();
}

bool PlayerControlBarController::isLive(qint64 start, qint64 stop, const QDateTime &now)
{
    // The start is turned into local time for the calendar check. Example: a programme from 20:00
    // to 21:00 today, with now at 20:30, is live; one that began at 23:30 yesterday and runs past
    // midnight is not, because its start date is not today's.
    const QDateTime begin = QDateTime::fromSecsSinceEpoch(start);
    const qint64 seconds = now.toSecsSinceEpoch();
    // Both bounds are strict, so at the exact start or stop second a programme is not live.
    return begin.date() == now.date() && start < seconds && seconds < stop;
}

qsizetype PlayerControlBarController::onAirIndex(const QList<ProgramPtr> &programs, qint64 now)
{
    // Linear scan in guide order; with overlapping entries, the earlier one in the list wins.
    for (qsizetype i = 0; i < programs.size(); ++i) {
        const ProgramPtr &program = programs.at(i);
        // Null entries, and entries whose timestamps do not parse as integers, are skipped without
        // ending the search.
        if (!program)
            continue;
        bool startOk = false;
        bool stopOk = false;
        const qint64 start = program->startTimestamp.toLongLong(&startOk);
        const qint64 stop = program->stopTimestamp.toLongLong(&stopOk);
        // Example: with now = 1000, an entry from 900 to 1100 matches, and one from 1000 to 1100
        // does not.
        if (startOk && stopOk && start < now && now < stop)
            return i;
    }
    return -1;
}

QVariantMap PlayerControlBarController::programInfo(const ProgramModel &program) const
{
    // If either timestamp fails to parse, live is false; only a bad start leaves the start text
    // empty, and the title is given in every case.
    bool startOk = false;
    bool stopOk = false;
    const qint64 start = program.startTimestamp.toLongLong(&startOk);
    const qint64 stop = program.stopTimestamp.toLongLong(&stopOk);
    return {
        {u"live"_s, startOk && stopOk && isLive(start, stop, now())},
        {u"start"_s,
         startOk ? m_util.getTimeFormat().format(QDateTime::fromSecsSinceEpoch(start)) : QString()},
        {u"title"_s, UtilRepository::programTitle(program)},
    };
}

// Builds both lines from scratch on each call and emits only when either line differs, so it can
// be called on every pointer movement and every content change.
void PlayerControlBarController::refresh()
{
    QVariantMap current;
    QVariantMap next;
    if (m_type == int(ContentsType::channel)) {
        // A guide starts hours before now: its first entries are long over.
        if (const auto channel = m_content.value<ChannelPtr>()) {
            const QList<ProgramPtr> &programs = channel->programs;
            const qsizetype index = onAirIndex(programs, now().toSecsSinceEpoch());
            // With nothing on air both lines stay empty; the next line is the guide entry right
            // after the current one, if there is one and it is not null.
            if (index >= 0) {
                current = programInfo(*programs.at(index));
                if (index + 1 < programs.size() && programs.at(index + 1))
                    next = programInfo(*programs.at(index + 1));
            }
        }
    } else if (m_type == int(ContentsType::program)) {
        const ContentState &state = m_contentBloc.state();
        // The selected index is checked against the catch-up list. A null entry at that index
        // leaves the current line empty, but the following entry still fills the next line.
        const int index = state.selectedProgramIndex;
        if (state.programs && index >= 0 && index < state.programs->size()) {
            if (const ProgramPtr &program = state.programs->at(index))
                current = programInfo(*program);
            if (index + 1 < state.programs->size() && state.programs->at(index + 1))
                next = programInfo(*state.programs->at(index + 1));
        }
    }
    // QVariantMap compares by value, so a recomputation that yields the same texts emits nothing.
    if (current != m_currentProgram || next != m_nextProgram) {
        m_currentProgram = current;
        m_nextProgram = next;
        Q_EMIT programsChanged();
    }
}

void PlayerControlBarController::recordWatched()
{
    // Once per overlay. One made before there is anything to show (the live page's preview
    // while no channel is chosen) records the first content it is given instead.
    if (!m_started || m_recorded)
        return;
    // Episodes are recorded with the episode holder under the composite id seriesId-id, and only
    // when both the holder and the view context are present; without them the content still counts
    // as recorded.
    if (m_type == int(ContentsType::episod)) {
        const auto episod = m_content.value<EpisodPtr>();
        // Missing or wrong-typed content returns before m_recorded is set, so the next setContent
        // tries again.
        if (!episod)
            return;
        if (m_episods && m_context)
            m_episods->watched(*m_context, episod->seriesId + u'-' + episod->id);
    } else if (m_type == int(ContentsType::movie)) {
        const auto movie = m_content.value<ContentPtr>();
        if (!movie)
            return;
        m_contentBloc.watched(ContentsType::movie, movie->id);
    } else if (m_type == int(ContentsType::channel)) {
        const auto channel = m_content.value<ChannelPtr>();
        if (!channel)
            return;
        m_contentBloc.watched(ContentsType::channel, channel->id);
    } else if (m_type != int(ContentsType::program)) {
        return; // no kind yet
    }
    m_recorded = true;
}

void PlayerControlBarController::start()
{
    // Only the first call records; later calls only attach a player that is not yet connected.
    if (!m_started) {
        m_started = true;
        recordWatched();
    }
    // A non-empty connection list means the current player is already connected.
    if (!m_player || !m_playerConnections.isEmpty())
        return;
    // Events count only while the overlay is shown.
    m_playerConnections = {
        connect(m_player, &MpvPlayer::bufferingChanged, this,
                [this](bool buffering) {
                    if (m_shown)
                        setStatus(buffering ? PlayerStatus::buffering : PlayerStatus::playing);
                }),
        // The tries of a reconnecting round fail quietly; its end says whether it failed.
        connect(m_player, &MpvPlayer::errorOccurred, this,
                [this] {
                    // While the keeper is reconnecting, single errors are ignored; the gaveUp
                    // handler below reports the failure instead.
                    if (m_shown && !reconnecting())
                        setStatus(PlayerStatus::error);
                }),
        connect(m_player, &MpvPlayer::playingChanged, this,
                [this](bool playing) {
                    // Only the start of playback sets the playing status; a pause leaves the
                    // status as it was.
                    if (m_shown && playing)
                        setStatus(PlayerStatus::playing);
                }),
        connect(m_player, &MpvPlayer::volumeChanged, this,
                &PlayerControlBarController::volumeChanged),
    };
    // The keeper's reconnecting state feeds buffering, failed and reconnecting, which is why each
    // change of it emits statusChanged.
    m_keeper = StreamKeeper::attach(m_player);
    m_playerConnections.append(connect(m_keeper, &StreamKeeper::reconnectingChanged, this,
                                       &PlayerControlBarController::statusChanged));
    m_playerConnections.append(connect(m_keeper, &StreamKeeper::gaveUp, this, [this] {
        if (m_shown)
            setStatus(PlayerStatus::error);
    }));
}

void PlayerControlBarController::setStatus(PlayerStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

// The arrow keys step the volume without checking the current level, unlike the buttons. A player
// key counts as handled even when no player is set.
bool PlayerControlBarController::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        goBack();
        return true;
    case Qt::Key_Space:
        playOrPause();
        return true;
    case Qt::Key_Right:
        seekForward();
        return true;
    case Qt::Key_Left:
        seekBack();
        return true;
    case Qt::Key_Up:
        if (m_player)
            PlayerRepository::volumUp(*m_player);
        return true;
    case Qt::Key_Down:
        if (m_player)
            PlayerRepository::volumDown(*m_player);
        return true;
    default:
        return false;
    }
}

void PlayerControlBarController::pointerMoved()
{
    // Movements while the controls are up do not extend their 7 s.
    if (m_controlsVisible)
        return;
    // The programme lines are recomputed so the panel shows what is on air at the moment it
    // appears.
    setControlsVisible(true);
    refresh();
    m_hideTimer.start();
}

void PlayerControlBarController::pointerLeft()
{
    // The timer is stopped so that no timeout is left pending once the controls are hidden here.
    m_hideTimer.stop();
    setControlsVisible(false);
}

void PlayerControlBarController::setControlsVisible(bool visible)
{
    if (visible == m_controlsVisible)
        return;
    m_controlsVisible = visible;
    Q_EMIT controlsChanged();
}

void PlayerControlBarController::playOrPause()
{
    if (m_player)
        m_player->playOrPause();
}

void PlayerControlBarController::seekForward()
{
    if (m_player)
        PlayerRepository::seekForward(*m_player);
}

void PlayerControlBarController::seekBack()
{
    // The backward step uses the repository's seekPreview.
    if (m_player)
        PlayerRepository::seekPreview(*m_player);
}

void PlayerControlBarController::volumeUpButton()
{
    // At kMaxVolume the button does nothing, where the Up key would still call volumUp.
    if (m_player && m_player->volume() < MpvPlayer::kMaxVolume)
        PlayerRepository::volumUp(*m_player);
}

void PlayerControlBarController::volumeDownButton()
{
    if (m_player && m_player->volume() > 0)
        PlayerRepository::volumDown(*m_player);
}

void PlayerControlBarController::setVolumeFraction(double fraction)
{
    // Example: 0.5 sets half of kMaxVolume; values outside 0–1 are clamped, so 1.3 gives
    // kMaxVolume.
    if (m_player)
        m_player->setVolume(MpvPlayer::kMaxVolume * qBound(0.0, fraction, 1.0));
}

void PlayerControlBarController::seekToFraction(double fraction)
{
    // Needs a positive duration. Example: duration 600000 and fraction 0.25 seek to 150000, in the
    // player's own duration unit.
    if (m_player && m_player->duration() > 0)
        m_player->seek(qint64(double(m_player->duration()) * qBound(0.0, fraction, 1.0)));
}

void PlayerControlBarController::chooseSubtitle()
{
    if (!m_player)
        return;
    // The chooser's callback may run after the player is gone; the guarded pointer makes it do
    // nothing then.
    QPointer<MpvPlayer> player = m_player;
    m_playerRepository.setSubtitle(*m_player, [player](const PlayerTrack &track) {
        if (player)
            player->setSubtitleTrack(track);
    });
}

void PlayerControlBarController::chooseAudioTrack()
{
    if (!m_player)
        return;
    // Guarded the same way as the subtitle chooser, for a callback that runs after the player is
    // gone.
    QPointer<MpvPlayer> player = m_player;
    m_playerRepository.setAutioTrack(*m_player, [player](const PlayerTrack &track) {
        if (player)
            player->setAudioTrack(track);
    });
}
