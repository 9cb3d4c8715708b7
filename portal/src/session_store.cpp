#include "session_store.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSqlQuery>

#include "portal_database.h"

using namespace Qt::StringLiterals;

namespace portal {

SessionStore::SessionStore(PortalDatabase &database, PortalClock clock, qint64 maxSessions)
    : m_database(database)
    , m_clock(std::move(clock))
    , m_maxSessions(std::max<qint64>(1, maxSessions))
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

QString SessionStore::storedId(const QByteArray &id)
{
    return QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex());
}

Result<std::optional<Session>> SessionStore::find(const QByteArray &id)
{
    if (id.isEmpty())
        return std::optional<Session>();
    const qint64 now = m_clock();
    const QString stored = storedId(id);
    auto row = m_database.query(u"SELECT csrf_token, device_id, flash, last_used_at "
                                "FROM web_sessions WHERE id_hash = ? AND last_used_at >= ?"_s,
                                {stored, now - kIdleMs});
    if (!row)
        return row.error();
    if (!row->next())
        return std::optional<Session>();
    Session session{id, row->value(0).toString().toLatin1(), row->value(1).toLongLong(),
                    row->value(3).toLongLong(), row->value(2).toString()};
    // A write per page would be a disk flush per page on SQLite: the time of use is stored
    // at most once per kTouchMs, so a session may end up to that much early.
    if (now - session.lastUsedMs >= kTouchMs) {
        auto touched = m_database.query(
            u"UPDATE web_sessions SET last_used_at = ? WHERE id_hash = ?"_s, {now, stored});
        if (!touched)
            return touched.error();
        session.lastUsedMs = now;
    }
    return std::optional<Session>(std::move(session));
}

Result<Session> SessionStore::insert(qint64 deviceId)
{
    if (++m_createdSinceCheck >= std::max<qint64>(1, m_maxSessions / 100)) {
        m_createdSinceCheck = 0;
        if (auto evicted = evict(); !evicted)
            return evicted.error();
    }
    Session session{randomToken(), randomToken(), deviceId, m_clock(), {}};
    auto inserted = m_database.query(
        u"INSERT INTO web_sessions (id_hash, csrf_token, device_id, last_used_at, flash) "
        "VALUES (?, ?, ?, ?, '')"_s,
        {storedId(session.id), QString::fromLatin1(session.csrfToken), deviceId,
         session.lastUsedMs});
    if (!inserted)
        return inserted.error();
    return session;
}

Result<Session> SessionStore::login(const QByteArray &id, qint64 deviceId)
{
    if (auto removed = remove(id); !removed)
        return removed.error();
    return insert(deviceId);
}

VoidResult SessionStore::remove(const QByteArray &id)
{
    if (id.isEmpty())
        return success();
    auto removed =
        m_database.query(u"DELETE FROM web_sessions WHERE id_hash = ?"_s, {storedId(id)});
    return removed ? success() : VoidResult(removed.error());
}

VoidResult SessionStore::setFlash(const Session &session, const QString &message)
{
    auto set = m_database.query(u"UPDATE web_sessions SET flash = ? WHERE id_hash = ?"_s,
                                {message, storedId(session.id)});
    return set ? success() : VoidResult(set.error());
}

Result<QString> SessionStore::takeFlash(Session &session)
{
    QString message = std::exchange(session.flash, {});
    // Most pages have no message: they cost no statement.
    if (message.isEmpty())
        return message;
    auto cleared = m_database.query(u"UPDATE web_sessions SET flash = '' WHERE id_hash = ?"_s,
                                    {storedId(session.id)});
    if (!cleared)
        return cleared.error();
    return message;
}

VoidResult SessionStore::evict()
{
    if (auto expired = m_database.query(u"DELETE FROM web_sessions WHERE last_used_at < ?"_s,
                                        {m_clock() - kIdleMs});
        !expired)
        return expired.error();
    auto counted = m_database.query(u"SELECT COUNT(*) FROM web_sessions"_s);
    if (!counted)
        return counted.error();
    const qint64 count = counted->next() ? counted->value(0).toLongLong() : 0;
    if (count < m_maxSessions)
        return success();
    // A flood of fresh sessions: the least recently used tenth goes, and any excess.
    const qint64 surplus = count - m_maxSessions + std::max<qint64>(1, m_maxSessions / 10);
    auto dropped =
        m_database.query(u"DELETE FROM web_sessions WHERE id_hash IN "
                         "(SELECT id_hash FROM web_sessions ORDER BY last_used_at LIMIT ?)"_s,
                         {surplus});
    return dropped ? success() : VoidResult(dropped.error());
}

} // namespace portal
