#pragma once

// Contract: LoginLimiter counts failed website logins per client address and per MAC-style
// identifier within a sliding window, so that device keys cannot be guessed: a key has a
// million values, and each identifier gets a handful of tries per window from anywhere,
// each address a few more over all identifiers. A success clears the identifier's count
// (not the address's). The failures live in the portal's database, one row each, so that
// every portal on it counts the attempts made through all of them, and two portals
// recording at once add both. The table stays bounded: old failures are forgotten, and
// when too many are kept the oldest go first (checked every hundredth failure per
// portal). Database failures come back as results. Over a PortalDatabase it does not
// own; one thread only.

#include <QString>

#include "portal_clock.h"
#include "shared/utils/result.h"

namespace portal {

class PortalDatabase;

class LoginLimiter
{
public:
    struct Rules
    {
        int perIdentifier = 5;
        int perAddress = 20;
        qint64 windowMs = 15 * 60 * 1000;
        qint64 maxKeptFailures = 200'000;
    };

    LoginLimiter(PortalDatabase &database, Rules rules, PortalClock clock);

    // Milliseconds until this address may try this identifier; 0 when it may now.
    Result<qint64> retryAfterMs(const QString &address, const QString &identifier);
    VoidResult recordFailure(const QString &address, const QString &identifier);
    VoidResult recordSuccess(const QString &identifier);

private:
    VoidResult trim();

    PortalDatabase &m_database;
    Rules m_rules;
    PortalClock m_clock;
    int m_failuresSinceTrim = 0;
};

} // namespace portal
