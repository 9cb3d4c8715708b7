// The Xtream answer readers: the list → record builders (read whole, in two halves on two
// threads, and in chunks cut while the text arrives, which must all say the same), the object
// reader (details and guides) and the JSON string codec of the cached M3U text. The first byte
// picks the reader; the rest is the answer. Run, e.g.:
//   ./fuzz_xtream -max_total_time=20 corpus/ ../fuzz/seeds/xtream

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include <QByteArray>

#include "catalogue/xtream_catalogue.h"
#include "catalogue/xtream_json.h"

namespace {
constexpr size_t kMaxFuzzSize = 1 << 20;

// A list read in two halves on two threads says what one read says.
template<typename Ptr>
bool sameBuild(const BuiltList<Ptr> &one, const BuiltList<Ptr> &two)
{
    if (one.ok != two.ok || one.error != two.error || one.received != two.received ||
        one.skippedCount != two.skippedCount || one.skipped.size() != two.skipped.size() ||
        one.items.size() != two.items.size())
        return false;
    for (qsizetype i = 0; i < one.skipped.size(); ++i) {
        if (one.skipped[i].index != two.skipped[i].index ||
            one.skipped[i].reason != two.skipped[i].reason)
            return false;
    }
    for (qsizetype i = 0; i < one.items.size(); ++i) {
        if (one.items[i]->id != two.items[i]->id || one.items[i]->title != two.items[i]->title ||
            one.items[i]->icon != two.items[i]->icon ||
            one.items[i]->categoryId != two.items[i]->categoryId)
            return false;
    }
    return true;
}

// The list cut into chunks as a load cuts it while it arrives (chunks of a size taken from
// the text, cut from prefixes growing by a few bytes), each built on its own and joined.
// When every chunk builds, the join says what one read says.
template<typename Build>
void checkChunks(const QByteArray &body, const Build &build)
{
    const auto whole = build(body);
    XtreamCatalogue::ListCutter cutter(1 + body.size() / (2 + body.size() % 5));
    std::vector<std::decay_t<decltype(whole)>> lists;
    const qsizetype step = 1 + body.size() % 97;
    for (qsizetype size = 0; size < body.size();) {
        size = std::min(size + step, body.size());
        for (const QByteArray &chunk : cutter.take(QByteArrayView(body).first(size)))
            lists.push_back(build(chunk));
    }
    const auto rest = cutter.rest(body);
    if (!rest)
        return;
    lists.push_back(build(*rest));
    const auto joined = XtreamCatalogue::joinChunks(std::move(lists));
    if (joined && !sameBuild(whole, *joined))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > kMaxFuzzSize)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    PersonalMarks marks;
    marks.liked = {QStringLiteral("1")};
    marks.continueWatching = {QStringLiteral("1-0.5"), QStringLiteral("x-")};
    switch (data[0] % 6) {
    case 0: {
        const auto built = XtreamCatalogue::buildCategories(body);
        if (built.ok && built.items.size() + built.skippedCount != built.received)
            __builtin_trap();
        break;
    }
    case 1:
    case 2: {
        const auto kind = data[0] % 6 == 1 ? ContentsType::movie : ContentsType::series;
        const auto built = XtreamCatalogue::buildContents(body, kind, marks);
        if (built.ok && built.items.size() + built.skippedCount != built.received)
            __builtin_trap();
        if (!sameBuild(built, XtreamCatalogue::buildContents(body, kind, marks, 2)))
            __builtin_trap();
        checkChunks(body, [&](const QByteArray &json) {
            return XtreamCatalogue::buildContents(json, kind, marks);
        });
        break;
    }
    case 3: {
        const auto built = XtreamCatalogue::buildChannels(body, marks);
        if (built.ok && built.items.size() + built.skippedCount != built.received)
            __builtin_trap();
        if (!sameBuild(built, XtreamCatalogue::buildChannels(body, marks, 2)))
            __builtin_trap();
        checkChunks(body, [&](const QByteArray &json) {
            return XtreamCatalogue::buildChannels(json, marks);
        });
        break;
    }
    case 4:
        (void)XtreamJson::parseObject(body);
        break;
    case 5: {
        // Any text comes back byte for byte through the cache's string form.
        if (!QByteArrayView(body).isValidUtf8())
            break;
        const auto decoded = XtreamJson::decodeString(XtreamJson::encodeString(body));
        if (!decoded || *decoded != body)
            __builtin_trap();
        (void)XtreamJson::decodeString(body);
        break;
    }
    }
    return 0;
}
