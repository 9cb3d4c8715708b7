#pragma once

// An episode of a series. `liked`, `watched` and `progress` change in place; records compare
// by identity.
// Addresses (`icon`, `m3uUrl`) are kept as their UTF-8 bytes: they are most of a catalogue's
// text and would take twice the room as UTF-16. An M3U entry's may share the memory of the
// playlist's text and then do not end in '\0': read them by their size.

#include <memory>

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include "models/json/loose_json.h"
#include "models/stream/stream_extras.h"

struct EpisodModel
{
    QString id;
    QString seriesId;
    QString title;
    QByteArray icon; // UTF-8
    QString season;
    QString extension;
    QByteArray m3uUrl;
    StreamExtrasPtr extras; // M3U entries only; nullptr when the entry says nothing
    double progress = 0.0;
    bool liked = false;
    bool watched = false;

    // "id" must be text. "season" is the text of its value, "1" when missing;
    // "container_extension" is kept only when it is a plain extension, otherwise "mp4".
    static Result<std::shared_ptr<EpisodModel>> fromJson(const JsonMap &map);
};

using EpisodPtr = std::shared_ptr<EpisodModel>;
Q_DECLARE_METATYPE(EpisodPtr)
