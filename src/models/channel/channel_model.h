#pragma once

// A live channel. `liked` and `watched` change in place; records compare by identity.

#include <memory>

#include <QList>
#include <QMetaType>
#include <QString>

#include "models/json/loose_json.h"
#include "models/program/program_model.h"

struct ChannelModel
{
    QString id;
    QString title;
    QString icon;
    QString extension;
    QString categoryId;
    QString m3uUrl;             // the entry's own stream address in M3U playlists, empty for Xtream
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
