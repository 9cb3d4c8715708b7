#pragma once

// A season of a series.

#include <memory>

#include <QString>

#include "models/json/loose_json.h"

struct SeasonModel
{
    QString title;
    QString cover;
    QString seasonNumber; // "text of" the server's value: 2 gives "2", a missing one "null"

    static Result<std::shared_ptr<SeasonModel>> fromJson(const JsonMap &map);
};

using SeasonPtr = std::shared_ptr<SeasonModel>;
