// libFuzzer target for the frame reader: arbitrary bytes go through the same walk that
// opening a box uses. Whatever it accepts must survive a round trip: the live frames,
// encoded again from what was read, are the same bytes and walk to the same contents.

#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "box_store/box_contents.h"
#include "box_store/frame_codec.h"

namespace {

constexpr std::size_t kMaxInput = 1 << 20;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

boxformat::WalkResult walk(const QByteArray &bytes, BoxContents &contents)
{
    return boxformat::walkFrames(
        bytes, [&](const boxformat::Frame &frame) { contents.apply(frame, bytes); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > kMaxInput)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    BoxContents contents;
    const boxformat::WalkResult first = walk(bytes, contents);
    check(first.goodLength <= bytes.size());
    check(contents.frames() == first.frames && contents.obsolete() >= 0);
    if (first.error)
        return 0;
    check(first.damaged == (first.goodLength < bytes.size()));

    QByteArray rebuilt;
    const QList<BoxContents::Live> live = contents.liveInOrder();
    for (const BoxContents::Live &item : live) {
        const qint64 length = BoxContents::encode(rebuilt, item);
        check(length == item.entry->length);
        check(QByteArrayView(rebuilt).last(length) ==
              QByteArrayView(bytes).sliced(item.entry->offset, length));
    }

    BoxContents again;
    const boxformat::WalkResult second = walk(rebuilt, again);
    check(!second.error && !second.damaged && second.goodLength == rebuilt.size());
    check(second.frames == qint64(live.size()) && again.live() == contents.live() &&
          again.obsolete() == 0);
    const QList<BoxContents::Live> liveAgain = again.liveInOrder();
    for (qsizetype i = 0; i < live.size(); ++i) {
        check(liveAgain[i].isNumber == live[i].isNumber && liveAgain[i].number == live[i].number);
        check(liveAgain[i].key == live[i].key &&
              liveAgain[i].entry->isNull == live[i].entry->isNull);
        check(BoxContents::decode(*liveAgain[i].entry) == BoxContents::decode(*live[i].entry));
    }
    return 0;
}
