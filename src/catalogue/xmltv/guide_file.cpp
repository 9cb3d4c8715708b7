/*
 * Writes and reads a guide stored as one file. The file has a fixed header, then an index of
 * channels (id offset, id length, first record, record count), then one record per programme, then
 * a pool holding all the texts followed by the channel ids. The writer first writes a zeroed
 * header, then streams the body with a running CRC, then seeks back to fill in the header before
 * committing. The reader maps the whole file and verifies it once, so that the later lookups can
 * read the mapping without bounds checks. find() does a binary search over ids that are stored in
 * byte order.
 */
#include "catalogue/xmltv/guide_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sys/mman.h>

#include <QSaveFile>
#include <QtEndian>

#include "box_store/box.h"
#include "box_store/crc32.h"

using namespace Qt::StringLiterals;
using namespace guideformat;
using boxcrc::crc32;
using boxcrc::crc32Update;

namespace {

// Header fields, by offset.
constexpr qint64 kVersionAt = 8;
// These offsets match the order in which writeGuideFile appends the header. Bytes 52 to 59 are
// written as zero, and the header CRC at 60 covers every byte before it.
constexpr qint64 kChannelsAt = 12;
constexpr qint64 kProgrammesAt = 16;
constexpr qint64 kSourcesAt = 20;
constexpr qint64 kBuiltAt = 24;
constexpr qint64 kPoolBytesAt = 32;
constexpr qint64 kFileBytesAt = 40;
constexpr qint64 kBodyCrcAt = 48;
constexpr qint64 kHeaderCrcAt = 60;

// Each index entry adds 16 bytes and each record adds 20, so flushing within 64 bytes of this size
// keeps the buffer from ever growing past its reserve.
constexpr qsizetype kWriteBuffer = 1024 * 1024;

template<typename T>
T readAt(QByteArrayView bytes, qint64 offset)
{
    // There is no bounds check here: callers must keep offset plus sizeof(T) inside the view,
    // which verify() establishes for the offsets it checks.
    return qFromLittleEndian<T>(bytes.data() + offset);
}

template<typename T>
void append(QByteArray &buffer, T value)
{
    char raw[sizeof(T)];
    qToLittleEndian<T>(value, raw);
    buffer.append(raw, sizeof(T));
}

bool failed(QString *why, const QString &text)
{
    if (why)
        *why = text;
    // Always false, so a caller can write `return failed(...)`.
    return false;
}

// Writes the body in large pieces and keeps its running checksum.
class BodyWriter
{
public:
    explicit BodyWriter(QSaveFile &file)
        : m_file(file)
    {
        m_buffer.reserve(kWriteBuffer);
    }
    QByteArray &buffer() { return m_buffer; }
    bool write(QByteArrayView bytes)
    {
        // Only bytes that go through write() enter the CRC. The header is written to the file
        // directly, so the CRC covers exactly the body.
        m_crc = crc32Update(m_crc, bytes.data(), size_t(bytes.size()));
        return m_file.write(bytes.data(), bytes.size()) == bytes.size();
    }
    // This returns true without writing while there is room, and otherwise the result of the
    // flush.
    bool flushIfFull() { return m_buffer.size() < kWriteBuffer - 64 || flush(); }
    bool flush()
    {
        const bool ok = write(m_buffer);
        m_buffer.clear();
        return ok;
    }
    quint32 crc() const { return m_crc; }

private:
    QSaveFile &m_file;
    QByteArray m_buffer;
    quint32 m_crc = 0;
};

} // namespace

QString guideformat::guidePath(const QString &folder, const QString &boxName)
{
    // The result is the box's file stem with ".guide" in the given folder.
    return folder + u'/' + BoxStore::fileStem(boxName) + u".guide"_s;
}

quint32 guideSourcesKey(const QList<QByteArray> &urls)
{
    // Each URL is followed by a newline in the checksum, so ["ab","c"] and ["a","bc"] give
    // different keys; the order of the URLs matters, and an empty list gives 0.
    quint32 crc = 0;
    for (const QByteArray &url : urls) {
        crc = crc32Update(crc, url.constData(), size_t(url.size()));
        crc = crc32Update(crc, "\n", 1);
    }
    return crc;
}

bool writeGuideFile(const QString &path, BuiltGuide &guide, qint64 builtAt, quint32 sources,
                    QString *error)
{
    // If this function returns before commit(), the QSaveFile is discarded and any existing file
    // at the path stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(error, file.errorString());
    // This placeholder reserves the header's place; the real header is written at the end, once
    // the counts and the CRC are known.
    file.write(QByteArray(kHeaderBytes, '\0'));

    // Index: channels with programmes, their ids after the texts in the pool.
    BodyWriter body(file);
    // The ids follow the texts in the pool, so they start at textBytes. For example, with 1,000
    // text bytes and ids "a1" and "b22", the entries point at 1,000 and 1,002, and the pool ends
    // at 1,005.
    quint64 idAt = guide.textBytes;
    QList<qsizetype> listed;
    quint32 first = 0;
    // The records must already be sorted by take(): each target's programmes form one contiguous
    // run, and each run becomes one index entry.
    for (size_t i = 0; i < guide.programmes.size();) {
        const quint32 target = guide.programmes[i].target;
        size_t end = i;
        while (end < guide.programmes.size() && guide.programmes[end].target == target)
            ++end;
        const QByteArray &id = guide.ids.at(target);
        append<quint32>(body.buffer(), quint32(idAt));
        append<quint32>(body.buffer(), quint32(id.size()));
        append<quint32>(body.buffer(), first);
        append<quint32>(body.buffer(), quint32(end - i));
        if (!body.flushIfFull())
            return failed(error, file.errorString());
        idAt += quint64(id.size());
        listed.append(target);
        first += quint32(end - i);
        i = end;
    }
    const quint32 programmes = quint32(guide.programmes.size());
    // Records, dropped from memory as they are written.
    while (!guide.programmes.empty()) {
        const KeptProgramme &kept = guide.programmes.front();
        append<qint64>(body.buffer(), kept.start);
        append<quint32>(body.buffer(), kept.duration);
        append<quint32>(body.buffer(), kept.text);
        append<quint16>(body.buffer(), kept.titleBytes);
        append<quint16>(body.buffer(), kept.descBytes);
        // The records are popped as they are written, so the guide is consumed and memory falls
        // while writing.
        guide.programmes.pop_front();
        if (!body.flushIfFull())
            return failed(error, file.errorString());
    }
    if (!body.flush())
        return failed(error, file.errorString());
    for (QByteArray &piece : guide.text) {
        if (!body.write(piece))
            return failed(error, file.errorString());
        piece = QByteArray();
    }
    // The ids are appended in index order, which matches the offsets accumulated in idAt above.
    for (const qsizetype target : std::as_const(listed))
        body.buffer().append(guide.ids.at(target));
    if (!body.flush())
        return failed(error, file.errorString());

    QByteArray header;
    header.append(kMagic, sizeof(kMagic));
    append<quint32>(header, kVersion);
    append<quint32>(header, quint32(listed.size()));
    append<quint32>(header, programmes);
    append<quint32>(header, sources);
    append<qint64>(header, builtAt);
    // After the loop, idAt equals the pool size: the text bytes plus the bytes of every listed id.
    append<quint64>(header, idAt);
    // After the last flush the position is the end of the body, which is the file's size.
    append<quint64>(header, quint64(file.pos()));
    append<quint32>(header, body.crc());
    append<quint64>(header, 0);
    append<quint32>(header, crc32(header));
    if (!file.seek(0) || file.write(header) != header.size())
        return failed(error, file.errorString());
    if (!file.commit())
        return failed(error, file.errorString());
    return true;
}

bool GuideFile::verify(QByteArrayView bytes, QString *why)
{
    if (bytes.size() < kHeaderBytes)
        return failed(why, u"shorter than its header"_s);
    if (std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0)
        return failed(why, u"not a guide file"_s);
    // The header CRC is checked before any other field is trusted.
    if (readAt<quint32>(bytes, kHeaderCrcAt) != crc32(bytes.first(kHeaderCrcAt)))
        return failed(why, u"header checksum"_s);
    if (readAt<quint32>(bytes, kVersionAt) != kVersion)
        return failed(why, u"unknown version"_s);
    const quint32 channels = readAt<quint32>(bytes, kChannelsAt);
    const quint32 programmes = readAt<quint32>(bytes, kProgrammesAt);
    const quint64 pool = readAt<quint64>(bytes, kPoolBytesAt);
    const quint64 fileBytes = readAt<quint64>(bytes, kFileBytesAt);
    const quint64 poolAt = quint64(kHeaderBytes) + quint64(channels) * kChannelBytes +
                           quint64(programmes) * kProgrammeBytes;
    // Capping the pool at 2^40 bytes keeps the sums here and the later sliced() offsets from
    // overflowing. The recorded size must equal both the layout computed from the counts and the
    // real size of the mapping.
    if (pool > (quint64(1) << 40) || fileBytes != poolAt + pool ||
        fileBytes != quint64(bytes.size()))
        return failed(why, u"cut or sizes that disagree"_s);
    const QByteArrayView rest = bytes.sliced(kHeaderBytes);
    if (readAt<quint32>(bytes, kBodyCrcAt) != crc32(rest))
        return failed(why, u"body checksum"_s);

    // Sizes and offsets, so that no lookup can leave the file.
    const qint64 recordsAt = kHeaderBytes + qint64(channels) * kChannelBytes;
    quint64 next = 0;
    QByteArrayView previousId;
    for (quint32 c = 0; c < channels; ++c) {
        const qint64 at = kHeaderBytes + qint64(c) * kChannelBytes;
        const quint64 idAt = readAt<quint32>(bytes, at);
        const quint64 idBytes = readAt<quint32>(bytes, at + 4);
        const quint32 first = readAt<quint32>(bytes, at + 8);
        const quint32 count = readAt<quint32>(bytes, at + 12);
        // Each entry must start where the previous one ended, hold at least one record, and stay
        // inside the pool and the records; together with the check after the loop, this means
        // every record belongs to exactly one channel.
        if (idAt + idBytes > pool || first != next || count == 0 ||
            quint64(first) + count > programmes)
            return failed(why, u"channel index"_s);
        const QByteArrayView id = bytes.sliced(qsizetype(poolAt + idAt), qsizetype(idBytes));
        // The ids must not decrease in byte order, because find() relies on it for its binary
        // search; equal neighbours are not rejected.
        if (c > 0 && id < previousId)
            return failed(why, u"channel index out of order"_s);
        previousId = id;
        qint64 lastStart = std::numeric_limits<qint64>::min();
        for (quint32 p = first; p < first + count; ++p) {
            const qint64 record = recordsAt + qint64(p) * kProgrammeBytes;
            const qint64 start = readAt<qint64>(bytes, record);
            const quint64 text = readAt<quint32>(bytes, record + 12);
            const quint64 textBytes =
                quint64(readAt<quint16>(bytes, record + 16)) + readAt<quint16>(bytes, record + 18);
            // Within a channel the starts must not decrease, each start must lie within
            // ±kMaxAbsTime, and the title and description must end inside the pool.
            if (start < lastStart || start > kMaxAbsTime || start < -kMaxAbsTime ||
                text + textBytes > pool)
                return failed(why, u"programme record"_s);
            lastStart = start;
        }
        next = quint64(first) + count;
    }
    if (next != programmes)
        return failed(why, u"programmes outside the index"_s);
    return true;
}

std::shared_ptr<const GuideFile> GuideFile::open(const QString &path, QString *why)
{
    // The QFile is kept as a member, so the mapping stays valid for as long as the GuideFile
    // lives, and every view it hands out does too.
    std::shared_ptr<GuideFile> guide(new GuideFile);
    guide->m_file.setFileName(path);
    if (!guide->m_file.open(QIODevice::ReadOnly)) {
        failed(why, u"absent"_s);
        return nullptr;
    }
    const qint64 size = guide->m_file.size();
    if (size < kHeaderBytes) {
        failed(why, u"shorter than its header"_s);
        return nullptr;
    }
    // The whole file is mapped; every view handed out later points into this mapping.
    const uchar *mapped = guide->m_file.map(0, size);
    if (!mapped) {
        failed(why, guide->m_file.errorString());
        return nullptr;
    }
    guide->m_bytes = QByteArrayView(reinterpret_cast<const char *>(mapped), size);
    if (!verify(guide->m_bytes, why))
        return nullptr;
    // The check has read every page, but a channel's guide needs only a few of them: the
    // others leave this process's memory and come back from the page cache when read.
    madvise(const_cast<uchar *>(mapped), size_t(size), MADV_DONTNEED);
    guide->m_builtAt = readAt<qint64>(guide->m_bytes, kBuiltAt);
    guide->m_sources = readAt<quint32>(guide->m_bytes, kSourcesAt);
    guide->m_channels = readAt<quint32>(guide->m_bytes, kChannelsAt);
    guide->m_programmes = readAt<quint32>(guide->m_bytes, kProgrammesAt);
    // This is the same pool position that verify() computed and checked.
    guide->m_poolAt = kHeaderBytes + qint64(guide->m_channels) * kChannelBytes +
                      qint64(guide->m_programmes) * kProgrammeBytes;
    return guide;
}

GuideFile::~GuideFile() = default;

QByteArrayView GuideFile::channelId(quint32 index) const
{
    // There is no bounds check: index must be below the channel count.
    const qint64 at = kHeaderBytes + qint64(index) * kChannelBytes;
    return m_bytes.sliced(m_poolAt + readAt<quint32>(m_bytes, at),
                          readAt<quint32>(m_bytes, at + 4));
}

GuideFile::Range GuideFile::channelRange(quint32 index) const
{
    const qint64 at = kHeaderBytes + qint64(index) * kChannelBytes;
    return {readAt<quint32>(m_bytes, at + 8), readAt<quint32>(m_bytes, at + 12)};
}

GuideFile::Range GuideFile::find(QByteArrayView id) const
{
    quint32 low = 0;
    quint32 high = m_channels;
    // This is a lower-bound search in byte order. For example, with ids ["a","c","d"] and "b", it
    // ends at low = 1, where "c" differs from "b", so an empty Range is returned.
    while (low < high) {
        const quint32 middle = low + (high - low) / 2;
        if (channelId(middle) < id)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < m_channels && channelId(low) == id)
        return channelRange(low);
    return {};
}

GuideFile::Programme GuideFile::programme(quint32 index) const
{
    // index counts records across the whole file, as in a Range's first entry onwards, not within
    // one channel.
    const qint64 record =
        kHeaderBytes + qint64(m_channels) * kChannelBytes + qint64(index) * kProgrammeBytes;
    Programme programme;
    programme.start = readAt<qint64>(m_bytes, record);
    programme.stop = programme.start + readAt<quint32>(m_bytes, record + 8);
    const qint64 text = m_poolAt + readAt<quint32>(m_bytes, record + 12);
    const quint16 titleBytes = readAt<quint16>(m_bytes, record + 16);
    const quint16 descBytes = readAt<quint16>(m_bytes, record + 18);
    // The title and description are views into the mapping and are not copied, so they are valid
    // only while this GuideFile lives.
    programme.title = m_bytes.sliced(text, titleBytes);
    programme.desc = m_bytes.sliced(text + titleBytes, descBytes);
    return programme;
}
