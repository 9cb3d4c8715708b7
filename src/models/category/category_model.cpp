/*
 * Builds a shared category record from a map, or returns the reader's error when any of its reads
 * failed.
 */
#include "models/category/category_model.h"

Result<CategoryPtr> CategoryModel::fromJson(const JsonMap &map)
{
    LooseJson::FieldReader read(map);
    CategoryModel model;
    model.id = read.required("id");
    model.title = read.title("title");
    if (read.failed())
        return read.error();
    return std::make_shared<CategoryModel>(std::move(model));
}
