/*
 * Builds a large M3U playlist from one seeded Random, which every draw in the file goes through.
 * The loop in generateM3u picks a kind of run (live group, movie group or one series) and writes
 * entries for it until the requested count is reached. appendEntry writes each entry as two lines:
 * an #EXTINF line with its attributes and display name, then the stream address. A single counter
 * numbers the streams across all runs, and the fixed host and credentials are joined into every
 * address.
 */
#include "m3u_gen.h"

#include <array>
#include <cstdio>

namespace {

// splitmix64: small, fast and the same everywhere.
class Random
{
public:
    // The whole state is one 64-bit word, starting as the seed, so two generators with the same
    // seed give the same sequence.
    explicit Random(quint64 seed)
        : m_state(seed)
    {}
    // Each call moves the state on by a fixed step, then mixes the new state with two multiply and
    // xor-shift rounds before returning it.
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Reduces a draw modulo n, giving 0 to n - 1; n must be positive, since n = 0 would divide by
    // zero.
    int below(int n) { return int(next() % quint64(n)); }

private:
    quint64 m_state;
};

// The words include accented letters, so names and the tvg-ids built from them carry multi-byte
// UTF-8.
constexpr std::array kWords{"Night",  "River", "Golden", "Silent", "Lost",  "City",    "Storm",
                            "Blue",   "Iron",  "Last",   "Wild",   "Dark",  "Summer",  "Echo",
                            "North",  "Fire",  "Glass",  "Hidden", "Royal", "Café",    "Señor",
                            "Zürich", "Ocean", "Shadow", "Star",   "Paper", "Kingdom", "Road"};
constexpr std::array kCountries{"US", "UK", "FR", "DE", "ES", "IT", "NL", "AR", "TR", "IN"};
constexpr std::array kGenres{"NEWS", "SPORTS", "MOVIES", "KIDS",   "MUSIC",
                             "DOCS", "ACTION", "DRAMA",  "COMEDY", "HORROR"};

// The same host, user and password are joined into every stream address written below.
const char *kHost = "http://line.provider-example.net:8080";
const char *kUser = "u7f3k2m9";
const char *kPass = "Q8x2LmP4";

// Joins count words with single spaces; a count of 0 leaves out untouched.
void appendWords(QByteArray &out, Random &random, int count)
{
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ' ';
        out += kWords[size_t(random.below(int(kWords.size())))];
    }
}

// Values are written between double quotes exactly as given, so none may hold a double quote; the
// words and numbers used here hold none. The name appears twice: once as tvg-name and once after
// the comma as the display title.
void appendEntry(QByteArray &out, const QByteArray &tvgId, const QByteArray &name,
                 const QByteArray &logo, const QByteArray &group, const QByteArray &url)
{
    out += "#EXTINF:-1 tvg-id=\"";
    out += tvgId;
    out += "\" tvg-name=\"";
    out += name;
    out += "\" tvg-logo=\"";
    out += logo;
    out += "\" group-title=\"";
    out += group;
    out += "\",";
    out += name;
    out += '\n';
    out += url;
    out += '\n';
}

} // namespace

// Reserves 280 bytes per entry plus the header line, a little above the real average, so out
// rarely needs to grow.
QByteArray generateM3u(qsizetype entries, quint64 seed)
{
    Random random(seed);
    QByteArray out;
    out.reserve(entries * 280 + 64);
    out += "#EXTM3U x-tvg-url=\"http://line.provider-example.net:8080/xmltv.php\"\n";

    // Starts at 100000 and goes up by one for every entry of every kind, so no two addresses share
    // an id.
    qsizetype streamId = 100000;
    qsizetype written = 0;
    // Every inner loop also stops at entries, so the last run may be cut short, even in the middle
    // of a season; with entries at 0 or below, only the header is returned.
    while (written < entries) {
        // A run of entries under one group: live channels, movies or one series.
        const int kind = random.below(10); // 3 live, 5 movie, 2 series
        const char *country = kCountries[size_t(random.below(int(kCountries.size())))];
        const char *genre = kGenres[size_t(random.below(int(kGenres.size())))];
        // Live runs have 5 to 44 channels under "CC | GENRE". The tvg-id is the lowercased name
        // with its spaces removed, plus "." and the lowercased country. For example, "US: Night
        // River HD" becomes "us:nightriverhd.us".
        if (kind < 3) {
            const QByteArray group = QByteArray(country) + " | " + genre;
            const int run = 5 + random.below(40);
            for (int i = 0; i < run && written < entries; ++i, ++written, ++streamId) {
                QByteArray name = QByteArray(country) + ": ";
                appendWords(name, random, 2);
                name += random.below(3) == 0 ? " FHD" : " HD";
                const QByteArray id = QByteArray::number(streamId);
                appendEntry(
                    out, name.toLower().replace(' ', "") + "." + QByteArray(country).toLower(),
                    name,
                    "http://logos.provider-example.net/picons/1080/" +
                        QByteArray::number(random.next(), 36) + id + ".png",
                    group, QByteArray(kHost) + "/" + kUser + "/" + kPass + "/" + id + ".ts");
            }
        } else if (kind < 8) {
            // Movie runs have 10 to 69 titles of 1 to 3 words, followed by a year from 1960 to
            // 2024. Their tvg-id is empty. One address in four ends in .mp4 and the others end in
            // .mkv.
            const QByteArray group = QByteArray("VOD | ") + genre + " (" + country + ")";
            const int run = 10 + random.below(60);
            for (int i = 0; i < run && written < entries; ++i, ++written, ++streamId) {
                QByteArray name;
                appendWords(name, random, 1 + random.below(3));
                name += " (" + QByteArray::number(1960 + random.below(65)) + ")";
                const QByteArray id = QByteArray::number(streamId);
                appendEntry(out, QByteArray(), name,
                            "https://image.tmdb.org/t/p/w600_and_h900_bestv2/" +
                                QByteArray::number(random.next(), 36) +
                                QByteArray::number(random.next(), 36) + ".jpg",
                            group,
                            QByteArray(kHost) + "/movie/" + kUser + "/" + kPass + "/" + id +
                                (random.below(4) == 0 ? ".mp4" : ".mkv"));
            }
        } else {
            // A series is 1 or 2 words plus a year from 1990 to 2024. Its cover and group are
            // drawn once and shared by every episode, with 1 to 4 seasons of 6 to 13 episodes
            // each.
            const QByteArray group = QByteArray("SERIES | ") + genre;
            QByteArray show;
            appendWords(show, random, 1 + random.below(2));
            show += " (" + QByteArray::number(1990 + random.below(35)) + ")";
            const QByteArray cover = "https://image.tmdb.org/t/p/w600_and_h900_bestv2/" +
                                     QByteArray::number(random.next(), 36) +
                                     QByteArray::number(random.next(), 36) + ".jpg";
            const int seasons = 1 + random.below(4);
            for (int s = 1; s <= seasons; ++s) {
                const int episodes = 6 + random.below(8);
                for (int e = 1; e <= episodes && written < entries; ++e, ++written, ++streamId) {
                    char marker[32];
                    // %02d pads season and episode to two digits, giving for example " S01 E07";
                    // 32 bytes is well above the longest marker.
                    std::snprintf(marker, sizeof marker, " S%02d E%02d", s, e);
                    const QByteArray name = show + marker;
                    appendEntry(out, QByteArray(), name, cover, group,
                                QByteArray(kHost) + "/series/" + kUser + "/" + kPass + "/" +
                                    QByteArray::number(streamId) + ".mkv");
                }
            }
        }
    }
    return out;
}
