/*
 * Reads one share of the playlist line by line: read() gathers each entry's "#EXTINF" line, its
 * "#EXTGRP" and option directives and its first address line, and passes them to entry(). entry()
 * drops entries without an http address, parses the attributes with parseExtInf, picks the kind
 * from the address and the season marker, and builds a movie, channel or episode record in the
 * reader's packed blocks. Each record is also noted in the Share with its masked hash and kind,
 * its group by first use per kind and, for episodes, the series name and season, for the passes
 * that follow. groupTexts() and seriesId() reuse the last result they made, because entries come
 * in runs; addresses and logos stay slices of the whole text.
 */
#include "catalogue/m3u/m3u_share_reader.h"

#include <bit>
#include <string_view>

#include "catalogue/m3u/m3u_bytes.h"
#include "catalogue/m3u/m3u_ids.h"
#include "shared/utils/same_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace m3u {

namespace {

// What the address tells: whether it is http(s), and the kind of entry. One pass over the
// address looks at the few places where one of the marks can start.
struct UrlFacts
{
    bool http = false; // "http:" or "https:" somewhere
    Kind kind = Kind::Channel;
};

// The flags are sticky over the whole address: http may be found anywhere, not only at the start,
// and any movie mark ("/movie/", "vod", "=movie") outranks "/series/", so an address with both is
// a movie, and one with neither is a channel.
UrlFacts readUrl(QByteArrayView url)
{
    bool http = false;
    bool movie = false;
    bool series = false;
    // Tests the full marks that begin with the byte at i, which every caller keeps inside url.
    const auto at = [&](qsizetype i) __attribute__((always_inline))
    {
        const QByteArrayView rest = url.sliced(i);
        switch (rest[0]) {
        case 'h':
            http = http || startsWith(rest, "http:") || startsWith(rest, "https:");
            break;
        case '/':
            movie = movie || startsWith(rest, "/movie/");
            series = series || startsWith(rest, "/series/");
            break;
        case 'v':
            movie = movie || startsWith(rest, "vod");
            break;
        case '=':
            movie = movie || startsWith(rest, "=movie");
            break;
        }
    };
    qsizetype i = 0;
#if defined(__SSE2__)
    // Places where a mark can start, by their first two bytes ("ht", "/m", "/s", "vo", "=m"):
    // an address has a dozen slashes and letters that one byte alone would let through.
    const auto is = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    // Compares the 16 bytes at from with the 16 at from + 1, so it reads 17 bytes and needs from +
    // 17 <= size; each set mask bit is a candidate that at() then checks in full, and the low skip
    // bits are cleared so positions already seen are not tested twice.
    const auto scan = [&](qsizetype from, unsigned skip) __attribute__((always_inline))
    {
        const auto *at0 = reinterpret_cast<const __m128i *>(url.data() + from);
        const __m128i first = _mm_loadu_si128(at0);
        const __m128i second =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(url.data() + from + 1));
        const __m128i starts =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(is(first, 'h'), is(second, 't')),
                                      _mm_and_si128(is(first, '/'), _mm_or_si128(is(second, 'm'),
                                                                                 is(second, 's')))),
                         _mm_or_si128(_mm_and_si128(is(first, 'v'), is(second, 'o')),
                                      _mm_and_si128(is(first, '='), is(second, 'm'))));
        // mask &= mask - 1 clears the lowest set bit, so candidates are visited in address order.
        for (auto mask = unsigned(_mm_movemask_epi8(starts)) >> skip << skip; mask != 0;
             mask &= mask - 1)
            at(from + std::countr_zero(mask));
    };
    // Sixteen places a step, each with the byte after it.
    for (; i + 17 <= url.size(); i += 16)
        scan(i, 0);
    // The rest as the last 17 bytes, without the places already seen; no mark starts at the
    // last byte.
    if (i < url.size() && url.size() >= 17) {
        // For a 40-byte address the loop scans from 0 and 16 and stops at i = 32; this scans from
        // 23 with skip 9, so positions 32 to 38 are new and 39, the last byte, is left out.
        scan(url.size() - 17, unsigned(i - (url.size() - 17)));
        i = url.size();
    }
#endif
    // Takes every byte of an address shorter than 17 bytes, or of any address without SSE2;
    // otherwise i already equals the size here.
    for (; i < url.size(); ++i)
        at(i);
    UrlFacts facts;
    facts.http = http;
    facts.kind = movie ? Kind::Movie : series ? Kind::Episod : Kind::Channel;
    return facts;
}

// Where "S" and two digits start in name, or -1.
qsizetype seasonMarker(QByteArrayView name)
{
    // The first match wins and only an upper-case 'S' counts: in "Show S01E02" it is at 5, while
    // "s01" or "S1E2" gives -1.
    for (qsizetype i = 0; i + 2 < name.size(); ++i) {
        if (name[i] == 'S' && name[i + 1] >= '0' && name[i + 1] <= '9' && name[i + 2] >= '0' &&
            name[i + 2] <= '9')
            return i;
    }
    return -1;
}

// Writes the id text with its occurrence straight into the text blocks, with room for kIdMaxChars
// units, instead of building a QString of its own.
QString blockIdText(packed::TextBlocks &texts, quint64 hash, quint32 occurrence)
{
    return texts.write(kIdMaxChars,
                       [&](char16_t *out) { return writeIdText(out, hash, occurrence); });
}

} // namespace

bool marked(const QSet<QString> &marks, const QString &id)
{
    // An empty set is answered without hashing the id.
    return !marks.isEmpty() && marks.contains(id);
}

const QString &unknownTitle()
{
    static const QString unknown = u"Unknown"_s;
    return unknown;
}

void markMovie(ContentModel &movie, const M3uMarks &marks)
{
    movie.liked = marked(marks.favoriteMovies, movie.id);
    movie.watched = marked(marks.watchedMovies, movie.id);
    // Without any progress entries the record's own progress is left as it is.
    if (!marks.movieProgress.isEmpty())
        movie.progress = marks.movieProgress.value(movie.id, 0.0);
}

void markChannel(ChannelModel &channel, const M3uMarks &marks)
{
    channel.liked = marked(marks.favoriteChannels, channel.id);
    channel.watched = marked(marks.watchedChannels, channel.id);
}

void markEpisod(EpisodModel &episod, const M3uMarks &marks)
{
    // With both episode lists empty the composite key is never built, and liked and watched keep
    // the record's defaults.
    if (marks.favoriteEpisods.isEmpty() && marks.watchedEpisods.isEmpty())
        return;
    const QString composite = episod.seriesId + u'-' + episod.id;
    episod.liked = marks.favoriteEpisods.contains(composite);
    episod.watched = marks.watchedEpisods.contains(composite);
}

// The line holding from is never a result, even when from is its start, because the first
// findLineEnd always moves past it; the offset returned is the line start before any leading
// blanks.
qsizetype nextEntryStart(QByteArrayView text, qsizetype from)
{
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *p = begin + from;
    // Start at a line start: skip to just after the next line end.
    p = findLineEnd(p, end);
    while (p < end) {
        // Passes any run of CR and LF bytes, so empty lines and every kind of line end are
        // skipped.
        while (p < end && (*p == '\r' || *p == '\n'))
            ++p;
        const char *q = p;
        while (q < end && isBlank(*q))
            ++q;
        if (startsWith(QByteArrayView(q, end - q), "#EXTINF"))
            return p - begin;
        p = findLineEnd(p, end);
    }
    return text.size();
}

// m_extras is given m_records and m_addresses, which the class declares before it, so both are
// built first.
ShareReader::ShareReader(const M3uMarks &marks, Share &share, const QByteArray &whole,
                         const StreamExtrasPtr &defaults)
    : m_marks(marks)
    , m_share(share)
    , m_addresses(whole)
    , m_extras(defaults, m_records, m_addresses)
{}

// Lines before the first "#EXTINF", such as the "#EXTM3U" line, are ignored, since no entry is
// open yet.
void ShareReader::read(QByteArrayView text)
{
    const char *p = text.data();
    const char *const end = p + text.size();
    bool inEntry = false;
    QByteArrayView extInfLine;
    QByteArrayView extGrp;
    QByteArrayView url;
    // Provider entries take about 250 bytes; room that is never used is never touched.
    const qsizetype most = text.size() / 200;
    // A 100 MB share reserves room for 524,288 of each, above the about 420,000 entries it would
    // hold at 250 bytes each.
    m_share.ids.reserve(size_t(most));
    m_share.movies.reserve(most);
    m_share.channels.reserve(most);
    m_share.episods.reserve(size_t(most));

    while (p < end) {
        const char *lineEnd = findLineEnd(p, end);
        const QByteArrayView line = trimmed(QByteArrayView(p, lineEnd - p));
        p = lineEnd;
        // One CR and then one LF are taken after the line, so CRLF, CR and LF each end exactly one
        // line.
        if (p < end && *p == '\r')
            ++p;
        if (p < end && *p == '\n')
            ++p;

        if (line.isEmpty())
            continue;
        if (line[0] == '#') {
            // A new "#EXTINF" first finishes the entry before it, which still reads m_directives,
            // and only then clears them for the new entry.
            if (startsWith(line, "#EXTINF")) {
                if (inEntry)
                    entry(extInfLine, extGrp, url);
                inEntry = true;
                extInfLine = line;
                extGrp = {};
                url = {};
                m_directives.clear();
            } else if (inEntry && url.isEmpty()) {
                if (startsWith(line, "#EXTGRP:"))
                    extGrp = line.sliced(8);
                else if (startsWith(line, "#EXTVLCOPT:") || startsWith(line, "#EXTHTTP:"))
                    m_directives.push_back(line);
            }
            continue;
        }
        // The first plain line of an entry is its address; further plain lines before the next
        // "#EXTINF" are ignored.
        if (inEntry && url.isEmpty())
            url = line;
    }
    // The last entry has no following "#EXTINF" to finish it; an entry that never got an address
    // reaches entry() with an empty one and is listed as skipped.
    if (inEntry)
        entry(extInfLine, extGrp, url);
}

void ShareReader::entry(QByteArrayView extInfLine, QByteArrayView extGrp, QByteArrayView url)
{
    static const QString ts = u"ts"_s;
    static const QString mp4 = u"mp4"_s;
    static const QString zeroRating = u"0.0"_s;
    static const QString zeroAdded = u"0"_s;

    // The entry's number within this share, from 0, taken before any skip so that skipped entries
    // keep their place.
    const qsizetype number = m_share.entries++;
    // Headers after a "|" are not part of the address that is played, shown or hashed.
    const SplitAddress split = splitAddress(url);
    url = split.address;
    if (url.isEmpty()) {
        m_share.skipped.emplace_back(number, Skip::NoAddress);
        return;
    }
    const UrlFacts facts = readUrl(url);
    // Passes when "http:" or "https:" appears anywhere in the address, as readUrl looks for it.
    if (!facts.http) {
        m_share.skipped.emplace_back(number, Skip::NotHttp);
        return;
    }
    const M3uExtInf extInf = parseExtInf(extInfLine);
    QByteArrayView nameBytes = trimmed(extInf.tvgName);
    // A tvg-name that is empty after trimming falls back to the display text after the title
    // comma.
    if (nameBytes.isEmpty())
        nameBytes = trimmed(extInf.title);
    Kind kind = facts.kind;
    QByteArrayView seriesName;
    int season = 0;
    // A "/series/" address stays an episode only with a season marker: "Show S07E03" gives the
    // series name "Show " (seriesId drops the space) and season 0 * 10 + 7 = 7, always within 0 to
    // 99.
    if (kind == Kind::Episod) {
        const qsizetype marker = seasonMarker(nameBytes);
        if (marker < 0) {
            kind = Kind::Channel;
        } else {
            seriesName = nameBytes.first(marker);
            season = (nameBytes[marker + 1] - '0') * 10 + (nameBytes[marker + 2] - '0');
        }
    }
    const GroupTexts &group =
        groupTexts(extInf.hasGroupTitle ? trimmed(extInf.groupTitle) : trimmed(extGrp), kind);
    // Masked to the 48 bits of twelve hex digits, which leaves bits 48 and up free for the kind in
    // the IdNote; every id is written here with occurrence 1.
    const quint64 hash = streamHash(url) & kIdMask;
    // A slice of its own for each record: copying one would count every record on the
    // text's one shared count, which both threads of a split read would keep bouncing.
    const QByteArrayView logoBytes = trimmed(extInf.tvgLogo);
    StreamExtrasPtr extras =
        m_extras.build(extInf.extras, m_directives, split.suffix, kind == Kind::Channel);
    if (extras && !extras->headers.isEmpty())
        ++m_share.withHeaders;

    switch (kind) {
    case Kind::Movie: {
        auto movie = m_records.make<ContentModel>();
        movie->id = blockIdText(m_texts, hash, 1);
        movie->categoryId = group.full;
        movie->title = m_texts.utf8(nameBytes);
        // Movies and channels never keep an empty title, while an episode does.
        if (movie->title.isEmpty())
            movie->title = unknownTitle();
        movie->icon = m_addresses.slice(logoBytes);
        movie->rating = zeroRating;
        movie->rating5 = zeroRating;
        movie->added = zeroAdded;
        movie->m3uUrl = m_addresses.slice(url);
        movie->extras = std::move(extras);
        markMovie(*movie, m_marks);
        // The raw pointer is taken before the shared_ptr is moved into the list, which would leave
        // movie empty; the record itself does not move, so the note stays valid.
        m_share.ids.push_back({hash | quint64(kind) << 48, movie.get()});
        m_share.movies.append(std::move(movie));
        break;
    }
    case Kind::Channel: {
        auto channel = m_records.make<ChannelModel>();
        channel->id = blockIdText(m_texts, hash, 1);
        channel->title = m_texts.utf8(nameBytes);
        if (channel->title.isEmpty())
            channel->title = unknownTitle();
        channel->icon = m_addresses.slice(logoBytes);
        channel->extension = ts;
        // Channels use the short group text, movies the full one.
        channel->categoryId = group.shortText;
        channel->m3uUrl = m_addresses.slice(url);
        // A channel has an archive only when its extras name a catch-up type.
        channel->hasArchive = extras && extras->catchUp.type != CatchUpType::None;
        channel->extras = std::move(extras);
        markChannel(*channel, m_marks);
        m_share.ids.push_back({hash | quint64(kind) << 48, channel.get()});
        m_share.channels.append(std::move(channel));
        break;
    }
    case Kind::Episod: {
        auto episod = m_records.make<EpisodModel>();
        episod->id = blockIdText(m_texts, hash, 1);
        episod->seriesId = seriesId(seriesName);
        episod->title = m_texts.utf8(nameBytes); // an episode keeps an empty title
        episod->icon = m_addresses.slice(logoBytes);
        episod->season = seasonText(season);
        episod->extension = mp4;
        episod->m3uUrl = m_addresses.slice(url);
        episod->extras = std::move(extras);
        markEpisod(*episod, m_marks);
        m_share.ids.push_back({hash | quint64(kind) << 48, episod.get()});
        // The group pointer points into m_share.groups, so it lives as long as the share.
        m_share.episods.push_back({std::move(episod), seriesName, &group, season});
        break;
    }
    }
}

// Providers list whole runs of entries under one group.
const GroupTexts &ShareReader::groupTexts(QByteArrayView bytes, Kind kind)
{
    // Consecutive entries with the same group bytes reuse the last result without a hash lookup;
    // the first call always looks up, since m_lastGroup is still null.
    if (!m_lastGroup || !sameBytes(bytes, m_lastGroupBytes)) {
        m_lastGroupBytes = bytes;
        // The text outlives the reader: keys can point into it.
        const QByteArray key = QByteArray::fromRawData(bytes.data(), bytes.size());
        // operator[] inserts a null entry for a new key, filled in just below; the Share owns the
        // object, and the map only points to it.
        GroupTexts *&found = m_groups[key];
        if (!found) {
            auto group = std::make_unique<GroupTexts>();
            group->full = QString::fromUtf8(bytes);
            if (group->full.isEmpty())
                group->full = u"Uncategorized"_s;
            // indexOf gives -1 without a comma, and left(-1) keeps the whole text: "Action, Drama"
            // gives "Action", "Kids" stays "Kids"; quotes are then removed.
            group->shortText = group->full.left(group->full.indexOf(u','));
            group->shortText.remove(u'"');
            found = group.get();
            m_share.groups.push_back(std::move(group));
        }
        m_lastGroup = found;
    }
    GroupTexts &group = *m_lastGroup;
    // A group joins firstUse once per kind, at the first entry of that kind, so one group can
    // appear in the movie and the channel lists alike.
    if (!group.listed[int(kind)]) {
        group.listed[int(kind)] = true;
        m_share.firstUse[int(kind)].push_back(&group);
    }
    return group;
}

// The id of the series named name: its letters without spaces and dashes.
const QString &ShareReader::seriesId(QByteArrayView name)
{
    // The name is converted again only when it differs from the last one; isNull marks the first
    // call. The reference returned changes with the next call, so the caller copies it at once.
    if (m_lastSeriesId.isNull() || !sameBytes(name, m_lastSeriesName)) {
        m_lastSeriesName = name;
        m_lastSeriesId = QString::fromUtf8(name);
        // Dropping '-' keeps the series id free of the separator of the composite episode key:
        // "My-Show " gives "MyShow".
        m_lastSeriesId.remove(u' ').remove(u'-');
    }
    return m_lastSeriesId;
}

} // namespace m3u

using namespace m3u;

// Reads attributes left to right until the first comma outside a quoted value, which starts the
// title; a quoted value is taken whole, so in group-title="A, B",News the comma belongs to the
// group and the title is News.
M3uExtInf parseExtInf(QByteArrayView line)
{
    M3uExtInf result;
    line = trimmed(line);
    if (startsWith(line, "#EXTINF"))
        line = line.sliced(7);
    if (startsWith(line, ":"))
        line = line.sliced(1);

    const char *p = line.data();
    const char *const end = p + line.size();
    // The duration: -1, 0, 10, 10.5 ...
    p = findFieldEnd<false>(p, end);
    bool haveName = false;
    bool haveLogo = false;
    while (p < end) {
        while (p < end && isBlank(*p))
            ++p;
        if (p >= end)
            break;
        if (*p == ',') {
            result.title = trimmed(QByteArrayView(p + 1, end));
            break;
        }
        const char *const keyStart = p;
        p = findFieldEnd<true>(p, end);
        const std::string_view key(keyStart, size_t(p - keyStart));
        if (p >= end || *p != '=')
            continue; // a bare word
        ++p;
        QByteArrayView value;
        if (p < end && *p == '"') {
            ++p;
            const char *const quote = findQuote(p, end);
            value = QByteArrayView(p, quote);
            // An unclosed quote runs the value to the end of the line, which also ends the loop.
            p = quote < end ? quote + 1 : end;
        } else {
            const char *const valueStart = p;
            p = findFieldEnd<false>(p, end);
            value = QByteArrayView(valueStart, p);
        }
        // The first of each attribute counts.
        if (!haveName && key == "tvg-name") {
            result.tvgName = value;
            haveName = true;
        } else if (!haveLogo && key == "tvg-logo") {
            result.tvgLogo = value;
            haveLogo = true;
        } else if (!result.hasGroupTitle && key == "group-title") {
            result.groupTitle = value;
            result.hasGroupTitle = true;
        } else {
            // Everything else, a second tvg-name, tvg-logo or group-title included, goes to
            // extras.take.
            result.extras.take(QByteArrayView(key.data(), qsizetype(key.size())), value);
        }
    }
    return result;
}
