#include "views/search/search_results.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {

// The hits of the query before are searched instead of the whole list when they are fewer
// than this share of it (1/10); the two cost the same at about 1/5 to 1/8.
constexpr qsizetype kNarrowShare = 10;

// Runs on a worker: the lists are the worker's own copies, and titles never change once
// loaded.
TitleSearch indexTitles(const QList<ChannelPtr> &channels, const QList<ContentPtr> &contents)
{
    QList<QString> titles;
    titles.reserve(channels.size() + contents.size());
    for (const ChannelPtr &channel : channels)
        titles.append(channel->title);
    for (const ContentPtr &content : contents)
        titles.append(content->title);
    return TitleSearch(titles);
}

} // namespace

int SearchResultListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_hits.size());
}

QVariant SearchResultListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    switch (role) {
    case TitleRole:
        return titleAt(row);
    case IconRole:
        return QString::fromUtf8(m_channels.isEmpty() ? contentAt(row)->icon
                                                      : channelAt(row)->icon);
    case RecordRole:
        return m_channels.isEmpty() ? QVariant::fromValue(contentAt(row))
                                    : QVariant::fromValue(channelAt(row));
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchResultListModel::roleNames() const
{
    return {{TitleRole, "title"}, {IconRole, "icon"}, {RecordRole, "record"}};
}

ChannelPtr SearchResultListModel::channelAt(int row) const
{
    return row >= 0 && row < m_hits.size() && !m_channels.isEmpty() ? m_channels.at(m_hits.at(row))
                                                                    : ChannelPtr();
}

ContentPtr SearchResultListModel::contentAt(int row) const
{
    return row >= 0 && row < m_hits.size() && !m_contents.isEmpty() ? m_contents.at(m_hits.at(row))
                                                                    : ContentPtr();
}

QString SearchResultListModel::titleAt(int row) const
{
    if (const ChannelPtr channel = channelAt(row))
        return channel->title;
    if (const ContentPtr content = contentAt(row))
        return content->title;
    return {};
}

template<typename Ptr>
bool SearchResultListModel::replaceList(QList<Ptr> &mine, const QList<Ptr> &list)
{
    // Equal lists are nearly always the same shared list: compared without a walk.
    if (mine.constData() == list.constData() && mine.size() == list.size())
        return false;
    if (mine == list)
        return false;
    mine = list;
    m_index.reset();
    m_indexing = {}; // a worker still indexing the old list finishes unheard
    m_trail.clear();
    return true;
}

void SearchResultListModel::setCatalogue(const QList<ChannelPtr> &channels)
{
    m_contents.clear();
    if (replaceList(m_channels, channels))
        showHits(search(m_query));
}

void SearchResultListModel::setCatalogue(const QList<ContentPtr> &contents)
{
    m_channels.clear();
    if (replaceList(m_contents, contents))
        showHits(search(m_query));
}

void SearchResultListModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    showHits(search(query));
}

void SearchResultListModel::setHiddenCategories(const QStringList &categoryIds)
{
    QSet<QString> hidden(categoryIds.cbegin(), categoryIds.cend());
    if (hidden == m_hidden)
        return;
    m_hidden = std::move(hidden);
    m_trail.clear(); // the kept hits were filtered by the old set
    showHits(search(m_query));
}

bool SearchResultListModel::isHidden(qsizetype position) const
{
    const QString &category = m_channels.isEmpty() ? m_contents.at(position)->categoryId
                                                   : m_channels.at(position)->categoryId;
    return m_hidden.contains(category);
}

void SearchResultListModel::prepare()
{
    if (m_index || m_indexing.isValid())
        return;
    m_indexing = QtConcurrent::run(indexTitles, m_channels, m_contents);
}

const TitleSearch &SearchResultListModel::titleIndex()
{
    if (!m_index) {
        // Typed before the worker is done, or never asked: the wait is at most one build.
        m_index.emplace(m_indexing.isValid() ? m_indexing.takeResult()
                                             : indexTitles(m_channels, m_contents));
        m_indexing = {};
    }
    return *m_index;
}

QList<qsizetype> SearchResultListModel::search(const QString &query)
{
    if (query.isEmpty()) {
        m_trail.clear();
        return {};
    }
    // Every hit of a query holds the queries it contains, lower-cased the same way, so
    // the last kept query that the new one contains bounds its hits.
    const QString lowered = query.toLower();
    while (!m_trail.isEmpty() && !lowered.contains(m_trail.constLast().first))
        m_trail.removeLast();
    if (!m_trail.isEmpty() && m_trail.constLast().first == lowered)
        return m_trail.constLast().second;
    const TitleSearch &index = titleIndex();
    // Title by title over many hits is slower than the sweep over the whole text, which
    // skips most bytes sixteen at a time: the hits are filtered only when they are few.
    const bool narrow =
        !m_trail.isEmpty() && m_trail.constLast().second.size() * kNarrowShare < index.size();
    QList<qsizetype> hits =
        narrow ? index.find(query, m_trail.constLast().second) : index.find(query);
    if (!m_hidden.isEmpty())
        hits.removeIf([this](qsizetype position) { return isHidden(position); });
    m_trail.append({lowered, hits});
    return hits;
}

void SearchResultListModel::showHits(QList<qsizetype> hits)
{
    if (hits == m_hits)
        return;
    beginResetModel();
    m_hits = std::move(hits);
    endResetModel();
}
