/*
 * Builds the two inputs of parseM3u() from the services: readM3uMarks() turns the stored favourite
 * and watched lists of each kind, plus the movie continue-watching list, into lookup sets and a
 * progress index, and readM3uTexts() fetches the pseudo-category titles.
 */
#include "repositories/content/m3u_marks.h"

#include "catalogue/xtream_catalogue.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"

using namespace Qt::StringLiterals;
using XtreamCatalogue::markSet;

M3uMarks readM3uMarks(const StorageRepository &storage)
{
    M3uMarks marks;
    marks.favoriteMovies = markSet(storage.getFavoriteContents(ContentsType::movie));
    marks.watchedMovies = markSet(storage.getWatchedContents(ContentsType::movie));
    marks.favoriteSeries = markSet(storage.getFavoriteContents(ContentsType::series));
    marks.watchedSeries = markSet(storage.getWatchedContents(ContentsType::series));
    marks.favoriteEpisods = markSet(storage.getFavoriteContents(ContentsType::episod));
    marks.watchedEpisods = markSet(storage.getWatchedContents(ContentsType::episod));
    marks.favoriteChannels = markSet(storage.getFavoriteContents(ContentsType::channel));
    marks.watchedChannels = markSet(storage.getWatchedContents(ContentsType::channel));

    // The continue-watching movies are stored as one string under a store key; it is split into a
    // list before being indexed by id.
    marks.movieProgress = XtreamCatalogue::progressIndex(
        StorageRepository::splitList(storage.getStringData(StoreKeys::kContinueWatchMovies)));
    return marks;
}

M3uTexts readM3uTexts()
{
    M3uTexts texts;
    // Each field's initial value in M3uTexts is passed as the fallback for its text key.
    texts.continueWatching =
        UtilRepository::getText(u"continue_watching"_s, texts.continueWatching);
    texts.movies = UtilRepository::getText(u"movies"_s, texts.movies);
    texts.recentlyViewed = UtilRepository::getText(u"recently_viewed"_s, texts.recentlyViewed);
    texts.series = UtilRepository::getText(u"series"_s, texts.series);
    texts.favorites = UtilRepository::getText(u"favorites"_s, texts.favorites);
    return texts;
}
