#pragma once

// A live channel. `liked` and `watched` change in place; records compare by identity.
// Addresses (`icon`, `m3uUrl`) are kept as their UTF-8 bytes: they are most of a catalogue's
// text and would take twice the room as UTF-16. An M3U entry's may share the memory of the
// playlist's text and then do not end in '\0': read them by their size.

#include <memory>

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include "models/json/loose_json.h"
#include "models/program/program_model.h"
#include "models/stream/stream_extras.h"

struct ChannelModel
{
    QString id;
    QString title;
    QByteArray icon; // UTF-8
    QString extension;
    QString categoryId;
    QByteArray m3uUrl;          // the entry's own stream address in M3U playlists, empty for Xtream
    StreamExtrasPtr extras;     // M3U entries only; nullptr when the entry says nothing
    QList<ProgramPtr> programs; // the loaded guide; never set by fromJson
    bool hasArchive = false;
    bool liked = false;
    bool watched = false;

    // From a server's live stream object (or the M3U parser's map of the same shape).
    // "container_extension" is kept only when it is a plain extension, otherwise "ts";
    // "tv_archive" counts only as the integer 1.
    static Result<std::shared_ptr<ChannelModel>> fromJson(const JsonMap &map);
};

using ChannelPtr = std::shared_ptr<ChannelModel>;
// Screens hand records through QML as opaque values.
Q_DECLARE_METATYPE(ChannelPtr)
