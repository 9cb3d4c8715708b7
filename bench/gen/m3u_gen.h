#pragma once

// Deterministic M3U playlists in the shape that Xtream-style providers export
// ("#EXTINF:-1 tvg-id tvg-name tvg-logo group-title", then the stream address): live
// channels, /movie/ and /series/ addresses, episodes named "Show S01 E01" in runs by series
// and season, entries in runs by group. The same arguments always give the same bytes.

#include <QByteArray>

// About 270 bytes per entry, so 500,000 entries come to about 136 MB.
QByteArray generateM3u(qsizetype entries, quint64 seed = 1);
