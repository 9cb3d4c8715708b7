#include "repositories/content/m3u_marks.h"

#include "repositories/content/xtream_catalogue.h"

#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"

using namespace Qt::StringLiterals;

namespace {

QSet<QString> setOf(const QStringList &list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

} // namespace

M3uMarks readM3uMarks(const StorageRepository &storage)
{
    M3uMarks marks;
    marks.favoriteMovies = setOf(storage.getFavoriteContents(ContentsType::movie));
    marks.watchedMovies = setOf(storage.getWatchedContents(ContentsType::movie));
    marks.favoriteSeries = setOf(storage.getFavoriteContents(ContentsType::series));
    marks.watchedSeries = setOf(storage.getWatchedContents(ContentsType::series));
    marks.favoriteEpisods = setOf(storage.getFavoriteContents(ContentsType::episod));
    marks.watchedEpisods = setOf(storage.getWatchedContents(ContentsType::episod));
    marks.favoriteChannels = setOf(storage.getFavoriteContents(ContentsType::channel));
    marks.watchedChannels = setOf(storage.getWatchedContents(ContentsType::channel));

    marks.movieProgress = XtreamCatalogue::progressIndex(
        StorageRepository::splitList(storage.getStringData(StoreKeys::kContinueWatchMovies)));
    return marks;
}

M3uTexts readM3uTexts()
{
    M3uTexts texts;
    texts.continueWatching =
        UtilRepository::getText(u"continue_watching"_s, texts.continueWatching);
    texts.movies = UtilRepository::getText(u"movies"_s, texts.movies);
    texts.recentlyViewed = UtilRepository::getText(u"recently_viewed"_s, texts.recentlyViewed);
    texts.series = UtilRepository::getText(u"series"_s, texts.series);
    texts.favorites = UtilRepository::getText(u"favorites"_s, texts.favorites);
    return texts;
}
