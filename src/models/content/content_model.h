#pragma once

// A movie or a series (one record serves both). `liked`, `watched` and `progress` change in
// place while successive states share the record; records compare by identity.

#include <memory>

#include <QList>
#include <QMetaType>
#include <QString>

#include "models/json/loose_json.h"
#include "models/series/episod_model.h"
#include "models/series/season_model.h"

struct ContentModel
{
    QString id;
    QString categoryId;
    QString title;
    QString icon;
    QString rating;
    QString rating5; // on a five-point scale
    QString extension;
    QString added;
    QString m3uUrl;
    QString trailer;
    // Filled only for series of M3U playlists; empty otherwise.
    QList<SeasonPtr> seasons;
    QList<EpisodPtr> episods;
    double progress = 0.0; // played fraction of a movie, from the continue-watching list
    bool liked = false;
    bool watched = false;

    // From the record map the loaders build. "id" and "category_id" must be text;
    // "progress", when present, must be a real number.
    static Result<std::shared_ptr<ContentModel>> fromJson(const JsonMap &map);
};

using ContentPtr = std::shared_ptr<ContentModel>;
Q_DECLARE_METATYPE(ContentPtr)
