#pragma once

// The archive (catch-up) address of a programme on an M3U channel, built from the channel's
// "catchup" attributes as players commonly read them. Pure functions; times are seconds
// since the Unix epoch, and every date or time written into an address is in UTC.
//
// By type:
// - default: the catch-up source is the whole address (without one, the stream address);
// - append: the source is added to the stream address;
// - shift: "?utc=START&lutc=NOW" (or "&..." after a query) is added to the stream address;
// - flussonic: ".../NAME.m3u8" becomes ".../NAME-START-DURATION.m3u8" (NAME "index", "video"
//   or "mono"), ".../mpegts" becomes ".../timeshift_abs-START.ts"; the query stays;
// - xc: an Xtream address ".../[live/]USER/PASS/ID[.EXT]" becomes
//   ".../timeshift/USER/PASS/MINUTES/Y-m-d:H-M/ID.EXT" (".ts" without an extension).
// Where flussonic or xc cannot read the stream address, a source, if any, is used as for
// default.
//
// Placeholders: {utc} {start} {utcend} {end} {lutc} {now} {timestamp} {duration} {offset}
// (seconds; offset is from the start to now), {Y} {m} {d} {H} {M} {S} (the start), the
// "${start}" "${end}" "${timestamp}" "${duration}" "${offset}" forms, a divisor
// ("{duration:60}" gives minutes) and a format ("{utc:Y-m-d H:M:S}", also for {utcend} and
// {lutc}). Anything else in braces stays as written.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "models/stream/stream_extras.h"

struct CatchUpTimes
{
    qint64 start = 0;
    qint64 stop = 0;
    qint64 now = 0;
};

// `text` with its placeholders replaced.
QByteArray expandCatchUpPlaceholders(QByteArrayView text, const CatchUpTimes &times);

// The archive address of the programme; empty when the channel has no catch-up or its
// address cannot be built.
QString catchUpUrl(QByteArrayView streamUrl, const CatchUp &catchUp, const CatchUpTimes &times);

// Whether the channel's archive holds the programme: it has ended, and it started within
// the archive's depth (when the playlist gives one).
bool catchUpAvailable(const CatchUp &catchUp, const CatchUpTimes &times);
