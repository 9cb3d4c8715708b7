#pragma once

// Contract: parseM3u() turns the text of an M3U playlist into the catalogue of the playlist:
// live channels, movies, and series with their seasons and episodes, each kind with its
// categories (in order of first appearance, behind the pseudo-categories). It is a pure
// function of its arguments, safe to run on a worker thread (QtConcurrent::run); nothing it
// returns is shared with anyone else yet.
//
// The parser is tolerant: a bad entry is skipped and listed in `skipped`, the rest of the
// file still counts. Real playlists need more than the plain rules:
// - every "#EXTINF" line starts an entry, whatever its duration, and no "tvg-" text is needed;
// - the address is the first line after "#EXTINF" that is neither empty nor a "#" directive
//   (#EXTVLCOPT, #KODIPROP, #EXTGRP stand in between); http and https addresses are kept;
// - CRLF and CR line ends, a UTF-8 byte order mark and surrounding spaces are dropped;
// - attributes are read only before the title comma (the first comma outside quotes);
//   without a tvg-name the name is the display text after that comma; without a
//   group-title an "#EXTGRP:" directive of the entry gives the group;
// - ids of movies, channels and episodes come from the stream address (m3uStreamId), so
//   favourites and resume points survive an edited playlist;
// - a "/series/" address whose name has no season marker ("S" and two digits) is a live
//   channel rather than a lost entry.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "catalogue/m3u/m3u_extras.h"
#include "models/category/category_model.h"
#include "models/channel/channel_model.h"
#include "models/content/content_model.h"

// The personal lists of the playlist, read before parsing.
struct M3uMarks
{
    QSet<QString> favoriteMovies;
    QSet<QString> watchedMovies;
    QSet<QString> favoriteSeries;
    QSet<QString> watchedSeries;
    QSet<QString> favoriteEpisods; // series id + "-" + episode id
    QSet<QString> watchedEpisods;
    QSet<QString> favoriteChannels;
    QSet<QString> watchedChannels;
    // Movie id -> played fraction, from the continue-watching list, so that resume points
    // (and the "continue-watching" category) survive a restart as they do for Xtream.
    QHash<QString, double> movieProgress;
};

// Titles of the pseudo-categories, in the user's language.
struct M3uTexts
{
    QString continueWatching = QStringLiteral("Continue Watching");
    QString movies = QStringLiteral("Movies");
    QString recentlyViewed = QStringLiteral("Recently Viewed");
    QString series = QStringLiteral("Series");
    QString favorites = QStringLiteral("Favorites");
};

struct M3uSkipped
{
    qsizetype entry = 0; // number of the "#EXTINF" line, from 0
    QString reason;
};

struct M3uCatalogue
{
    QList<CategoryPtr> movieCategories;
    QList<CategoryPtr> seriesCategories;
    QList<CategoryPtr> channelCategories;
    QList<ContentPtr> movies;
    QList<ContentPtr> series; // each with its seasons and episods
    QList<ChannelPtr> channels;
    QList<M3uSkipped> skipped;
    qsizetype entries = 0; // "#EXTINF" lines seen
    qsizetype episods = 0;
    // From the "#EXTM3U" line: the guide addresses ("url-tvg", "x-tvg-url"; comma lists
    // split) and the playlist's default headers, which its guide download uses too.
    QList<QByteArray> guideUrls;
    StreamHeaders headers;
    qsizetype withHeaders = 0; // entries that carry headers of their own or the defaults
};

// The attributes of one "#EXTINF" line that the catalogue uses.
struct M3uExtInf
{
    QByteArrayView tvgName;
    QByteArrayView tvgLogo;
    QByteArrayView groupTitle;
    QByteArrayView title; // display text after the title comma
    bool hasGroupTitle = false;
    m3u::ExtraAttributes extras; // guide key, catch-up and headers
};

// Reads one "#EXTINF:" line (without its line end). The views point into `line`.
M3uExtInf parseExtInf(QByteArrayView line);

// The id of the stream at `url`: twelve hex digits of a fixed 64-bit hash of its bytes,
// the same on every machine and in every version. A repeated address gets "_2", "_3", ...
// from the parser (no "-", ":" or "," in ids: the personal lists use them as separators).
QString m3uStreamId(QByteArrayView url);

// With shares > 1 the text is read in that many shares on as many threads; the result does
// not depend on the number of shares.
M3uCatalogue parseM3u(QByteArray text, M3uMarks marks, M3uTexts texts, int shares = 0);
