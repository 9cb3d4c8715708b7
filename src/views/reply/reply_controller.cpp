/*
 * Holds two page controllers fed by the content state. ReplyController turns the channel list and
 * categories into rows of archived channels per category, and ReplyChannelController filters one
 * row's channels. Each redraws when the state holder emits changed and fills a RowListModel
 * through role lambdas that read fields of a row. Going back clears the page's search in the state
 * holder before asking QML to close the page.
 */
#include "views/reply/reply_controller.h"

#include "blocs/content/content_bloc.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/service_locator.h"
#include "views/app/my_app.h"
#include "views/reply/reply_records.h"

using namespace Qt::StringLiterals;

namespace {

// The caller passes the search already lowered and the title is lowered here, so "news" matches
// "World NEWS". An empty search matches every title.
bool titleMatches(const QString &title, const QString &loweredSearch)
{
    return loweredSearch.isEmpty() || title.toLower().contains(loweredSearch);
}

} // namespace

ReplyController::ReplyController(QObject *parent)
    : ReplyController(*MyApp::instance()->content(), service<StorageRepository>(), parent)
{}

ReplyController::ReplyController(ContentBloc &content, StorageRepository &storage, QObject *parent)
    : QObject(parent)
    , m_content(&content)
    , m_categories(
          {{"categoryId"_ba,
            [](const ReplyCategoryRow &row) { return QVariant(row.category->id); }},
           {"title"_ba, [](const ReplyCategoryRow &row) { return QVariant(row.category->title); }},
           {"channels"_ba, [](const ReplyCategoryRow &row) { return recordsValue(row.channels); }},
           {"count"_ba,
            [](const ReplyCategoryRow &row) { return QVariant(int(row.channels.size())); }}})
{
    // Locked categories are read only here, so a category locked while the page is open stays
    // hidden or shown as it was until the page is built again.
    const QStringList locked = storage.getLockedCategories(ContentsType::channel);
    m_lockedCategories = QSet<QString>(locked.cbegin(), locked.cend());
    connect(&content, &ContentBloc::changed, this, &ReplyController::redraw);
    redraw();
}

void ReplyController::redraw()
{
    if (!m_content)
        return;
    const ContentState &state = m_content->state();
    // loadingChanged is emitted only when the flag flips, not on every state change.
    const bool loading = state.status == ContentProcessStatus::LOADING;
    if (loading != m_loading) {
        m_loading = loading;
        Q_EMIT loadingChanged();
    }

    // Most changes of the state (a search, a selection) keep the channel list.
    if (state.channels != m_lastChannels) {
        m_lastChannels = state.channels;
        // The grouping is rebuilt from scratch and keeps each category's channels in catalogue
        // order; channels without an archive are left out.
        m_archived.clear();
        for (const ChannelPtr &channel : std::as_const(m_lastChannels)) {
            if (channel->hasArchive)
                m_archived[channel->categoryId].append(channel);
        }
    }

    const QString search = state.searchTitle.toLower();
    QList<ReplyCategoryRow> rows;
    for (const CategoryPtr &category : state.channelCategories) {
        if (m_lockedCategories.contains(category->id))
            continue;
        const auto archived = m_archived.constFind(category->id);
        // A category is listed only if it is unlocked, has at least one archived channel and its
        // title matches. Rows follow the order of state.channelCategories.
        if (archived == m_archived.cend() || !titleMatches(category->title, search))
            continue;
        rows.append({category, *archived});
    }
    m_categories.setRows(std::move(rows));
}

void ReplyController::goBack()
{
    if (m_content)
        m_content->clearSearch(true);
    Q_EMIT closeRequested();
}

ReplyChannelController::ReplyChannelController(QObject *parent)
    : ReplyChannelController(*MyApp::instance()->content(), parent)
{}

ReplyChannelController::ReplyChannelController(ContentBloc &content, QObject *parent)
    : QObject(parent)
    , m_content(&content)
    , m_shown(
          {{"channel"_ba, [](const ChannelPtr &channel) { return QVariant::fromValue(channel); }},
           {"title"_ba, [](const ChannelPtr &channel) { return QVariant(channel->title); }}})
{
    // No redraw here: the shown list stays empty until QML sets channels, which redraws.
    connect(&content, &ContentBloc::changed, this, &ReplyChannelController::redraw);
}

QVariant ReplyChannelController::channelsValue() const
{
    return recordsValue(m_channels);
}

void ReplyChannelController::setChannelsValue(const QVariant &channels)
{
    setChannels(recordsFrom<ChannelPtr>(channels));
}

void ReplyChannelController::setChannels(QList<ChannelPtr> channels)
{
    if (channels == m_channels)
        return;
    m_channels = std::move(channels);
    Q_EMIT channelsChanged();
    redraw();
}

void ReplyChannelController::redraw()
{
    if (!m_content)
        return;
    const QString search = m_content->state().secondSearchTitle.toLower();
    // Without a second search text, every channel of the row is shown in its given order.
    if (search.isEmpty()) {
        m_shown.setRows(m_channels);
        return;
    }
    QList<ChannelPtr> shown;
    for (const ChannelPtr &channel : std::as_const(m_channels)) {
        if (titleMatches(channel->title, search))
            shown.append(channel);
    }
    m_shown.setRows(std::move(shown));
}

void ReplyChannelController::goBack()
{
    if (m_content)
        m_content->clearSearch(false);
    Q_EMIT closeRequested();
}
