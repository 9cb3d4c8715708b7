#pragma once

// Milliseconds since 1970. Everything in the portal that expires (sessions, login limits)
// asks one of these instead of the system, so that tests can move time by hand.

#include <functional>

#include <QDateTime>

namespace portal {

using PortalClock = std::function<qint64()>;

inline PortalClock systemClock()
{
    return [] { return QDateTime::currentMSecsSinceEpoch(); };
}

} // namespace portal
