/*
 * Holds the localization bloc's published state, a status and the chosen language code, plus its
 * one event. copyWith replaces only the patch fields that are set, so unset fields keep their
 * current values.
 */
#pragma once

#include <optional>

#include <QString>

#include "shared/utils/enums.h"

struct LocalizationState
{
    LocalizationProcessStatus status = LocalizationProcessStatus::INIT;
    QString selectedCode;

    struct Patch
    {
        std::optional<LocalizationProcessStatus> status = {};
        std::optional<QString> selectedCode = {};
    };
    [[nodiscard]] LocalizationState copyWith(Patch p) const
    {
        LocalizationState next = *this;
        if (p.status)
            next.status = *p.status;
        if (p.selectedCode)
            next.selectedCode = std::move(*p.selectedCode);
        return next;
    }

    bool operator==(const LocalizationState &) const = default;
};

struct SelectLanguage
{
    QString code;
};
