#pragma once

#include <optional>

#include <QString>

#include "shared/utils/enums.h"

struct ContentState
{
    ContentProcessStatus status = ContentProcessStatus::INIT;

    bool operator==(const ContentState &) const = default;
};

// Load the catalogue of the active playlist: from its Xtream account, or from the M3U
// file at m3uUrl.
struct LoadContents
{
    std::optional<QString> m3uUrl;
};
