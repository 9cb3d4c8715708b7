#include "login_limiter.h"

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

LoginLimiter::LoginLimiter(Rules rules, PortalClock clock)
    : m_rules(rules)
    , m_clock(std::move(clock))
{}

void LoginLimiter::forgetOld(QList<qint64> &failures) const
{
    const qint64 oldest = m_clock() - m_rules.windowMs;
    while (!failures.isEmpty() && failures.first() <= oldest)
        failures.removeFirst();
}

qint64 LoginLimiter::waitFor(const QString &key, int limit)
{
    auto found = m_failures.find(key);
    if (found == m_failures.end())
        return 0;
    forgetOld(*found);
    if (found->size() < limit)
        return 0;
    // Free again when enough failures have left the window to leave room for one more.
    const qint64 freedAt = found->at(found->size() - limit) + m_rules.windowMs;
    return std::max<qint64>(1, freedAt - m_clock());
}

qint64 LoginLimiter::retryAfterMs(const QString &address, const QString &identifier)
{
    return std::max(waitFor(addressKey(address), m_rules.perAddress),
                    waitFor(identifierKey(identifier), m_rules.perIdentifier));
}

void LoginLimiter::recordFailure(const QString &address, const QString &identifier)
{
    const qint64 now = m_clock();
    for (const QString &key : {addressKey(address), identifierKey(identifier)}) {
        QList<qint64> &failures = m_failures[key];
        forgetOld(failures);
        failures.append(now);
    }
    if (m_failures.size() > kMaxTrackedKeys)
        trim();
}

void LoginLimiter::recordSuccess(const QString &identifier)
{
    m_failures.remove(identifierKey(identifier));
}

void LoginLimiter::trim()
{
    for (auto it = m_failures.begin(); it != m_failures.end();) {
        forgetOld(*it);
        it = it->isEmpty() ? m_failures.erase(it) : std::next(it);
    }
    // Still too many under a flood: drop the keys whose last failure is oldest.
    if (m_failures.size() > kMaxTrackedKeys) {
        QList<std::pair<qint64, QString>> byAge;
        for (auto it = m_failures.cbegin(); it != m_failures.cend(); ++it)
            byAge.append({it->last(), it.key()});
        std::sort(byAge.begin(), byAge.end());
        for (qsizetype i = 0; i < byAge.size() - kMaxTrackedKeys / 2; ++i)
            m_failures.remove(byAge.at(i).second);
    }
}

} // namespace portal
