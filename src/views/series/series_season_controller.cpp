/*
 * Backs the seasons page of one series: a season list with episode counts, an episode list for the
 * selected season, and a controller that keeps both in step with EpisodsBloc. refresh() runs at
 * construction and on every bloc change, rebuilding both models and copying the selected season
 * and episode. User actions and keys write the selection back to the bloc and emit only scroll and
 * page signals, and the new selection reaches the view through refresh(). m_canOpen allows one
 * player page at a time until playerClosed().
 */
#include "views/series/series_season_controller.h"

#include "blocs/episods/episods_bloc.h"
#include "models/content/content_model.h"
#include "repositories/util/util_repository.h"
#include "views/app/my_app.h"

using namespace Qt::StringLiterals;

int SeasonListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_seasons.size());
}

QVariant SeasonListModel::data(const QModelIndex &index, int role) const
{
    // Negative rows fail isValid(); a row with no entry in m_counts reads a count of 0.
    if (!index.isValid() || index.row() >= m_seasons.size())
        return {};
    const SeasonPtr &season = m_seasons.at(index.row());
    const int count = m_counts.value(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return QString(u"Season "_s + season->seasonNumber);
    case CountRole:
        return count;
    case CountTextRole:
        // With 3 episodes this gives "3 " followed by the "episods" text.
        return QString(QString::number(count) + u' ' +
                       UtilRepository::getText(u"episods"_s, u"Episods"_s));
    default:
        return {};
    }
}

QHash<int, QByteArray> SeasonListModel::roleNames() const
{
    return {{TitleRole, "title"}, {CountRole, "count"}, {CountTextRole, "countText"}};
}

void SeasonListModel::setSeasons(QList<SeasonPtr> seasons, QList<int> counts)
{
    // Both lists are compared, so the same seasons with new counts still reset the model.
    if (seasons == m_seasons && counts == m_counts)
        return;
    beginResetModel();
    m_seasons = std::move(seasons);
    m_counts = std::move(counts);
    endResetModel();
}

int EpisodListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_episodes.size());
}

QVariant EpisodListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_episodes.size())
        return {};
    const EpisodPtr &episode = m_episodes.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return episode->title;
    case IconRole:
        return QString::fromUtf8(episode->icon);
    case ProgressRole:
        return episode->progress;
    case WatchedRole:
        return episode->watched;
    case EpisodeRole:
        return QVariant::fromValue(episode);
    default:
        return {};
    }
}

QHash<int, QByteArray> EpisodListModel::roleNames() const
{
    return {{TitleRole, "title"},
            {IconRole, "icon"},
            {ProgressRole, "progress"},
            {WatchedRole, "watched"},
            {EpisodeRole, "episode"}};
}

void EpisodListModel::setEpisodes(QList<EpisodPtr> episodes)
{
    // Same records: instead of a reset that rebuilds every delegate, every row is told that its
    // progress and watched roles changed.
    if (episodes == m_episodes) {
        // The player saves progress and marks into the records themselves.
        if (!m_episodes.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_episodes.size()) - 1),
                               {ProgressRole, WatchedRole});
        return;
    }
    beginResetModel();
    m_episodes = std::move(episodes);
    endResetModel();
}

SeriesSeasonController::SeriesSeasonController(QObject *parent)
    : SeriesSeasonController(*MyApp::instance()->episods(), parent)
{}

SeriesSeasonController::SeriesSeasonController(EpisodsBloc &episods, QObject *parent)
    : QObject(parent)
    , m_episods(episods)
{
    connect(&m_episods, &EpisodsBloc::changed, this, &SeriesSeasonController::refresh);
    refresh();
}

void SeriesSeasonController::setContent(const QVariant &content)
{
    m_content = content;
    Q_EMIT contentChanged();
}

QString SeriesSeasonController::title() const
{
    const auto series = m_content.value<ContentPtr>();
    return series ? series->title : QString();
}

QList<EpisodPtr> SeriesSeasonController::episodesOf(const QList<EpisodPtr> &all,
                                                    const SeasonPtr &season)
{
    QList<EpisodPtr> out;
    // A null season, which refresh() passes when the selected index is -1 or past the end, yields
    // no episodes.
    if (!season)
        return out;
    // Matches by season number and keeps the order of the full list.
    for (const EpisodPtr &episode : all) {
        if (episode->season == season->seasonNumber)
            out.append(episode);
    }
    return out;
}

void SeriesSeasonController::refresh()
{
    const EpisodsState &state = m_episods.state();
    QList<int> counts;
    counts.reserve(state.seasons.size());
    // Each season scans every episode, so a refresh costs seasons times episodes.
    for (const SeasonPtr &season : state.seasons)
        counts.append(int(episodesOf(state.episods, season).size()));
    m_seasonModel.setSeasons(state.seasons, std::move(counts));
    m_episodeModel.setEpisodes(
        episodesOf(state.episods, state.seasons.value(state.selectedSeasonIndex)));
    // selectionChanged fires only when either index moved; handleKey() reads these copies, not the
    // bloc.
    if (m_seasonIndex != state.selectedSeasonIndex || m_episodeIndex != state.selectedEpisodIndex) {
        m_seasonIndex = state.selectedSeasonIndex;
        m_episodeIndex = state.selectedEpisodIndex;
        Q_EMIT selectionChanged();
    }
}

void SeriesSeasonController::selectSeason(int index)
{
    m_episods.selectEpisod(true, index);
    // A click scrolls the grid to the top with no delay.
    Q_EMIT gridToTop(0, kGridTopDurationMs);
}

void SeriesSeasonController::selectEpisod(int index)
{
    // Checked against the current season's episodes; an index out of range changes nothing.
    if (index < 0 || index >= episodes().size())
        return;
    // The selection is stored even while a player is open; only the opening is gated.
    m_episods.selectEpisod(false, index);
    if (!m_canOpen)
        return;
    m_canOpen = false;
    Q_EMIT canOpenChanged();
    Q_EMIT openPlayer(QVariant::fromValue(episodes().at(index)));
}

void SeriesSeasonController::playerClosed()
{
    // A call while no player is open sends no second canOpenChanged.
    if (m_canOpen)
        return;
    m_canOpen = true;
    Q_EMIT canOpenChanged();
}

void SeriesSeasonController::goBack()
{
    // The season selection goes back to the first season before the page closes.
    m_episods.selectEpisod(true, 0);
    Q_EMIT closeRequested();
}

void SeriesSeasonController::moveSeason(int index)
{
    m_episods.selectEpisod(true, index);
    // Key moves scroll after a delay. The season list keeps one season before the new one in view:
    // index 3 scrolls to 2, and index 0 stays at 0.
    Q_EMIT gridToTop(kGridTopAfterKeyDelayMs, kGridTopDurationMs);
    Q_EMIT seasonListTo(qMax(index - 1, 0));
}

void SeriesSeasonController::moveEpisode(int index)
{
    m_episods.selectEpisod(false, index);
    // The grid follows only past the third episode and aims two back: index 5 scrolls towards 3.
    if (index > 2)
        Q_EMIT gridTowards(index - 2);
}

bool SeriesSeasonController::handleKey(int key)
{
    // Returns whether the key was consumed.
    switch (key) {
    case Qt::Key_Escape:
        goBack();
        return true;
    case Qt::Key_Tab:
        m_focusOnSeasons = !m_focusOnSeasons;
        Q_EMIT focusOnSeasonsChanged();
        // Leaving the seasons sets the episode selection to -1, from which Right starts at episode
        // 0.
        if (!m_focusOnSeasons)
            m_episods.selectEpisod(false, -1);
        return true;
    case Qt::Key_Right: {
        const int count = int(m_focusOnSeasons ? seasons().size() : episodes().size());
        const int current = m_focusOnSeasons ? m_seasonIndex : m_episodeIndex;
        // From -1, Right goes to 0. At the last item nothing moves, but the key is still consumed.
        const int next = current < 0 ? 0 : current + 1;
        if (next < count) {
            if (m_focusOnSeasons)
                moveSeason(next);
            else
                moveEpisode(next);
        }
        return true;
    }
    case Qt::Key_Left: {
        const int current = m_focusOnSeasons ? m_seasonIndex : m_episodeIndex;
        // With 0 or no selection, Left moves nothing but still consumes the key.
        if (current > 0) {
            if (m_focusOnSeasons)
                moveSeason(current - 1);
            else
                moveEpisode(current - 1);
        }
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Not consumed when the seasons have focus or no episode is selected, so the key passes
        // on.
        if (m_focusOnSeasons || m_episodeIndex < 0)
            return false;
        selectEpisod(m_episodeIndex);
        return true;
    default:
        return false;
    }
}
