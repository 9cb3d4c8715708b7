// Feeds arbitrary text to the M3U parser. Besides not crashing or hanging, every entry must
// end up either as exactly one item or as one skipped entry, ids must be unique and free of
// the separators that the personal lists use, and reading the text in shares on several
// threads must give the same ids. The packed texts of the records must read as Qt decodes
// the same bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QSet>

#include "catalogue/m3u_parser.h"
#include "catalogue/packed_records.h"

namespace {

// Playlists run to 100 MB, but the parser is one pass: small inputs find the same faults.
constexpr size_t kMaxInput = 256 * 1024;

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        packed::TextBlocks texts;
        for (const QByteArray &line : text.split('\n'))
            check(texts.utf8(line) == QString::fromUtf8(line), "packed text differs from Qt's");
    }
    const M3uCatalogue catalogue = parseM3u(text, {}, {});

    QSet<QString> ids;
    qsizetype items = 0;
    const auto addId = [&](const QString &id) {
        check(!id.contains(u'-') && !id.contains(u',') && !id.contains(u':'), "separator in id");
        check(!ids.contains(id), "repeated id");
        ids.insert(id);
        ++items;
    };
    for (const auto &channel : catalogue.channels)
        addId(channel->id);
    for (const auto &movie : catalogue.movies)
        addId(movie->id);
    qsizetype episods = 0;
    for (const auto &series : catalogue.series) {
        for (const auto &episod : series->episods())
            addId(episod->id);
        episods += series->episods().size();
    }
    check(episods == catalogue.episods, "episodes lost from their series");
    check(items + catalogue.skipped.size() == catalogue.entries, "entry neither item nor skipped");

    const M3uCatalogue shares = parseM3u(text, {}, {}, 3);
    check(shares.entries == catalogue.entries &&
              shares.skipped.size() == catalogue.skipped.size() &&
              shares.channels.size() == catalogue.channels.size() &&
              shares.movies.size() == catalogue.movies.size() &&
              shares.series.size() == catalogue.series.size(),
          "shares changed the catalogue");
    for (qsizetype i = 0; i < shares.channels.size(); ++i)
        check(shares.channels[i]->id == catalogue.channels[i]->id, "shares changed an id");
    for (qsizetype i = 0; i < shares.movies.size(); ++i)
        check(shares.movies[i]->id == catalogue.movies[i]->id, "shares changed an id");
    return 0;
}
