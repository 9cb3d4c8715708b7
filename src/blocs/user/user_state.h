/*
 * Holds the user bloc's state, a status and the account's expiry text, and its one event. copyWith
 * replaces only the set fields, and an update's expDate is stored as given.
 */
#pragma once

#include <optional>

#include <QString>

#include "shared/utils/enums.h"

struct UserState
{
    UserProcessStatus status = UserProcessStatus::INIT;
    QString expireAt; // seconds since 1970 as decimal text; empty: no expiry

    struct Patch
    {
        std::optional<UserProcessStatus> status = {};
        std::optional<QString> expireAt = {};
    };
    [[nodiscard]] UserState copyWith(Patch p) const
    {
        UserState next = *this;
        if (p.status)
            next.status = *p.status;
        if (p.expireAt)
            next.expireAt = std::move(*p.expireAt);
        return next;
    }

    bool operator==(const UserState &) const = default;
};

struct UserExpiredUpdate
{
    QString expDate;
};
