#include "catalogue/m3u_parser.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include <QHash>
#include <QtEndian>

#include "catalogue/packed_records.h"
#include "shared/utils/same_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// ---- bytes ---------------------------------------------------------------------------------

// The helpers below are forced inline: with literal prefixes the comparisons become a load
// and a compare instead of calls, several per entry.
Q_ALWAYS_INLINE bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

Q_ALWAYS_INLINE QByteArrayView trimmed(QByteArrayView bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
    return bytes.sliced(begin, end - begin);
}

Q_ALWAYS_INLINE bool startsWith(QByteArrayView bytes, std::string_view prefix)
{
    return size_t(bytes.size()) >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// The first '\r' or '\n' at or after p, or end: one pass finds both line ends, so CRLF,
// LF and lone CR files cost the same as a memchr for '\n'. Lines run to a few hundred
// bytes, so the loop takes 32 bytes a step.
const char *findLineEnd(const char *p, const char *end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const auto ends = [&](const char *at) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        return unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf))));
    };
    while (end - p >= 32) {
        if (const unsigned mask = ends(p) | ends(p + 16) << 16; mask != 0)
            return p + std::countr_zero(mask);
        p += 32;
    }
    if (end - p >= 16) {
        if (const unsigned mask = ends(p); mask != 0)
            return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

// ---- the #EXTINF line ----------------------------------------------------------------------

// The end of a duration or an unquoted value at or after p: a blank or a ',' (with
// kKey also a '=', the end of an attribute's name), or end.
template<bool kKey>
Q_ALWAYS_INLINE const char *findFieldEnd(const char *p, const char *end)
{
    const auto isEnd = [](char c) { return isBlank(c) || c == ',' || (kKey && c == '='); };
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')),
                                                 _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\t'))),
                                    _mm_cmpeq_epi8(chunk, _mm_set1_epi8(',')));
        if constexpr (kKey)
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('=')));
        if (const auto mask = unsigned(_mm_movemask_epi8(hits)); mask != 0)
            return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    while (p < end && !isEnd(*p))
        ++p;
    return p;
}

// The closing quote at or after p, or end. Values are short: inline rather than memchr.
Q_ALWAYS_INLINE const char *findQuote(const char *p, const char *end)
{
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        if (const auto mask =
                unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"'))));
            mask != 0)
            return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    while (p < end && *p != '"')
        ++p;
    return p;
}

// ---- ids -----------------------------------------------------------------------------------

constexpr quint64 kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr quint64 kPrime2 = 0xC2B2AE3D27D4EB4FULL;

quint64 rotl(quint64 x, int r)
{
    return (x << r) | (x >> (64 - r));
}

// A fixed word-at-a-time hash (little-endian words, so it gives the same value on every
// machine). Ids are stored in the personal lists; changing this function moves every mark.
quint64 streamHash(QByteArrayView bytes)
{
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    quint64 h = kPrime2 ^ quint64(left);
    while (left >= 8) {
        const quint64 word = qFromLittleEndian<quint64>(p);
        h = rotl(h ^ (word * kPrime1), 31) * kPrime2;
        p += 8;
        left -= 8;
    }
    if (left > 0) {
        uchar tail[8] = {};
        std::memcpy(tail, p, size_t(left));
        h = rotl(h ^ (qFromLittleEndian<quint64>(tail) * kPrime1), 31) * kPrime2;
    }
    // splitmix64's finaliser spreads every input bit over the low bits the id keeps.
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBULL;
    h ^= h >> 31;
    return h;
}

constexpr int kIdHexDigits = 12;
constexpr quint64 kIdMask = (quint64(1) << (4 * kIdHexDigits)) - 1;
constexpr qsizetype kIdMaxChars = kIdHexDigits + 11; // "_" and up to ten digits

// Writes the id text to out (room for kIdMaxChars) and gives its length.
qsizetype writeIdText(char16_t *out, quint64 id, quint32 occurrence)
{
#if defined(__SSE2__)
    static_assert(kIdHexDigits == 12);
    // The six bytes of the id, most significant first, split into nibbles, each turned into
    // its digit: '0' + n, and 39 more for 'a' to 'f'.
    const quint64 bytes = qToBigEndian(id << 16);
    const __m128i word = _mm_cvtsi64_si128(qint64(bytes));
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i nibbles =
        _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(word, 4), low), _mm_and_si128(word, low));
    const __m128i letters =
        _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
    const __m128i text = _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(text, zero));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(text, zero));
#else
    static constexpr char16_t digits[] = u"0123456789abcdef";
    for (int i = kIdHexDigits - 1; i >= 0; --i) {
        out[i] = digits[id & 0xF];
        id >>= 4;
    }
#endif
    qsizetype size = kIdHexDigits;
    if (occurrence > 1) {
        out[size++] = u'_';
        char number[10];
        int n = 0;
        for (; occurrence > 0; occurrence /= 10)
            number[n++] = char('0' + occurrence % 10);
        while (n > 0)
            out[size++] = char16_t(number[--n]);
    }
    return size;
}

QString idText(quint64 id, quint32 occurrence)
{
    char16_t buffer[kIdMaxChars];
    return QString(reinterpret_cast<const QChar *>(buffer), writeIdText(buffer, id, occurrence));
}

using packed::RecordBlocks;
using packed::TextBlocks;

QString blockIdText(TextBlocks &texts, quint64 hash, quint32 occurrence)
{
    return texts.write(kIdMaxChars,
                       [&](char16_t *out) { return writeIdText(out, hash, occurrence); });
}

// "0" to "99", the season numbers, as texts without a heap block.
const QString &seasonText(int season)
{
    static const std::array<QString, 100> texts = [] {
        static char16_t storage[100][3];
        std::array<QString, 100> result;
        for (int i = 0; i < 100; ++i) {
            qsizetype size = 0;
            if (i >= 10)
                storage[i][size++] = char16_t(u'0' + i / 10);
            storage[i][size++] = char16_t(u'0' + i % 10);
            storage[i][size] = u'\0';
            result[size_t(i)] =
                QString::fromRawData(reinterpret_cast<const QChar *>(storage[i]), size);
        }
        return result;
    }();
    return texts[size_t(season)];
}

// ---- repeated addresses --------------------------------------------------------------------

// Counts how often each id was handed out. The table is made for the number of entries at
// once, and the slot of an entry a few places ahead is fetched into the cache while the
// current one is counted: half a million lookups in a table of several MB would otherwise
// each wait for memory. A slot holds the id and, above it, its count; counts past what fits
// there (an address repeated 65535 times) go on in a side table.
class IdCounts
{
public:
    explicit IdCounts(size_t entries)
    {
        size_t size = 1024;
        while (size < entries * 2)
            size *= 2;
        m_shift = 64 - std::countr_zero(size);
        m_slots.assign(size, 0);
    }

    void prefetch(quint64 id) const { __builtin_prefetch(&m_slots[home(id)]); }

    // How often the id has been handed out, this time included.
    quint32 take(quint64 id)
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = home(id);; i = (i + 1) & mask) {
            const quint64 slot = m_slots[i];
            if (slot == 0) {
                m_slots[i] = kOne | id;
                return 1;
            }
            if ((slot & kIdMask) == id) {
                const auto count = quint32(slot >> kCountShift);
                if (count < kFullCount) {
                    m_slots[i] = slot + kOne;
                    return count + 1;
                }
                quint32 &more = m_more[id];
                if (more == 0)
                    more = kFullCount;
                return ++more;
            }
        }
    }

private:
    static constexpr int kCountShift = 4 * kIdHexDigits;
    static constexpr quint64 kOne = quint64(1) << kCountShift;
    static constexpr quint32 kFullCount = 0xFFFF;

    size_t home(quint64 id) const { return size_t((id * kPrime1) >> m_shift); }

    std::vector<quint64> m_slots; // 0 for a free slot
    QHash<quint64, quint32> m_more;
    int m_shift = 0;
};

// ---- catalogue -----------------------------------------------------------------------------

enum class Kind : quint8 {
    Movie,
    Episod,
    Channel
};

// What the address tells: whether it is http(s), and the kind of entry. One pass over the
// address looks at the few places where one of the marks can start.
struct UrlFacts
{
    bool http = false; // "http:" or "https:" somewhere
    Kind kind = Kind::Channel;
};

UrlFacts readUrl(QByteArrayView url)
{
    bool http = false;
    bool movie = false;
    bool series = false;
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
        scan(url.size() - 17, unsigned(i - (url.size() - 17)));
        i = url.size();
    }
#endif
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
    for (qsizetype i = 0; i + 2 < name.size(); ++i) {
        if (name[i] == 'S' && name[i + 1] >= '0' && name[i + 1] <= '9' && name[i + 2] >= '0' &&
            name[i + 2] <= '9')
            return i;
    }
    return -1;
}

bool marked(const QSet<QString> &marks, const QString &id)
{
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
    if (marks.favoriteEpisods.isEmpty() && marks.watchedEpisods.isEmpty())
        return;
    const QString composite = episod.seriesId + u'-' + episod.id;
    episod.liked = marks.favoriteEpisods.contains(composite);
    episod.watched = marks.watchedEpisods.contains(composite);
}

// ---- reading: the records of one piece of the text -----------------------------------------
//
// The text is cut at "#EXTINF" lines into pieces, each read on its own thread into finished
// records, with ids that assume every address is new. What depends on the entries of earlier
// pieces (repeated addresses, categories in order of first appearance, runs of series) is
// settled afterwards in file order, from small per-entry notes rather than the records.
//
// Records are filled field by field rather than through a record map and fromJson: every
// value is a text or a flag the parser made itself, so no conversion can fail, and the map
// would double the cost of a 500k-entry playlist. The fields and defaults are those that
// fromJson gives the same map (tst_m3u_parser checks that they agree).

enum class Skip : quint8 {
    NoAddress,
    NotHttp
};

// The category texts of one group, converted once per distinct group of a piece.
struct GroupTexts
{
    QString full;      // the category of movies
    QString shortText; // of series and channels: up to the first comma, without quotes
    bool listed[3] = {};
};

// An entry that became a record, for the count of repeated addresses.
struct IdNote
{
    quint64 hashAndKind; // the address hash the id shows, the kind above bit 48
    void *record;        // ContentModel, EpisodModel or ChannelModel by kind
};

struct EpisodNote
{
    EpisodPtr episod;
    QByteArrayView seriesName; // the name before the season marker
    const GroupTexts *group;
    int season;
};

struct Piece
{
    qsizetype entries = 0; // "#EXTINF" lines
    std::vector<std::pair<qsizetype, Skip>> skipped;
    std::vector<IdNote> ids;
    QList<ContentPtr> movies;
    QList<ChannelPtr> channels;
    std::vector<EpisodNote> episods;
    std::vector<const GroupTexts *> firstUse[3]; // groups in order of first use, by kind
    std::vector<std::unique_ptr<GroupTexts>> groups;
};

class PieceReader
{
public:
    // `whole` is the playlist's text, which holds every piece that is read.
    PieceReader(const M3uMarks &marks, Piece &piece, const QByteArray &whole)
        : m_marks(marks)
        , m_piece(piece)
        , m_addresses(whole)
    {}

    // Reads text, which starts at an "#EXTINF" line or holds none.
    void read(QByteArrayView text)
    {
        const char *p = text.data();
        const char *const end = p + text.size();
        bool inEntry = false;
        QByteArrayView extInfLine;
        QByteArrayView extGrp;
        QByteArrayView url;
        // Provider entries take about 250 bytes; room that is never used is never touched.
        const qsizetype most = text.size() / 200;
        m_piece.ids.reserve(size_t(most));
        m_piece.movies.reserve(most);
        m_piece.channels.reserve(most);
        m_piece.episods.reserve(size_t(most));

        while (p < end) {
            const char *lineEnd = findLineEnd(p, end);
            const QByteArrayView line = trimmed(QByteArrayView(p, lineEnd - p));
            p = lineEnd;
            if (p < end && *p == '\r')
                ++p;
            if (p < end && *p == '\n')
                ++p;

            if (line.isEmpty())
                continue;
            if (line[0] == '#') {
                if (startsWith(line, "#EXTINF")) {
                    if (inEntry)
                        entry(extInfLine, extGrp, url);
                    inEntry = true;
                    extInfLine = line;
                    extGrp = {};
                    url = {};
                } else if (inEntry && url.isEmpty() && startsWith(line, "#EXTGRP:")) {
                    extGrp = line.sliced(8);
                }
                continue;
            }
            if (inEntry && url.isEmpty())
                url = line;
        }
        if (inEntry)
            entry(extInfLine, extGrp, url);
    }

private:
    void entry(QByteArrayView extInfLine, QByteArrayView extGrp, QByteArrayView url)
    {
        static const QString ts = u"ts"_s;
        static const QString mp4 = u"mp4"_s;
        static const QString zeroRating = u"0.0"_s;
        static const QString zeroAdded = u"0"_s;

        const qsizetype number = m_piece.entries++;
        if (url.isEmpty()) {
            m_piece.skipped.emplace_back(number, Skip::NoAddress);
            return;
        }
        const UrlFacts facts = readUrl(url);
        if (!facts.http) {
            m_piece.skipped.emplace_back(number, Skip::NotHttp);
            return;
        }
        const M3uExtInf extInf = parseExtInf(extInfLine);
        QByteArrayView nameBytes = trimmed(extInf.tvgName);
        if (nameBytes.isEmpty())
            nameBytes = trimmed(extInf.title);
        Kind kind = facts.kind;
        QByteArrayView seriesName;
        int season = 0;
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
        const quint64 hash = streamHash(url) & kIdMask;
        // A slice of its own for each record: copying one would count every record on the
        // text's one shared count, which both threads of a split read would keep bouncing.
        const QByteArrayView logoBytes = trimmed(extInf.tvgLogo);

        switch (kind) {
        case Kind::Movie: {
            auto movie = m_records.make<ContentModel>();
            movie->id = blockIdText(m_texts, hash, 1);
            movie->categoryId = group.full;
            movie->title = m_texts.utf8(nameBytes);
            if (movie->title.isEmpty())
                movie->title = unknownTitle();
            movie->icon = m_addresses.slice(logoBytes);
            movie->rating = zeroRating;
            movie->rating5 = zeroRating;
            movie->added = zeroAdded;
            movie->m3uUrl = m_addresses.slice(url);
            markMovie(*movie, m_marks);
            m_piece.ids.push_back({hash | quint64(kind) << 48, movie.get()});
            m_piece.movies.append(std::move(movie));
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
            channel->categoryId = group.shortText;
            channel->m3uUrl = m_addresses.slice(url);
            markChannel(*channel, m_marks);
            m_piece.ids.push_back({hash | quint64(kind) << 48, channel.get()});
            m_piece.channels.append(std::move(channel));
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
            markEpisod(*episod, m_marks);
            m_piece.ids.push_back({hash | quint64(kind) << 48, episod.get()});
            m_piece.episods.push_back({std::move(episod), seriesName, &group, season});
            break;
        }
        }
    }

    // Providers list whole runs of entries under one group.
    const GroupTexts &groupTexts(QByteArrayView bytes, Kind kind)
    {
        if (!m_lastGroup || !sameBytes(bytes, m_lastGroupBytes)) {
            m_lastGroupBytes = bytes;
            // The text outlives the reader: keys can point into it.
            const QByteArray key = QByteArray::fromRawData(bytes.data(), bytes.size());
            GroupTexts *&found = m_groups[key];
            if (!found) {
                auto group = std::make_unique<GroupTexts>();
                group->full = QString::fromUtf8(bytes);
                if (group->full.isEmpty())
                    group->full = u"Uncategorized"_s;
                group->shortText = group->full.left(group->full.indexOf(u','));
                group->shortText.remove(u'"');
                found = group.get();
                m_piece.groups.push_back(std::move(group));
            }
            m_lastGroup = found;
        }
        GroupTexts &group = *m_lastGroup;
        if (!group.listed[int(kind)]) {
            group.listed[int(kind)] = true;
            m_piece.firstUse[int(kind)].push_back(&group);
        }
        return group;
    }

    // The id of the series named name: its letters without spaces and dashes.
    const QString &seriesId(QByteArrayView name)
    {
        if (m_lastSeriesId.isNull() || !sameBytes(name, m_lastSeriesName)) {
            m_lastSeriesName = name;
            m_lastSeriesId = QString::fromUtf8(name);
            m_lastSeriesId.remove(u' ').remove(u'-');
        }
        return m_lastSeriesId;
    }

    const M3uMarks &m_marks;
    Piece &m_piece;
    RecordBlocks m_records;
    TextBlocks m_texts;
    // Addresses stay in the playlist's text, which the records then keep.
    packed::SharedSlices m_addresses;
    QHash<QByteArray, GroupTexts *> m_groups;
    QByteArrayView m_lastGroupBytes;
    GroupTexts *m_lastGroup = nullptr;
    QByteArrayView m_lastSeriesName;
    QString m_lastSeriesId;
};

// Where the piece after `from` starts: the start of the next line that begins (after blanks)
// with "#EXTINF", or the end. A cut there splits no entry, whatever the line ends are.
qsizetype nextEntryStart(QByteArrayView text, qsizetype from)
{
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *p = begin + from;
    // Start at a line start: skip to just after the next line end.
    p = findLineEnd(p, end);
    while (p < end) {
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

// ---- assembling: what depends on the entries before, in file order -------------------------

class Assembler
{
public:
    Assembler(std::vector<Piece> &pieces, const M3uMarks &marks)
        : m_pieces(pieces)
        , m_marks(marks)
    {}

    M3uCatalogue finish(const M3uTexts &texts)
    {
        qsizetype base = 0;
        for (const Piece &piece : m_pieces) {
            for (const auto &[number, skip] : piece.skipped) {
                m_result.skipped.append({base + number, skip == Skip::NoAddress
                                                            ? u"no address after #EXTINF"_s
                                                            : u"not an http(s) address"_s});
            }
            base += piece.entries;
        }
        m_result.entries = base;

        {
            // Numbering repeats writes only ids and marks of records, through their notes;
            // the lists and series below move the records' pointers and read series ids.
            // The two do not meet, so a text read in pieces also assembles on two threads.
            std::jthread repeats;
            if (m_pieces.size() > 1)
                repeats = std::jthread([this] { numberRepeats(); });
            else
                numberRepeats();
            joinLists(&Piece::movies, m_result.movies);
            joinLists(&Piece::channels, m_result.channels);
            buildSeries();
        }

        m_result.movieCategories = categories(Kind::Movie);
        m_result.seriesCategories = categories(Kind::Episod);
        m_result.channelCategories = categories(Kind::Channel);
        if (!m_result.movieCategories.isEmpty()) {
            m_result.movieCategories.prepend(pseudo(u"favorites"_s, texts.favorites));
            m_result.movieCategories.prepend(
                pseudo(u"continue-watching"_s, texts.continueWatching + u' ' + texts.movies));
        }
        if (!m_result.seriesCategories.isEmpty()) {
            m_result.seriesCategories.prepend(pseudo(u"favorites"_s, texts.favorites));
            m_result.seriesCategories.prepend(
                pseudo(u"recent"_s, texts.recentlyViewed + u' ' + texts.series));
        }
        if (!m_result.channelCategories.isEmpty()) {
            m_result.channelCategories.prepend(pseudo(u"favorites"_s, texts.favorites));
            m_result.channelCategories.prepend(pseudo(u"recent"_s, texts.recentlyViewed));
        }
        return std::move(m_result);
    }

private:
    static CategoryPtr pseudo(QString id, QString title)
    {
        auto category = std::make_shared<CategoryModel>();
        category->id = std::move(id);
        category->title = std::move(title);
        return category;
    }

    // A repeated address gets "_2", "_3", ...: ids stay unique across the three kinds. The
    // marks of such a record were looked up under the first id and are looked up again.
    void numberRepeats()
    {
        size_t kept = 0;
        for (const Piece &piece : m_pieces)
            kept += piece.ids.size();
        IdCounts counts(kept);
        constexpr size_t kAhead = 16;
        for (const Piece &piece : m_pieces) {
            const std::vector<IdNote> &ids = piece.ids;
            for (size_t i = 0; i < ids.size(); ++i) {
                if (i + kAhead < ids.size())
                    counts.prefetch(ids[i + kAhead].hashAndKind & kIdMask);
                const quint64 hash = ids[i].hashAndKind & kIdMask;
                const quint32 occurrence = counts.take(hash);
                if (occurrence > 1)
                    renumber(ids[i], hash, occurrence);
            }
        }
    }

    void renumber(const IdNote &note, quint64 hash, quint32 occurrence)
    {
        const QString id = idText(hash, occurrence);
        switch (Kind(note.hashAndKind >> 48)) {
        case Kind::Movie: {
            auto &movie = *static_cast<ContentModel *>(note.record);
            movie.id = id;
            markMovie(movie, m_marks);
            break;
        }
        case Kind::Channel: {
            auto &channel = *static_cast<ChannelModel *>(note.record);
            channel.id = id;
            markChannel(channel, m_marks);
            break;
        }
        case Kind::Episod: {
            auto &episod = *static_cast<EpisodModel *>(note.record);
            episod.id = id;
            markEpisod(episod, m_marks);
            break;
        }
        }
    }

    template<typename T>
    void joinLists(QList<T> Piece::*member, QList<T> &into)
    {
        if (m_pieces.size() == 1) {
            into = std::move(m_pieces.front().*member);
            return;
        }
        qsizetype size = 0;
        for (const Piece &piece : m_pieces)
            size += (piece.*member).size();
        into.reserve(size);
        for (Piece &piece : m_pieces) {
            for (T &item : piece.*member)
                into.append(std::move(item));
            (piece.*member) = {};
        }
    }

    // Episodes come in runs of one series; a run may cross the cut between two pieces.
    void buildSeries()
    {
        static const QString zeroRating = u"0.0"_s;
        static const QString zeroAdded = u"0"_s;
        ContentModel *series = nullptr;
        QList<SeasonPtr> seasons;
        QList<EpisodPtr> episods;
        int seasonNumber = -1;
        const auto close = [&] {
            if (!series)
                return;
            series->addSeriesParts(std::exchange(seasons, {}), std::exchange(episods, {}));
        };
        for (Piece &piece : m_pieces) {
            for (EpisodNote &note : piece.episods) {
                const QString &seriesId = note.episod->seriesId;
                if (!series || series->id != seriesId) {
                    close();
                    auto created = std::make_shared<ContentModel>();
                    created->id = seriesId;
                    created->categoryId = note.group->shortText;
                    const QString title = QString::fromUtf8(note.seriesName);
                    created->title = title.isEmpty() ? unknownTitle() : title;
                    created->rating = zeroRating;
                    created->rating5 = zeroRating;
                    created->added = zeroAdded;
                    created->liked = marked(m_marks.favoriteSeries, seriesId);
                    created->watched = marked(m_marks.watchedSeries, seriesId);
                    series = created.get();
                    m_result.series.append(std::move(created));
                }
                if (seasons.isEmpty() || seasonNumber != note.season) {
                    seasonNumber = note.season;
                    auto season = std::make_shared<SeasonModel>();
                    season->seasonNumber = seasonText(note.season);
                    season->title = u"Season "_s + season->seasonNumber;
                    seasons.append(std::move(season));
                }
                episods.append(std::move(note.episod));
                ++m_result.episods;
            }
            piece.episods = {};
        }
        close();
    }

    // The categories of one kind, in order of first appearance. Groups were listed per piece;
    // different groups can give the same text.
    QList<CategoryPtr> categories(Kind kind)
    {
        QSet<QString> seen;
        QList<CategoryPtr> list;
        for (const Piece &piece : m_pieces) {
            for (const GroupTexts *group : piece.firstUse[int(kind)]) {
                const QString &text = kind == Kind::Movie ? group->full : group->shortText;
                if (seen.contains(text))
                    continue;
                seen.insert(text);
                auto category = std::make_shared<CategoryModel>();
                category->id = text;
                category->title = text.isEmpty() ? unknownTitle() : text;
                list.append(std::move(category));
            }
        }
        return list;
    }

    std::vector<Piece> &m_pieces;
    const M3uMarks &m_marks;
    M3uCatalogue m_result;
};

} // namespace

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
        }
    }
    return result;
}

QString m3uStreamId(QByteArrayView url)
{
    return idText(streamHash(url) & kIdMask, 1);
}

M3uCatalogue parseM3u(QByteArray text, M3uMarks marks, M3uTexts texts, int pieces)
{
    QByteArrayView all(text);
    if (startsWith(all, "\xEF\xBB\xBF"))
        all = all.sliced(3);

    std::vector<QByteArrayView> views;
    for (qsizetype begin = 0, i = 0; begin < all.size() || views.empty(); ++i) {
        const qsizetype end = i + 1 >= pieces
                                  ? all.size()
                                  : nextEntryStart(all, qMax(begin, all.size() * (i + 1) / pieces));
        views.push_back(all.sliced(begin, end - begin));
        begin = end;
    }

    std::vector<Piece> read(views.size());
    const auto readPiece = [&](size_t i) { PieceReader(marks, read[i], text).read(views[i]); };
    {
        std::vector<std::thread> threads;
        for (size_t i = 1; i < views.size(); ++i)
            threads.emplace_back(readPiece, i);
        readPiece(0);
        for (std::thread &thread : threads)
            thread.join();
    }
    return Assembler(read, marks).finish(texts);
}
