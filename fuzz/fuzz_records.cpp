// Feeds arbitrary text to the loose JSON reader and every record builder: an object, or each
// object of an array, goes through all six fromJson. Nothing may crash; "text of" must give
// a text for every value, and a real's text must read back as the same number.

#include <cstdint>
#include <cstdlib>

#include "models/category/category_model.h"
#include "models/channel/channel_model.h"
#include "models/content/content_model.h"
#include "models/program/program_model.h"
#include "models/series/episod_model.h"
#include "models/series/season_model.h"

namespace {

// Catalogue elements are small; big inputs only slow the search.
constexpr size_t kMaxInput = 64 * 1024;

void buildAll(const JsonMap &map)
{
    (void)CategoryModel::fromJson(map);
    (void)ChannelModel::fromJson(map);
    (void)ContentModel::fromJson(map);
    (void)SeasonModel::fromJson(map);
    (void)EpisodModel::fromJson(map);
    (void)ProgramModel::fromJson(map);
    for (const auto &[key, value] : map.entries()) {
        const QString text = LooseJson::textOf(value);
        // A real's text reads back as the same number.
        if (value.kind() == LooseValue::Kind::Real) {
            bool ok = false;
            if (text.toDouble(&ok) != value.toReal() || !ok)
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const auto value =
        LooseJson::parse(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!value)
        return 0;
    if (value->kind() == LooseValue::Kind::Object)
        buildAll(value->toObject());
    for (const LooseValue &item : value->toArray()) {
        if (item.kind() == LooseValue::Kind::Object)
            buildAll(item.toObject());
    }
    return 0;
}
