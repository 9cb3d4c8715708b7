#pragma once

// Contract: SessionStore keeps the website's logged-in sessions in the portal's database,
// so that every portal on that database knows them: a random id (the cookie), a random
// form token against cross-site request forgery, the device that logged in and a message
// for the next page. A session is stored only at login: a visitor who has not logged in
// costs no row (the login form has a token of its own, LoginFormTokens). Only the SHA-256
// of an id is stored: whoever reads the database cannot take over a session. Sessions end
// after kIdleMs without use (the time of use is written at most once per kTouchMs, so up
// to that much early), at logout, or, when more than the most allowed exist, least
// recently used first (checked every hundredth of the most allowed logins per portal, so
// the table may run over by that much per portal). A login always gives a new id and a
// new token, so an id planted before it is worth nothing after it. Finding a session is
// one statement, two when its time of use is written; no statement without an id.
// Database failures come back as results. Over a PortalDatabase it does not own; one
// thread only.

#include <optional>

#include <QByteArray>
#include <QString>

#include "portal_clock.h"
#include "shared/utils/result.h"

namespace portal {

class PortalDatabase;

struct Session
{
    QByteArray id;
    QByteArray csrfToken;
    qint64 deviceId = 0; // the device logged in
    qint64 lastUsedMs = 0;
    QString flash; // shown once on the next page
};

class SessionStore
{
public:
    static constexpr qint64 kIdleMs = 30 * 60 * 1000;
    static constexpr qint64 kMaxSessions = 20'000;
    // How often a session's time of use is written back, at most.
    static constexpr qint64 kTouchMs = 60 * 1000;

    explicit SessionStore(PortalDatabase &database, PortalClock clock = systemClock(),
                          qint64 maxSessions = kMaxSessions);

    // The live session of this id, marked as used; nullopt when there is none.
    Result<std::optional<Session>> find(const QByteArray &id);
    // Ends session `id` (if any) and starts a logged-in one for the device.
    Result<Session> login(const QByteArray &id, qint64 deviceId);
    VoidResult remove(const QByteArray &id);
    // The message the session's next page shows.
    VoidResult setFlash(const Session &session, const QString &message);
    // The session's message, cleared in the database as it is taken so it shows once.
    Result<QString> takeFlash(Session &session);

    // Equal byte strings, compared in time that does not depend on where they differ.
    static bool sameToken(const QByteArray &a, const QByteArray &b);
    static QByteArray randomToken();
    // What the database keeps in place of the id: its SHA-256, in hex.
    static QString storedId(const QByteArray &id);

private:
    Result<Session> insert(qint64 deviceId);
    VoidResult evict();

    PortalDatabase &m_database;
    PortalClock m_clock;
    qint64 m_maxSessions;
    qint64 m_createdSinceCheck = 0;
};

} // namespace portal
