/*
 * Encodes and decodes the frames of the box log. Each frame is a little-endian length field, then
 * a key (a text key with a one-byte size, or a 32-bit number), then an optional value (null, or
 * UTF-8 text with a 32-bit size), then a CRC-32 over everything before it. readFrame checks the
 * length and the checksum before parseContents reads the fields. The key and text it returns are
 * views into the caller's data, so that data must outlive the Frame. Writers grow the output
 * buffer and fill in the fields, and finishFrame then sets the length and the checksum; if the
 * frame is longer than kMaxFrameLength, finishFrame cuts it back off and returns 0.
 */
#include "box_store/frame_codec.h"

#include <cstring>

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include "box_store/crc32.h"

using namespace Qt::StringLiterals;

namespace boxformat {
namespace {

quint32 readU32(const uchar *p)
{
    return qFromLittleEndian<quint32>(p);
}

// Parses the bytes between the length field and the checksum of a frame whose checksum
// matched. Every size inside must agree exactly with the frame length, so that a frame
// read back and written again gives the same bytes.
bool parseContents(const uchar *p, quint32 length, Frame &frame, QString *problem)
{
    // end is where the checksum starts, and pos skips the length field; for example, a frame of
    // length 12 has its fields at bytes 4 to 7.
    const qint64 end = qint64(length) - 4;
    qint64 pos = 4;
    auto fail = [&](QString what) {
        *problem = u"unreadable frame at offset %1: %2"_s.arg(frame.offset).arg(what);
        return false;
    };
    if (pos >= end)
        return fail(u"no key"_s);
    const quint8 keyType = p[pos++];
    if (keyType == kTextKey) {
        if (pos >= end)
            return fail(u"key size missing"_s);
        // A text key's size is a single byte, so writeTextKey can only store sizes that fit in one
        // byte.
        const qint64 size = p[pos++];
        if (pos + size > end)
            return fail(u"key runs past the frame"_s);
        frame.textKey = QByteArrayView(p + pos, size);
        if (!frame.textKey.isValidUtf8())
            return fail(u"key is not valid UTF-8"_s);
        pos += size;
    } else if (keyType == kNumberKey) {
        if (pos + 4 > end)
            return fail(u"number key runs past the frame"_s);
        frame.numberKey = true;
        frame.number = readU32(p + pos);
        pos += 4;
    } else {
        return fail(u"unknown key type %1"_s.arg(keyType));
    }
    // A key with nothing after it is a removal, which is what appendRemovalFrame writes.
    if (pos == end) {
        frame.value = ValueKind::Removal;
        return true;
    }
    const quint8 valueType = p[pos++];
    if (valueType == kNullValue) {
        frame.value = ValueKind::Null;
        return pos == end || fail(u"null value followed by data"_s);
    }
    if (valueType != kTextValue)
        return fail(u"unknown value type %1"_s.arg(valueType));
    if (pos + 4 > end)
        return fail(u"text size missing"_s);
    const qint64 size = readU32(p + pos);
    pos += 4;
    // The size must match exactly, so any bytes left between the text and the checksum are
    // rejected.
    if (pos + size != end)
        return fail(u"text size %1 does not match the frame"_s.arg(size));
    frame.value = ValueKind::Text;
    frame.text = QByteArrayView(p + pos, size);
    if (!frame.text.isValidUtf8())
        return fail(u"text is not valid UTF-8"_s);
    return true;
}

uchar *grow(QByteArray &out, qsizetype extra)
{
    const qsizetype start = out.size();
    out.resize(start + extra);
    return reinterpret_cast<uchar *>(out.data()) + start;
}

// Fills in the length field and the checksum of the frame at the end of `out` that
// started at `start`, its fields written up to `fieldsEnd` bytes.
qint64 finishFrame(QByteArray &out, qsizetype start, qint64 fieldsEnd)
{
    // The length also counts the 4-byte checksum after the fields; removing key "ab" gives fields
    // of 6 + 2 = 8 bytes and a length of 12.
    const qint64 length = fieldsEnd + 4;
    if (length > kMaxFrameLength) {
        out.resize(start);
        return 0;
    }
    out.resize(start + length);
    auto p = reinterpret_cast<uchar *>(out.data()) + start;
    qToLittleEndian<quint32>(quint32(length), p);
    // The CRC covers the length field and all the fields, but not the checksum itself.
    qToLittleEndian<quint32>(boxcrc::crc32(p, std::size_t(fieldsEnd)), p + fieldsEnd);
    return length;
}

qint64 writeTextKey(uchar *p, QByteArrayView key)
{
    p[4] = kTextKey;
    p[5] = uchar(key.size());
    if (!key.isEmpty()) // an empty view may have no data pointer at all
        std::memcpy(p + 6, key.data(), std::size_t(key.size()));
    return 6 + key.size();
}

} // namespace

FrameStatus readFrame(QByteArrayView data, qint64 offset, Frame &frame, QString *problem)
{
    // No bytes left is a clean end. Fewer than 4 bytes cannot hold a length, so a torn tail reads
    // as Damaged.
    const qint64 left = data.size() - offset;
    if (left == 0)
        return FrameStatus::End;
    if (left < 4)
        return FrameStatus::Damaged;
    const auto p = reinterpret_cast<const uchar *>(data.data()) + offset;
    const quint32 length = readU32(p);
    // A length reaching past the data, as in a partly written last frame, is Damaged before any
    // checksum is computed. Unreadable is kept for frames whose checksum holds but whose fields do
    // not parse.
    if (length < kMinFrameLength || length > left)
        return FrameStatus::Damaged;
    if (boxcrc::crc32(p, length - 4) != readU32(p + length - 4))
        return FrameStatus::Damaged;
    // The frame is reset so that no key or text from an earlier frame survives.
    frame = Frame{};
    frame.offset = offset;
    frame.length = length;
    return parseContents(p, length, frame, problem) ? FrameStatus::Good : FrameStatus::Unreadable;
}

QString decodeText(QByteArrayView utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder(utf8);
}

qint64 appendTextFrame(QByteArray &out, QByteArrayView key, QStringView value, bool *lossy)
{
    Q_ASSERT(key.size() <= kMaxTextKeyBytes);
    const qsizetype start = out.size();
    // UTF-8 needs at most three bytes per UTF-16 unit; only the bytes written are touched.
    uchar *p = grow(out, 4 + 2 + key.size() + 5 + value.size() * 3 + 4);
    qint64 pos = writeTextKey(p, key);
    p[pos] = kTextValue;
    char *text = reinterpret_cast<char *>(p + pos + 5);
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // appendToBuffer returns the end of what it wrote. hasError reports input it could not encode
    // faithfully.
    const qint64 size = encoder.appendToBuffer(text, value) - text;
    *lossy = encoder.hasError();
    qToLittleEndian<quint32>(quint32(size), p + pos + 1);
    return finishFrame(out, start, pos + 5 + size);
}

qint64 textFrameEdges(QByteArrayView key, QByteArrayView text, QByteArray &head, QByteArray &tail,
                      bool checksum)
{
    Q_ASSERT(key.size() <= kMaxTextKeyBytes);
    // The head holds the length field, key type, key size, key, value type and 4-byte text size: 4
    // + 1 + 1 + key + 1 + 4 bytes.
    const qint64 headSize = 6 + key.size() + 5;
    const qint64 length = headSize + text.size() + 4;
    if (length > kMaxFrameLength)
        return 0;
    head.resize(headSize);
    auto *p = reinterpret_cast<uchar *>(head.data());
    qToLittleEndian<quint32>(quint32(length), p);
    const qint64 pos = writeTextKey(p, key);
    p[pos] = kTextValue;
    qToLittleEndian<quint32>(quint32(text.size()), p + pos + 1);
    tail.resize(4);
    // Without a checksum, the tail is only sized here; textFrameChecksum fills it once the text is
    // final.
    if (checksum)
        textFrameChecksum(head, text, tail);
    return length;
}

void textFrameChecksum(QByteArrayView head, QByteArrayView text, QByteArray &tail)
{
    // Continuing the CRC from the head into the text gives the same value as one CRC over the
    // joined bytes, which is what readFrame checks.
    const quint32 crc =
        boxcrc::crc32Update(boxcrc::crc32(head), text.data(), std::size_t(text.size()));
    tail.resize(4);
    qToLittleEndian<quint32>(crc, tail.data());
}

qint64 appendRemovalFrame(QByteArray &out, QByteArrayView key)
{
    Q_ASSERT(key.size() <= kMaxTextKeyBytes);
    const qsizetype start = out.size();
    uchar *p = grow(out, 4 + 2 + key.size() + 4);
    return finishFrame(out, start, writeTextKey(p, key));
}

qint64 appendFrame(QByteArray &out, const Frame &frame)
{
    Q_ASSERT(frame.textKey.size() <= kMaxTextKeyBytes);
    const qsizetype start = out.size();
    // The 4 bytes after the key cover a number key's value, and the 5 value bytes cover a null's
    // single byte. finishFrame trims the unused space.
    uchar *p = grow(out, 4 + 2 + frame.textKey.size() + 4 + 5 + frame.text.size() + 4);
    qint64 pos = 0;
    if (frame.numberKey) {
        p[4] = kNumberKey;
        qToLittleEndian<quint32>(frame.number, p + 5);
        pos = 9;
    } else {
        pos = writeTextKey(p, frame.textKey);
    }
    // A removal frame writes no value byte at all.
    if (frame.value == ValueKind::Null) {
        p[pos++] = kNullValue;
    } else if (frame.value == ValueKind::Text) {
        p[pos] = kTextValue;
        qToLittleEndian<quint32>(quint32(frame.text.size()), p + pos + 1);
        if (!frame.text.isEmpty())
            std::memcpy(p + pos + 5, frame.text.data(), std::size_t(frame.text.size()));
        pos += 5 + frame.text.size();
    }
    return finishFrame(out, start, pos);
}

} // namespace boxformat
