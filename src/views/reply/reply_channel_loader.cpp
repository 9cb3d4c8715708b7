/*
 * Each row object holds one channel and fetches its archived programmes once through the guide
 * service. Activating the row gives a toast when there is nothing to show, and otherwise
 * openPrograms with the channel and programmes wrapped as opaque values.
 */
#include "views/reply/reply_channel_loader.h"

#include <QPointer>

#include "repositories/content/content_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_locator.h"
#include "views/reply/reply_records.h"

using namespace Qt::StringLiterals;

ReplyChannelLoader::ReplyChannelLoader(QObject *parent)
    : ReplyChannelLoader(service<ContentRepository>(), service<UtilRepository>(), parent)
{}

ReplyChannelLoader::ReplyChannelLoader(ContentRepository &content, UtilRepository &util,
                                       QObject *parent)
    : QObject(parent)
    , m_content(content)
    , m_util(util)
{}

void ReplyChannelLoader::setChannelValue(const QVariant &channel)
{
    setChannel(channel.value<ChannelPtr>());
}

void ReplyChannelLoader::setChannel(ChannelPtr channel)
{
    if (channel == m_channel)
        return;
    m_channel = std::move(channel);
    Q_EMIT channelChanged();
}

void ReplyChannelLoader::loadProgram()
{
    // m_requested stays set whatever the answer. A failed guide is never asked for again, and a
    // channel set after the request is never loaded.
    if (m_isLoaded || m_requested || !m_channel)
        return;
    m_requested = true;
    load(m_channel);
}

QCoro::Task<> ReplyChannelLoader::load(ChannelPtr channel)
{
    // The guard is taken before the first suspension; the coroutine may resume after the row
    // object is destroyed.
    QPointer<ReplyChannelLoader> self(this);
    auto request = m_content.getPrograms(channel->id, true);
    const std::optional<ProgramGuide> guide = co_await std::move(request);
    // The row may have scrolled away or its page closed meanwhile.
    if (!self)
        co_return;
    m_isLoaded = true;
    // A missing guide still counts as loaded, with no programmes, so count reads 0 and activation
    // shows the toast.
    m_programs = guide ? guide->programs : QList<ProgramPtr>();
    Q_EMIT programsChanged();
}

void ReplyChannelLoader::goToPrograms()
{
    // Also while the guide is still on its way.
    if (m_programs.isEmpty()) {
        m_util.showToast(u"Failed to load programs"_s);
        return;
    }
    Q_EMIT openPrograms(QVariant::fromValue(m_channel), recordsValue(m_programs));
}
