/*
 * Keeps a box's live entries in two hashes, one for text keys and one for number keys, filled by
 * apply() while the log is walked and by set() and take() afterwards. Text read from the log stays
 * a slice of the shared source buffer until settle() copies it out or marks it onDisk, or until
 * decode() turns it into a QString on first read. liveInOrder() and encode() let the box rewrite
 * every live frame in log order.
 */
#include "box_store/box_contents.h"

#include <algorithm>

void BoxContents::apply(const boxformat::Frame &frame, const QByteArray &source)
{
    ++m_frames;
    Entry entry;
    entry.offset = frame.offset;
    entry.length = frame.length;
    entry.isNull = frame.value == boxformat::ValueKind::Null;
    if (frame.value == boxformat::ValueKind::Text) {
        entry.pending = true;
        entry.source = source;
        // The position comes from a pointer difference, so frame.text must view into source. For
        // example, text starting 120 bytes into the buffer gives rawPos 120.
        entry.rawPos = frame.text.data() - source.constData();
        entry.rawSize = frame.text.size();
    }
    if (frame.numberKey) {
        if (frame.value == boxformat::ValueKind::Removal)
            m_numbers.remove(frame.number);
        else
            m_numbers.insert(frame.number, std::move(entry));
        return;
    }
    const QString key = boxformat::decodeText(frame.textKey);
    if (frame.value == boxformat::ValueKind::Removal)
        m_text.remove(key);
    else
        m_text.insert(key, std::move(entry));
}

const BoxContents::Entry *BoxContents::find(const QString &key) const
{
    const auto it = m_text.constFind(key);
    return it == m_text.cend() ? nullptr : &*it;
}

void BoxContents::settle(qsizetype diskFrom)
{
    const auto settleOne = [diskFrom](Entry &entry) {
        if (!entry.pending)
            return;
        // The threshold is on the text's byte size. With diskFrom 65536, a 70000-byte text becomes
        // onDisk, while a 300-byte text gets its own 300-byte copy. Entries that are already
        // decoded are left alone.
        if (entry.rawSize >= diskFrom) {
            entry.onDisk = true;
            entry.pending = false;
            // rawPos counts from the start of the whole-log buffer and offset counts from the
            // start of the file, so their difference is where the text starts within its frame.
            entry.textInFrame = entry.rawPos - entry.offset;
            entry.source = QByteArray();
        } else {
            entry.source =
                QByteArrayView(entry.source).sliced(entry.rawPos, entry.rawSize).toByteArray();
            // The copy holds only the text, so its position resets to 0 and the large buffer loses
            // this reference.
            entry.rawPos = 0;
        }
    };
    for (Entry &entry : m_text)
        settleOne(entry);
    for (Entry &entry : m_numbers)
        settleOne(entry);
}

QString BoxContents::decode(Entry &entry)
{
    // Decoding happens once. The source is dropped afterwards so its buffer can be freed, and
    // later reads return the cached text.
    if (entry.pending) {
        entry.text =
            boxformat::decodeText(QByteArrayView(entry.source).sliced(entry.rawPos, entry.rawSize));
        entry.source = QByteArray();
        entry.pending = false;
    }
    return entry.text;
}

QString BoxContents::text(const QString &key) const
{
    const auto it = m_text.find(key);
    // decode() changes the entry through the mutable hash, which lets this const method cache the
    // text.
    return it == m_text.end() ? QString() : decode(*it);
}

QByteArray BoxContents::bytes(const QString &key) const
{
    const auto it = m_text.find(key);
    if (it == m_text.end())
        return {};
    if (!it->pending)
        return it->text.toUtf8();
    // A value that is its whole buffer (written by putBytes) is shared, not copied.
    if (it->rawPos == 0 && it->rawSize == it->source.size())
        return it->source;
    return it->source.sliced(it->rawPos, it->rawSize);
}

std::optional<BoxContents::Entry> BoxContents::set(const QString &key, Entry entry)
{
    std::optional<Entry> previous;
    auto it = m_text.find(key);
    if (it != m_text.end()) {
        // The displaced entry is moved out before being overwritten, so the caller can undo the
        // change with restore().
        previous = std::move(*it);
        *it = std::move(entry);
    } else {
        m_text.insert(key, std::move(entry));
    }
    return previous;
}

std::optional<BoxContents::Entry> BoxContents::take(const QString &key)
{
    auto it = m_text.find(key);
    if (it == m_text.end())
        return std::nullopt;
    std::optional<Entry> previous = std::move(*it);
    m_text.erase(it);
    return previous;
}

void BoxContents::restore(const QString &key, const std::optional<Entry> &previous)
{
    // A nullopt previous removes the key, which undoes a set() of a key that was absent.
    if (previous)
        m_text.insert(key, *previous);
    else
        m_text.remove(key);
}

void BoxContents::clear()
{
    m_text.clear();
    m_numbers.clear();
    m_frames = 0;
}

QStringList BoxContents::textKeysInOrder() const
{
    // Keys are ordered by the frame offset stored in their entry, so a key rewritten later moves
    // behind keys written before it.
    QList<std::pair<qint64, QString>> order;
    order.reserve(m_text.size());
    for (auto it = m_text.cbegin(); it != m_text.cend(); ++it)
        order.append({it->offset, it.key()});
    std::sort(order.begin(), order.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList keys;
    keys.reserve(order.size());
    for (auto &item : order)
        keys.append(std::move(item.second));
    return keys;
}

QList<BoxContents::Live> BoxContents::liveInOrder()
{
    QList<Live> live;
    live.reserve(m_text.size() + m_numbers.size());
    // The returned pointers point into the hashes and stay valid only while no key is added or
    // removed.
    for (auto it = m_text.begin(); it != m_text.end(); ++it)
        live.append(Live{false, 0, it.key(), &*it});
    for (auto it = m_numbers.begin(); it != m_numbers.end(); ++it)
        live.append(Live{true, it.key(), QString(), &*it});
    std::sort(live.begin(), live.end(),
              [](const Live &a, const Live &b) { return a.entry->offset < b.entry->offset; });
    return live;
}

qint64 BoxContents::encode(QByteArray &out, const Live &live)
{
    const QByteArray key = live.key.toUtf8();
    const QByteArray text = decode(*live.entry).toUtf8();
    boxformat::Frame frame;
    frame.numberKey = live.isNumber;
    frame.number = live.number;
    frame.textKey = key;
    // A null entry is written as a Null frame, whatever text decode() gave.
    frame.value = live.entry->isNull ? boxformat::ValueKind::Null : boxformat::ValueKind::Text;
    frame.text = text;
    return boxformat::appendFrame(out, frame);
}
