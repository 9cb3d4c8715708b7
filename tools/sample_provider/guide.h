#pragma once

// The XMLTV guide that the sample provider's M3U playlist points at with url-tvg.

#include <QByteArray>
#include <QtGlobal>

namespace SampleGuide {

// Offset written into every programme time, so that a reader that drops it is an hour off.
inline constexpr int kOffsetSeconds = 3600;
inline constexpr qint64 kSlotSeconds = 1800;

// Half-hour programmes for every channel of the M3U playlist and one it does not have,
// from yesterday 00:00 (in the guide's offset) to at least two days after `now`.
QByteArray xmltv(qint64 now);
// `data` in the gzip format, as guides are served.
QByteArray gzip(const QByteArray &data);

} // namespace SampleGuide
