#pragma once

// Every key that the program reads or writes, in one place. "core" keys live in the
// device's core box, "data" keys in the data box of the active playlist.

#include <QLatin1String>

namespace StoreKeys {
// core box
inline constexpr QLatin1String kWindowsDeviceId{"windows-device-id"};
inline constexpr QLatin1String kMacAddress{"mac-address"};
inline constexpr QLatin1String kDeviceKey{"device-key"};
inline constexpr QLatin1String kLockCode{"lock-code"};
inline constexpr QLatin1String kApiUrl{"api-url"};
inline constexpr QLatin1String kApiUrls{"api-urls"};
inline constexpr QLatin1String kMainUrl{"main-url"};
inline constexpr QLatin1String kLanguages{"languages"};
inline constexpr QLatin1String kLanguageCode{"language-code"};
inline constexpr QLatin1String kPlaylists{"playlists"};
inline constexpr QLatin1String kRecentPlaylistId{"recent-playlist-id"};
inline constexpr QLatin1String kTheme{"theme"};
inline constexpr QLatin1String kSubtitleSize{"subtitle-size"};
inline constexpr QLatin1String kStreamFormat{"stream-format"};
inline constexpr QLatin1String kTimeFormat{"time-format"};
inline constexpr QLatin1String kSortChannelType{"sort-channel-type"};
inline constexpr QLatin1String kSavedContentUpdateDate{"saved-content-update-date"};

// data box of the active playlist
inline constexpr QLatin1String kSavedMovieCategories{"saved-movie-categories"};
inline constexpr QLatin1String kSavedSeriesCategories{"saved-series-categories"};
inline constexpr QLatin1String kSavedChannelCategories{"saved-channel-categories"};
inline constexpr QLatin1String kSavedMovies{"saved-movies"};
inline constexpr QLatin1String kSavedSeries{"saved-series"};
inline constexpr QLatin1String kSavedChannels{"saved-channels"};
inline constexpr QLatin1String kSavedM3uData{"saved-m3u-data"};
// The "#EXTM3U" line's default headers, which the next download of the playlist sends.
inline constexpr QLatin1String kM3uHeaders{"m3u-headers"};
inline constexpr QLatin1String kLockedChannels{"locked-channels"};
inline constexpr QLatin1String kWatchedMovies{"watched-movies"};
inline constexpr QLatin1String kWatchedSeries{"watched-series"};
inline constexpr QLatin1String kWatchedEpisods{"watched-episods"};
inline constexpr QLatin1String kWatchedChannels{"watched-channels"};
inline constexpr QLatin1String kFavoriteMovies{"favorite-movies"};
inline constexpr QLatin1String kFavoriteSeries{"favorite-series"};
inline constexpr QLatin1String kFavoriteEpisods{"favorite-episods"};
inline constexpr QLatin1String kFavoriteChannels{"favorite-channels"};
inline constexpr QLatin1String kContinueWatchMovies{"continue-watch-movies"};
inline constexpr QLatin1String kContinueWatchEpisods{"continue-watch-episods"};

// Box names.
inline constexpr QLatin1String kCoreBoxName{"hive-vantri-box"};
inline constexpr QLatin1String kDataBoxPrefix{"vantri-"};
} // namespace StoreKeys
