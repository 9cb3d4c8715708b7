#include "login_limiter.h"

#include <algorithm>

#include <QSqlQuery>

#include "portal_database.h"

using namespace Qt::StringLiterals;

namespace portal {

namespace {

QString addressKey(const QString &address)
{
    return u"a:"_s + address;
}

QString identifierKey(const QString &identifier)
{
    return u"m:"_s + identifier;
}

} // namespace

LoginLimiter::LoginLimiter(PortalDatabase &database, Rules rules, PortalClock clock)
    : m_database(database)
    , m_rules(rules)
    , m_clock(std::move(clock))
{}

Result<qint64> LoginLimiter::retryAfterMs(const QString &address, const QString &identifier)
{
    const qint64 now = m_clock();
    const qint64 oldest = now - m_rules.windowMs;
    // For each key, the failure that has to leave the window before there is room for one
    // more: the limit-th newest. Both in one statement.
    static const QString kLimitingFailure =
        u"(SELECT failed_at FROM login_failures WHERE limit_key = ? AND failed_at > ? "
        "ORDER BY failed_at DESC LIMIT 1 OFFSET ?)"_s;
    auto row = m_database.query(u"SELECT "_s + kLimitingFailure + u", "_s + kLimitingFailure,
                                {addressKey(address), oldest, m_rules.perAddress - 1,
                                 identifierKey(identifier), oldest, m_rules.perIdentifier - 1});
    if (!row)
        return row.error();
    if (!row->next())
        return qint64(0);
    qint64 wait = 0;
    for (int column : {0, 1}) {
        if (row->value(column).isNull())
            continue;
        const qint64 freedAt = row->value(column).toLongLong() + m_rules.windowMs;
        wait = std::max(wait, std::max<qint64>(1, freedAt - now));
    }
    return wait;
}

VoidResult LoginLimiter::recordFailure(const QString &address, const QString &identifier)
{
    const qint64 now = m_clock();
    // One row per key and failure, never a counter read and written back: portals
    // recording at the same moment cannot overwrite each other's counts.
    auto inserted = m_database.query(
        u"INSERT INTO login_failures (limit_key, failed_at) VALUES (?, ?), (?, ?)"_s,
        {addressKey(address), now, identifierKey(identifier), now});
    if (!inserted)
        return inserted.error();
    if (++m_failuresSinceTrim < 100)
        return success();
    m_failuresSinceTrim = 0;
    return trim();
}

VoidResult LoginLimiter::recordSuccess(const QString &identifier)
{
    auto removed = m_database.query(u"DELETE FROM login_failures WHERE limit_key = ?"_s,
                                    {identifierKey(identifier)});
    return removed ? success() : VoidResult(removed.error());
}

VoidResult LoginLimiter::trim()
{
    if (auto old = m_database.query(u"DELETE FROM login_failures WHERE failed_at <= ?"_s,
                                    {m_clock() - m_rules.windowMs});
        !old)
        return old.error();
    auto counted = m_database.query(u"SELECT COUNT(*) FROM login_failures"_s);
    if (!counted)
        return counted.error();
    const qint64 count = counted->next() ? counted->value(0).toLongLong() : 0;
    if (count <= m_rules.maxKeptFailures)
        return success();
    // Still too many under a flood: the oldest go, down to half.
    auto dropped = m_database.query(u"DELETE FROM login_failures WHERE id IN "
                                    "(SELECT id FROM login_failures ORDER BY failed_at LIMIT ?)"_s,
                                    {count - m_rules.maxKeptFailures / 2});
    return dropped ? success() : VoidResult(dropped.error());
}

} // namespace portal
