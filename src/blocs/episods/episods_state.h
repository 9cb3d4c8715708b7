#pragma once

#include <QList>
#include <QString>

#include "models/content/content_model.h"
#include "models/json/loose_json.h"
#include "models/series/episod_model.h"
#include "models/series/season_model.h"
#include "shared/utils/enums.h"

struct EpisodsState
{
    EpisodsProcessStatus status = EpisodsProcessStatus::INIT;
    QList<SeasonPtr> seasons; // those with episodes, in the order of the episode groups
    QList<EpisodPtr> episods; // all of them, season by season
    QString searchTitle;
    int selectedSeasonIndex = 0;
    int selectedEpisodIndex = -1;

    [[nodiscard]] EpisodsState withStatus(EpisodsProcessStatus next) const
    {
        EpisodsState copy = *this;
        copy.status = next;
        return copy;
    }
    QString toString() const { return QStringLiteral("state is {") + enumText(status) + u'}'; }

    // Records compare by identity; the selections do not count, which is why a selection
    // passes through SELECTED_EPISOD before it lands as SELECTED_SEASON.
    bool operator==(const EpisodsState &other) const
    {
        return status == other.status && seasons == other.seasons && episods == other.episods &&
               searchTitle == other.searchTitle;
    }
};

struct LoadEpisods
{
    ContentPtr content; // the series
    JsonMap details;    // the server's series info; unused for M3U playlists
};
struct ClearEpisods
{};
struct SelectEpisod
{
    bool isSeason = false;
    int index = 0;
};
struct WatchedEpisod
{
    QString key; // series id + "-" + episode id
};
struct AddToContinueEpisods
{
    QString key; // series id + ":" + episode id
    double progress = 0.0;
};
