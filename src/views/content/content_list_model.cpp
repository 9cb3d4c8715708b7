#include "views/content/content_list_model.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <vector>

#include <QDateTime>
#include <QThreadPool>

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

// What one list teaches, shared by the UI thread and the worker. A piece is learnt by the
// first of them to take it; its result is written once, before it is marked learnt, and
// only read after that.
struct ContentListFilter::Lesson
{
    explicit Lesson(const QList<ContentPtr> &list)
        : items(list)
    {}

    // Learns `piece` here unless another thread has taken it; returns once it is learnt.
    void need(Piece piece)
    {
        if (take(piece)) {
            learn(piece);
            done(piece);
            return;
        }
        std::unique_lock lock(m_mutex);
        m_learnt.wait(lock, [&] { return m_states[size_t(piece)] == State::Learnt; });
    }

    bool isLearnt(Piece piece)
    {
        const std::lock_guard lock(m_mutex);
        return m_states[size_t(piece)] == State::Learnt;
    }

    // The worker: every piece nobody has taken, until the list is dropped.
    void teach()
    {
        for (int piece = 0; piece < PieceCount && !dropped; ++piece) {
            if (take(Piece(piece))) {
                learn(Piece(piece));
                done(Piece(piece));
            }
        }
    }

    const QList<ContentPtr> items;
    std::atomic<bool> dropped = false;
    QHash<QString, QList<int>> byCategory;
    TitleSearch titles;
    // Every position, sorted; index Default stays empty (the catalogue's own order).
    std::array<QList<int>, SortCount> orders;

private:
    enum class State {
        Waiting,
        Learning,
        Learnt
    };

    bool take(Piece piece)
    {
        const std::lock_guard lock(m_mutex);
        if (m_states[size_t(piece)] != State::Waiting)
            return false;
        m_states[size_t(piece)] = State::Learning;
        return true;
    }
    void done(Piece piece)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_states[size_t(piece)] = State::Learnt;
        }
        m_learnt.notify_all();
    }
    void learn(Piece piece);

    std::mutex m_mutex;
    std::condition_variable m_learnt;
    std::array<State, PieceCount> m_states{};
};

// A worker still learning holds the lesson it works on and stops after its piece: nothing
// here waits for it.
ContentListFilter::~ContentListFilter()
{
    if (m_lesson)
        m_lesson->dropped = true;
}

bool ContentListFilter::knows(const QList<ContentPtr> &items) const
{
    return items.constData() == m_items.constData() && items.size() == m_items.size();
}

void ContentListFilter::learn(const QList<ContentPtr> &items)
{
    if (knows(items) && m_lesson)
        return;
    if (m_lesson)
        m_lesson->dropped = true;
    m_items = items;
    // The worker reads the records' texts, which nothing changes once loaded (only the
    // marks change, and it does not read those); the lesson's list shares this one's data.
    m_lesson = std::make_shared<Lesson>(m_items);
    QThreadPool::globalInstance()->start([lesson = m_lesson] { lesson->teach(); });
}

const ContentListFilter::Lesson &ContentListFilter::learnt(Piece piece)
{
    m_lesson->need(piece);
    return *m_lesson;
}

namespace {

// Positions 0..count-1 ordered by a rank each (0..count-1, equal keys equal ranks), equal
// ranks in list order: a counting sort.
QList<int> byRank(const std::vector<int> &rank, bool descending)
{
    const int count = int(rank.size());
    std::vector<int> starts(size_t(count) + 1, 0);
    const auto slot = [&](int r) { return size_t(descending ? count - 1 - r : r); };
    for (int r : rank)
        ++starts[slot(r) + 1];
    for (size_t i = 1; i < starts.size(); ++i)
        starts[i] += starts[i - 1];
    QList<int> order(count, 0);
    for (int i = 0; i < count; ++i)
        order[starts[slot(rank[size_t(i)])]++] = i;
    return order;
}

template<typename Key, typename Less>
QList<int> sortedPositions(const std::vector<Key> &keys, Less less)
{
    QList<int> positions(qsizetype(keys.size()));
    std::iota(positions.begin(), positions.end(), 0);
    std::stable_sort(positions.begin(), positions.end(),
                     [&](int a, int b) { return less(keys[size_t(a)], keys[size_t(b)]); });
    return positions;
}

// The lower-cased titles' order as a rank per position. The first twelve UTF-16 units of
// each title sit packed in three integers, so most comparisons never reach the text.
std::vector<int> titleRanks(const QList<ContentPtr> &items)
{
    struct Key
    {
        std::array<quint64, 3> head{};
        int index = 0;
    };
    const size_t count = size_t(items.size());
    // Every lower-cased title in one buffer: a hundred thousand small strings would stay
    // behind in the heap once freed.
    QString lowered;
    qsizetype total = 0;
    for (const ContentPtr &item : items)
        total += item->title.size();
    lowered.reserve(total + total / 16);
    std::vector<qsizetype> starts(count + 1, 0);
    std::vector<Key> keys(count);
    for (size_t i = 0; i < count; ++i) {
        const QString &title = items.at(qsizetype(i))->title;
        const bool ascii =
            std::all_of(title.cbegin(), title.cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii) {
            for (QChar c : title)
                lowered.append(c.unicode() >= 'A' && c.unicode() <= 'Z' ? QChar(c.unicode() + 32)
                                                                        : c);
        } else {
            lowered.append(title.toLower());
        }
        starts[i + 1] = lowered.size();
        const QStringView text = QStringView(lowered).sliced(starts[i], starts[i + 1] - starts[i]);
        Key &key = keys[i];
        key.index = int(i);
        for (qsizetype k = 0; k < 12; ++k) {
            const quint64 unit = k < text.size() ? text.at(k).unicode() : 0;
            key.head[size_t(k / 4)] = (key.head[size_t(k / 4)] << 16) | unit;
        }
    }
    const auto text = [&](int index) {
        return QStringView(lowered).sliced(starts[size_t(index)],
                                           starts[size_t(index) + 1] - starts[size_t(index)]);
    };
    const auto compare = [&](const Key &a, const Key &b) {
        if (a.head != b.head)
            return a.head < b.head ? -1 : 1;
        return QtPrivate::compareStrings(text(a.index), text(b.index), Qt::CaseSensitive);
    };
    std::sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) {
        const int order = compare(a, b);
        return order != 0 ? order < 0 : a.index < b.index;
    });
    std::vector<int> rank(count);
    int current = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && compare(keys[i - 1], keys[i]) != 0)
            current = int(i);
        rank[size_t(keys[i].index)] = current;
    }
    return rank;
}

} // namespace

void ContentListFilter::Lesson::learn(Piece piece)
{
    const qsizetype count = items.size();
    switch (piece) {
    case Categories:
        for (qsizetype i = 0; i < count; ++i)
            byCategory[items.at(i)->categoryId].append(int(i));
        break;
    case Titles: {
        QList<QString> texts;
        texts.reserve(count);
        for (const ContentPtr &item : items)
            texts.append(item->title);
        titles = TitleSearch(texts);
        break;
    }
    case TitleOrders: {
        const std::vector<int> rank = titleRanks(items);
        orders[TitleAscending] = byRank(rank, false);
        orders[TitleDescending] = byRank(rank, true);
        break;
    }
    case AddedOrder: {
        std::vector<qint64> seconds(static_cast<size_t>(count));
        for (qsizetype i = 0; i < count; ++i)
            seconds[size_t(i)] = addedSeconds(items.at(i)->added);
        orders[Added] = sortedPositions(seconds, std::less<>());
        break;
    }
    case RatingOrder: {
        std::vector<double> values(static_cast<size_t>(count));
        for (qsizetype i = 0; i < count; ++i)
            values[size_t(i)] = ratingValue(items.at(i)->rating);
        orders[Rating] = sortedPositions(values, std::greater<>());
        break;
    }
    case PieceCount:
        break;
    }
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
            for (qsizetype i : learnt(Titles).titles.find(needle))
                kept.append(int(i));
        }
    } else {
        // The personal lists follow the marks, which change in place: read live.
        if (categoryId == u"continue-watching")
            keepIf([](const ContentModel &item) { return item.progress > 0; });
        else if (categoryId == u"recent")
            keepIf([](const ContentModel &item) { return item.watched; });
        else if (categoryId == u"favorites")
            keepIf([](const ContentModel &item) { return item.liked; });
        else if (m_lesson->isLearnt(Categories))
            kept = m_lesson->byCategory.value(categoryId);
        else // one pass over the records costs less than waiting for the worker
            keepIf([&](const ContentModel &item) { return item.categoryId == categoryId; });
        if (!needle.isEmpty()) {
            const TitleSearch &titles = learnt(Titles).titles;
            kept.removeIf([&](int i) { return !titles.matches(i, needle); });
        }
    }

    if (sort <= Default || sort >= SortCount || kept.size() < 2)
        return kept;
    // Walking the list's whole sorted order beats sorting the kept ones again at every
    // change of category or filter text.
    const Piece piece = sort == Added ? AddedOrder : (sort == Rating ? RatingOrder : TitleOrders);
    const QList<int> &sorted = learnt(piece).orders.at(size_t(sort));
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
    // Many M3U entries have no time at all: no date rather than the first day of 1970.
    bool ok = false;
    const qint64 seconds = added.trimmed().toLongLong(&ok);
    if (!ok || seconds <= 0)
        return {};
    return QDateTime::fromSecsSinceEpoch(seconds).toString(u"yyyy-MM-dd"_s);
}
