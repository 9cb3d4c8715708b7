#pragma once

// What an M3U entry says about its stream beyond the address: the guide key and shift of
// its "#EXTINF" line, its catch-up, and the headers its provider wants, read from the
// "#EXTINF" attributes, the "#EXTVLCOPT:" and "#EXTHTTP:" directives before the address and
// the "|Name=value&..." suffix of the address. The "#EXTM3U" line gives defaults for all.
//
// Most entries carry none of it: the reader asks for extras only when a line had something,
// and entries with nothing of their own share the playlist's defaults (or have none).

#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include "catalogue/packed_records.h"
#include "models/stream/stream_extras.h"

namespace m3u {

// The "#EXTM3U" line.
struct PlaylistHeader
{
    QList<QByteArray> guideUrls;
    StreamHeaders headers;
    CatchUp catchUp;
};

// The attributes of "#EXTM3U" or "#EXTINF" that go into StreamExtras; views into the line.
struct ExtraAttributes
{
    QByteArrayView tvgId;
    QByteArrayView tvgShift;
    QByteArrayView catchUpType;
    QByteArrayView catchUpDays;
    QByteArrayView catchUpSource;
    QByteArrayView userAgent;
    QByteArrayView referrer;
    bool any = false;

    // Takes the attribute if it is one of these (the first of each counts); false if not.
    bool take(QByteArrayView key, QByteArrayView value);
};

// The "#EXTM3U" line of text, if its first line is one.
PlaylistHeader readPlaylistHeader(QByteArrayView text);

// "default", "append", "shift", "flussonic"/"fs", "xc" in any letter case; None otherwise.
CatchUpType catchUpType(QByteArrayView text);

// Sets one header by its name (User-Agent, Referer or any other, any letter case), over an
// earlier value of the same name. An empty value is dropped; so is a header whose name or
// value holds a control byte (a line break, a NUL, ...), and its name is kept in `dropped`.
void setHeader(StreamHeaders &headers, QByteArrayView name, QByteArrayView value);

// An address without its "|Name=value&..." suffix, and the suffix (empty without one).
struct SplitAddress
{
    QByteArrayView address;
    QByteArrayView suffix;
};
SplitAddress splitAddress(QByteArrayView url);

// The headers as request header pairs (the stream's and the playlist's downloads).
QList<std::pair<QByteArray, QByteArray>> headerPairs(const StreamHeaders &headers);

// The extras of the entries of one reader (one thread).
class ExtrasBuilder
{
public:
    // `defaults` is null when the playlist's "#EXTM3U" line says nothing. Extras are made
    // in `records`, and guide keys are slices of the playlist's text.
    ExtrasBuilder(const StreamExtrasPtr &defaults, packed::RecordBlocks &records,
                  packed::SharedSlices &slices);

    // The extras of an entry from its "#EXTINF" attributes, its "#EXTVLCOPT:"/"#EXTHTTP:"
    // lines and its address suffix; the guide key, shift and catch-up only for a `live`
    // channel. Equal to the previous entry's, it is the same pointer.
    StreamExtrasPtr build(const ExtraAttributes &attributes,
                          const std::vector<QByteArrayView> &directives, QByteArrayView suffix,
                          bool live);

private:
    StreamExtrasPtr m_defaults;
    StreamExtrasPtr m_last;
    packed::RecordBlocks &m_records;
    packed::SharedSlices &m_slices;
};

} // namespace m3u
