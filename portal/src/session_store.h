#pragma once

// Contract: SessionStore keeps the website's sessions in memory: a random id (the cookie),
// a random form token against cross-site request forgery, the device that logged in (0
// before login) and a message for the next page. Sessions end after kIdleMs without use,
// at logout, or, when more than kMaxSessions exist, oldest first. Logging in gives a new
// id and a new token, so an id planted before login is worth nothing after it. A portal
// restart ends every session. Pointers returned stay valid until the next create, login,
// remove or find call. One thread only.

#include <unordered_map>

#include <QByteArray>
#include <QString>

#include "portal_clock.h"

namespace portal {

struct Session
{
    QByteArray id;
    QByteArray csrfToken;
    qint64 deviceId = 0;
    qint64 lastUsedMs = 0;
    QString flash; // shown once on the next page
};

class SessionStore
{
public:
    static constexpr qint64 kIdleMs = 30 * 60 * 1000;
    static constexpr size_t kMaxSessions = 20'000;

    explicit SessionStore(PortalClock clock = systemClock());

    // The live session of this id, marked as used; nullptr when there is none.
    Session *find(const QByteArray &id);
    Session *create();
    // Ends session `id` (if any) and starts a logged-in one for the device.
    Session *login(const QByteArray &id, qint64 deviceId);
    void remove(const QByteArray &id);

    // Equal byte strings, compared in time that does not depend on where they differ.
    static bool sameToken(const QByteArray &a, const QByteArray &b);
    static QByteArray randomToken();

private:
    void evict();

    PortalClock m_clock;
    std::unordered_map<QByteArray, Session> m_sessions;
};

} // namespace portal
