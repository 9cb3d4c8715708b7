#pragma once

// Contract: LoginLimiter counts failed website logins per client address and per MAC-style
// identifier within a sliding window, so that device keys cannot be guessed: a key has a
// million values, and each identifier gets a handful of tries per window from anywhere,
// each address a few more over all identifiers. A success clears the identifier's count
// (not the address's). Memory stays bounded: old failures are forgotten, and when too
// many keys are tracked the oldest windows go first. Plain object on one thread.

#include <QHash>
#include <QList>
#include <QString>

#include "portal_clock.h"

namespace portal {

class LoginLimiter
{
public:
    struct Rules
    {
        int perIdentifier = 5;
        int perAddress = 20;
        qint64 windowMs = 15 * 60 * 1000;
    };

    LoginLimiter(Rules rules, PortalClock clock);

    // Milliseconds until this address may try this identifier; 0 when it may now.
    qint64 retryAfterMs(const QString &address, const QString &identifier);
    void recordFailure(const QString &address, const QString &identifier);
    void recordSuccess(const QString &identifier);

private:
    static constexpr int kMaxTrackedKeys = 100'000;

    // ms until the oldest of `failures` leaves the window, when there are `limit` of them.
    qint64 waitFor(const QString &key, int limit);
    void forgetOld(QList<qint64> &failures) const;
    void trim();

    Rules m_rules;
    PortalClock m_clock;
    QHash<QString, QList<qint64>> m_failures; // key ("a:" address, "m:" identifier) -> times
};

} // namespace portal
