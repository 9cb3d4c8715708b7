#include "session_store.h"

#include <algorithm>
#include <vector>

#include <QRandomGenerator>

namespace portal {

SessionStore::SessionStore(PortalClock clock)
    : m_clock(std::move(clock))
{}

QByteArray SessionStore::randomToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                          bytes.size() / int(sizeof(quint32)));
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool SessionStore::sameToken(const QByteArray &a, const QByteArray &b)
{
    const qsizetype length = std::max(a.size(), b.size());
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (qsizetype i = 0; i < length; ++i) {
        const auto left = i < a.size() ? uchar(a.at(i)) : 0u;
        const auto right = i < b.size() ? uchar(b.at(i)) : 0u;
        difference |= left ^ right;
    }
    return difference == 0;
}

Session *SessionStore::find(const QByteArray &id)
{
    auto found = m_sessions.find(id);
    if (id.isEmpty() || found == m_sessions.end())
        return nullptr;
    const qint64 now = m_clock();
    if (now - found->second.lastUsedMs > kIdleMs) {
        m_sessions.erase(found);
        return nullptr;
    }
    found->second.lastUsedMs = now;
    return &found->second;
}

Session *SessionStore::create()
{
    if (m_sessions.size() >= kMaxSessions)
        evict();
    Session session{randomToken(), randomToken(), 0, m_clock(), {}};
    const QByteArray id = session.id;
    return &m_sessions.insert_or_assign(id, std::move(session)).first->second;
}

Session *SessionStore::login(const QByteArray &id, qint64 deviceId)
{
    remove(id);
    Session *session = create();
    session->deviceId = deviceId;
    return session;
}

void SessionStore::remove(const QByteArray &id)
{
    m_sessions.erase(id);
}

void SessionStore::evict()
{
    const qint64 now = m_clock();
    std::erase_if(m_sessions,
                  [now](const auto &entry) { return now - entry.second.lastUsedMs > kIdleMs; });
    // A flood of fresh sessions: the least recently used tenth goes.
    if (m_sessions.size() < kMaxSessions)
        return;
    std::vector<std::pair<qint64, QByteArray>> byUse;
    byUse.reserve(m_sessions.size());
    for (const auto &[id, session] : m_sessions)
        byUse.emplace_back(session.lastUsedMs, id);
    const auto cut = byUse.begin() + qsizetype(kMaxSessions / 10);
    std::nth_element(byUse.begin(), cut, byUse.end());
    for (auto it = byUse.begin(); it != cut; ++it)
        m_sessions.erase(it->second);
}

} // namespace portal
