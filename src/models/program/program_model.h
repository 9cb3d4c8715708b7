#pragma once

// One programme of a channel's guide. An Xtream title stays as the server sends it (base64
// of UTF-8) and is decoded only for display; an M3U playlist's guide (XMLTV) gives plain
// text, which `plainTitle` marks and display leaves as it is.

#include <memory>

#include <QMetaType>
#include <QString>

#include "models/json/loose_json.h"

struct ProgramModel
{
    QString id;
    QString title;
    QString startTimestamp; // decimal seconds since the Unix epoch
    QString stopTimestamp;
    bool hasArchive = false;
    bool plainTitle = false;
    QString description; // plain text, from XMLTV guides only

    // "id", "start_timestamp" and "stop_timestamp" must be text. "has_archive" counts when its
    // text is "1", so the integer 1 and the text "1" both do.
    static Result<std::shared_ptr<ProgramModel>> fromJson(const JsonMap &map);
};

using ProgramPtr = std::shared_ptr<ProgramModel>;
// Screens hand records through QML as opaque values.
Q_DECLARE_METATYPE(ProgramPtr)
