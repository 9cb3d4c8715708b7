#pragma once

// What an M3U entry says about its stream beyond the address: its guide key, its archive
// (catch-up) and the HTTP headers its provider wants. Shared, immutable, and absent
// (nullptr) on the records of entries that say nothing of it, which are most of them.

#include <memory>
#include <utility>

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

// Request headers of one stream. Names and values never contain a control byte (the reader
// drops such a header and keeps its name in `dropped`). Values are never logged: cookies and
// tokens travel in them.
struct StreamHeaders
{
    QByteArray userAgent;
    QByteArray referrer;
    QList<std::pair<QByteArray, QByteArray>> fields; // any other, e.g. "Cookie"
    QByteArrayList dropped; // names of headers left out, control bytes shown as '?'

    bool isEmpty() const { return userAgent.isEmpty() && referrer.isEmpty() && fields.isEmpty(); }
    // Header names only, for reports ("User-Agent", "Referer", "Cookie").
    QByteArrayList names() const
    {
        QByteArrayList list;
        if (!userAgent.isEmpty())
            list.append("User-Agent");
        if (!referrer.isEmpty())
            list.append("Referer");
        for (const auto &field : fields)
            list.append(field.first);
        return list;
    }
    bool operator==(const StreamHeaders &) const = default;
};

enum class CatchUpType : quint8 {
    None,
    Default,   // "default": the source is the whole address, with placeholders
    Append,    // "append": the source is added to the stream address
    Shift,     // "shift": ?utc=START&lutc=NOW added to the stream address
    Flussonic, // "flussonic" / "fs": the archive path of a Flussonic-style server
    Xc         // "xc": the Xtream timeshift path built from the stream address
};

struct CatchUp
{
    CatchUpType type = CatchUpType::None;
    int days = 0;      // depth of the archive; 0 when the playlist does not say
    QByteArray source; // "catchup-source", placeholders unexpanded
};

struct StreamExtras
{
    QByteArray tvgId;         // the guide's channel id, as written
    double tvgShiftHours = 0; // "tvg-shift": added to the guide's times for this channel
    CatchUp catchUp;
    StreamHeaders headers; // the entry's own merged over the playlist's defaults
};

using StreamExtrasPtr = std::shared_ptr<const StreamExtras>;
