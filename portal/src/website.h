#pragma once

// Contract: Website serves the pages where a user manages one device's playlists: a login
// with the MAC-style identifier and the device key, then one page that lists the
// playlists and has forms to add an M3U address or an Xtream account, to delete a
// playlist, to change the parental PIN and to log out. Plain HTML, no script.
//
// A session is stored only at login, so a view of the login page costs no row: that form's
// token is signed (LoginFormTokens) and sent in the page and in a cookie of its own. Every
// later request finds its session by cookie. Both cookies are HttpOnly, SameSite=Strict,
// and Secure when the site is https. Every form carries its token, and a POST without the
// right token, or from another site's page, is refused with 403. Failed logins are limited
// per client address (behind trusted proxies, the forwarded one) and per identifier (429
// with Retry-After). A logged-in session reaches only its own device: every query names
// the device of the session. Bad input re-shows the page with a message by the form and
// status 400; passwords are never echoed back.
// It holds references to the services of the server, which outlive it. UI thread only.

#include <optional>

#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QString>

#include "http_helpers.h"
#include "portal_api.h"
#include "session_store.h"
#include "trusted_proxies.h"

namespace portal {

class LoginFormTokens;
class LoginLimiter;

class Website
{
public:
    static constexpr char kCookieName[] = "vantri_session";
    static constexpr char kLoginCookieName[] = "vantri_login"; // the login form's token

    struct Options
    {
        bool secureCookies = false; // set for a site served over https
        // The configured public address; empty when none is. Forms are posted from pages
        // of this origin, whatever Host header a proxy passes on.
        QString publicUrl;
        // Proxies whose X-Forwarded-For is believed: failed logins count per client named.
        TrustedProxies proxies;
    };

    Website(DeviceStore &store, SessionStore &sessions, LoginLimiter &limiter,
            const LoginFormTokens &loginTokens, Options options);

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

    // The answer to a request that is no POST from a page of ours; nullopt when it is one.
    std::optional<QHttpServerResponse> refusePost(const QHttpServerRequest &request) const;
    // A form of a logged-in session, with the session's token.
    OrRefusal<FormPost> acceptForm(const QHttpServerRequest &request);
    QHttpServerResponse formExpired() const;
    QHttpServerResponse loginPage(const QByteArray &token, const PageState &state,
                                  HttpStatus status);
    QHttpServerResponse devicePage(Session &session, const PageState &state, HttpStatus status);
    QHttpServerResponse failedLogin(const QByteArray &token, const QString &address,
                                    const QString &identifier, const QString &mac);
    // Stores the playlist, then the device page with a notice, or the form's error.
    QHttpServerResponse savePlaylist(Session &session, const Playlist &playlist,
                                     const QString &form, PageState state);
    // The session's message for its next page, given once.
    QString takeFlash(Session &session);
    // Sets the message, then sends the browser on to the page that shows it.
    QHttpServerResponse redirectWithFlash(const Session &session, const QString &message,
                                          const QByteArray &location);
    // Sets cookie `name`; an empty value removes it.
    QHttpServerResponse withCookie(QHttpServerResponse response, const char *name,
                                   const QByteArray &value) const;
    QHttpServerResponse messagePage(const QString &heading, const QString &message,
                                    HttpStatus status) const;
    QString playlistTable(const Session &session, const QList<Playlist> &playlists) const;

    DeviceStore &m_store;
    SessionStore &m_sessions;
    LoginLimiter &m_limiter;
    const LoginFormTokens &m_loginTokens;
    Options m_options;
};

} // namespace portal
