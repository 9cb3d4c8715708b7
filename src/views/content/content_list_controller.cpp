/*
 * Drives the movie and series list page by turning ContentBloc's state into a category model and a
 * filtered, sorted row model, and into the side view's detail fields. Every ContentBloc change
 * runs refresh(), which rebuilds the visible categories, chooses the listed category and
 * recomputes rows only when their inputs differ from those last used. Key moves, clicks and sort
 * changes go back through ContentBloc::selectContent and return as state. The side view shows
 * either the hovered row or, without a pointer, the highlighted row after a short delay; the
 * counter m_hover lets late detail answers be dropped.
 */
#include "views/content/content_list_controller.h"

#include <cmath>

#include <QPointer>

#include <qcoro/qcorotimer.h>

#include "blocs/content/content_bloc.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_locator.h"
#include "views/app/my_app.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Both detail coroutines sleep this long and then check that m_hover has not moved on, so rows
// passed over quickly trigger no server request.
constexpr auto kDetailsDelay = 200ms;

// These three ids are the lists ContentListFilter::select builds from the live marks, so a change
// of marks makes their rows out of date.
bool isPersonalList(const QString &categoryId)
{
    return categoryId == u"continue-watching" || categoryId == u"recent" ||
           categoryId == u"favorites";
}

QString detailText(const JsonMap &info, QByteArrayView key)
{
    // An absent key gives an empty string rather than whatever textOf would make of a missing
    // value.
    const LooseValue &value = info.value(key);
    return value.isAbsent() ? QString() : LooseJson::textOf(value);
}

} // namespace

ContentListController::ContentListController(QObject *parent)
    : ContentListController(*MyApp::instance()->content(), service<ContentRepository>(),
                            service<StorageRepository>(), service<UtilRepository>(), parent)
{}

ContentListController::ContentListController(ContentBloc &content, ContentRepository &contents,
                                             StorageRepository &storage, UtilRepository &util,
                                             QObject *parent)
    : QObject(parent)
    , m_content(content)
    , m_contents(contents)
    , m_storage(storage)
    , m_util(util)
{
    // Every state change of the bloc, including loading and mark changes, reaches refresh().
    connect(&content, &ContentBloc::changed, this, &ContentListController::refresh);
}

void ContentListController::setContentType(ContentsType kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    // The hidden categories are read only here, so they are reloaded only when the kind actually
    // changes.
    m_lockedCategories = m_storage.getLockedCategories(kind);
    const int selected = m_content.state().selectedCategoryIndex;
    // Opens the category column a few rows above a deep selection: a selected index of 14 starts
    // it at row 11, while 10 or less starts it at the top (-1).
    m_initialCategoryRow = selected > 10 ? selected - 3 : -1;
    Q_EMIT contentTypeChanged();
    refresh();
}

const QList<CategoryPtr> &ContentListController::kindCategories() const
{
    // A function-local static gives a reference that stays valid for callers when there is nothing
    // to list.
    static const QList<CategoryPtr> none;
    // Films and series only: this page lists no live categories.
    return m_kind == ContentsType::channel ? none : m_content.state().categoriesOf(m_kind);
}

const QList<ContentPtr> &ContentListController::kindItems() const
{
    static const QList<ContentPtr> none;
    const ContentState &state = m_content.state();
    switch (m_kind) {
    case ContentsType::movie:
        return state.movies;
    case ContentsType::series:
        return state.series;
    default:
        return none;
    }
}

void ContentListController::refresh()
{
    const ContentState &state = m_content.state();
    // While loading, only the loading flag is published; the models keep their previous rows.
    m_loading = state.status == ContentProcessStatus::LOADING;
    if (m_loading) {
        Q_EMIT listsChanged();
        return;
    }
    QList<CategoryPtr> categories;
    for (const CategoryPtr &category : kindCategories()) {
        if (!m_lockedCategories.contains(category->id))
            categories.append(category);
    }
    // These indexes come straight from the bloc and may be -1 or out of range for this page; the
    // move methods check them against the current counts.
    m_categoryIndex = state.selectedCategoryIndex;
    m_contentIndex = state.selectedContentIndex;
    if (categories.isEmpty()) {
        m_selectedCategory = nullptr;
    } else if (m_categoryIndex == -1) {
        // With no category highlighted, the third visible category is listed when there are at
        // least three, otherwise the first.
        m_selectedCategory = categories.size() >= 3 ? categories.at(2) : categories.first();
    } else {
        m_selectedCategory = m_categoryIndex >= 0 && m_categoryIndex < categories.size()
                                 ? categories.at(m_categoryIndex)
                                 : categories.first();
    }
    m_categoryModel.setCategories(std::move(categories));

    // The marks change inside the records; these statuses follow such a change.
    const bool marksChanged = state.status == ContentProcessStatus::LIKED ||
                              state.status == ContentProcessStatus::WATCHED ||
                              state.status == ContentProcessStatus::CLEARED;
    const QList<ContentPtr> &items = kindItems();
    const QString categoryId = m_selectedCategory ? m_selectedCategory->id : QString();
    // Rows are recomputed when the item list object, category, search text or sort differ from the
    // values last used, or when marks changed while a personal list is shown.
    const bool stale = !m_filter.knows(items) || categoryId != m_rowsCategory ||
                       state.searchTitle != m_rowsSearch || m_sortIndex != m_rowsSort ||
                       (marksChanged && isPersonalList(categoryId));
    if (stale) {
        QList<int> rows;
        if (m_selectedCategory)
            rows = m_filter.select(items, categoryId, state.searchTitle, m_sortIndex);
        m_rowsCategory = categoryId;
        m_rowsSearch = state.searchTitle;
        m_rowsSort = m_sortIndex;
        // The rows under the pointer are new ones; it has to enter one again.
        if (m_rowModel.setRows(items, std::move(rows), marksChanged))
            dropHover();
    } else if (marksChanged) {
        // Same rows but changed marks: only the watched, liked and progress roles are redrawn, so
        // the view keeps its rows and scroll position.
        m_rowModel.redrawMarks();
    }
    Q_EMIT listsChanged();
    // Without a pointer on a row, the side view follows the highlight.
    if (!m_hovered && (!m_followsHighlight || m_rowModel.at(m_contentIndex) != m_highlighted))
        followHighlight();
}

QString ContentListController::categoryTitle() const
{
    return m_selectedCategory ? m_selectedCategory->title : QString();
}

QStringList ContentListController::sortOptions()
{
    QStringList options;
    for (int sort = 0; sort < ContentListFilter::SortCount; ++sort)
        options.append(ContentListFilter::sortText(sort));
    return options;
}

bool ContentListController::hasDetailRating() const
{
    if (!m_detailContent)
        return false;
    bool ok = false;
    // Trimmed text that does not parse, or parses to infinity or NaN, counts as having no rating.
    const double value = m_detailContent->rating5.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

double ContentListController::detailRating() const
{
    return m_detailContent ? ContentListFilter::ratingValue(m_detailContent->rating5) : 0.0;
}

QString ContentListController::detailIcon() const
{
    return m_detailContent ? QString::fromUtf8(m_detailContent->icon) : QString();
}

QString ContentListController::detailGenre() const
{
    return m_detailInfo ? detailText(*m_detailInfo, "genre") : QString();
}

QString ContentListController::detailDirector() const
{
    return m_detailInfo ? detailText(*m_detailInfo, "director") : QString();
}

QVariant ContentListController::contentAt(int row) const
{
    const ContentPtr content = m_rowModel.at(row);
    return content ? QVariant::fromValue(content) : QVariant();
}

bool ContentListController::needsPin(int row) const
{
    const ContentPtr content = m_rowModel.at(row);
    if (!content)
        return false;
    // An adult category is entered only after the PIN, so its own items do not ask again.
    if (m_selectedCategory && m_selectedCategory->id == content->categoryId &&
        UtilRepository::isAdult(m_selectedCategory->title))
        return false;
    if (UtilRepository::isAdult(content->title))
        return true;
    // Hidden categories too: a title can be listed under "ALL" while its category is not.
    for (const CategoryPtr &category : kindCategories()) {
        if (category->id == content->categoryId)
            return UtilRepository::isAdult(category->title);
    }
    return false;
}

void ContentListController::selectCategory(int index)
{
    m_content.selectContent(true, index);
}

void ContentListController::moveCategory(int index)
{
    const QList<CategoryPtr> &list = categories();
    if (index < 0 || index >= list.size())
        return;
    const auto move = [this, index] {
        m_content.selectContent(true, index);
        Q_EMIT categoryMoved(index);
    };
    // For an adult category the move waits for the lock alert's callback; the QPointer makes that
    // callback do nothing if the controller has been destroyed before it runs.
    if (UtilRepository::isAdult(list.at(index)->title)) {
        QPointer<ContentListController> self(this);
        m_util.showLockAlert([self, move] {
            if (!self)
                return;
            move();
            Q_EMIT self->categoryFocusRequested();
        });
        return;
    }
    move();
}

void ContentListController::moveContent(int index)
{
    m_content.selectContent(false, index);
    Q_EMIT contentMoved(index);
}

bool ContentListController::moveNext()
{
    // Nothing highlighted yet (the default list shown): Right goes into the titles rather
    // than back to the first category.
    if (m_focusOnCategories && m_categoryIndex < 0 && m_rowModel.size() > 0) {
        m_focusOnCategories = false;
        Q_EMIT focusChanged();
        moveContent(0);
        return true;
    }
    // For example, with five rows and the highlight on row 4, nothing moves and false is returned;
    // from -1 or from a stale 7, the move goes to row 0.
    const int count = m_focusOnCategories ? int(categories().size()) : m_rowModel.size();
    const int current = m_focusOnCategories ? m_categoryIndex : m_contentIndex;
    if (count == 0 || current == count - 1)
        return false;
    // A highlight beyond the list (the home screen counted other rows) is none.
    const int next = current < 0 || current >= count ? 0 : current + 1;
    if (m_focusOnCategories)
        moveCategory(next);
    else
        moveContent(next);
    return true;
}

bool ContentListController::movePrevious()
{
    const int count = m_focusOnCategories ? int(categories().size()) : m_rowModel.size();
    const int current = m_focusOnCategories ? m_categoryIndex : m_contentIndex;
    // Row 0, no highlight (-1) or a stale index past the end all leave the highlight where it is.
    if (current <= 0 || current >= count)
        return false;
    if (m_focusOnCategories)
        moveCategory(current - 1);
    else
        moveContent(current - 1);
    return true;
}

void ContentListController::toggleFocus()
{
    m_focusOnCategories = !m_focusOnCategories;
    Q_EMIT focusChanged();
    if (!m_focusOnCategories)
        moveContent(0);
}

void ContentListController::setSort(int sort)
{
    if (sort < 0 || sort >= ContentListFilter::SortCount)
        return;
    if (sort != m_sortIndex) {
        m_sortIndex = sort;
        Q_EMIT sortChanged();
    }
    // The item highlight is cleared even when the sort is the same; refresh() then recomputes the
    // rows because m_rowsSort no longer matches.
    m_content.selectContent(false, -1);
    refresh();
    Q_EMIT sortApplied();
}

void ContentListController::openContent(int index)
{
    m_content.selectContent(false, index);
}

void ContentListController::hoverEntered(int row)
{
    const ContentPtr content = m_rowModel.at(row);
    if (!content)
        return;
    // Bumping the counter cancels any pending highlight display or fetch for an earlier row.
    ++m_hover;
    m_hovered = true;
    m_followsHighlight = false;
    // The item is shown at once; its genre and director arrive later from fetchDetails.
    setDetail(content);
    fetchDetails(m_hover, content);
}

void ContentListController::hoverExited(int row)
{
    // The next row's entry may come first: only the hovered row's exit counts.
    if (m_hovered && m_rowModel.at(row) == m_detailContent) {
        dropHover();
        followHighlight();
    }
}

void ContentListController::dropHover()
{
    // Bumping the counter also discards any detail answer still in flight for the row that was
    // left.
    ++m_hover;
    m_hovered = false;
    m_followsHighlight = false;
}

void ContentListController::followHighlight()
{
    ++m_hover;
    m_followsHighlight = true;
    // When no row is highlighted, the side view is emptied straight away rather than after the
    // delay.
    m_highlighted = m_rowModel.at(m_contentIndex);
    if (!m_highlighted) {
        setDetail(nullptr);
        return;
    }
    showHighlightLater(m_hover, m_highlighted);
}

void ContentListController::setDetail(ContentPtr content)
{
    // Only a repeated null returns early; setting the same item again still clears its info and
    // emits detailChanged.
    if (content == m_detailContent && !content)
        return;
    m_detailContent = std::move(content);
    m_detailInfo.reset();
    Q_EMIT detailChanged();
}

QCoro::Task<> ContentListController::showHighlightLater(quint64 request, ContentPtr content)
{
    QPointer<ContentListController> self(this);
    // A held arrow key passes over rows: only the one it stops on is shown and asked for.
    co_await QCoro::sleepFor(kDetailsDelay);
    // A newer hover or highlight has replaced this request, or the controller is gone, so nothing
    // is shown.
    if (!self || self->m_hover != request)
        co_return;
    setDetail(content);
    const JsonMap details = co_await m_contents.getDetails(m_kind, content->id);
    // The details request can outlast the highlight, so the counter is checked again after it
    // returns.
    if (!self || self->m_hover != request)
        co_return;
    const LooseValue &info = details.value("info");
    // An answer without an "info" object leaves the side view with the item but no genre or
    // director.
    if (info.kind() != LooseValue::Kind::Object)
        co_return;
    m_detailInfo = info.toObject();
    Q_EMIT detailChanged();
}

QCoro::Task<> ContentListController::fetchDetails(quint64 request, ContentPtr content)
{
    QPointer<ContentListController> self(this);
    co_await QCoro::sleepFor(kDetailsDelay);
    // A row only swept over asks nothing.
    if (!self || self->m_hover != request)
        co_return;
    // The item itself is already shown by hoverEntered; this request only adds its info.
    const JsonMap details = co_await m_contents.getDetails(m_kind, content->id);
    if (!self || self->m_hover != request)
        co_return;
    const LooseValue &info = details.value("info");
    if (info.kind() != LooseValue::Kind::Object)
        co_return;
    m_detailInfo = info.toObject();
    Q_EMIT detailChanged();
}

void ContentListController::goBack()
{
    // The bloc's search and selection are cleared before the page asks to be closed, so the next
    // list opened starts from empty state.
    m_content.clearSearch(true);
    Q_EMIT closeRequested();
}
