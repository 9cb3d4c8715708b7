#pragma once

// The portal's log. It carries start-up facts and server-side failures only: never a
// request body, a password, a device key or a session token.

#include <QLoggingCategory>

namespace portal {

Q_DECLARE_LOGGING_CATEGORY(lcPortal)

} // namespace portal
