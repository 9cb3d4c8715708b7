/*
 * Builds an episode record from a catalogue map through FieldReader, which keeps the first failure
 * for one check at the end. Addresses are stored as their UTF-8 bytes.
 */
#include "models/series/episod_model.h"

using namespace Qt::StringLiterals;

Result<EpisodPtr> EpisodModel::fromJson(const JsonMap &map)
{
    LooseJson::FieldReader read(map);
    EpisodModel model;
    model.id = read.required("id");
    model.seriesId = LooseJson::textOf(read.value("series_id"));
    model.title = read.textOr("title", u"Unknown"_s);
    model.icon = read.textOr("movie_image", QString()).toUtf8();
    const LooseValue &season = read.value("season");
    // A missing or null season becomes "1"; otherwise its text of, so 2 gives "2" and 2.0 gives
    // "2.0".
    model.season = season.isAbsent() ? u"1"_s : LooseJson::textOf(season);
    model.extension = LooseJson::plainExtensionOr(read.value("container_extension"), u"mp4"_s);
    model.m3uUrl = read.textOr("m3u_url", QString()).toUtf8();
    model.liked = read.flagOr("liked", false);
    model.watched = read.flagOr("watched", false);
    model.progress = read.realOr("progress", 0.0);
    read.validate("added");
    if (read.failed())
        return read.error();
    return std::make_shared<EpisodModel>(std::move(model));
}
