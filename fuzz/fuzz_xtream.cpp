// The Xtream answer readers: the list → record builders, the object reader (details and
// guides) and the JSON string codec of the cached M3U text. The first byte picks the
// reader; the rest is the answer. Run, e.g.:
//   ./fuzz_xtream -max_total_time=20 corpus/ ../fuzz/seeds/xtream

#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "repositories/content/xtream_catalogue.h"
#include "repositories/content/xtream_json.h"

namespace {
constexpr size_t kMaxFuzzSize = 1 << 20;
}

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
        break;
    }
    case 3: {
        const auto built = XtreamCatalogue::buildChannels(body, marks);
        if (built.ok && built.items.size() + built.skippedCount != built.received)
            __builtin_trap();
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
