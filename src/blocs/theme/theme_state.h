/*
 * Holds the theme bloc's state, a status and the chosen picture name, which starts as the default
 * background. copyWith replaces only the fields set in the patch.
 */
#pragma once

#include <optional>

#include <QString>

#include "shared/utils/enums.h"

struct ThemeState
{
    static constexpr char16_t kDefaultTheme[] = u"background.jpg";

    ThemeProcessStatus status = ThemeProcessStatus::INIT;
    QString theme = QString::fromUtf16(kDefaultTheme);

    struct Patch
    {
        std::optional<ThemeProcessStatus> status = {};
        std::optional<QString> theme = {};
    };
    [[nodiscard]] ThemeState copyWith(Patch p) const
    {
        ThemeState next = *this;
        if (p.status)
            next.status = *p.status;
        // Moving out of the patch is allowed because p is taken by value. An empty name can be
        // stored this way.
        if (p.theme)
            next.theme = std::move(*p.theme);
        return next;
    }

    // The picture file to show: an empty choice shows the default background.
    QString imageFile() const
    {
        return theme.isEmpty() ? QString::fromUtf16(kDefaultTheme) : theme;
    }

    bool operator==(const ThemeState &) const = default;
};

struct SelectTheme
{
    QString theme;
};
