#include "views/content/content_list_model.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include <QDateTime>

using namespace Qt::StringLiterals;

QString ContentListFilter::sortText(int sort)
{
    switch (sort) {
    case Added:
        return u"Added"_s;
    case TitleAscending:
        return u"A - Z"_s;
    case TitleDescending:
        return u"Z - A"_s;
    case Rating:
        return u"Rating"_s;
    default:
        return u"Default"_s;
    }
}

qint64 ContentListFilter::addedSeconds(const QString &added)
{
    bool ok = false;
    const qint64 seconds = added.toLongLong(&ok);
    return ok ? seconds : 0;
}

double ContentListFilter::ratingValue(const QString &rating)
{
    bool ok = false;
    const double value = rating.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

bool ContentListFilter::knows(const QList<ContentPtr> &items) const
{
    return items.constData() == m_items.constData() && items.size() == m_items.size();
}

void ContentListFilter::learn(const QList<ContentPtr> &items)
{
    if (knows(items))
        return;
    m_items = items;
    m_byCategory.reset();
    m_titles.reset();
    for (auto &order : m_orders)
        order.reset();
}

const QHash<QString, QList<int>> &ContentListFilter::byCategory()
{
    if (!m_byCategory) {
        QHash<QString, QList<int>> index;
        for (int i = 0; i < int(m_items.size()); ++i)
            index[m_items.at(i)->categoryId].append(i);
        m_byCategory = std::move(index);
    }
    return *m_byCategory;
}

const TitleSearch &ContentListFilter::titles()
{
    if (!m_titles) {
        QList<QString> titles;
        titles.reserve(m_items.size());
        for (const ContentPtr &item : std::as_const(m_items))
            titles.append(item->title);
        m_titles.emplace(titles);
    }
    return *m_titles;
}

namespace {

// Every position of a list of `count`, sorted by the key of each, equal keys in list order.
template<typename Key, typename Less>
QList<int> sortedPositions(const std::vector<Key> &keys, Less less)
{
    QList<int> positions(qsizetype(keys.size()));
    std::iota(positions.begin(), positions.end(), 0);
    std::stable_sort(positions.begin(), positions.end(),
                     [&](int a, int b) { return less(keys[size_t(a)], keys[size_t(b)]); });
    return positions;
}

} // namespace

const QList<int> &ContentListFilter::order(int sort)
{
    std::optional<QList<int>> &order = m_orders.at(size_t(sort));
    if (order)
        return *order;
    const size_t count = size_t(m_items.size());
    switch (sort) {
    case Added: {
        std::vector<qint64> keys(count);
        for (size_t i = 0; i < count; ++i)
            keys[i] = addedSeconds(m_items.at(qsizetype(i))->added);
        order = sortedPositions(keys, std::less<>());
        break;
    }
    case Rating: {
        std::vector<double> keys(count);
        for (size_t i = 0; i < count; ++i)
            keys[i] = ratingValue(m_items.at(qsizetype(i))->rating);
        order = sortedPositions(keys, std::greater<>());
        break;
    }
    case TitleAscending:
    case TitleDescending: {
        // Each title lower-cased once per list, not at every comparison.
        std::vector<QString> keys(count);
        for (size_t i = 0; i < count; ++i)
            keys[i] = m_items.at(qsizetype(i))->title.toLower();
        if (sort == TitleAscending)
            order = sortedPositions(keys, std::less<>());
        else
            order = sortedPositions(keys, std::greater<>());
        break;
    }
    default:
        order = QList<int>();
    }
    return *order;
}

QList<int> ContentListFilter::select(const QList<ContentPtr> &items, const QString &categoryId,
                                     const QString &search, int sort)
{
    learn(items);
    const int count = int(m_items.size());
    const QString needle = search.toLower();

    // The listed positions in catalogue order.
    QList<int> kept;
    const auto keepIf = [&](auto test) {
        for (int i = 0; i < count; ++i) {
            if (test(*m_items.at(i)))
                kept.append(i);
        }
    };
    if (categoryId == u"all") {
        if (needle.isEmpty()) {
            kept.resize(count);
            std::iota(kept.begin(), kept.end(), 0);
        } else {
            for (qsizetype i : titles().find(needle))
                kept.append(int(i));
        }
    } else {
        if (categoryId == u"continue-watching")
            keepIf([](const ContentModel &item) { return item.progress > 0; });
        else if (categoryId == u"recent")
            keepIf([](const ContentModel &item) { return item.watched; });
        else if (categoryId == u"favorites")
            keepIf([](const ContentModel &item) { return item.liked; });
        else
            kept = byCategory().value(categoryId);
        if (!needle.isEmpty()) {
            const TitleSearch &search = titles();
            kept.removeIf([&](int i) { return !search.matches(i, needle); });
        }
    }

    if (sort <= Default || sort >= SortCount || kept.size() < 2)
        return kept;
    // Walking the list's whole sorted order beats sorting the kept ones again at every
    // change of category or filter text.
    const QList<int> &sorted = order(sort);
    if (kept.size() == count)
        return sorted;
    std::vector<bool> member(size_t(count), false);
    for (int i : std::as_const(kept))
        member[size_t(i)] = true;
    QList<int> rows;
    rows.reserve(kept.size());
    for (int i : sorted) {
        if (member[size_t(i)])
            rows.append(i);
    }
    return rows;
}

int ContentCategoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_categories.size());
}

QVariant ContentCategoryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_categories.size())
        return {};
    const CategoryModel &category = *m_categories.at(index.row());
    switch (role) {
    case IdRole:
        return category.id;
    case Qt::DisplayRole:
    case TitleRole:
        return category.title;
    default:
        return {};
    }
}

QHash<int, QByteArray> ContentCategoryListModel::roleNames() const
{
    return {{IdRole, "categoryId"}, {TitleRole, "title"}};
}

void ContentCategoryListModel::setCategories(QList<CategoryPtr> categories)
{
    if (categories == m_categories)
        return;
    beginResetModel();
    m_categories = std::move(categories);
    endResetModel();
}

int ContentRowListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ContentRowListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ContentModel &item = *m_items.at(m_rows.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return item.title;
    case WatchedRole:
        return item.watched;
    case LikedRole:
        return item.liked;
    case AddedRole:
        return addedDate(item.added);
    case ProgressRole:
        return item.progress;
    default:
        return {};
    }
}

QHash<int, QByteArray> ContentRowListModel::roleNames() const
{
    return {{TitleRole, "title"},
            {WatchedRole, "watched"},
            {LikedRole, "liked"},
            {AddedRole, "added"},
            {ProgressRole, "progress"}};
}

bool ContentRowListModel::setRows(const QList<ContentPtr> &items, QList<int> rows,
                                  bool marksChanged)
{
    const bool sameItems =
        items.constData() == m_items.constData() && items.size() == m_items.size();
    if (sameItems && rows == m_rows) {
        if (marksChanged)
            redrawMarks();
        return false;
    }
    beginResetModel();
    m_items = items;
    m_rows = std::move(rows);
    endResetModel();
    return true;
}

void ContentRowListModel::redrawMarks()
{
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1),
                           {WatchedRole, LikedRole, ProgressRole});
}

ContentPtr ContentRowListModel::at(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    return m_items.at(m_rows.at(row));
}

QList<ContentPtr> ContentRowListModel::contents() const
{
    QList<ContentPtr> out;
    out.reserve(m_rows.size());
    for (int row : m_rows)
        out.append(m_items.at(row));
    return out;
}

QString ContentRowListModel::addedDate(const QString &added)
{
    return QDateTime::fromSecsSinceEpoch(ContentListFilter::addedSeconds(added))
        .toString(u"yyyy-MM-dd"_s);
}
