#pragma once

// One programme of a channel's guide. The title stays as the server sends it (base64 of
// UTF-8); it is decoded only for display.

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

    // "id", "start_timestamp" and "stop_timestamp" must be text. "has_archive" counts when its
    // text is "1", so the integer 1 and the text "1" both do.
    static Result<std::shared_ptr<ProgramModel>> fromJson(const JsonMap &map);
};

using ProgramPtr = std::shared_ptr<ProgramModel>;
// Screens hand records through QML as opaque values.
Q_DECLARE_METATYPE(ProgramPtr)
