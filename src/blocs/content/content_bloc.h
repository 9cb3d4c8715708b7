#pragma once

// Contract: ContentBloc holds the catalogue of the active playlist for every screen: the
// six lists, the two search texts, the selected category, item and programme. One instance
// for the whole run, owned by the root view; it uses the content, player and storage
// services, which outlive it. Handlers run detached and interleave at their waits (see
// Bloc); every step starts from the state current at that moment. Each event moves the
// status through a pair (LIKE→LIKED, SEARCH→SEARCHED, ...) so that the second state always
// differs from the first. Records inside the lists change in place (liked, watched,
// progress); the lists themselves are replaced only by loading and clearing.

#include <QHash>

#include <qcoro/qcorotask.h>

#include "blocs/common/bloc.h"
#include "blocs/content/content_state.h"
#include "blocs/content/load_progress.h"

class ContentRepository;
class PlayerRepository;
class StorageRepository;
class ViewContext;

class ContentBloc : public Bloc<ContentState>
{
    Q_OBJECT
    Q_PROPERTY(int status READ status NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText NOTIFY changed)
    Q_PROPERTY(QString secondSearchText READ secondSearchText NOTIFY changed)
    Q_PROPERTY(int selectedCategoryIndex READ selectedCategoryIndex NOTIFY changed)
    Q_PROPERTY(int selectedContentIndex READ selectedContentIndex NOTIFY changed)
    Q_PROPERTY(int selectedProgramIndex READ selectedProgramIndex NOTIFY changed)
    // While the catalogue loads: the list on its way ("Movies (4/6)"), how much of it has
    // arrived ("12.4 MB"), and both in one line ("Loading Movies (4/6)… 12.4 MB"). Empty
    // otherwise; `loading` is whether a load is under way.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString loadingList READ loadingList NOTIFY loadingChanged)
    Q_PROPERTY(QString loadingAmount READ loadingAmount NOTIFY loadingChanged)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY loadingChanged)

public:
    explicit ContentBloc(QObject *parent = nullptr); // services from the locator
    ContentBloc(ContentRepository &content, PlayerRepository &player, StorageRepository &storage,
                QObject *parent = nullptr);

    int status() const { return int(m_state.status); }
    QString searchText() const { return m_state.searchTitle; }
    QString secondSearchText() const { return m_state.secondSearchTitle; }
    int selectedCategoryIndex() const { return m_state.selectedCategoryIndex; }
    int selectedContentIndex() const { return m_state.selectedContentIndex; }
    int selectedProgramIndex() const { return m_state.selectedProgramIndex; }
    bool loading() const { return m_loadProgress.active(); }
    QString loadingList() const { return m_loadProgress.list(); }
    QString loadingAmount() const { return m_loadProgress.amount(); }
    QString loadingText() const { return m_loadProgress.text(); }

    // An empty m3uUrl loads the active Xtream account.
    Q_INVOKABLE void loadContents(const QString &m3uUrl = {}) { onLoadContents({m3uUrl}); }
    Q_INVOKABLE void clear() { onClearContents({}); }
    Q_INVOKABLE void selectContent(bool isCategory, int index)
    {
        onSelectContent({isCategory, index});
    }
    Q_INVOKABLE void searchTitle(bool isFirst, const QString &title) { onSearch({isFirst, title}); }
    Q_INVOKABLE void clearSearch(bool isFirst) { onClearSearch({isFirst}); }
    void liked(ContentsType kind, const QString &id, bool liked) { onLiked({kind, id, liked}); }
    void watched(ContentsType kind, const QString &id) { onWatched({kind, id}); }
    Q_INVOKABLE void addToContinueMovies(const QString &id, double progress)
    {
        onAddToContinueMovies({id, progress});
    }
    // The context gives the ids of every playlist whose data box is cleared.
    void clearLocalContent(ViewContext &context, ContentsType kind)
    {
        onClearLocalContent(context, {kind});
    }
    void updatePrograms(QList<ProgramPtr> programs) { onUpdatePrograms({std::move(programs)}); }
    Q_INVOKABLE void selectProgram(int index) { onSelectProgram({index}); }

    // How many items of `kind` (a ContentsType: movie, series or channel) the category with
    // this id selects: "all" every item, "recent" the watched ones, "continue-watching"
    // those with progress, "favorites" the liked ones, any other id its own items. The
    // title filter plays no part. Counted once per change of the lists or their marks.
    Q_INVOKABLE int categoryCount(int kind, const QString &categoryId) const;

Q_SIGNALS:
    void loadingChanged();

private:
    QCoro::Task<> onLoadContents(LoadContents event);
    void onClearContents(ClearContents event);
    void onSelectContent(SelectContent event);
    QCoro::Task<> onSearch(SearchContentTitle event);
    QCoro::Task<> onClearSearch(ClearContentSearch event);
    QCoro::Task<> onLiked(LikedContent event);
    QCoro::Task<> onWatched(WatchedContent event);
    QCoro::Task<> onAddToContinueMovies(AddToContinueMovies event);
    QCoro::Task<> onClearLocalContent(ViewContext &context, ClearLocalContent event);
    void onUpdatePrograms(UpdatePrograms event);
    void onSelectProgram(SelectProgram event);
    void publishStatus(ContentProcessStatus status) { publish(m_state.withStatus(status)); }
    // publish(), but a state equal by the rule that still carries another second search
    // text is kept and announced: quick typing on the search page interleaves searches
    // whose last SEARCHED state would otherwise be dropped with the query in it.
    void publishKeeping(ContentState next);
    // Applies `change` to the movie, series or channel with this id (changed in place,
    // shared by every state); false for the other kinds.
    template<typename Change>
    bool markItem(ContentsType kind, const QString &id, Change change);

    ContentRepository &m_content;
    PlayerRepository &m_player;
    StorageRepository &m_storage;
    // Bumped by every load and clear: a load overtaken by a later one publishes nothing,
    // so a slow playlist never replaces the catalogue of the one chosen after it.
    quint64 m_generation = 0;
    // Item counts of the current state by kind and category id; emptied by every change.
    mutable QHash<int, QHash<QString, int>> m_counts;
    LoadProgress m_loadProgress;
};
