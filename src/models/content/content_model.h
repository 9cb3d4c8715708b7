#pragma once

// A movie or a series (one record serves both). `liked`, `watched` and `progress` change in
// place while successive states share the record; records compare by identity.
// Addresses (`icon`, `m3uUrl`) are kept as their UTF-8 bytes: they are most of a catalogue's
// text and would take twice the room as UTF-16. An M3U entry's may share the memory of the
// playlist's text and then do not end in '\0': read them by their size.

#include <memory>

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include "models/json/loose_json.h"
#include "models/series/episod_model.h"
#include "models/series/season_model.h"
#include "models/stream/stream_extras.h"

struct ContentModel
{
    QString id;
    QString categoryId;
    QString title;
    QByteArray icon; // UTF-8
    QString rating;
    QString rating5; // on a five-point scale
    QString extension;
    QString added;
    QByteArray m3uUrl;
    StreamExtrasPtr extras; // M3U entries only; nullptr when the entry says nothing
    // The fields that few records have sit behind one pointer, which costs the hundred
    // thousand others less than their empty values would.
    // A series' trailer; servers rarely give one for a movie.
    const QString &trailer() const { return m_rare ? m_rare->trailer : kNone.trailer; }
    void setTrailer(const QString &trailer);
    // Filled only for series of M3U playlists; empty otherwise.
    const QList<SeasonPtr> &seasons() const { return m_rare ? m_rare->seasons : kNone.seasons; }
    const QList<EpisodPtr> &episods() const { return m_rare ? m_rare->episods : kNone.episods; }
    // Appends to both lists.
    void addSeriesParts(const QList<SeasonPtr> &seasons, const QList<EpisodPtr> &episods);
    double progress = 0.0; // played fraction of a movie, from the continue-watching list
    bool liked = false;
    bool watched = false;

    // From the record map the loaders build. "id" and "category_id" must be text;
    // "progress", when present, must be a real number.
    static Result<std::shared_ptr<ContentModel>> fromJson(const JsonMap &map);

private:
    struct Rare
    {
        QString trailer;
        QList<SeasonPtr> seasons;
        QList<EpisodPtr> episods;
    };
    Rare &rare();

    static inline const Rare kNone;
    std::unique_ptr<Rare> m_rare;
};

using ContentPtr = std::shared_ptr<ContentModel>;
Q_DECLARE_METATYPE(ContentPtr)
