#pragma once

// The sample provider's on-demand catalogue: made-up films and shows with everything a
// details page shows (ratings, genres, plots, trailer ids, dates). It is built once from
// fixed seeds, so every run and every test sees the same titles, ids and values.
//
// Many titles share one generated medium (`medium`), so that the first playback of each
// title does not cost an ffmpeg run of its own.

#include <QList>
#include <QString>

namespace SampleCatalogue {

inline constexpr int kMovieMedia = 3;
inline constexpr int kEpisodeMedia = 2;
inline constexpr int kMovieSeconds = 90;
inline constexpr int kEpisodeSeconds = 75;

struct Category
{
    QString id;
    QString name;
};

struct Movie
{
    int id = 0;
    QString name;
    QString categoryId;
    QString extension;
    int medium = 0; // 0 .. kMovieMedia - 1
    QString rating; // "" for some, as real providers send it
    double rating5 = 0;
    QString genre;
    QString director;
    QString cast;
    QString released; // yyyy-MM-dd
    QString plot;
    QString trailer; // a made-up id of 11 characters
    qint64 added = 0;
};

struct Episode
{
    int id = 0;
    int seriesId = 0;
    int season = 0;
    int number = 0;
    QString name;    // "Cold Water"
    QString title;   // "Harbour Lights - S01E02 - Cold Water", as get_series_info has it
    QString m3uName; // "Harbour Lights S01 E02", as the M3U export has it
    QString plot;
    QString released;
    QString rating;
    int medium = 0; // 0 .. kEpisodeMedia - 1
    qint64 added = 0;
};

struct Series
{
    int id = 0;
    QString name;
    QString categoryId;
    int seasons = 0;
    QString genre;
    QString director;
    QString cast;
    QString released;
    QString plot;
    QString trailer;
    QString rating;
    double rating5 = 0;
    qint64 modified = 0;
    QList<Episode> episodes; // season by season
};

struct Catalogue
{
    QList<Category> movieCategories;
    QList<Category> seriesCategories;
    QList<Movie> movies;
    QList<Series> series;

    const Movie *movie(int id) const;
    const Series *show(int id) const;
    const Episode *episode(int id) const;
    QString categoryName(const QString &id) const;
};

const Catalogue &catalogue();

} // namespace SampleCatalogue
