/*
 * Builds and holds the season and episode lists of one series for the episode screens. A load
 * either takes the lists the content record already carries (m3u playlists) or builds them from
 * the server's series-info answer. While building, it marks each episode with the stored
 * favourite, watched and continue-watching data, and any malformed part fails the whole load.
 * Selection, watching and progress handlers move the status through a pair so the second state is
 * published. Watched and progress marks change the episode records in place.
 */
#include "blocs/episods/episods_bloc.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

#include <qcoro/qcorotimer.h>

#include "catalogue/xtream_catalogue.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "repositories/view_context.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcEpisods, "vantri.episods")

constexpr auto kSelectPause = std::chrono::milliseconds(10);

// Every parse failure carries the "series info: " prefix, so the log line names the answer that
// broke.
Error malformed(const QString &what)
{
    return Error{Error::Kind::Parse, u"series info: "_s + what};
}

} // namespace

EpisodsBloc::EpisodsBloc(QObject *parent)
    : EpisodsBloc(service<PlayerRepository>(), service<StorageRepository>(), parent)
{}

EpisodsBloc::EpisodsBloc(PlayerRepository &player, StorageRepository &storage, QObject *parent)
    : Bloc(parent)
    , m_player(player)
    , m_storage(storage)
{}

Result<EpisodsBloc::Built> EpisodsBloc::buildFromDetails(const ContentModel &content,
                                                         const JsonMap &details) const
{
    // Favourites and watched marks are keyed "seriesId-episodeId" (see composite below), and
    // continue-watching entries "seriesId:episodeId". All are read once per build.
    const QSet<QString> favorites =
        XtreamCatalogue::markSet(m_storage.getFavoriteContents(ContentsType::episod));
    const QSet<QString> watched =
        XtreamCatalogue::markSet(m_storage.getWatchedContents(ContentsType::episod));
    const QStringList continueWatching =
        m_storage.getStringData(StoreKeys::kContinueWatchEpisods).split(u',');
    const QString &seriesId = content.id;

    // The server's own seasons; one that does not convert fails the load like any other
    // malformed part of the answer.
    QList<SeasonPtr> serverSeasons;
    // An absent or non-array "seasons" leaves the list empty, so every season is then made from
    // its episode key.
    const LooseValue &seasonsValue = details.value("seasons");
    if (seasonsValue.kind() == LooseValue::Kind::Array) {
        for (const LooseValue &item : seasonsValue.toArray()) {
            if (item.kind() != LooseValue::Kind::Object)
                return malformed(u"a season is not an object"_s);
            auto season = SeasonModel::fromJson(item.toObject());
            if (!season)
                return season.error();
            serverSeasons.append(*season);
        }
    }
    // The match is on the season number as text; with duplicate numbers the first server season
    // wins.
    const auto serverSeason = [&](const QString &number) -> SeasonPtr {
        for (const SeasonPtr &season : std::as_const(serverSeasons)) {
            if (season->seasonNumber == number)
                return season;
        }
        return nullptr;
    };

    const LooseValue &episodesValue = details.value("episodes");
    // Unlike "seasons", a missing or wrong-typed "episodes" fails the load.
    if (episodesValue.kind() != LooseValue::Kind::Object)
        return malformed(u"\"episodes\" is not an object"_s);

    Built built;
    const QString seasonWord = UtilRepository::getText(u"season"_s, u"Season"_s);
    // Seasons follow the keys of the episodes object, one per key, so a server season with no
    // episode group is never listed.
    for (const auto &[keyBytes, group] : episodesValue.toObject().entries()) {
        const QString key = QString::fromUtf8(keyBytes);
        if (SeasonPtr season = serverSeason(key)) {
            built.seasons.append(season);
        } else {
            // For a key the server did not describe, a season is made from the key itself: key "3"
            // gives "Season 3" with the series icon as cover, while key "x" fails the load.
            bool isNumber = false;
            const qint64 number = key.toLongLong(&isNumber);
            if (!isNumber)
                return malformed(u"season key \"%1\" is not a number"_s.arg(key));
            JsonMap map;
            map.insertText("name"_ba, seasonWord + u' ' + key);
            map.insert("season_number"_ba, LooseValue::fromInt(number));
            map.insertText("cover"_ba, QString::fromUtf8(content.icon));
            auto made = SeasonModel::fromJson(map);
            if (!made)
                return made.error();
            built.seasons.append(*made);
        }

        // The season was appended above, but returning the error discards the whole build.
        if (group.kind() != LooseValue::Kind::Array)
            return malformed(u"season \"%1\" is not a list"_s.arg(key));
        for (const LooseValue &item : group.toArray()) {
            if (item.kind() != LooseValue::Kind::Object)
                return malformed(u"an episode is not an object"_s);
            const JsonMap &episode = item.toObject();
            const LooseValue &info = episode.value("info");
            if (info.kind() != LooseValue::Kind::Object)
                return malformed(u"an episode has no \"info\" object"_s);
            const LooseValue &id = episode.value("id");
            if (!id.isText())
                return malformed(u"an episode id is not a text"_s);
            // Series "42" with episode id "7" gives "42-7", the key the favourite and watched sets
            // hold.
            const QString composite = seriesId + u'-' + id.toText();

            // The episode's own members, then those that replace them (a repeated key
            // reads as its last value).
            JsonMap map = episode;
            const LooseValue &title = episode.value("title");
            // A missing or empty title becomes the series title and episode number, such as
            // "Show-3"; with no episode_num it reads "Show-".
            if (!title.isText() || title.toText().isEmpty()) {
                const LooseValue &number = episode.value("episode_num");
                map.insertText("title"_ba,
                               content.title + u'-' +
                                   (number.isAbsent() ? QString() : LooseJson::textOf(number)));
            }
            map.insertText("series_id"_ba, seriesId);
            // The cover is taken from info.movie_image if present, else from the server season
            // matched by the episode's "season" text, else from the series icon.
            const LooseValue &image = info.toObject().value("movie_image");
            if (!image.isAbsent()) {
                map.insert("movie_image"_ba, image);
            } else {
                // A season number is a text: a numeric "season" never finds its cover.
                const LooseValue &seasonOf = episode.value("season");
                const SeasonPtr season =
                    seasonOf.isText() ? serverSeason(seasonOf.toText()) : nullptr;
                map.insertText("movie_image"_ba,
                               season ? season->cover : QString::fromUtf8(content.icon));
            }
            map.insert("liked"_ba, LooseValue::fromBool(favorites.contains(composite)));
            map.insert("watched"_ba, LooseValue::fromBool(watched.contains(composite)));
            // Progress is looked up under "42:7", with a colon rather than the dash of the marks.
            map.insert("progress"_ba,
                       LooseValue::fromReal(XtreamCatalogue::progressOf(
                           continueWatching, QString(seriesId + u':' + id.toText()))));
            auto record = EpisodModel::fromJson(map);
            if (!record)
                return record.error();
            built.episods.append(*record);
        }
    }
    return built;
}

// Publishing LOADING with emptied lists first keeps the previous series off screen while this one
// builds. A null content stops there, leaving the empty LOADING state.
QCoro::Task<> EpisodsBloc::onLoadEpisods(LoadEpisods event)
{
    EpisodsState loading = m_state.withStatus(EpisodsProcessStatus::LOADING);
    loading.seasons.clear();
    loading.episods.clear();
    publish(std::move(loading));
    if (!event.content)
        co_return;

    // Built from the state just published, so a failure below leaves the lists empty with status
    // FAILED.
    EpisodsState loaded = m_state.withStatus(EpisodsProcessStatus::LOADED);
    if (appGlobals().isM3u) {
        // For m3u the record's own lists are used as they are, and their marks are not refreshed
        // from storage.
        loaded.seasons = event.content->seasons();
        loaded.episods = event.content->episods();
    } else {
        auto built = buildFromDetails(*event.content, event.details);
        if (!built) {
            qCWarning(lcEpisods, "series %s: %s", qPrintable(event.content->id),
                      qPrintable(built.error().message));
            publishStatus(EpisodsProcessStatus::FAILED);
            co_return;
        }
        loaded.seasons = std::move(built->seasons);
        loaded.episods = std::move(built->episods);
    }
    publish(std::move(loaded));
}

void EpisodsBloc::onClearEpisods(ClearEpisods)
{
    EpisodsState next;
    next.status = EpisodsProcessStatus::INIT;
    publish(std::move(next));
    // The selections take no part in equality: set them even when nothing was published.
    m_state.selectedSeasonIndex = 0;
    m_state.selectedEpisodIndex = -1;
    m_state.searchTitle.clear();
}

QCoro::Task<> EpisodsBloc::onSelectEpisod(SelectEpisod event)
{
    // The 10 ms pause lets the bloc be destroyed meanwhile; the guard stops the handler touching
    // it afterwards.
    QPointer<EpisodsBloc> self(this);
    const int current = event.isSeason ? m_state.selectedSeasonIndex : m_state.selectedEpisodIndex;
    // Picking the already selected index publishes nothing.
    if (event.index == current)
        co_return;
    // SELECTED_EPISOD goes out first so the following SELECTED_SEASON differs from it and is
    // published.
    publishStatus(EpisodsProcessStatus::SELECTED_EPISOD);
    co_await QCoro::sleepFor(kSelectPause);
    if (!self)
        co_return;
    EpisodsState next = m_state.withStatus(EpisodsProcessStatus::SELECTED_SEASON);
    if (event.isSeason) {
        next.selectedSeasonIndex = event.index;
        // A new season drops the episode selection.
        next.selectedEpisodIndex = -1;
    } else {
        next.selectedEpisodIndex = event.index;
    }
    if (!publish(next)) {
        // Already SELECTED_SEASON (another selection landed during the pause): the state
        // is equal by its rule, yet the indices must still move.
        m_state.selectedSeasonIndex = next.selectedSeasonIndex;
        m_state.selectedEpisodIndex = next.selectedEpisodIndex;
        Q_EMIT changed();
    }
}

QCoro::Task<> EpisodsBloc::onWatched(ViewContext &context, WatchedEpisod event)
{
    publishStatus(EpisodsProcessStatus::WATCH);
    // The key is "seriesId-episodeId": "42-7" gives series "42" and episode "7", taken from the
    // first and last dash-separated parts.
    const QString seriesId = event.key.section(u'-', 0, 0);
    const QString episodId = event.key.section(u'-', -1);

    // The series counts as seen if it is in the watched series list or any watched episode key
    // starts with its id. Storage is read before this episode is recorded, so only earlier
    // episodes count.
    const QStringList watchedSeries = m_storage.getWatchedContents(ContentsType::series);
    bool seen = watchedSeries.contains(seriesId);
    if (!seen) {
        for (const QString &item : m_storage.getWatchedContents(ContentsType::episod)) {
            if (item.section(u'-', 0, 0) == seriesId) {
                seen = true;
                break;
            }
        }
    }
    if (!seen)
        context.markWatched(ContentsType::series, seriesId);

    (void)m_player.watched(ContentsType::episod, event.key);
    // The first record with that episode id is marked in place, whatever the storage call
    // returned.
    for (const EpisodPtr &episod : std::as_const(m_state.episods)) {
        if (episod->id == episodId) {
            episod->watched = true;
            break;
        }
    }
    publishStatus(EpisodsProcessStatus::WATCHED);
    co_return;
}

QCoro::Task<> EpisodsBloc::onAddToContinueEpisods(AddToContinueEpisods event)
{
    publishStatus(EpisodsProcessStatus::WATCH);
    (void)m_player.saveToContinueWatching(ContentsType::episod, event.key, event.progress);
    // This key is colon-separated, "42:7", so the episode id is the part after the last colon.
    const QString episodId = event.key.section(u':', -1);
    // As with watched, the record's progress changes in place, and the WATCHED publish that
    // follows tells the screens to read it.
    for (const EpisodPtr &episod : std::as_const(m_state.episods)) {
        if (episod->id == episodId) {
            episod->progress = event.progress;
            break;
        }
    }
    publishStatus(EpisodsProcessStatus::WATCHED);
    co_return;
}
