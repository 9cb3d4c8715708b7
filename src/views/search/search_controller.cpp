/*
 * Drives the search page for one catalogue kind. refresh() runs at construction and on every
 * content-state change: it mirrors the loading flag and, once loading ends, gives the result model
 * the kind's list and then the state's query. setContentType() switches the kind, installs the
 * hidden categories and starts indexing. goToChannel() turns a channel hit into live TV indices,
 * writes them to the content state and signals openChannels after kOpenPause. m_canOpen blocks
 * further opens until reopened().
 */
#include "views/search/search_controller.h"

#include <chrono>

#include <QPointer>

#include <qcoro/qcorotimer.h>

#include "blocs/content/content_bloc.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_locator.h"
#include "views/app/my_app.h"

using namespace Qt::StringLiterals;

namespace {

// The selections reach the live TV page's state before it is built.
constexpr std::chrono::milliseconds kOpenPause{100};

// Linear scan by id; returns a null pointer when no category matches, including when the list is
// empty.
CategoryPtr findCategory(const QList<CategoryPtr> &categories, const QString &id)
{
    for (const CategoryPtr &category : categories) {
        if (category->id == id)
            return category;
    }
    return {};
}

} // namespace

SearchController::SearchController(QObject *parent)
    : SearchController(*MyApp::instance()->content(), service<StorageRepository>(), parent)
{}

SearchController::SearchController(ContentBloc &content, StorageRepository &storage,
                                   QObject *parent)
    : QObject(parent)
    , m_content(content)
    , m_storage(storage)
{
    // The result model changes only by reset, so its reset is the one moment the count can change.
    connect(&m_results, &QAbstractItemModel::modelReset, this, &SearchController::countChanged);
    connect(&content, &ContentBloc::changed, this, &SearchController::refresh);
    // Fills the model from the current state at once; while the kind is still none, the model gets
    // an empty list.
    refresh();
}

QString SearchController::heading(ContentsType kind)
{
    QString name;
    switch (kind) {
    case ContentsType::channel:
        name = UtilRepository::getText(u"channel"_s, u"Channel"_s);
        break;
    case ContentsType::movie:
        name = UtilRepository::getText(u"movie"_s, u"Movie"_s);
        break;
    case ContentsType::series:
        name = UtilRepository::getText(u"series"_s, u"Series"_s);
        break;
    default:
        break;
    }
    // For any other kind the name is empty and the text starts with the space.
    return name + u' ' + UtilRepository::getText(u"search"_s, u"Search"_s);
}

void SearchController::setContentType(int kind)
{
    // Same kind: nothing is reread or rebuilt, and no change signal is sent.
    if (kind == int(m_kind))
        return;
    m_kind = ContentsType(kind);
    // Hidden categories are left out here as from every other list; read once, like the
    // list pages do.
    if (m_kind == ContentsType::channel || m_kind == ContentsType::movie ||
        m_kind == ContentsType::series)
        m_results.setHiddenCategories(m_storage.getLockedCategories(m_kind));
    refresh();
    // The page opens before the first keystroke: the titles are indexed now.
    if (!m_loading)
        m_results.prepare();
    Q_EMIT contentTypeChanged();
}

void SearchController::refresh()
{
    const ContentState &state = m_content.state();
    const bool loading = state.status == ContentProcessStatus::LOADING;
    // loadingChanged fires only when the flag flips; while loading, the model keeps its last list
    // and query.
    if (loading != m_loading) {
        m_loading = loading;
        Q_EMIT loadingChanged();
    }
    if (loading)
        return;
    switch (m_kind) {
    case ContentsType::channel:
        m_results.setCatalogue(state.channels);
        break;
    case ContentsType::movie:
        m_results.setCatalogue(state.movies);
        break;
    case ContentsType::series:
        m_results.setCatalogue(state.series);
        break;
    default: // episodes and the other kinds are not searched
        m_results.setCatalogue(QList<ContentPtr>());
        break;
    }
    // The query goes after the list. A new list was already searched with the old query in
    // setCatalogue, and an unchanged query does nothing here.
    m_results.setQuery(state.secondSearchTitle);
}

QVariant SearchController::record(int row) const
{
    if (m_kind == ContentsType::channel) {
        const ChannelPtr channel = m_results.channelAt(row);
        return channel ? QVariant::fromValue(channel) : QVariant();
    }
    const ContentPtr content = m_results.contentAt(row);
    return content ? QVariant::fromValue(content) : QVariant();
}

QString SearchController::categoryTitle(const QString &categoryId) const
{
    const CategoryPtr category = findCategory(m_content.state().categoriesOf(m_kind), categoryId);
    return category ? category->title : QString();
}

bool SearchController::needsPin(int row) const
{
    QString categoryId;
    if (const ChannelPtr channel = m_results.channelAt(row))
        categoryId = channel->categoryId;
    else if (const ContentPtr content = m_results.contentAt(row))
        categoryId = content->categoryId;
    else
        return false;
    // A hit without a known category is judged by its own title alone.
    return UtilRepository::isAdult(categoryTitle(categoryId)) ||
           UtilRepository::isAdult(m_results.titleAt(row));
}

SearchController::ChannelTarget SearchController::channelTarget(int row) const
{
    ChannelTarget target;
    const ChannelPtr channel = m_results.channelAt(row);
    if (!channel)
        return target;
    const ContentState &state = m_content.state();
    // The live TV page lists the categories without the hidden ones.
    const QStringList hidden = m_storage.getLockedCategories(ContentsType::channel);
    // Counts the shown categories before the channel's own. With categories A (hidden), B and C
    // and the channel in C, shown reaches 1 and categoryIndex is 1; with the channel in A it stays
    // -1.
    int shown = 0;
    for (const CategoryPtr &category : state.channelCategories) {
        const bool isHidden = hidden.contains(category->id);
        if (category->id == channel->categoryId) {
            if (!isHidden)
                target.categoryIndex = shown;
            break;
        }
        if (!isHidden)
            ++shown;
    }
    // Counts the earlier channels of the same category, matched by record identity: with [x in C,
    // y in B, z in C], z gets 1. A channel no longer in the state keeps -1.
    int place = 0;
    for (const ChannelPtr &other : state.channels) {
        if (other == channel) {
            target.channelIndex = place;
            break;
        }
        if (other->categoryId == channel->categoryId)
            ++place;
    }
    return target;
}

void SearchController::goToChannel(int row)
{
    if (!m_canOpen || !m_results.channelAt(row))
        return;
    // Cleared first, so a second press during the pause is ignored.
    m_canOpen = false;
    const ChannelTarget target = channelTarget(row);
    // The category is selected before the channel, as the channel index is a place within it.
    m_content.selectContent(true, target.categoryIndex);
    m_content.selectContent(false, target.channelIndex);
    openChannelsLater();
}

QCoro::Task<> SearchController::openChannelsLater()
{
    // The coroutine outlives the call; the guard drops the signal if the controller is destroyed
    // during the pause.
    QPointer<SearchController> self(this);
    co_await QCoro::sleepFor(kOpenPause);
    if (self)
        Q_EMIT openChannels();
}

void SearchController::goBack()
{
    m_content.clearSearch(false);
    Q_EMIT closeRequested();
}
