#pragma once

// Contract: LoginFormTokens makes and checks the login form's token against cross-site
// request forgery without storing anything per visitor, so that viewing the login page
// costs no database row. A token is "<ms made>.<random>.<HMAC-SHA256 of both>"; the
// website puts it both into the page and into a cookie (a signed double submit), and a
// login is accepted only with the same token in its form and its cookie, signed with our
// key and no older than kLifetimeMs. The key is a random secret per database: the first
// portal to open it stores one (portal_secrets), every other portal on that database reads
// the same, so any of them accepts another's tokens. Anyone who can read the database
// could make tokens, but learns nothing from that that the device keys beside it do not
// give away already. The key is never logged. open() reports database failures as a
// result; after it, nothing touches the database. One thread only.

#include <optional>

#include <QByteArray>

#include "portal_clock.h"
#include "shared/utils/result.h"

namespace portal {

class PortalDatabase;

class LoginFormTokens
{
public:
    static constexpr qint64 kLifetimeMs = 2 * 60 * 60 * 1000;
    // How far in the future a token may seem to be made: portals on several machines
    // share the key but not a clock.
    static constexpr qint64 kClockSkewMs = 5 * 60 * 1000;

    // Reads the database's key, storing a new one first when it has none.
    static Result<LoginFormTokens> open(PortalDatabase &database, PortalClock clock);
    LoginFormTokens(QByteArray key, PortalClock clock);

    QByteArray make() const;
    // Ours, and not expired.
    bool isValid(const QByteArray &token) const;
    // Valid, with at least half its life left: good for another page of the login form.
    bool isFresh(const QByteArray &token) const;

private:
    // Milliseconds since made (below 0 for a clock behind the maker's), when the token
    // is ours and unexpired.
    std::optional<qint64> age(const QByteArray &token) const;
    QByteArray signature(const QByteArray &timeAndNonce) const;

    QByteArray m_key;
    PortalClock m_clock;
};

} // namespace portal
