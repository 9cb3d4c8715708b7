/*
 * Holds the loaded catalogue (categories and items of movies, series and channels) plus the
 * selection, search and programme fields as one ContentState, and changes it in reaction to
 * events. Loading fetches each list in turn from the content repository, or parses one M3U source;
 * a generation counter lets a later load or a clear discard an older load's result and progress.
 * Like, watch, progress and clear events write through the player or storage repositories, change
 * the shared item records in place, and then publish a new status. Per-category counts are
 * computed lazily and cached per kind until a state change that may alter marks or lists.
 */
#include "blocs/content/content_bloc.h"

#include <QLoggingCategory>
#include <QPointer>

#include <qcoro/qcorotimer.h>

#include "repositories/content/content_repository.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/view_context.h"
#include "shared/config/service_locator.h"

namespace {

Q_LOGGING_CATEGORY(lcContent, "vantri.content")

constexpr auto kSearchPause = std::chrono::milliseconds(10);

// Linear search for the first item with the given id; returns a null Ptr when none matches.
template<typename Ptr>
Ptr findById(const QList<Ptr> &list, const QString &id)
{
    for (const Ptr &item : list) {
        if (item->id == id)
            return item;
    }
    return nullptr;
}

} // namespace

// Takes the three repositories from the service locator; the other constructor accepts them
// directly.
ContentBloc::ContentBloc(QObject *parent)
    : ContentBloc(service<ContentRepository>(), service<PlayerRepository>(),
                  service<StorageRepository>(), parent)
{}

ContentBloc::ContentBloc(ContentRepository &content, PlayerRepository &player,
                         StorageRepository &storage, QObject *parent)
    : Bloc(parent)
    , m_content(content)
    , m_player(player)
    , m_storage(storage)
{
    // Marks change inside the records, so a new state may change a count; selecting and
    // searching change neither the lists nor the marks, and a category column redrawn
    // after each of them would otherwise count the whole catalogue again every time.
    connect(this, &BlocBase::changed, this, [this] {
        // The handler runs after publish() has stored the new state, so it checks the status just
        // published; only the listed statuses keep the cached counts.
        switch (m_state.status) {
        case ContentProcessStatus::SELECTED_CATEGORY:
        case ContentProcessStatus::SELECTED_CONTENT:
        case ContentProcessStatus::SEARCH:
        case ContentProcessStatus::SEARCHED:
        case ContentProcessStatus::SELECT_PROGRAM:
        case ContentProcessStatus::SELECTED_PROGRAM:
        case ContentProcessStatus::UPDATE_PROGRAMS:
        case ContentProcessStatus::UPDATED_PROGRAMS:
            break;
        default:
            m_counts.clear();
        }
    });
    connect(&m_loadProgress, &LoadProgress::changed, this, &ContentBloc::loadingChanged);
    // The repository reports on this thread, as the answers arrive.
    m_content.setProgressListener([self = QPointer<ContentBloc>(this)](ContentsType kind,
                                                                       bool isCategories,
                                                                       qint64 bytes, bool whole) {
        // The guarded pointer turns a report arriving after the bloc is destroyed into a no-op.
        if (self)
            self->m_loadProgress.advance(kind, isCategories, bytes, whole);
    });
}

namespace {

template<typename Ptr>
QHash<QString, int> countsOf(const QList<Ptr> &items)
{
    // Example: three movies, two in category a (one of them watched) and one in b (liked), give
    // a=2, b=1, all=3, recent=1, favorites=1 and continue-watching=0 unless one has progress above
    // zero. For item types without a progress field, continue-watching stays 0.
    QHash<QString, int> counts;
    int watched = 0, liked = 0, started = 0;
    for (const Ptr &item : items) {
        ++counts[item->categoryId];
        watched += item->watched ? 1 : 0;
        liked += item->liked ? 1 : 0;
        if constexpr (requires { item->progress; })
            started += item->progress > 0 ? 1 : 0;
    }
    // The id decides: a pseudo-category id counts by its rule even if a server used it.
    counts.insert(QStringLiteral("all"), int(items.size()));
    counts.insert(QStringLiteral("recent"), watched);
    counts.insert(QStringLiteral("favorites"), liked);
    counts.insert(QStringLiteral("continue-watching"), started);
    return counts;
}

} // namespace

int ContentBloc::categoryCount(int kind, const QString &categoryId) const
{
    // Counts are built once per kind on first request and reused until the changed() handler
    // clears the cache. An unknown kind returns 0 and caches nothing; an unknown category id gives
    // 0.
    auto found = m_counts.find(kind);
    if (found == m_counts.end()) {
        QHash<QString, int> counts;
        switch (ContentsType(kind)) {
        case ContentsType::movie:
            counts = countsOf(m_state.movies);
            break;
        case ContentsType::series:
            counts = countsOf(m_state.series);
            break;
        case ContentsType::channel:
            counts = countsOf(m_state.channels);
            break;
        default:
            return 0;
        }
        found = m_counts.insert(kind, std::move(counts));
    }
    return found->value(categoryId, 0);
}

QCoro::Task<> ContentBloc::onLoadContents(LoadContents event)
{
    QPointer<ContentBloc> self(this);
    // Each load takes a new generation; any load or clear started later raises it, and every check
    // against it below then makes this run give way.
    const quint64 generation = ++m_generation;
    // The lists are dropped and the search title cleared before anything is fetched, so views show
    // an empty catalogue with LOADING status meanwhile.
    ContentState loading = m_state.withoutLists().withStatus(ContentProcessStatus::LOADING);
    loading.searchTitle.clear();
    publish(std::move(loading));

    // Results collect here rather than in m_state, so nothing partial is published.
    ContentState loaded;
    // A load overtaken by a later one (or by a clear) leaves the progress to that one.
    const auto step = [&](ContentsType kind, bool isCategories, int number, int steps) {
        if (self && generation == m_generation)
            m_loadProgress.begin(kind, isCategories, number, steps);
    };
    // A non-empty M3U address takes the single-step path; otherwise six requests run with progress
    // steps 1 to 6.
    if (!event.m3uUrl.isEmpty()) {
        step(ContentsType::m3u, false, 1, 1);
        M3uCatalogue catalogue = co_await m_content.parseM3U(event.m3uUrl);
        // After every await the bloc may have been destroyed; the guard returns before any member
        // is touched.
        if (!self)
            co_return;
        // The guide follows in the background; the lists do not wait for it.
        if (generation == m_generation)
            m_content.loadM3uGuide(catalogue.guideUrls, catalogue.headers, catalogue.channels);
        loaded.movieCategories = std::move(catalogue.movieCategories);
        loaded.seriesCategories = std::move(catalogue.seriesCategories);
        loaded.channelCategories = std::move(catalogue.channelCategories);
        loaded.movies = std::move(catalogue.movies);
        loaded.series = std::move(catalogue.series);
        loaded.channels = std::move(catalogue.channels);
    } else {
        // One after another: they share the one refresh date of the cache.
        step(ContentsType::movie, true, 1, 6);
        loaded.movieCategories = co_await m_content.getCategories(ContentsType::movie);
        if (!self)
            co_return;
        step(ContentsType::series, true, 2, 6);
        loaded.seriesCategories = co_await m_content.getCategories(ContentsType::series);
        if (!self)
            co_return;
        step(ContentsType::channel, true, 3, 6);
        loaded.channelCategories = co_await m_content.getCategories(ContentsType::channel);
        if (!self)
            co_return;
        step(ContentsType::movie, false, 4, 6);
        loaded.movies = co_await m_content.getContents(ContentsType::movie);
        if (!self)
            co_return;
        step(ContentsType::series, false, 5, 6);
        loaded.series = co_await m_content.getContents(ContentsType::series);
        if (!self)
            co_return;
        step(ContentsType::channel, false, 6, 6);
        loaded.channels = co_await m_content.getChannels();
        if (!self)
            co_return;
    }
    // A stale load ends here without publishing and without finishing the progress, which belongs
    // to the newer load.
    if (generation != m_generation)
        co_return;
    m_loadProgress.finish();

    // The new lists go on top of the current state, not the loading snapshot, so fields changed by
    // other events during the load, such as the second search title or selections, are kept.
    ContentState next = m_state;
    next.status = ContentProcessStatus::LOADED;
    next.movieCategories = std::move(loaded.movieCategories);
    next.seriesCategories = std::move(loaded.seriesCategories);
    next.channelCategories = std::move(loaded.channelCategories);
    next.movies = std::move(loaded.movies);
    next.series = std::move(loaded.series);
    next.channels = std::move(loaded.channels);
    publish(std::move(next));
}

void ContentBloc::onClearContents(ClearContents)
{
    // Raising the generation makes any load in flight drop its result and stop reporting progress.
    ++m_generation;
    m_loadProgress.finish();
    publish(m_state.withoutLists().withStatus(ContentProcessStatus::INIT));
}

void ContentBloc::onSelectContent(SelectContent event)
{
    ContentState next = m_state;
    // Picking the already selected index publishes nothing; a new category also resets the content
    // selection to -1.
    if (event.isCategory) {
        if (event.index == m_state.selectedCategoryIndex)
            return;
        next.status = ContentProcessStatus::SELECTED_CATEGORY;
        next.selectedCategoryIndex = event.index;
        next.selectedContentIndex = -1;
    } else {
        if (event.index == m_state.selectedContentIndex)
            return;
        next.status = ContentProcessStatus::SELECTED_CONTENT;
        next.selectedContentIndex = event.index;
    }
    publish(std::move(next));
}

template<typename Change>
bool ContentBloc::markItem(ContentsType kind, const QString &id, Change change)
{
    // Returns true for movie, series and channel even when no record has the id, and false for
    // other kinds. The change is applied to the shared record in place, so the state's lists keep
    // the same pointers.
    switch (kind) {
    case ContentsType::movie:
        if (const ContentPtr movie = findById(m_state.movies, id))
            change(*movie);
        return true;
    case ContentsType::series:
        if (const ContentPtr series = findById(m_state.series, id))
            change(*series);
        return true;
    case ContentsType::channel:
        if (const ChannelPtr channel = findById(m_state.channels, id))
            change(*channel);
        return true;
    default:
        return false;
    }
}

void ContentBloc::publishKeeping(ContentState next)
{
    // When publish() finds next equal to the current state yet the second search title differs,
    // the state is still replaced and changed() emitted, so an edit to that title is never
    // dropped.
    if (publish(next) || next.secondSearchTitle == m_state.secondSearchTitle)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

QCoro::Task<> ContentBloc::onSearch(SearchContentTitle event)
{
    QPointer<ContentBloc> self(this);
    publishStatus(ContentProcessStatus::SEARCH);
    // The pause hands control back to the event loop between the SEARCH status and the result;
    // other events may run meanwhile.
    co_await QCoro::sleepFor(kSearchPause);
    if (!self)
        co_return;
    ContentState next = m_state.withStatus(ContentProcessStatus::SEARCHED);
    (event.isFirst ? next.searchTitle : next.secondSearchTitle) = event.title;
    publishKeeping(std::move(next));
}

QCoro::Task<> ContentBloc::onClearSearch(ClearContentSearch event)
{
    QPointer<ContentBloc> self(this);
    publishStatus(ContentProcessStatus::SEARCH);
    co_await QCoro::sleepFor(kSearchPause);
    if (!self)
        co_return;
    ContentState next = m_state.withStatus(ContentProcessStatus::SEARCHED);
    // Clearing the first title also resets both selection indexes to -1; clearing the second title
    // leaves selections alone.
    if (event.isFirst) {
        next.searchTitle.clear();
        next.selectedContentIndex = -1;
        next.selectedCategoryIndex = -1;
    } else {
        next.secondSearchTitle.clear();
    }
    publishKeeping(std::move(next));
}

QCoro::Task<> ContentBloc::onLiked(LikedContent event)
{
    publishStatus(ContentProcessStatus::LIKE);
    // The result is not looked at: the record shows the change even if it was not stored.
    (void)m_player.liked(event.contentType, event.id);
    // Only a known kind leads to LIKED; for any other kind the status stays LIKE. The move from
    // LIKE to LIKED emits changed(), which also clears the cached counts, since neither status is
    // on the keep list.
    const bool known =
        markItem(event.contentType, event.id, [&](auto &item) { item.liked = event.liked; });
    if (known)
        publishStatus(ContentProcessStatus::LIKED);
    co_return;
}

QCoro::Task<> ContentBloc::onWatched(WatchedContent event)
{
    publishStatus(ContentProcessStatus::WATCH);
    (void)m_player.watched(event.contentType, event.id);
    // An episode's mark lives with the series state: no record here changes for it.
    markItem(event.contentType, event.id, [](auto &item) { item.watched = true; });
    // WATCHED is published for every kind, including kinds markItem does not handle.
    publishStatus(ContentProcessStatus::WATCHED);
    co_return;
}

QCoro::Task<> ContentBloc::onAddToContinueMovies(AddToContinueMovies event)
{
    publishStatus(ContentProcessStatus::WATCH);
    (void)m_player.saveToContinueWatching(ContentsType::movie, event.id, event.progress);
    // Only a movie already in the list gets its progress updated; the value is sent to the player
    // repository regardless.
    if (const ContentPtr movie = findById(m_state.movies, event.id))
        movie->progress = event.progress;
    publishStatus(ContentProcessStatus::WATCHED);
    co_return;
}

QCoro::Task<> ContentBloc::onClearLocalContent(ViewContext &context, ClearLocalContent event)
{
    publishStatus(ContentProcessStatus::CLEAR);
    // Each playlist has one data box, named from its id by setBoxName.
    QStringList ids;
    for (const PlayListPtr &playlist : context.playlists())
        ids.append(playlist->id);

    BoxStore *store = m_storage.boxStore();
    // Without an open store the event ends with the status left at CLEAR and nothing cleared.
    if (!store) {
        qCWarning(lcContent, "clearing: the box store is not open");
        co_return;
    }
    // Visits every playlist's box in order and stops at the first failure, returning its error;
    // boxes handled before it stay changed.
    const auto eachDataBox = [&](const auto &apply) -> VoidResult {
        for (const QString &id : std::as_const(ids)) {
            auto box = store->open(StorageRepository::setBoxName(id));
            if (!box)
                return box.error();
            if (VoidResult done = apply(**box); !done)
                return done;
        }
        return success();
    };
    const auto emptyKeys = [](std::initializer_list<QLatin1String> keys) {
        // Keys are overwritten with an empty string rather than removed.
        return [keys](Box &box) -> VoidResult {
            for (const QLatin1String key : keys) {
                if (VoidResult done = box.put(key, QString()); !done)
                    return done;
            }
            return success();
        };
    };

    VoidResult done = success();
    switch (event.contentType) {
    case ContentsType::movie:
        done = eachDataBox(emptyKeys({StoreKeys::kWatchedMovies, StoreKeys::kContinueWatchMovies}));
        break;
    case ContentsType::series:
        done = eachDataBox(emptyKeys({StoreKeys::kWatchedSeries, StoreKeys::kWatchedEpisods}));
        break;
    default:
        // Any other kind clears everything: the core data first, the data boxes only if that
        // succeeded, and the M3U guides whatever the outcome.
        done = m_storage.clearCoreData();
        if (done)
            done = eachDataBox([](Box &box) { return box.clear(); });
        // The stored M3U guides are the boxes' data too, kept apart for their size.
        m_content.removeM3uGuides(ids);
        break;
    }
    // On failure the records in memory are left untouched and CLEARED is not published.
    if (!done) {
        qCWarning(lcContent, "clearing failed: %s", qPrintable(done.error().message));
        co_return;
    }

    // The records are reset through their shared pointers, so the lists change without a new state
    // being built; publishing CLEARED then announces it.
    const ContentState &current = m_state;
    switch (event.contentType) {
    case ContentsType::movie:
        for (const ContentPtr &movie : current.movies) {
            movie->watched = false;
            movie->progress = 0.0;
        }
        break;
    case ContentsType::series:
        for (const ContentPtr &series : current.series) {
            series->watched = false;
            series->progress = 0.0;
        }
        break;
    default:
        // A full clear resets likes too, across all three lists, while the movie and series cases
        // leave likes alone.
        for (const ChannelPtr &channel : current.channels) {
            channel->watched = false;
            channel->liked = false;
        }
        for (const QList<ContentPtr> *list : {&current.movies, &current.series}) {
            for (const ContentPtr &item : *list) {
                item->watched = false;
                item->liked = false;
                item->progress = 0.0;
            }
        }
        break;
    }
    publishStatus(ContentProcessStatus::CLEARED);
}

void ContentBloc::onUpdatePrograms(UpdatePrograms event)
{
    // Both statuses are on the count cache's keep list, so replacing the programmes never recounts
    // categories; the programme selection resets to -1.
    publishStatus(ContentProcessStatus::UPDATE_PROGRAMS);
    ContentState next = m_state.withStatus(ContentProcessStatus::UPDATED_PROGRAMS);
    next.programs = std::move(event.programs);
    next.selectedProgramIndex = -1;
    publish(std::move(next));
}

void ContentBloc::onSelectProgram(SelectProgram event)
{
    publishStatus(ContentProcessStatus::SELECT_PROGRAM);
    ContentState next = m_state.withStatus(ContentProcessStatus::SELECTED_PROGRAM);
    next.selectedProgramIndex = event.index;
    publish(std::move(next));
}
