/*
 * Builds the sample provider's XMLTV guide and gzips it for serving. xmltv() lists one guide
 * channel for each M3U channel plus one the playlist lacks, then writes the same run of half-hour
 * programmes for each one. writeProgramme() fills each slot with a title and description that
 * rotate through kThemes. Every time carries the fixed kOffsetSeconds offset, so the output
 * depends only on `now`. gzip() wraps any byte array in one deflate pass.
 */
#include "guide.h"

#include <zlib.h>

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <QXmlStreamWriter>

#include "live_channels.h"

using namespace Qt::StringLiterals;

namespace SampleGuide {
namespace {

// Some with characters outside ASCII and an ampersand, which the writer escapes.
const QStringList kThemes{
    u"Morning Briefing"_s, u"Café Society"_s, u"World Report"_s,  u"News & Views"_s,
    u"Über den Wolken"_s,  u"Night Watch"_s,  u"Señor Weather"_s, u"The Long Game"_s,
};

// Formats a time as XMLTV wants it, with the offset always written as +0100; this text matches
// kOffsetSeconds only while `at` is in the guide's zone, as xmltv() makes it.
QString guideTime(const QDateTime &at)
{
    return at.toString(u"yyyyMMddHHmmss"_s) + u" +0100"_s;
}

// Writes one programme element of kSlotSeconds length; `slot` picks the theme and the title
// number, so equal slots on different channels get equal titles.
void writeProgramme(QXmlStreamWriter &xml, const QString &channel, const QDateTime &start, int slot)
{
    const QDateTime stop = start.addSecs(kSlotSeconds);
    xml.writeStartElement(u"programme"_s);
    xml.writeAttribute(u"start"_s, guideTime(start));
    xml.writeAttribute(u"stop"_s, guideTime(stop));
    xml.writeAttribute(u"channel"_s, channel);
    // Themes repeat every eight slots: slot 9 takes index 9 % 8 = 1.
    const QString theme = kThemes.at(slot % kThemes.size());
    xml.writeStartElement(u"title"_s);
    xml.writeAttribute(u"lang"_s, u"en"_s);
    // The number after the theme runs 1..48 and restarts each day of half-hour slots; slot 9 gives
    // "Café Society 10", slot 48 gives "Morning Briefing 1".
    xml.writeCharacters(u"%1 %2"_s.arg(theme).arg(slot % 48 + 1));
    xml.writeEndElement();
    xml.writeStartElement(u"desc"_s);
    xml.writeAttribute(u"lang"_s, u"en"_s);
    // Both clock times are read in the guide's zone, so they agree with the start and stop
    // attributes.
    xml.writeCharacters(u"%1, from %2 to %3 — a generated programme."_s.arg(
        theme, start.toString(u"HH:mm"_s), stop.toString(u"HH:mm"_s)));
    xml.writeEndElement();
    xml.writeEndElement();
}

} // namespace

// The XML is built in memory, channels first and programmes after, as XMLTV orders them.
QByteArray xmltv(qint64 now)
{
    // A fixed offset and not a named zone, so days are always exactly 48 slots and there are no
    // daylight-saving jumps.
    const QTimeZone zone(kOffsetSeconds);
    // Midnight of the current day as seen in the guide's zone, which may differ from UTC's day
    // near midnight.
    const QDateTime today(QDateTime::fromSecsSinceEpoch(now, zone).date(), {0, 0}, zone);
    const QDateTime first = today.addDays(-1);
    // From yesterday 00:00 to the start of the day three days on: 96 hours, 192 programmes per
    // channel. Because `now` is before tomorrow 00:00, this covers at least two days past it.
    const QDateTime end = today.addDays(3);

    // The guide's view of a channel: its XMLTV id and the display name a reader matches against.
    struct Listed
    {
        QString id;
        QString name;
    };
    QList<Listed> channels;
    for (const SampleChannels::Channel &channel : SampleChannels::m3uChannels())
        // Matched by name only: the playlist has no tvg-id for it, and the case differs.
        channels.append({channel.guideId, channel.tvgId ? channel.name : channel.name.toLower()});
    // A channel that appears in the guide but in no playlist, so a reader has to skip guide
    // entries it cannot place.
    channels.append({u"elsewhere.sample"_s, u"Sample Elsewhere"_s});

    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDTD(u"<!DOCTYPE tv SYSTEM \"xmltv.dtd\">"_s);
    xml.writeStartElement(u"tv"_s);
    xml.writeAttribute(u"generator-info-name"_s, u"vantri-sample-provider"_s);
    // Every channel element is written before any programme.
    for (const Listed &channel : std::as_const(channels)) {
        xml.writeStartElement(u"channel"_s);
        xml.writeAttribute(u"id"_s, channel.id);
        xml.writeTextElement(u"display-name"_s, channel.name);
        xml.writeEndElement();
    }
    for (const Listed &channel : std::as_const(channels)) {
        // The slot count restarts for each channel, so all channels show the same titles at the
        // same times.
        int slot = 0;
        // QDateTime comparison, so the last slot starts half an hour before `end`.
        for (QDateTime at = first; at < end; at = at.addSecs(kSlotSeconds))
            writeProgramme(xml, channel.id, at, slot++);
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

// Compresses `data` in one deflate call; the result is empty when zlib fails to start or does not
// finish.
QByteArray gzip(const QByteArray &data)
{
    z_stream stream{};
    // 16 above the window bits asks zlib for the gzip wrapper instead of its own.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the largest possible output for this input, so one Z_FINISH call has room
    // to end the stream.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    // Only Z_STREAM_END means the whole gzip member, trailer included, was written.
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    // Trims the buffer to what zlib really wrote, before the stream is freed.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return done ? out : QByteArray();
}

} // namespace SampleGuide
