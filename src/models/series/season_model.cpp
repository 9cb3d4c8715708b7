/*
 * Builds a season record from a catalogue map. "releaseDate" and "cover_big" are not kept, but a
 * present non-text value there fails the whole record.
 */
#include "models/series/season_model.h"

using namespace Qt::StringLiterals;

Result<SeasonPtr> SeasonModel::fromJson(const JsonMap &map)
{
    LooseJson::FieldReader read(map);
    SeasonModel model;
    model.title = read.textOr("name", u"Unknown"_s);
    model.cover = read.textOr("cover", QString());
    model.seasonNumber = LooseJson::textOf(read.value("season_number"));
    read.validate("releaseDate");
    read.validate("cover_big");
    if (read.failed())
        return read.error();
    return std::make_shared<SeasonModel>(std::move(model));
}
