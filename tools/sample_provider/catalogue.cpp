/*
 * Builds a fixed sample catalogue of movies and series on first use and answers lookups by id.
 * build() walks the shelves and shows and seeds a random generator with each movie or show id, so
 * the generated details come out the same on every run. catalogue() keeps the result in a
 * function-local static, so the pointers handed out by movie(), show() and episode() stay valid
 * for the rest of the program. Episode ids hold their show id in the hundreds, which lets
 * episode() reach the owning show directly.
 */
#include "catalogue.h"

#include <cmath>

#include <QDate>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace SampleCatalogue {
namespace {

// One movie category with its genre text; each title becomes one movie on that shelf.
struct Shelf
{
    Category category;
    QString genre;
    QStringList titles;
};

// The adult shelf (its name and its first title) is what the parental PIN guards.
const QList<Shelf> kShelves{
    {{u"10"_s, u"Action"_s},
     u"Action / Thriller"_s,
     {u"Iron Harbour"_s, u"Night Runner"_s, u"The Last Convoy"_s, u"Steel Horizon"_s,
      u"Red Canyon Pursuit"_s, u"Blackout Protocol"_s, u"Thunder Pass"_s}},
    {{u"11"_s, u"Comedy"_s},
     u"Comedy"_s,
     {u"The Wedding Mix-Up"_s, u"Uncle Frank's Van"_s, u"Office Party Disaster"_s,
      u"Two Left Feet"_s, u"The Lost Luggage"_s, u"Crazy Neighbours"_s, u"Holiday Chaos"_s}},
    {{u"12"_s, u"Drama"_s},
     u"Drama"_s,
     {u"Quiet Rivers"_s, u"The Letter"_s, u"Winter Orchard"_s, u"A Distant Shore"_s,
      u"The Violin Maker"_s, u"Broken Compass"_s, u"Paper Lanterns"_s}},
    {{u"13"_s, u"Documentaries"_s},
     u"Documentary"_s,
     {u"Deep Ocean Life"_s, u"Mountains of the North"_s, u"The Bee Keepers"_s, u"City of Bridges"_s,
      u"Desert Stars"_s, u"Wild Wetlands"_s}},
    {{u"14"_s, u"Family"_s},
     u"Animation / Family"_s,
     {u"The Dragon Kite"_s, u"Robot Friends"_s, u"Penguin Parade"_s, u"The Magic Bakery"_s,
      u"Secret Treehouse"_s, u"Space Cadets"_s}},
    {{u"15"_s, u"Adult"_s},
     u"Romance"_s,
     {u"Adult Night Stories"_s, u"Midnight Affairs"_s, u"After Hours"_s}},
};

// A series to generate: seasons times episodesPerSeason episodes, e.g. 2 × 4 = 8 for show 301.
struct Show
{
    int id;
    QString name;
    Category category;
    QString genre;
    int seasons;
    int episodesPerSeason;
};

// Shows may share a category id; build() adds each id only once, so 301 and 302 share "Drama
// Series".
const QList<Show> kShows{
    {301, u"Sample Show"_s, {u"20"_s, u"Drama Series"_s}, u"Drama / Mystery"_s, 2, 4},
    {302, u"Harbour Lights"_s, {u"20"_s, u"Drama Series"_s}, u"Drama / Crime"_s, 3, 3},
    {303, u"The Tiny Explorers"_s, {u"21"_s, u"Kids Series"_s}, u"Animation / Kids"_s, 2, 3},
};

const QStringList kPeople{
    u"Mara Lindqvist"_s, u"Tomas Everly"_s,  u"Ines Carvalho"_s,  u"Jonah Whitfield"_s,
    u"Priya Raman"_s,    u"Oskar Brenner"_s, u"Lucia Ferrante"_s, u"Daniel Okafor"_s,
    u"Hana Sato"_s,      u"Felix Moreau"_s,  u"Agnes Kowalski"_s, u"Rui Tavares"_s,
};

const QStringList kPlots{
    u"A stubborn hero, an impossible deadline and a city that never sleeps."_s,
    u"Two strangers share a long journey and find more than they expected."_s,
    u"Old secrets surface when a family returns to the house by the sea."_s,
    u"A small team sets out to film what nobody has filmed before."_s,
    u"Everything that can go wrong does, and then a little more."_s,
    u"A friendship is tested on the longest night of the year."_s,
    u"A letter arrives twenty years late and changes a whole village."_s,
};

const QStringList kEpisodeNames{
    u"The Arrival"_s, u"Cold Water"_s,  u"Old Friends"_s, u"The Storm"_s,
    u"Lanterns"_s,    u"Home Again"_s,  u"The Key"_s,     u"Crossings"_s,
    u"Night Shift"_s, u"First Light"_s, u"The Bridge"_s,  u"Loose Ends"_s,
};

constexpr qint64 kFirstAdded = 1'700'000'000;

// Returns an element chosen uniformly by index from the list.
QString pick(QRandomGenerator &random, const QStringList &from)
{
    return from.at(int(random.bounded(quint32(from.size()))));
}

// Draws until three different names are found, so a repeated draw costs another pass; the twelve
// names in kPeople let the loop finish.
QString cast(QRandomGenerator &random)
{
    QStringList names;
    while (names.size() < 3) {
        const QString name = pick(random, kPeople);
        if (!names.contains(name))
            names.append(name);
    }
    return names.join(u',');
}

// Shaped like a video site's ids; made up, they lead nowhere.
QString trailerId(QRandomGenerator &random)
{
    static const QString alphabet =
        u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"_s;
    QString id;
    // Eleven characters, each drawn from the 64-character alphabet above.
    for (int i = 0; i < 11; ++i)
        id.append(alphabet.at(int(random.bounded(quint32(alphabet.size())))));
    return id;
}

QString date(QRandomGenerator &random, int fromYear, int toYear)
{
    // The day stops at 28 so every month gives a valid date; both years are included, e.g. 1988 to
    // 2024 draws from 37 years.
    return QDate(fromYear + int(random.bounded(quint32(toYear - fromYear + 1))),
                 1 + int(random.bounded(12u)), 1 + int(random.bounded(28u)))
        .toString(u"yyyy-MM-dd"_s);
}

// A rating out of 10 with one decimal and the same on five points.
std::pair<QString, double> rating(QRandomGenerator &random)
{
    // bounded(56u) yields 0 to 55, so ten runs from 4.0 to 9.5; for 6.2 the five-point value is
    // round(31.0) / 10 = 3.1.
    const double ten = 4.0 + random.bounded(56u) / 10.0;
    return {QString::number(ten, 'f', 1), std::round(ten * 5.0) / 10.0};
}

Catalogue build()
{
    Catalogue result;
    // Counts across all shelves, so movie ids run 201, 202 and on in shelf order, and medium and
    // added times keep stepping.
    int index = 0;
    for (const Shelf &shelf : kShelves) {
        result.movieCategories.append(shelf.category);
        for (const QString &title : shelf.titles) {
            Movie movie;
            movie.id = 201 + index;
            // Seeded by the movie id, so each movie's drawn fields depend only on its own id and
            // not on the movies before it.
            QRandomGenerator random(quint32(movie.id));
            movie.name = title;
            movie.categoryId = shelf.category.id;
            // The medium cycles with the running index; medium 1 is served as mkv, every other one
            // as mp4.
            movie.medium = index % kMovieMedia;
            movie.extension = movie.medium == 1 ? u"mkv"_s : u"mp4"_s;
            // Movies at index 4, 10, 16 and so on get no rating drawn, and their rating fields
            // keep their defaults.
            if (index % 6 != 4)
                std::tie(movie.rating, movie.rating5) = rating(random);
            movie.genre = shelf.genre;
            movie.director = pick(random, kPeople);
            movie.cast = cast(random);
            movie.released = date(random, 1988, 2024);
            movie.plot = pick(random, kPlots);
            movie.trailer = trailerId(random);
            // Added times step three days per movie, plus up to one day drawn from the movie's own
            // generator.
            movie.added = kFirstAdded + index * 3 * 86400 + random.bounded(86400u);
            result.movies.append(movie);
            ++index;
        }
    }

    // Counts across all shows, so episode names and media carry on from one show to the next
    // instead of restarting.
    int episodeIndex = 0;
    for (const Show &show : kShows) {
        bool known = false;
        // A linear scan keeps categories in order of first appearance and skips a category id that
        // is already listed.
        for (const Category &category : std::as_const(result.seriesCategories))
            known = known || category.id == show.category.id;
        if (!known)
            result.seriesCategories.append(show.category);

        Series series;
        QRandomGenerator random(quint32(show.id));
        series.id = show.id;
        series.name = show.name;
        series.categoryId = show.category.id;
        series.seasons = show.seasons;
        series.genre = show.genre;
        series.director = pick(random, kPeople);
        series.cast = cast(random);
        series.released = date(random, 2005, 2018);
        series.plot = pick(random, kPlots);
        series.trailer = trailerId(random);
        std::tie(series.rating, series.rating5) = rating(random);
        // Episode release dates count from the series release: one year later per season and a
        // week apart within a season.
        const QDate first = QDate::fromString(series.released, u"yyyy-MM-dd"_s);
        for (int s = 1; s <= show.seasons; ++s) {
            for (int e = 1; e <= show.episodesPerSeason; ++e) {
                Episode episode;
                // 30112: show 301, season 1, episode 2.
                episode.id = show.id * 100 + s * 10 + e;
                episode.seriesId = show.id;
                episode.season = s;
                episode.number = e;
                episode.name = kEpisodeNames.at(episodeIndex % kEpisodeNames.size());
                const QString code =
                    u"S%1E%2"_s.arg(s, 2, 10, QChar(u'0')).arg(e, 2, 10, QChar(u'0'));
                episode.title = u"%1 - %2 - %3"_s.arg(show.name, code, episode.name);
                // Same season and episode numbers as the title, in a separate form without the
                // episode name.
                episode.m3uName = u"%1 S%2 E%3"_s.arg(show.name)
                                      .arg(s, 2, 10, QChar(u'0'))
                                      .arg(e, 2, 10, QChar(u'0'));
                episode.plot = pick(random, kPlots);
                episode.released =
                    first.addYears(s - 1).addDays(7 * (e - 1)).toString(u"yyyy-MM-dd"_s);
                episode.rating = rating(random).first;
                episode.medium = episodeIndex % kEpisodeMedia;
                // One day per episode across all shows, plus up to a day of jitter.
                episode.added = kFirstAdded + episodeIndex * 86400 + random.bounded(86400u);
                // Leaves the series' modified time at the latest added time of its episodes.
                series.modified = std::max(series.modified, episode.added);
                series.episodes.append(episode);
                ++episodeIndex;
            }
        }
        result.series.append(series);
    }
    return result;
}

} // namespace

// Linear search; the pointer points into this catalogue, and nullptr means no movie has that id.
const Movie *Catalogue::movie(int id) const
{
    for (const Movie &movie : movies) {
        if (movie.id == id)
            return &movie;
    }
    return nullptr;
}

const Series *Catalogue::show(int id) const
{
    for (const Series &one : series) {
        if (one.id == id)
            return &one;
    }
    return nullptr;
}

const Episode *Catalogue::episode(int id) const
{
    // The owning show is found from the episode id by integer division: 30112 / 100 = 301.
    const Series *owner = show(id / 100);
    if (!owner)
        return nullptr;
    for (const Episode &episode : owner->episodes) {
        if (episode.id == id)
            return &episode;
    }
    return nullptr;
}

QString Catalogue::categoryName(const QString &id) const
{
    // Movie categories are searched before series categories; an unknown id gives an empty string.
    for (const QList<Category> *list : {&movieCategories, &seriesCategories}) {
        for (const Category &category : *list) {
            if (category.id == id)
                return category.name;
        }
    }
    return {};
}

const Catalogue &catalogue()
{
    // Built on the first call only; C++ initialises a function-local static once, even when
    // several threads call at the same time.
    static const Catalogue built = build();
    return built;
}

} // namespace SampleCatalogue
