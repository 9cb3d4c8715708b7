#pragma once

// Contract: Website serves the pages where a user manages one device's playlists: a login
// with the MAC-style identifier and the device key, then one page that lists the
// playlists and has forms to add an M3U address or an Xtream account, to delete a
// playlist, to change the parental PIN and to log out. Plain HTML, no script.
//
// Every request finds its session by cookie (HttpOnly, SameSite=Strict, Secure when the
// site is https); every form carries the session's token, and a POST without the right
// token, or from another site's page, is refused with 403. Failed logins are limited per
// client address (behind trusted proxies, the forwarded one) and per identifier (429 with
// Retry-After). A logged-in session reaches only its own device: every query names the
// device of the session. Bad input re-shows the page with a message by the form and
// status 400; passwords are never echoed back.
// It holds references to the services of the server, which outlive it. UI thread only.

#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QString>

#include "http_helpers.h"
#include "portal_api.h"
#include "session_store.h"
#include "trusted_proxies.h"

namespace portal {

class LoginLimiter;

class Website
{
public:
    static constexpr char kCookieName[] = "vantri_session";

    struct Options
    {
        bool secureCookies = false; // set for a site served over https
        // The configured public address; empty when none is. Forms are posted from pages
        // of this origin, whatever Host header a proxy passes on.
        QString publicUrl;
        // Proxies whose X-Forwarded-For is believed: failed logins count per client named.
        TrustedProxies proxies;
    };

    Website(DeviceStore &store, SessionStore &sessions, LoginLimiter &limiter, Options options);

    QHttpServerResponse home(const QHttpServerRequest &request);   // GET /
    QHttpServerResponse login(const QHttpServerRequest &request);  // POST /login
    QHttpServerResponse device(const QHttpServerRequest &request); // GET /device
    QHttpServerResponse addM3u(const QHttpServerRequest &request);
    QHttpServerResponse addXtream(const QHttpServerRequest &request);
    QHttpServerResponse deletePlaylist(const QHttpServerRequest &request);
    QHttpServerResponse changePin(const QHttpServerRequest &request);
    QHttpServerResponse logout(const QHttpServerRequest &request);
    static QHttpServerResponse stylesheet();

private:
    // What a page shows besides the device's data: messages and the values to keep.
    struct PageState
    {
        QString notice;
        QHash<QString, QString> errors; // by form: "list", "m3u", "xtream", "pin", "login"
        QHash<QString, QString> values; // by template hole
    };
    struct FormPost
    {
        Session session;
        QHash<QString, QString> fields;
    };

    OrRefusal<FormPost> acceptForm(const QHttpServerRequest &request, bool needsDevice);
    QHttpServerResponse loginPage(Session &session, const PageState &state, HttpStatus status);
    QHttpServerResponse devicePage(Session &session, const PageState &state, HttpStatus status);
    QHttpServerResponse failedLogin(Session &session, const QString &address,
                                    const QString &identifier, const QString &mac);
    // Stores the playlist, then the device page with a notice, or the form's error.
    QHttpServerResponse savePlaylist(Session &session, const Playlist &playlist,
                                     const QString &form, PageState state);
    // The session's message for its next page, given once.
    QString takeFlash(Session &session);
    // Sets the message, then sends the browser on to the page that shows it.
    QHttpServerResponse redirectWithFlash(const Session &session, const QString &message,
                                          const QByteArray &location);
    QHttpServerResponse withCookie(QHttpServerResponse response, const Session &session) const;
    QHttpServerResponse messagePage(const QString &heading, const QString &message,
                                    HttpStatus status) const;
    QString playlistTable(const Session &session, const QList<Playlist> &playlists) const;

    DeviceStore &m_store;
    SessionStore &m_sessions;
    LoginLimiter &m_limiter;
    Options m_options;
};

} // namespace portal
