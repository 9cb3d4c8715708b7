#pragma once

// An episode of a series. `liked`, `watched` and `progress` change in place; records compare
// by identity.

#include <memory>

#include <QMetaType>
#include <QString>

#include "models/json/loose_json.h"

struct EpisodModel
{
    QString id;
    QString seriesId;
    QString title;
    QString icon;
    QString season;
    QString extension;
    QString m3uUrl;
    double progress = 0.0;
    bool liked = false;
    bool watched = false;

    // "id" must be text. "season" is the text of its value, "1" when missing;
    // "container_extension" is kept only when it is a plain extension, otherwise "mp4".
    static Result<std::shared_ptr<EpisodModel>> fromJson(const JsonMap &map);
};

using EpisodPtr = std::shared_ptr<EpisodModel>;
Q_DECLARE_METATYPE(EpisodPtr)
