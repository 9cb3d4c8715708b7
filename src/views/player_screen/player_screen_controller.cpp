/*
 * Runs the movie and episode player page: it builds its MpvPlayer on start(), opens each item
 * through openUrl, and sends saved progress, finished items and skips back to the content and
 * episode state holders. setItem is the one place that swaps the playing item and recomputes
 * progress, address and the resume flags; type changes and skips both go through it before the
 * item is opened. openUrl is a coroutine whose result is dropped once a newer open has started,
 * tracked by the m_opens generation. The flags m_started, m_leaving and m_showEpisodList gate the
 * user actions, so held keys and double clicks act once.
 */
#include "views/player_screen/player_screen_controller.h"

#include <qcoro/qcorosignal.h>

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "player/stream_keeper.h"
#include "repositories/player/player_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_locator.h"
#include "shared/utils/enums.h"
#include "views/app/my_app.h"

using namespace Qt::StringLiterals;

namespace {

// Player positions and durations are in microseconds; the rules work in whole seconds, so every
// conversion divides by this first.
constexpr qint64 kUsPerSecond = 1'000'000;
constexpr double kDefaultSubtitleSize = 20;

QList<RowListModel<EpisodPtr>::Role> episodRoles()
{
    return {
        {"title", [](const EpisodPtr &episod) { return QVariant(episod->title); }},
        {"icon", [](const EpisodPtr &episod) { return QVariant(QString::fromUtf8(episod->icon)); }},
    };
}

} // namespace

PlayerScreenController::PlayerScreenController(QObject *parent)
    : PlayerScreenController(*MyApp::instance()->content(), *MyApp::instance()->episods(),
                             *MyApp::instance(), service<PlayerRepository>(),
                             service<UtilRepository>(), parent)
{}

PlayerScreenController::PlayerScreenController(ContentBloc &content, EpisodsBloc &episods,
                                               ViewContext &context, PlayerRepository &player,
                                               UtilRepository &util, QObject *parent)
    : QObject(parent)
    , m_contentBloc(content)
    , m_episodsBloc(episods)
    , m_context(context)
    , m_playerRepository(player)
    , m_util(util)
    , m_episodModel(episodRoles())
{
    // Any change of the episode state, such as another selected season, rebuilds the strip.
    connect(&episods, &EpisodsBloc::changed, this, &PlayerScreenController::refreshEpisods);
}

PlayerScreenController::~PlayerScreenController()
{
    // The page took its player with it: nothing may keep playing after it.
    if (m_player) {
        m_player->dispose();
        delete m_player;
    }
}

// Running setItem again with the same records makes progress and address follow the new kind: as a
// movie the episode record is ignored, and the reverse.
void PlayerScreenController::setType(int type)
{
    if (type == m_type)
        return;
    m_type = type;
    setItem(m_movie, m_episod);
    refreshEpisods();
}

QVariant PlayerScreenController::content() const
{
    return isEpisod() ? QVariant::fromValue(m_episod) : QVariant::fromValue(m_movie);
}

void PlayerScreenController::setContent(const QVariant &content)
{
    // The item to begin with; from then on the skips choose.
    if (m_started)
        return;
    // QVariant::value yields a null pointer for the type the variant does not hold, so only the
    // record that was passed is kept.
    setItem(content.value<ContentPtr>(), content.value<EpisodPtr>());
}

bool PlayerScreenController::isEpisod() const
{
    return m_type == int(ContentsType::episod);
}

QString PlayerScreenController::itemId() const
{
    if (isEpisod())
        return m_episod ? m_episod->id : QString();
    return m_movie ? m_movie->id : QString();
}

// Progress, address, the resume offer and the finished flag are all reset here for the new item,
// so each item can be offered a resume once.
void PlayerScreenController::setItem(ContentPtr movie, EpisodPtr episod)
{
    m_movie = std::move(movie);
    m_episod = std::move(episod);
    if (isEpisod())
        m_progress = m_episod ? m_episod->progress : 0.0;
    else
        m_progress = m_movie ? m_movie->progress : 0.0;
    m_url = itemUrl();
    m_resumeShown = false;
    m_finished = false;
    Q_EMIT contentChanged();
    Q_EMIT resumeShownChanged();
}

QString PlayerScreenController::itemUrl() const
{
    // The kind goes to the repository as "series" for episodes and "movie" for movies; without a
    // record the address is empty.
    if (isEpisod() && m_episod)
        return m_playerRepository.getItemPlayUrl(u"series"_s, m_episod->id, m_episod->extension,
                                                 m_episod->m3uUrl);
    if (!isEpisod() && m_movie)
        return m_playerRepository.getItemPlayUrl(u"movie"_s, m_movie->id, m_movie->extension,
                                                 m_movie->m3uUrl);
    return {};
}

QList<EpisodPtr> PlayerScreenController::seasonEpisods() const
{
    // Episodes are matched to the selected season by its seasonNumber text; an out-of-range or
    // null selected season gives an empty list.
    const EpisodsState &state = m_episodsBloc.state();
    const int season = state.selectedSeasonIndex;
    if (season < 0 || season >= state.seasons.size() || !state.seasons.at(season))
        return {};
    const QString number = state.seasons.at(season)->seasonNumber;
    QList<EpisodPtr> out;
    for (const EpisodPtr &episod : state.episods) {
        if (episod && episod->season == number)
            out.append(episod);
    }
    return out;
}

void PlayerScreenController::refreshEpisods()
{
    // Outside episode mode the strip is emptied; episodsChanged fires only when setRows returns
    // true.
    if (m_episodModel.setRows(isEpisod() ? seasonEpisods() : QList<EpisodPtr>()))
        Q_EMIT episodsChanged();
}

qint64 PlayerScreenController::resumePointFor(qint64 durationUs, double progress)
{
    // Whole seconds first, then the fraction: a duration of 5 400 500 000 us is 5400 s, and
    // progress 0.5 gives 2700 s.
    return qint64(double(durationUs / kUsPerSecond) * progress);
}

QString PlayerScreenController::timeText(qint64 seconds)
{
    const auto two = [](qint64 value) { return u"%1"_s.arg(value, 2, 10, QLatin1Char('0')); };
    const QString minutes = two(seconds / 60 % 60) + u':' + two(seconds % 60);
    // 3725 s gives 01:02:05; 125 s gives 02:05.
    return seconds >= 3600 ? two(seconds / 3600) + u':' + minutes : minutes;
}

bool PlayerScreenController::isFinished(qint64 positionUs, qint64 durationUs)
{
    const qint64 duration = durationUs / kUsPerSecond;
    // Position 5 346 900 000 us against 5400 s is 5346 / 5400 = 0.99, which counts as finished; a
    // zero duration never does.
    return duration > 0 && double(positionUs / kUsPerSecond) / double(duration) >= kSaveBelow;
}

std::optional<double> PlayerScreenController::fractionToSave(qint64 positionUs, qint64 durationUs)
{
    const qint64 duration = durationUs / kUsPerSecond;
    if (duration <= 0)
        return std::nullopt;
    const double fraction = double(positionUs / kUsPerSecond) / double(duration);
    // Both bounds are exclusive: 2700 of 5400 s saves 0.5, while 200 of 5400 s (0.037) saves
    // nothing.
    if (fraction > kSaveAbove && fraction < kSaveBelow)
        return fraction;
    return std::nullopt;
}

int PlayerScreenController::stepFrom(int position, int count, bool next)
{
    // An item not found (position -1) steps nowhere, and there is no wrap-around: with 5 items,
    // forward from 4 and back from 0 both give -1, while forward from 2 gives 3.
    if (position < 0 || position >= count)
        return -1;
    const int target = next ? position + 1 : position - 1;
    return target >= 0 && target < count ? target : -1;
}

PlayerScreenController::Times PlayerScreenController::times() const
{
    if (m_times)
        return m_times();
    if (!m_player)
        return {};
    return {m_player->position(), m_player->duration()};
}

void PlayerScreenController::start()
{
    if (m_started)
        return;
    // m_started also freezes setContent, so the page's bindings cannot replace the item once
    // playback has begun.
    m_started = true;
    m_player = new MpvPlayer(m_options);
    const Result<double> size = m_util.getSubtitleSize();
    // The stored subtitle size is used when the repository returns one, otherwise
    // kDefaultSubtitleSize.
    m_player->setSubtitleStyle(size ? *size : kDefaultSubtitleSize, kSubtitleMargin,
                               kSubtitleMargin);
    // Played to its end: finished, whatever the page does next.
    connect(m_player, &MpvPlayer::fileEnded, this, [this](MpvPlayer::EndReason reason) {
        // An end that comes while leaving is not counted; goBack has already saved the progress.
        if (reason == MpvPlayer::EndReason::Eof && !m_leaving)
            finishItem();
    });
    // A movie or episode that drops is opened again where it was.
    StreamKeeper::attach(m_player)->setLive(false);
    Q_EMIT playerChanged();
    // The account may have been set after the record was given.
    setItem(m_movie, m_episod);
    refreshEpisods();
    // first = true lets the engine pick the subtitle track, for this first item only.
    openUrl(m_url, true);
}

QCoro::Task<> PlayerScreenController::openUrl(QString address, bool first)
{
    // Both pointers are checked after each co_await, because the controller or the player may be
    // gone by then.
    QPointer<PlayerScreenController> self = this;
    QPointer<MpvPlayer> player = m_player;
    // Each open takes a new generation number; an open whose number no longer matches m_opens was
    // overtaken by a later skip and stops.
    const quint64 generation = ++m_opens;
    m_waitingForAnswer = false;
    Q_EMIT opening(address);
    const StreamExtrasPtr extras = isEpisod() ? (m_episod ? m_episod->extras : nullptr)
                                              : (m_movie ? m_movie->extras : nullptr);
    // The extra request headers come from the playing record's extras; without a record, nullptr
    // is passed.
    const StreamHeaders headers = PlayerRepository::streamHeaders(extras);
    // An item with saved progress opens paused: the prompt comes before the picture moves.
    const bool ask = m_progress > 0;
    if (ask)
        player->pause();
    // Made apart from the co_await, which would destroy a temporary argument twice (GCC 12).
    QCoro::Task<bool> opening = player->open(address, headers);
    const bool ok = co_await std::move(opening);
    // A failed open is the overlay's to show; one overtaken by a skip is forgotten.
    if (!self || !player || !ok || generation != m_opens)
        co_return;
    // The engine chooses the subtitles of the first item; later items keep the choice the
    // user may have made meanwhile.
    if (first)
        player->setSubtitleTrack(PlayerTrack{u"auto"_s, {}, {}});
    if (!ask) {
        player->play();
        co_return;
    }
    // The duration usually comes with the load, at the latest just after it.
    if (times().durationUs <= 0) {
        // Waits at most 3 s for durationChanged; if none comes the duration may still be 0, and
        // askResume then just plays.
        co_await qCoro(player.data(), &MpvPlayer::durationChanged, std::chrono::seconds(3));
        if (!self || !player || generation != m_opens)
            co_return;
    }
    askResume();
}

void PlayerScreenController::askResume()
{
    // The prompt is skipped when it was already shown for this item or when the point truncates to
    // 0 s, e.g. progress 0.0001 of a 1000 s item.
    const qint64 point = resumePointFor(times().durationUs, m_progress);
    if (m_resumeShown || point <= 0) {
        m_player->play();
        return;
    }
    m_resumeShown = true;
    m_waitingForAnswer = true;
    Q_EMIT resumeShownChanged();
    m_resumePoint = point;
    m_resumeText = timeText(m_resumePoint);
    Q_EMIT resumeRequested();
}

void PlayerScreenController::acceptResume()
{
    if (!m_player)
        return;
    // The point is in seconds; the player seeks in microseconds.
    m_player->seek(m_resumePoint * kUsPerSecond);
    m_waitingForAnswer = false;
    m_player->play();
}

void PlayerScreenController::resumeClosed()
{
    // Cancel, Escape or a click beside the prompt: from the start.
    if (!m_player || !m_waitingForAnswer)
        return;
    m_waitingForAnswer = false;
    m_player->play();
}

// Marks the item watched and stores fraction 0 under the key addToContinue uses (seriesId:id for
// episodes, the id for movies); for episodes the watched key is seriesId-id.
void PlayerScreenController::finishItem()
{
    m_finished = true;
    if (isEpisod()) {
        if (!m_episod)
            return;
        m_episodsBloc.addToContinueEpisods(m_episod->seriesId + u':' + m_episod->id, 0);
        m_episodsBloc.watched(m_context, m_episod->seriesId + u'-' + m_episod->id);
    } else if (m_movie) {
        m_contentBloc.addToContinueMovies(m_movie->id, 0);
        m_contentBloc.watched(ContentsType::movie, m_movie->id);
    }
}

void PlayerScreenController::addToContinue()
{
    // After its end the player's last position is a little short of the duration.
    if (m_finished)
        return;
    const Times now = times();
    // Finished is checked before the save range, so 0.99 and above marks the item rather than
    // saving a fraction.
    if (isFinished(now.positionUs, now.durationUs)) {
        finishItem();
        return;
    }
    const std::optional<double> fraction = fractionToSave(now.positionUs, now.durationUs);
    if (!fraction)
        return;
    if (isEpisod()) {
        if (m_episod)
            m_episodsBloc.addToContinueEpisods(m_episod->seriesId + u':' + m_episod->id, *fraction);
    } else if (m_movie) {
        m_contentBloc.addToContinueMovies(m_movie->id, *fraction);
    }
}

void PlayerScreenController::goBack()
{
    // A held Escape or a double click leaves once.
    if (m_leaving)
        return;
    // m_leaving also stops later skips, strip openings and the end-of-file handler from acting.
    m_leaving = true;
    addToContinue();
    Q_EMIT closeRequested();
}

// An episodIndex of 0 or more comes from the strip and picks that episode directly; -1 steps from
// the playing item in the direction given by next.
void PlayerScreenController::skipTo(bool next, int episodIndex)
{
    if (!m_started || m_leaving)
        return;
    // Saved first: a skip past the end still keeps how far this item got.
    addToContinue();
    const QString id = itemId();
    if (isEpisod()) {
        const QList<EpisodPtr> list = seasonEpisods();
        int target = -1;
        if (episodIndex >= 0) {
            target = episodIndex < list.size() ? episodIndex : -1;
        } else {
            int position = -1;
            // The position is the first entry whose id matches the playing episode; if none
            // matches, there is no step.
            for (int i = 0; i < list.size() && position < 0; ++i) {
                if (list.at(i)->id == id)
                    position = i;
            }
            target = stepFrom(position, int(list.size()), next);
        }
        if (target < 0)
            return;
        const EpisodPtr episod = list.at(target);
        // The new episode is selected in the episode state and marked watched as soon as it is
        // chosen.
        setItem(nullptr, episod);
        m_episodsBloc.selectEpisod(false, target);
        m_episodsBloc.watched(m_context, episod->seriesId + u'-' + episod->id);
    } else {
        if (!m_movie)
            return;
        QList<ContentPtr> list;
        int position = -1;
        // The neighbours are the movies of the playing movie's category, in the content state's
        // order.
        for (const ContentPtr &movie : m_contentBloc.state().movies) {
            if (!movie || movie->categoryId != m_movie->categoryId)
                continue;
            if (position < 0 && movie->id == id)
                position = int(list.size());
            list.append(movie);
        }
        const int target = stepFrom(position, int(list.size()), next);
        if (target < 0)
            return;
        setItem(list.at(target), nullptr);
        // m_movie is already the new movie here, so the new one is marked watched.
        m_contentBloc.watched(ContentsType::movie, m_movie->id);
    }
    // first = false keeps the subtitle track chosen for the earlier item.
    openUrl(m_url, false);
}

void PlayerScreenController::setListIndex(int index)
{
    if (index == m_listIndex)
        return;
    m_listIndex = index;
    Q_EMIT listIndexChanged();
}

void PlayerScreenController::setShowEpisodList(bool shown)
{
    if (shown == m_showEpisodList)
        return;
    m_showEpisodList = shown;
    Q_EMIT showEpisodListChanged();
}

void PlayerScreenController::openEpisodList()
{
    if (!isEpisod() || m_showEpisodList || m_leaving)
        return;
    // The strip opens with the episode state's selected episode highlighted.
    setListIndex(m_episodsBloc.state().selectedEpisodIndex);
    setShowEpisodList(true);
}

void PlayerScreenController::selectFromList(int index)
{
    // A held Enter chooses once: the strip is gone after the first.
    if (!m_showEpisodList)
        return;
    setShowEpisodList(false);
    if (index >= 0)
        skipTo(true, index);
}

void PlayerScreenController::clickCard(int index)
{
    if (!m_showEpisodList)
        return;
    setListIndex(index);
    selectFromList(index);
}

bool PlayerScreenController::listKey(int key)
{
    // Escape, Enter and the arrows are consumed even when they change nothing; other keys are left
    // to the page.
    switch (key) {
    case Qt::Key_Escape:
        selectFromList(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        selectFromList(m_listIndex);
        return true;
    case Qt::Key_Right:
        if (m_listIndex + 1 < episodCount())
            setListIndex(m_listIndex + 1);
        return true;
    case Qt::Key_Left:
        if (m_listIndex > 0)
            setListIndex(m_listIndex - 1);
        return true;
    default:
        return false;
    }
}

int PlayerScreenController::listScrollTarget() const
{
    const int count = episodCount();
    // The first three cards need no scroll; with listIndex 5 and 10 episodes the strip starts at
    // card 3, which keeps the highlighted card third.
    if (m_listIndex <= 2 || count == 0)
        return -1;
    return (m_listIndex - 2) % count;
}
