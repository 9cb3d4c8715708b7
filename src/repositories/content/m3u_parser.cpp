#include "repositories/content/m3u_parser.h"

#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include <QHash>
#include <QtEndian>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// ---- bytes ---------------------------------------------------------------------------------

std::string_view view(QByteArrayView bytes)
{
    return {bytes.data(), size_t(bytes.size())};
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
    return bytes.sliced(begin, end - begin);
}

bool startsWith(QByteArrayView bytes, std::string_view prefix)
{
    return view(bytes).substr(0, prefix.size()) == prefix;
}

bool contains(QByteArrayView bytes, std::string_view needle)
{
    return view(bytes).find(needle) != std::string_view::npos;
}

// The first '\r' or '\n' at or after p, or end: one pass finds both line ends, so CRLF,
// LF and lone CR files cost the same as a memchr for '\n'.
const char *findLineEnd(const char *p, const char *end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
        if (mask != 0)
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

// ---- the #EXTINF line ----------------------------------------------------------------------

bool isAttributeEnd(char c)
{
    return isBlank(c) || c == '=' || c == ',';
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

QString idText(quint64 id, quint32 occurrence)
{
    char16_t buffer[kIdHexDigits + 12];
    static constexpr char16_t digits[] = u"0123456789abcdef";
    for (int i = kIdHexDigits - 1; i >= 0; --i) {
        buffer[i] = digits[id & 0xF];
        id >>= 4;
    }
    qsizetype size = kIdHexDigits;
    if (occurrence > 1) {
        buffer[size++] = u'_';
        char number[11];
        int n = 0;
        for (; occurrence > 0; occurrence /= 10)
            number[n++] = char('0' + occurrence % 10);
        while (n > 0)
            buffer[size++] = char16_t(number[--n]);
    }
    return QString(reinterpret_cast<const QChar *>(buffer), size);
}

// Counts how often each id was handed out, in an open-addressing table: one probe per entry,
// no allocation per entry.
class IdRegistry
{
public:
    // How often the id has been handed out, this time included.
    quint32 take(quint64 id)
    {
        if ((m_used + 1) * 2 > m_keys.size())
            grow();
        return ++m_counts[slot(id)];
    }

private:
    size_t slot(quint64 id)
    {
        // Keys are stored plus one, so that 0 marks a free slot.
        const size_t mask = m_keys.size() - 1;
        for (size_t i = size_t(id * kPrime1 >> 20) & mask;; i = (i + 1) & mask) {
            if (m_keys[i] == id + 1)
                return i;
            if (m_keys[i] == 0) {
                m_keys[i] = id + 1;
                ++m_used;
                return i;
            }
        }
    }
    void grow()
    {
        std::vector<quint64> keys = std::move(m_keys);
        std::vector<quint32> counts = std::move(m_counts);
        m_keys.assign(keys.empty() ? 1024 : keys.size() * 2, 0);
        m_counts.assign(m_keys.size(), 0);
        m_used = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] != 0)
                m_counts[slot(keys[i] - 1)] = counts[i];
        }
    }

    std::vector<quint64> m_keys;
    std::vector<quint32> m_counts;
    size_t m_used = 0;
};

// ---- catalogue -----------------------------------------------------------------------------

enum class Kind {
    Movie,
    Episod,
    Channel
};

Kind classify(QByteArrayView url)
{
    if (contains(url, "/movie/") || contains(url, "vod") || contains(url, "=movie"))
        return Kind::Movie;
    if (contains(url, "/series/"))
        return Kind::Episod;
    return Kind::Channel;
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

// The category lists of one kind, in order of first appearance.
class Categories
{
public:
    void add(const QString &id)
    {
        if (id == m_last)
            return;
        m_last = id;
        if (m_seen.contains(id))
            return;
        m_seen.insert(id);
        auto category = std::make_shared<CategoryModel>();
        category->id = id;
        category->title = id;
        m_list.append(std::move(category));
    }
    QList<CategoryPtr> take() { return std::move(m_list); }

private:
    QSet<QString> m_seen;
    QString m_last;
    QList<CategoryPtr> m_list;
};

bool marked(const QSet<QString> &marks, const QString &id)
{
    return !marks.isEmpty() && marks.contains(id);
}

const QString &unknownTitle()
{
    static const QString unknown = u"Unknown"_s;
    return unknown;
}

// ---- first pass: entries of one piece of the text --------------------------------------------
//
// The text is cut at "#EXTINF" lines into as many pieces as there are cores, and each piece is
// read on its own thread: finding the lines and attributes, converting the texts and
// allocating the records is most of the work. What depends on the entries before (repeated
// addresses, categories in order of first appearance, runs of series) is done afterwards in
// file order, on one thread.
//
// Records are filled field by field rather than through a record map and fromJson: every
// value is a text or a flag the parser made itself, so no conversion can fail, and the map
// would double the cost of a 500k-entry playlist. The fields and defaults are those that
// fromJson gives the same map (tst_m3u_parser checks that they agree).

enum class Skip : quint8 {
    None,
    NoAddress,
    NotHttp
};

struct RawEntry
{
    std::shared_ptr<void> record; // ChannelModel, ContentModel or EpisodModel by kind
    QByteArrayView group;         // trimmed; from group-title, else #EXTGRP
    QByteArrayView seriesName;    // episodes: the name before the season marker
    quint64 id = 0;               // the address hash that the id shows
    int season = 0;
    Kind kind = Kind::Channel;
    Skip skip = Skip::None;
};

// What one piece remembers from entry to entry.
struct PieceState
{
    // Episodes of a series share one cover, and their records can share its text.
    QByteArrayView lastLogoBytes;
    QString lastLogo;
};

RawEntry readEntry(QByteArrayView extInfLine, QByteArrayView extGrp, QByteArrayView url,
                   PieceState &state)
{
    static const QString ts = u"ts"_s;
    static const QString mp4 = u"mp4"_s;
    static const QString zeroRating = u"0.0"_s;
    static const QString zeroAdded = u"0"_s;

    RawEntry entry;
    if (url.isEmpty()) {
        entry.skip = Skip::NoAddress;
        return entry;
    }
    if (!contains(url, "http:") && !contains(url, "https:")) {
        entry.skip = Skip::NotHttp;
        return entry;
    }
    const M3uExtInf extInf = parseExtInf(extInfLine);
    QByteArrayView nameBytes = trimmed(extInf.tvgName);
    if (nameBytes.isEmpty())
        nameBytes = trimmed(extInf.title);
    entry.group = extInf.hasGroupTitle ? trimmed(extInf.groupTitle) : trimmed(extGrp);
    entry.kind = classify(url);
    if (entry.kind == Kind::Episod) {
        const qsizetype marker = seasonMarker(nameBytes);
        if (marker < 0) {
            entry.kind = Kind::Channel;
        } else {
            entry.seriesName = nameBytes.first(marker);
            entry.season = (nameBytes[marker + 1] - '0') * 10 + (nameBytes[marker + 2] - '0');
        }
    }
    entry.id = streamHash(url) & kIdMask;
    const QString id = idText(entry.id, 1);
    const QString name = QString::fromUtf8(nameBytes);
    const QByteArrayView logoBytes = trimmed(extInf.tvgLogo);
    if (logoBytes != state.lastLogoBytes) {
        state.lastLogoBytes = logoBytes;
        state.lastLogo = QString::fromUtf8(logoBytes);
    }
    const QString &logo = state.lastLogo;
    const QString address = QString::fromUtf8(url);

    switch (entry.kind) {
    case Kind::Movie: {
        auto movie = std::make_shared<ContentModel>();
        movie->id = id;
        movie->title = name.isEmpty() ? unknownTitle() : name;
        movie->icon = logo;
        movie->rating = zeroRating;
        movie->rating5 = zeroRating;
        movie->added = zeroAdded;
        movie->m3uUrl = address;
        entry.record = std::move(movie);
        break;
    }
    case Kind::Channel: {
        auto channel = std::make_shared<ChannelModel>();
        channel->id = id;
        channel->title = name.isEmpty() ? unknownTitle() : name;
        channel->icon = logo;
        channel->extension = ts;
        channel->m3uUrl = address;
        entry.record = std::move(channel);
        break;
    }
    case Kind::Episod: {
        auto episod = std::make_shared<EpisodModel>();
        episod->id = id;
        episod->title = name; // an episode keeps an empty title
        episod->icon = logo;
        episod->extension = mp4;
        episod->m3uUrl = address;
        entry.record = std::move(episod);
        break;
    }
    }
    return entry;
}

// Hands every entry of text, which starts at an "#EXTINF" line or holds none, to sink.
template<typename Sink>
void readPiece(QByteArrayView text, Sink &&sink)
{
    PieceState state;
    const char *p = text.data();
    const char *const end = p + text.size();
    bool inEntry = false;
    QByteArrayView extInfLine;
    QByteArrayView extGrp;
    QByteArrayView url;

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
                    sink(readEntry(extInfLine, extGrp, url, state));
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
        sink(readEntry(extInfLine, extGrp, url, state));
}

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

// ---- second pass: everything that depends on the entries before, in file order ------------

class Builder
{
public:
    explicit Builder(M3uMarks marks)
        : m_marks(std::move(marks))
    {}

    void add(RawEntry entry)
    {
        const qsizetype number = m_entries++;
        if (entry.skip != Skip::None) {
            m_result.skipped.append({number, entry.skip == Skip::NoAddress
                                                 ? u"no address after #EXTINF"_s
                                                 : u"not an http(s) address"_s});
            return;
        }
        const quint32 occurrence = m_ids.take(entry.id);
        switch (entry.kind) {
        case Kind::Movie:
            addMovie(std::static_pointer_cast<ContentModel>(std::move(entry.record)), entry,
                     occurrence);
            break;
        case Kind::Channel:
            addChannel(std::static_pointer_cast<ChannelModel>(std::move(entry.record)), entry,
                       occurrence);
            break;
        case Kind::Episod:
            addEpisod(std::static_pointer_cast<EpisodModel>(std::move(entry.record)), entry,
                      occurrence);
            break;
        }
    }

    M3uCatalogue finish(const M3uTexts &texts)
    {
        closeSeries();
        m_result.entries = m_entries;
        m_result.movieCategories = m_movieCategories.take();
        m_result.seriesCategories = m_seriesCategories.take();
        m_result.channelCategories = m_channelCategories.take();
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

    // A repeated address gets "_2", "_3", ...: ids stay unique across the three kinds.
    static void applyOccurrence(QString &id, quint64 hash, quint32 occurrence)
    {
        if (occurrence > 1)
            id = idText(hash, occurrence);
    }

    // The category text of a group, converted once per distinct group: providers list
    // whole runs of entries under one group.
    const std::pair<QString, QString> &groupTexts(QByteArrayView group)
    {
        if (!m_lastGroup || group != QByteArrayView(m_lastGroupBytes)) {
            m_lastGroupBytes = group.toByteArray();
            auto found = m_groupTexts.constFind(m_lastGroupBytes);
            if (found == m_groupTexts.cend()) {
                QString text = QString::fromUtf8(group);
                if (text.isEmpty())
                    text = u"Uncategorized"_s;
                // Series and channels take the group up to its first comma, without quotes.
                QString shortText = text.left(text.indexOf(u','));
                shortText.remove(u'"');
                found = m_groupTexts.insert(m_lastGroupBytes, {text, shortText});
            }
            m_lastGroup = &found.value();
        }
        return *m_lastGroup;
    }

    void addMovie(std::shared_ptr<ContentModel> movie, const RawEntry &entry, quint32 occurrence)
    {
        applyOccurrence(movie->id, entry.id, occurrence);
        const QString &category = groupTexts(entry.group).first;
        m_movieCategories.add(category);
        movie->categoryId = category;
        movie->liked = marked(m_marks.favoriteMovies, movie->id);
        movie->watched = marked(m_marks.watchedMovies, movie->id);
        if (!m_marks.movieProgress.isEmpty())
            movie->progress = m_marks.movieProgress.value(movie->id, 0.0);
        m_result.movies.append(std::move(movie));
    }

    void addChannel(std::shared_ptr<ChannelModel> channel, const RawEntry &entry,
                    quint32 occurrence)
    {
        applyOccurrence(channel->id, entry.id, occurrence);
        const QString &category = groupTexts(entry.group).second;
        m_channelCategories.add(category);
        channel->categoryId = category;
        channel->liked = marked(m_marks.favoriteChannels, channel->id);
        channel->watched = marked(m_marks.watchedChannels, channel->id);
        m_result.channels.append(std::move(channel));
    }

    void addEpisod(std::shared_ptr<EpisodModel> episod, const RawEntry &entry, quint32 occurrence)
    {
        static const QString zeroRating = u"0.0"_s;
        static const QString zeroAdded = u"0"_s;
        applyOccurrence(episod->id, entry.id, occurrence);
        const QString &category = groupTexts(entry.group).second;
        m_seriesCategories.add(category);

        // Episodes come in runs of one series: the id is worked out once per run.
        if (m_result.series.isEmpty() || entry.seriesName != QByteArrayView(m_seriesBytes)) {
            const QString seriesName = QString::fromUtf8(entry.seriesName);
            QString seriesId = seriesName;
            seriesId.remove(u' ').remove(u'-');
            m_seriesBytes = entry.seriesName.toByteArray();
            if (m_result.series.isEmpty() || m_result.series.last()->id != seriesId) {
                closeSeries();
                auto series = std::make_shared<ContentModel>();
                series->id = seriesId;
                series->categoryId = category;
                series->title = seriesName.isEmpty() ? unknownTitle() : seriesName;
                series->rating = zeroRating;
                series->rating5 = zeroRating;
                series->added = zeroAdded;
                series->liked = marked(m_marks.favoriteSeries, seriesId);
                series->watched = marked(m_marks.watchedSeries, seriesId);
                m_result.series.append(std::move(series));
            }
        }
        const QString &seriesId = m_result.series.last()->id;

        if (m_seasons.isEmpty() || m_seasonNumber != entry.season) {
            m_seasonNumber = entry.season;
            auto season = std::make_shared<SeasonModel>();
            season->seasonNumber = QString::number(entry.season);
            season->title = u"Season "_s + season->seasonNumber;
            m_seasons.append(std::move(season));
        }

        if (!m_marks.favoriteEpisods.isEmpty() || !m_marks.watchedEpisods.isEmpty()) {
            const QString composite = seriesId + u'-' + episod->id;
            episod->liked = m_marks.favoriteEpisods.contains(composite);
            episod->watched = m_marks.watchedEpisods.contains(composite);
        }
        episod->seriesId = seriesId;
        episod->season = m_seasons.last()->seasonNumber;
        m_episods.append(std::move(episod));
        ++m_result.episods;
    }

    // The series of the current run receives the seasons and episodes gathered for it.
    void closeSeries()
    {
        if (m_result.series.isEmpty())
            return;
        ContentModel &last = *m_result.series.last();
        last.seasons += std::exchange(m_seasons, {});
        last.episods += std::exchange(m_episods, {});
    }

    M3uMarks m_marks;
    M3uCatalogue m_result;
    qsizetype m_entries = 0;
    IdRegistry m_ids;
    Categories m_movieCategories;
    Categories m_seriesCategories;
    Categories m_channelCategories;
    QList<SeasonPtr> m_seasons;
    QList<EpisodPtr> m_episods;
    QByteArray m_seriesBytes; // name bytes of the last series, to skip its id on repeats
    int m_seasonNumber = -1;
    QHash<QByteArray, std::pair<QString, QString>> m_groupTexts;
    QByteArray m_lastGroupBytes;
    const std::pair<QString, QString> *m_lastGroup = nullptr;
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

    const qsizetype size = line.size();
    qsizetype pos = 0;
    // The duration: -1, 0, 10, 10.5 ...
    while (pos < size && !isBlank(line[pos]) && line[pos] != ',')
        ++pos;
    bool haveName = false;
    bool haveLogo = false;
    while (pos < size) {
        while (pos < size && isBlank(line[pos]))
            ++pos;
        if (pos >= size)
            break;
        if (line[pos] == ',') {
            result.title = trimmed(line.sliced(pos + 1));
            break;
        }
        const qsizetype keyStart = pos;
        while (pos < size && !isAttributeEnd(line[pos]))
            ++pos;
        const QByteArrayView key = line.sliced(keyStart, pos - keyStart);
        if (pos >= size || line[pos] != '=')
            continue; // a bare word
        ++pos;
        QByteArrayView value;
        if (pos < size && line[pos] == '"') {
            ++pos;
            const void *quote = std::memchr(line.data() + pos, '"', size_t(size - pos));
            const qsizetype end = quote ? static_cast<const char *>(quote) - line.data() : size;
            value = line.sliced(pos, end - pos);
            pos = quote ? end + 1 : size;
        } else {
            const qsizetype valueStart = pos;
            while (pos < size && !isBlank(line[pos]) && line[pos] != ',')
                ++pos;
            value = line.sliced(valueStart, pos - valueStart);
        }
        // The first of each attribute counts.
        if (!haveName && view(key) == "tvg-name") {
            result.tvgName = value;
            haveName = true;
        } else if (!haveLogo && view(key) == "tvg-logo") {
            result.tvgLogo = value;
            haveLogo = true;
        } else if (!result.hasGroupTitle && view(key) == "group-title") {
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

    Builder builder(std::move(marks));
    // One piece unless asked for more: on the 2-core machines we measured, two threads were
    // slower than one (the time goes into fresh memory for the records, not into reading).
    if (pieces <= 1) {
        readPiece(all, [&builder](RawEntry entry) { builder.add(std::move(entry)); });
        return builder.finish(texts);
    }

    std::vector<QByteArrayView> views;
    for (qsizetype begin = 0, i = 0; begin < all.size() || views.empty(); ++i) {
        const qsizetype end = i + 1 >= pieces
                                  ? all.size()
                                  : nextEntryStart(all, qMax(begin, all.size() * (i + 1) / pieces));
        views.push_back(all.sliced(begin, end - begin));
        begin = end;
    }

    std::vector<std::vector<RawEntry>> read(views.size());
    const auto readInto = [&read, &views](size_t i) {
        readPiece(views[i],
                  [&piece = read[i]](RawEntry entry) { piece.push_back(std::move(entry)); });
    };
    {
        std::vector<std::thread> threads;
        for (size_t i = 1; i < views.size(); ++i)
            threads.emplace_back(readInto, i);
        readInto(0);
        for (std::thread &thread : threads)
            thread.join();
    }
    for (std::vector<RawEntry> &piece : read) {
        for (RawEntry &entry : piece)
            builder.add(std::move(entry));
        piece = {};
    }
    return builder.finish(texts);
}
