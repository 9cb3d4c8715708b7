#include "repositories/content/m3u_parser.h"

#include <cstring>
#include <string_view>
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
        const int mask = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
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
    QString take(QByteArrayView url)
    {
        const quint64 id = streamHash(url) & kIdMask;
        if ((m_used + 1) * 2 > m_keys.size())
            grow();
        const quint32 occurrence = ++m_counts[slot(id)];
        return idText(id, occurrence);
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

enum class Kind { Movie, Episod, Channel };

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
        if (name[i] == 'S' && name[i + 1] >= '0' && name[i + 1] <= '9' && name[i + 2] >= '0'
            && name[i + 2] <= '9')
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

class Builder
{
public:
    explicit Builder(M3uMarks marks)
        : m_marks(std::move(marks))
    {
    }

    void addEntry(const M3uExtInf &extInf, QByteArrayView extGrp,
                  QByteArrayView url)
    {
        QByteArrayView nameBytes = trimmed(extInf.tvgName);
        if (nameBytes.isEmpty())
            nameBytes = trimmed(extInf.title);
        QByteArrayView group = trimmed(extInf.groupTitle);
        if (!extInf.hasGroupTitle)
            group = trimmed(extGrp);

        Kind kind = classify(url);
        qsizetype marker = -1;
        if (kind == Kind::Episod) {
            marker = seasonMarker(nameBytes);
            if (marker < 0)
                kind = Kind::Channel;
        }

        const QString id = m_ids.take(url);
        const QString name = QString::fromUtf8(nameBytes);
        const QString logo = QString::fromUtf8(trimmed(extInf.tvgLogo));
        const QString address = QString::fromUtf8(url);

        switch (kind) {
        case Kind::Movie:
            addMovie(id, name, logo, address, group);
            break;
        case Kind::Episod:
            addEpisod(id, name, nameBytes, marker, logo, address, group);
            break;
        case Kind::Channel:
            addChannel(id, name, logo, address, group);
            break;
        }
    }

    void skip(qsizetype entry, QString reason)
    {
        m_result.skipped.append({entry, std::move(reason)});
    }

    M3uCatalogue finish(const M3uTexts &texts, qsizetype entries)
    {
        closeSeries();
        m_result.entries = entries;
        m_result.movieCategories = m_movieCategories.take();
        m_result.seriesCategories = m_seriesCategories.take();
        m_result.channelCategories = m_channelCategories.take();
        const CategoryPtr favorites = pseudo(u"favorites"_s, texts.favorites);
        if (!m_result.movieCategories.isEmpty()) {
            m_result.movieCategories.prepend(favorites);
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

    // The category text of a group, converted once per distinct group: providers list
    // whole runs of entries under one group.
    const QString &groupText(QByteArrayView group)
    {
        if (!m_haveGroup || group != QByteArrayView(m_lastGroupBytes)) {
            m_haveGroup = true;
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
        return m_lastGroup->first;
    }
    const QString &shortGroupText(QByteArrayView group)
    {
        groupText(group);
        return m_lastGroup->second;
    }

    // Records are filled here field by field rather than through a record map and fromJson:
    // every value is a text or a flag the parser made itself, so no conversion can fail,
    // and the map would double the cost of a 500k-entry playlist. The fields and defaults
    // are those that fromJson gives the same map (tst_m3u_parser checks that they agree).
    static QString titleOrUnknown(const QString &name)
    {
        static const QString unknown = u"Unknown"_s;
        return name.isEmpty() ? unknown : name;
    }

    void addMovie(const QString &id, const QString &name, const QString &logo,
                     const QString &url, QByteArrayView group)
    {
        static const QString zeroRating = u"0.0"_s;
        static const QString zeroAdded = u"0"_s;
        const QString &category = groupText(group);
        m_movieCategories.add(category);
        auto movie = std::make_shared<ContentModel>();
        movie->id = id;
        movie->categoryId = category;
        movie->title = titleOrUnknown(name);
        movie->icon = logo;
        movie->rating = zeroRating;
        movie->rating5 = zeroRating;
        movie->added = zeroAdded;
        movie->m3uUrl = url;
        movie->liked = marked(m_marks.favoriteMovies, id);
        movie->watched = marked(m_marks.watchedMovies, id);
        m_result.movies.append(std::move(movie));
    }

    void addChannel(const QString &id, const QString &name, const QString &logo,
                       const QString &url, QByteArrayView group)
    {
        static const QString ts = u"ts"_s;
        const QString &category = shortGroupText(group);
        m_channelCategories.add(category);
        auto channel = std::make_shared<ChannelModel>();
        channel->id = id;
        channel->title = titleOrUnknown(name);
        channel->icon = logo;
        channel->extension = ts;
        channel->categoryId = category;
        channel->m3uUrl = url;
        channel->liked = marked(m_marks.favoriteChannels, id);
        channel->watched = marked(m_marks.watchedChannels, id);
        m_result.channels.append(std::move(channel));
    }

    void addEpisod(const QString &id, const QString &name, QByteArrayView nameBytes,
                      qsizetype marker, const QString &logo, const QString &url,
                      QByteArrayView group)
    {
        static const QString mp4 = u"mp4"_s;
        static const QString zeroRating = u"0.0"_s;
        static const QString zeroAdded = u"0"_s;
        const QString &category = shortGroupText(group);
        m_seriesCategories.add(category);

        const QByteArrayView seriesBytes = nameBytes.first(marker);
        if (!m_result.series.isEmpty() && seriesBytes == QByteArrayView(m_seriesBytes)) {
            // The same series as the entry before: its id is known.
        } else {
            const QString seriesName = QString::fromUtf8(seriesBytes);
            QString seriesId = seriesName;
            seriesId.remove(u' ').remove(u'-');
            m_seriesBytes = seriesBytes.toByteArray();
            if (m_result.series.isEmpty() || m_result.series.last()->id != seriesId) {
                closeSeries();
                auto series = std::make_shared<ContentModel>();
                series->id = seriesId;
                series->categoryId = category;
                series->title = titleOrUnknown(seriesName);
                series->rating = zeroRating;
                series->rating5 = zeroRating;
                series->added = zeroAdded;
                series->liked = marked(m_marks.favoriteSeries, seriesId);
                series->watched = marked(m_marks.watchedSeries, seriesId);
                m_result.series.append(std::move(series));
            }
        }
        const QString &seriesId = m_result.series.last()->id;

        const int seasonNumber = (nameBytes[marker + 1] - '0') * 10 + (nameBytes[marker + 2] - '0');
        if (m_seasons.isEmpty() || m_seasonNumber != seasonNumber) {
            m_seasonNumber = seasonNumber;
            auto season = std::make_shared<SeasonModel>();
            season->seasonNumber = QString::number(seasonNumber);
            season->title = u"Season "_s + season->seasonNumber;
            m_seasons.append(std::move(season));
        }

        auto episod = std::make_shared<EpisodModel>();
        if (!m_marks.favoriteEpisods.isEmpty() || !m_marks.watchedEpisods.isEmpty()) {
            const QString composite = seriesId + u'-' + id;
            episod->liked = m_marks.favoriteEpisods.contains(composite);
            episod->watched = m_marks.watchedEpisods.contains(composite);
        }
        episod->id = id;
        episod->seriesId = seriesId;
        episod->title = name;
        episod->icon = logo;
        episod->season = m_seasons.last()->seasonNumber;
        episod->extension = mp4;
        episod->m3uUrl = url;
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
    bool m_haveGroup = false;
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

M3uCatalogue parseM3u(QByteArray text, M3uMarks marks, M3uTexts texts)
{
    Builder builder(std::move(marks));
    const char *p = text.constData();
    const char *const end = p + text.size();
    if (view(text).substr(0, 3) == "\xEF\xBB\xBF")
        p += 3;

    qsizetype entries = 0;
    bool inEntry = false;
    QByteArrayView extInfLine;
    QByteArrayView extGrp;
    QByteArrayView url;

    const auto closeEntry = [&] {
        if (!inEntry)
            return;
        const qsizetype number = entries - 1;
        if (url.isEmpty())
            builder.skip(number, u"no address after #EXTINF"_s);
        else if (!contains(url, "http:") && !contains(url, "https:"))
            builder.skip(number, u"not an http(s) address"_s);
        else
            builder.addEntry(parseExtInf(extInfLine), extGrp, url);
        inEntry = false;
    };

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
                closeEntry();
                inEntry = true;
                ++entries;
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
    closeEntry();
    return builder.finish(texts, entries);
}
