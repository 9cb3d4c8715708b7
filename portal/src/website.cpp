/*
 * Serves the portal's web pages: the login form, the device page with its playlists, and the posts
 * that add or delete a playlist, change the PIN and log out. A visitor gets a login token carried
 * in the page and in a cookie, with nothing stored. A login checks that token, the limiter, the
 * MAC address and the device key, then asks SessionStore for a new session whose id becomes the
 * session cookie. Every later post goes through acceptForm, which refuses other methods and
 * foreign origins, finds the session and compares the form's csrf field with its token.
 */
#include "website.h"

#include <QFile>
#include <QUrl>

#include "html_page.h"
#include "http_helpers.h"
#include "login_form_tokens.h"
#include "login_limiter.h"
#include "portal_log.h"
#include "session_store.h"
#include "validation.h"

using namespace Qt::StringLiterals;

namespace portal {

namespace {

QString paragraph(const QString &cssClass, const QString &text, const QString &role)
{
    // An empty text gives an empty string, so the template shows no element at all. Only the text
    // is escaped; callers pass literals for the class and the role.
    if (text.isEmpty())
        return {};
    return u"<p class=\"%1\" role=\"%2\">%3</p>"_s.arg(cssClass, role, HtmlPage::escape(text));
}

QString page(const QString &title, const QString &account, const QString &content)
{
    return HtmlPage::render(
        u"layout.html"_s, {{u"title"_s, title}, {u"account"_s, account}, {u"content"_s, content}});
}

// A form posted from a page of another site carries that site as its origin. Browsers that
// send no Origin are left to the form token. Our pages' origin is the public address when
// one is configured: behind a proxy, Host may be whatever the proxy chose to pass on.
// Without one it is the host the browser asked for, whose scheme the portal cannot know.
bool fromOtherSite(const QHttpServerRequest &request, const QString &publicUrl)
{
    const QByteArray origin = headerValue(request, "origin"_ba);
    if (origin.isEmpty())
        return false;
    const QUrl from(QString::fromLatin1(origin));
    QUrl ours(publicUrl);
    if (publicUrl.isEmpty()) {
        ours = QUrl(u"//"_s + QString::fromLatin1(headerValue(request, "host"_ba)));
        ours.setScheme(from.scheme());
    }
    const auto port = [](const QUrl &url) { return url.port(url.scheme() == u"https" ? 443 : 80); };
    // "null" (a sandboxed or privacy-restricted page) has no host and counts as foreign.
    return from.host().isEmpty() || from.scheme() != ours.scheme() ||
           from.host().compare(ours.host(), Qt::CaseInsensitive) != 0 || port(from) != port(ours);
}

QHttpServerResponse databaseFailurePage(const Error &error)
{
    // The detail goes only to the log; the user sees a fixed text with status 500.
    qCWarning(lcPortal) << "database:" << error.message;
    QHttpServerResponse response = htmlReply(
        page(u"Try again later"_s, {},
             HtmlPage::render(
                 u"message.html"_s,
                 {{u"heading"_s, u"Something went wrong"_s},
                  {u"message"_s, u"The portal cannot reach its database. Try again later."_s}})),
        HttpStatus::InternalServerError);
    return response;
}

} // namespace

Website::Website(DeviceStore &store, SessionStore &sessions, LoginLimiter &limiter,
                 const LoginFormTokens &loginTokens, Options options)
    : m_store(store)
    , m_sessions(sessions)
    , m_limiter(limiter)
    , m_loginTokens(loginTokens)
    , m_options(std::move(options))
{}

QHttpServerResponse Website::withCookie(QHttpServerResponse response, const char *name,
                                        const QByteArray &value) const
{
    // HttpOnly keeps page scripts from reading the cookie, and SameSite=Strict keeps browsers from
    // sending it on requests that other sites start.
    QByteArray cookie = QByteArray(name) + '=' + value + "; Path=/; HttpOnly; SameSite=Strict";
    // An empty value with Max-Age=0 makes the browser drop the cookie. This is how the login token
    // is ended after a login and the session cookie at logout.
    if (value.isEmpty())
        cookie += "; Max-Age=0";
    // Secure is added only when configured, so a portal served over plain http still gets its
    // cookies back.
    if (m_options.secureCookies)
        cookie += "; Secure";
    response.addHeader("Set-Cookie"_ba, cookie);
    return response;
}

QString Website::takeFlash(Session &session)
{
    auto message = m_sessions.takeFlash(session);
    if (!message) {
        // Only the message is lost; the page itself can still be shown.
        qCWarning(lcPortal) << "database:" << message.error().message;
        return {};
    }
    return *message;
}

QHttpServerResponse Website::redirectWithFlash(const Session &session, const QString &message,
                                               const QByteArray &location)
{
    // The change itself is stored already: a lost message is no reason to report a failure.
    if (auto set = m_sessions.setFlash(session, message); !set)
        qCWarning(lcPortal) << "database:" << set.error().message;
    return redirectTo(location);
}

QHttpServerResponse Website::messagePage(const QString &heading, const QString &message,
                                         HttpStatus status) const
{
    return htmlReply(page(heading, {},
                          HtmlPage::render(u"message.html"_s,
                                           {{u"heading"_s, heading}, {u"message"_s, message}})),
                     status);
}

QHttpServerResponse Website::stylesheet()
{
    QFile file(u":/portal/web/static/portal.css"_s);
    // The stylesheet is read from the Qt resources each time; if it cannot be opened, the answer
    // is 404.
    if (!file.open(QIODevice::ReadOnly))
        return QHttpServerResponse(HttpStatus::NotFound);
    return QHttpServerResponse("text/css; charset=utf-8"_ba, file.readAll());
}

QHttpServerResponse Website::formExpired() const
{
    return messagePage(u"This form has expired"_s,
                       u"Go back to the start page, reload it and try again."_s,
                       HttpStatus::Forbidden);
}

// Gives the reply that ends the request, or nullopt when the post may go on. The method is tested
// first, so a GET gets 405 with an Allow header rather than an expired-form page.
std::optional<QHttpServerResponse> Website::refusePost(const QHttpServerRequest &request) const
{
    if (request.method() != QHttpServerRequest::Method::Post) {
        QHttpServerResponse response = messagePage(
            u"Not allowed"_s, u"Use the forms of the site."_s, HttpStatus::MethodNotAllowed);
        response.setHeader("Allow"_ba, "POST"_ba);
        return response;
    }
    if (fromOtherSite(request, m_options.publicUrl))
        return formExpired();
    return std::nullopt;
}

OrRefusal<Website::FormPost> Website::acceptForm(const QHttpServerRequest &request)
{
    if (auto refusal = refusePost(request))
        return std::move(*refusal);
    // A request without a cookie passes an empty id, which the store answers without a database
    // statement.
    auto found = m_sessions.find(cookieValue(request, kCookieName));
    if (!found)
        return databaseFailurePage(found.error());
    if (!*found)
        return formExpired();
    // The session moves into the FormPost, so handlers can pass it on by reference to devicePage
    // and redirectWithFlash.
    FormPost post{std::move(**found), parseForm(request.body())};
    // A missing csrf field gives an empty value. sameToken's timing does not show how much of a
    // guessed token matched.
    if (!SessionStore::sameToken(post.fields.value(u"csrf"_s).toLatin1(), post.session.csrfToken))
        return formExpired();
    return post;
}

QHttpServerResponse Website::loginPage(const QByteArray &token, const PageState &state,
                                       HttpStatus status)
{
    // The token goes into the hidden field and is set again as the cookie on every login page,
    // error replies included, so the two stay equal for the next post.
    HtmlPage::Values values = state.values;
    values.insert(u"csrf"_s, QString::fromLatin1(token));
    values.insert(u"notice"_s, paragraph(u"error"_s, state.errors.value(u"login"_s), u"alert"_s));
    return withCookie(
        htmlReply(page(u"Log in"_s, {}, HtmlPage::render(u"login.html"_s, values)), status),
        kLoginCookieName, token);
}

QHttpServerResponse Website::home(const QHttpServerRequest &request)
{
    auto found = m_sessions.find(cookieValue(request, kCookieName));
    if (!found)
        return databaseFailurePage(found.error());
    // A visitor who is already logged in never sees the login form.
    if (*found)
        return redirectTo("/device"_ba);
    // Nothing is stored for a visitor: the token travels in the page and the cookie. One
    // still good is kept, so that two open login pages both work.
    const QByteArray token = cookieValue(request, kLoginCookieName);
    return loginPage(m_loginTokens.isFresh(token) ? token : m_loginTokens.make(), {},
                     HttpStatus::Ok);
}

QHttpServerResponse Website::login(const QHttpServerRequest &request)
{
    if (auto refusal = refusePost(request))
        return std::move(*refusal);
    // The form must carry the token of the cookie, and it must be one of ours: a page of
    // another site can neither read the cookie nor make a token of its own.
    const QByteArray token = cookieValue(request, kLoginCookieName);
    const QHash<QString, QString> fields = parseForm(request.body());
    if (!SessionStore::sameToken(fields.value(u"csrf"_s).toLatin1(), token) ||
        !m_loginTokens.isValid(token))
        return formExpired();
    const QString typedMac = fields.value(u"mac_address"_s);
    // The address comes through the trusted-proxy rule, so behind a proxy the limiter counts the
    // client rather than the proxy.
    const QString address =
        m_options.proxies.clientAddress(request.remoteAddress(), request.headers()).toString();
    auto mac = Validation::macAddress(typedMac);
    // An identifier that is not one still counts against the address.
    const QString identifier = mac ? *mac : typedMac.trimmed().toLower().left(64);
    PageState state;
    state.values.insert(u"mac_address"_s, typedMac);

    // The limiter is asked before the MAC and key are validated, so during a lockout every
    // attempt, malformed or not, gets 429.
    const auto retryAfter = m_limiter.retryAfterMs(address, identifier);
    if (!retryAfter)
        return databaseFailurePage(retryAfter.error());
    if (const qint64 wait = *retryAfter; wait > 0) {
        // Both numbers round up: a wait of 61 000 ms shows (61 000 + 59 999) / 60 000 = 2 minutes,
        // and Retry-After becomes (61 000 + 999) / 1000 = 61 seconds.
        const qint64 minutes = (wait + 59'999) / 60'000;
        state.errors.insert(u"login"_s,
                            u"Too many failed attempts. Try again in %1 minute(s)."_s.arg(minutes));
        QHttpServerResponse response = loginPage(token, state, HttpStatus::TooManyRequests);
        response.setHeader("Retry-After"_ba, QByteArray::number((wait + 999) / 1000));
        return response;
    }
    // A malformed MAC address or key is answered with 400 before the device is looked up.
    if (!mac) {
        state.errors.insert(u"login"_s, mac.error().message);
        return loginPage(token, state, HttpStatus::BadRequest);
    }
    auto key = Validation::deviceKey(fields.value(u"device_key"_s));
    if (!key) {
        state.errors.insert(u"login"_s, key.error().message);
        return loginPage(token, state, HttpStatus::BadRequest);
    }
    auto device = m_store.byMac(*mac);
    if (!device)
        return databaseFailurePage(device.error());
    // Compare even without a device, so that the answer takes as long either way.
    const QByteArray stored = *device ? (*device)->deviceKey.toLatin1() : QByteArray(6, 'x');
    if (!*device || !SessionStore::sameToken(stored, key->toLatin1()))
        return failedLogin(token, address, identifier, typedMac);
    // Failures are cleared before the session is made. If that fails, the user is not logged in.
    if (auto cleared = m_limiter.recordSuccess(identifier); !cleared)
        return databaseFailurePage(cleared.error());
    // A session the browser had already (another login in another tab) ends here.
    auto loggedIn = m_sessions.login(cookieValue(request, kCookieName), (*device)->id);
    if (!loggedIn)
        return databaseFailurePage(loggedIn.error());
    // Two Set-Cookie headers: the new session id, and the login token cleared because it has done
    // its work.
    return withCookie(withCookie(redirectTo("/device"_ba), kCookieName, loggedIn->id),
                      kLoginCookieName, {});
}

// An unknown MAC address and a wrong key get the same message and status, so the reply does not
// tell which was wrong. The typed MAC address is shown again.
QHttpServerResponse Website::failedLogin(const QByteArray &token, const QString &address,
                                         const QString &identifier, const QString &mac)
{
    // A failure that cannot be counted must not be allowed to go on uncounted.
    if (auto recorded = m_limiter.recordFailure(address, identifier); !recorded)
        return databaseFailurePage(recorded.error());
    PageState state;
    state.values.insert(u"mac_address"_s, mac);
    state.errors.insert(u"login"_s, u"The MAC address or the device key is wrong."_s);
    return loginPage(token, state, HttpStatus::Forbidden);
}

QString Website::playlistTable(const Session &session, const QList<Playlist> &playlists) const
{
    if (playlists.isEmpty())
        return u"<p class=\"empty\" id=\"no-playlists\">No playlists yet. Add one below.</p>"_s;
    const QString csrf = QString::fromLatin1(session.csrfToken);
    QString rows;
    for (const Playlist &playlist : playlists) {
        // "xc" marks an Xtream playlist, as addXtream stores it. Every other type, such as
        // addM3u's "general", is shown as M3U.
        const bool xtream = playlist.type == u"xc";
        const QString where =
            xtream ? u"%1 · user %2"_s.arg(playlist.url, playlist.username) : playlist.url;
        // Each row has its own delete form carrying the session's token and the playlist id. The
        // many-argument arg substitutes in one pass, so a "%2" inside a name is not replaced
        // again.
        rows += u"<tr data-id=\"%1\"><td class=\"name\">%2</td><td>%3</td><td>%4</td><td>"
                "<form method=\"post\" action=\"/device/playlists/delete\">"
                "<input type=\"hidden\" name=\"csrf\" value=\"%5\">"
                "<input type=\"hidden\" name=\"id\" value=\"%1\">"
                "<button type=\"submit\" class=\"danger\" aria-label=\"Delete %2\">Delete</button>"
                "</form></td></tr>\n"_s.arg(QString::number(playlist.id),
                                            HtmlPage::escape(playlist.name),
                                            xtream ? u"Xtream"_s : u"M3U"_s,
                                            HtmlPage::escape(where), HtmlPage::escape(csrf));
    }
    return u"<table id=\"playlists\"><thead><tr><th>Name</th><th>Kind</th><th>Address</th>"
           "<th></th></tr></thead><tbody>\n"_s +
           rows + u"</tbody></table>"_s;
}

QHttpServerResponse Website::devicePage(Session &session, const PageState &state, HttpStatus status)
{
    auto device = m_store.byId(session.deviceId);
    if (!device)
        return databaseFailurePage(device.error());
    // A session whose device no longer exists is ended, and the browser goes back to the login
    // page.
    if (!*device) {
        if (auto removed = m_sessions.remove(session.id); !removed)
            return databaseFailurePage(removed.error());
        return redirectTo("/"_ba);
    }
    auto playlists = m_store.playlists(session.deviceId);
    if (!playlists)
        return databaseFailurePage(playlists.error());
    HtmlPage::Values values = state.values;
    const QString csrf = QString::fromLatin1(session.csrfToken);
    values.insert(u"csrf"_s, csrf);
    values.insert(u"notice"_s,
                  paragraph(u"notice"_s, state.notice.isEmpty() ? takeFlash(session) : state.notice,
                            u"status"_s));
    // Each of the four forms has its own error slot, named like "pin_error", so a message appears
    // next to the form it belongs to.
    for (const QString &form : {u"list"_s, u"m3u"_s, u"xtream"_s, u"pin"_s})
        values.insert(form + u"_error"_s,
                      paragraph(u"error"_s, state.errors.value(form), u"alert"_s));
    values.insert(u"playlists"_s, playlistTable(session, *playlists));
    const QString account = HtmlPage::render(
        u"account.html"_s, {{u"mac_address"_s, (*device)->macAddress}, {u"csrf"_s, csrf}});
    return htmlReply(page(u"Playlists"_s, account, HtmlPage::render(u"device.html"_s, values)),
                     status);
}

QHttpServerResponse Website::device(const QHttpServerRequest &request)
{
    auto session = m_sessions.find(cookieValue(request, kCookieName));
    if (!session)
        return databaseFailurePage(session.error());
    if (!*session)
        return redirectTo("/"_ba);
    return devicePage(**session, {}, HttpStatus::Ok);
}

QHttpServerResponse Website::savePlaylist(Session &session, const Playlist &playlist,
                                          const QString &form, PageState state)
{
    auto id = m_store.addPlaylist(session.deviceId, playlist);
    // Only InvalidArgument errors from the store are shown to the user as a form error. Every
    // other kind counts as a database failure.
    if (!id && id.error().kind != Error::Kind::InvalidArgument)
        return databaseFailurePage(id.error());
    if (!id) {
        state.errors.insert(form, id.error().message);
        return devicePage(session, state, HttpStatus::BadRequest);
    }
    // A redirect follows success, so reloading the page does not post the form again. The flash
    // carries the message over to that next page.
    return redirectWithFlash(
        session,
        u"Playlist \"%1\" added. The player shows it at its next start."_s.arg(playlist.name),
        "/device"_ba);
}

QHttpServerResponse Website::addM3u(const QHttpServerRequest &request)
{
    auto post = acceptForm(request);
    // acceptForm gives either the reply to send or the FormPost; get_if picks out the reply.
    if (auto *refusal = std::get_if<QHttpServerResponse>(&post))
        return std::move(*refusal);
    Session &session = std::get<FormPost>(post).session;
    const auto &fields = std::get<FormPost>(post).fields;
    PageState state;
    // The typed values go back into the page, so after an error the user need not type them again.
    state.values = {{u"m3u_name"_s, fields.value(u"playlist_name"_s)},
                    {u"m3u_url"_s, fields.value(u"url"_s)}};
    auto name = Validation::playlistName(fields.value(u"playlist_name"_s));
    auto url = Validation::playlistUrl(fields.value(u"url"_s));
    if (!name || !url) {
        // When both fields are wrong, only the name's message is shown.
        state.errors.insert(u"m3u"_s, !name ? name.error().message : url.error().message);
        return devicePage(session, state, HttpStatus::BadRequest);
    }
    return savePlaylist(session, Playlist{0, *name, u"general"_s, *url, {}, {}}, u"m3u"_s, state);
}

QHttpServerResponse Website::addXtream(const QHttpServerRequest &request)
{
    auto post = acceptForm(request);
    if (auto *refusal = std::get_if<QHttpServerResponse>(&post))
        return std::move(*refusal);
    Session &session = std::get<FormPost>(post).session;
    const auto &fields = std::get<FormPost>(post).fields;
    PageState state;
    // The password is never sent back into the page.
    state.values = {{u"xtream_name"_s, fields.value(u"playlist_name"_s)},
                    {u"xtream_host"_s, fields.value(u"host"_s)},
                    {u"xtream_username"_s, fields.value(u"username"_s)}};
    auto name = Validation::playlistName(fields.value(u"playlist_name"_s));
    auto host = Validation::xtreamHost(fields.value(u"host"_s));
    auto user = Validation::xtreamCredential(fields.value(u"username"_s), u"user name"_s);
    auto password = Validation::xtreamCredential(fields.value(u"password"_s), u"password"_s);
    // All four values are validated, but only the first failure, in the order name, host, user
    // name, password, is shown.
    for (const auto *check : {&name, &host, &user, &password}) {
        if (!*check) {
            state.errors.insert(u"xtream"_s, check->error().message);
            return devicePage(session, state, HttpStatus::BadRequest);
        }
    }
    return savePlaylist(session, Playlist{0, *name, u"xc"_s, *host, *user, *password}, u"xtream"_s,
                        state);
}

QHttpServerResponse Website::deletePlaylist(const QHttpServerRequest &request)
{
    auto post = acceptForm(request);
    if (auto *refusal = std::get_if<QHttpServerResponse>(&post))
        return std::move(*refusal);
    Session &session = std::get<FormPost>(post).session;
    bool numeric = false;
    const qint64 id = std::get<FormPost>(post).fields.value(u"id"_s).toLongLong(&numeric);
    // A non-numeric id is answered like a playlist that does not exist: false, without a query.
    auto removed = numeric ? m_store.removePlaylist(session.deviceId, id) : Result<bool>(false);
    if (!removed)
        return databaseFailurePage(removed.error());
    if (!*removed) {
        PageState state;
        state.errors.insert(u"list"_s, u"This playlist does not exist any more."_s);
        return devicePage(session, state, HttpStatus::NotFound);
    }
    return redirectWithFlash(session, u"Playlist deleted."_s, "/device"_ba);
}

QHttpServerResponse Website::changePin(const QHttpServerRequest &request)
{
    auto post = acceptForm(request);
    if (auto *refusal = std::get_if<QHttpServerResponse>(&post))
        return std::move(*refusal);
    Session &session = std::get<FormPost>(post).session;
    const auto &fields = std::get<FormPost>(post).fields;
    auto pin = Validation::pin(fields.value(u"pin"_s));
    PageState state;
    // The confirmation is trimmed too, so "1234 " matches "1234".
    if (!pin || fields.value(u"pin_confirm"_s).trimmed() != *pin) {
        state.errors.insert(u"pin"_s, !pin ? pin.error().message : u"The two PINs do not match."_s);
        return devicePage(session, state, HttpStatus::BadRequest);
    }
    if (auto changed = m_store.setParentPin(session.deviceId, *pin); !changed)
        return databaseFailurePage(changed.error());
    return redirectWithFlash(
        session, u"The parental PIN is changed. The player uses it from its next start."_s,
        "/device"_ba);
}

QHttpServerResponse Website::logout(const QHttpServerRequest &request)
{
    auto post = acceptForm(request);
    if (auto *refusal = std::get_if<QHttpServerResponse>(&post))
        return std::move(*refusal);
    // Logout is a post with the form token, so a page of another site cannot end the session. The
    // stored session ends before the cookie is cleared.
    if (auto removed = m_sessions.remove(std::get<FormPost>(post).session.id); !removed)
        return databaseFailurePage(removed.error());
    return withCookie(redirectTo("/"_ba), kCookieName, {});
}

} // namespace portal
