#pragma once

// A category of channels, movies or series, or one of the pseudo-categories that the loaders
// put in front ("all", "favorites", "recent", "continue-watching").

#include <memory>

#include <QString>

#include "models/json/loose_json.h"

struct CategoryModel
{
    QString id;
    QString title;

    // "id" must be text; "title" is the text of any value, "Unknown" when missing or empty.
    static Result<std::shared_ptr<CategoryModel>> fromJson(const JsonMap &map);
};

using CategoryPtr = std::shared_ptr<CategoryModel>;
