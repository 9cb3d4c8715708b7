#pragma once

// Reading and writing single frames of the box log (layout in FORMAT.md). Pure functions
// over byte buffers: no files, no state, usable from any thread. The reader is the one
// walk that opening a box, vantri-boxtool and the fuzz target all share.
//
// readFrame() tells a damaged frame (short, bad length, bad checksum: a torn tail that
// opening cuts off) from an unreadable one (good checksum but contents this program cannot
// take: a bad key byte, a value type it never writes, invalid UTF-8, inner sizes that
// disagree). Opening fails on the latter and leaves the file alone.

#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include "shared/utils/result.h"

namespace boxformat {

inline constexpr quint8 kNumberKey = 0;
inline constexpr quint8 kTextKey = 1;
inline constexpr quint8 kNullValue = 0;
inline constexpr quint8 kTextValue = 4;
inline constexpr qint64 kMinFrameLength = 8;
inline constexpr qsizetype kMaxTextKeyBytes = 255;
inline constexpr qint64 kMaxFrameLength = 0xFFFFFFFFLL;
// Bytes of a text-key, text-value frame besides its key and text: length, key type, key
// size, value type, text size, checksum.
inline constexpr qint64 kTextFrameOverhead = 4 + 1 + 1 + 1 + 4 + 4;

enum class ValueKind : quint8 {
    Removal,
    Null,
    Text
};

// One good frame. The views point into the buffer that was read.
struct Frame
{
    qint64 offset = 0;
    quint32 length = 0;
    bool numberKey = false;
    quint32 number = 0;
    QByteArrayView textKey; // valid UTF-8
    ValueKind value = ValueKind::Removal;
    QByteArrayView text; // valid UTF-8, for ValueKind::Text
};

enum class FrameStatus {
    Good,
    End,
    Damaged,
    Unreadable
};

// Reads the frame starting at `offset`; `problem` says what is wrong with an unreadable one.
FrameStatus readFrame(QByteArrayView data, qint64 offset, Frame &frame, QString *problem);

struct WalkResult
{
    qint64 frames = 0;
    qint64 goodLength = 0;      // end of the last good frame
    bool damaged = false;       // stopped before the end of the data
    std::optional<Error> error; // an unreadable frame under a good checksum
};

// Walks the frames from offset 0, calling onFrame(const Frame &) for each good one.
template<typename OnFrame>
WalkResult walkFrames(QByteArrayView data, OnFrame &&onFrame)
{
    WalkResult result;
    for (;;) {
        Frame frame;
        QString problem;
        switch (readFrame(data, result.goodLength, frame, &problem)) {
        case FrameStatus::End:
            return result;
        case FrameStatus::Damaged:
            result.damaged = true;
            return result;
        case FrameStatus::Unreadable:
            result.error = Error{Error::Kind::Corrupt, problem};
            return result;
        case FrameStatus::Good:
            onFrame(static_cast<const Frame &>(frame));
            ++result.frames;
            result.goodLength += frame.length;
            break;
        }
    }
}

// Text from valid UTF-8, keeping a leading U+FEFF (QString::fromUtf8 would drop it).
QString decodeText(QByteArrayView utf8);

// Appends a frame that sets the text key `key` (UTF-8, at most kMaxTextKeyBytes) to `value`,
// encoded straight from UTF-16. Returns the frame length, or 0 (nothing appended) when the
// frame would not fit the length field. `lossy` is set when `value` held lone surrogates,
// which are written as U+FFFD.
qint64 appendTextFrame(QByteArray &out, QByteArrayView key, QStringView value, bool *lossy);

// The frame that sets the text key `key` to the UTF-8 `text`, without copying the text:
// `head` gets the bytes before the text and `tail` the checksum after it, to be written as
// head + text + tail. Returns the frame length, or 0 when it would not fit the length field.
// Without `checksum` the tail is left for textFrameChecksum(), which a writer on another
// thread can run: over tens of MB it takes milliseconds.
qint64 textFrameEdges(QByteArrayView key, QByteArrayView text, QByteArray &head, QByteArray &tail,
                      bool checksum = true);
void textFrameChecksum(QByteArrayView head, QByteArrayView text, QByteArray &tail);

// Appends a frame that removes the text key `key`.
qint64 appendRemovalFrame(QByteArray &out, QByteArrayView key);

// Appends any frame this format can hold (number keys and null values included); the
// fields of `frame` other than offset and length are used.
qint64 appendFrame(QByteArray &out, const Frame &frame);

} // namespace boxformat
