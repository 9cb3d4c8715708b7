// The website, in process, as a browser without script uses it: sessions and their
// cookie, the login form's signed token, form tokens, the login limits, the playlist and PIN forms
// with their messages, and the walls between devices.

#include <QRegularExpression>
#include <QTest>

#include "device_store.h"
#include "in_process_portal.h"
#include "test_http.h"
#include "web_session.h"

using namespace Qt::StringLiterals;
using namespace portal;

namespace {

constexpr qint64 kMinute = 60'000;

} // namespace

class TestPortalWebsite : public QObject
{
    Q_OBJECT

    std::unique_ptr<InProcessPortal> m_portal;
    TestHttp m_http;
    Device m_device;
    Device m_other;

    WebSession visit() { return WebSession(m_http, m_portal->url()); }
    WebSession loggedIn(const Device &device)
    {
        WebSession session = visit();
        const HttpAnswer answer = session.login(device.macAddress, device.deviceKey);
        if (answer.status != 303)
            qWarning("login failed with %d", answer.status);
        return session;
    }
    QList<Playlist> playlistsOf(const Device &device)
    {
        return *m_portal->store().playlists(device.id);
    }

private Q_SLOTS:
    void init()
    {
        m_portal = std::make_unique<InProcessPortal>();
        QVERIFY2(m_portal->ok(), qPrintable(m_portal->problem()));
        m_device = *m_portal->store().findOrCreate(u"WINDOWS-WEB"_s, u"windows"_s);
        m_other = *m_portal->store().findOrCreate(u"WINDOWS-ELSE"_s, u"windows"_s);
    }
    void cleanup() { m_portal.reset(); }

    // The start page sets the login form's cookie; a login sets the session's and drops
    // the other. Both are out of scripts' reach and stay on this site.
    void cookiesAreHttpOnlyAndStrict()
    {
        WebSession session = visit();
        const HttpAnswer page = session.get(u"/"_s);
        QCOMPARE(page.status, 200);
        QVERIFY(page.text().contains(u"name=\"csrf\""_s));
        const HttpAnswer answer = session.login(m_device.macAddress, m_device.deviceKey);
        QCOMPARE(answer.status, 303);
        // Qt gives several Set-Cookie headers as one, a line each, in no set order.
        QList<QByteArray> atLogin = answer.header("Set-Cookie").split('\n');
        std::sort(atLogin.begin(), atLogin.end(), std::greater<>());
        const QList<QByteArray> cookies = QList{page.header("Set-Cookie")} + atLogin;
        QCOMPARE(cookies.size(), 3);
        QVERIFY2(cookies.at(0).startsWith("vantri_login="), cookies.at(0).constData());
        QVERIFY2(cookies.at(1).startsWith("vantri_session="), cookies.at(1).constData());
        QVERIFY2(cookies.at(2).startsWith("vantri_login=;"), cookies.at(2).constData());
        QVERIFY(cookies.at(2).contains("; Max-Age=0"));
        for (const QByteArray &cookie : cookies) {
            QVERIFY(cookie.contains("; HttpOnly"));
            QVERIFY(cookie.contains("; SameSite=Strict"));
            QVERIFY(cookie.contains("; Path=/"));
            QVERIFY(!cookie.contains("Secure")); // served over http here
        }
    }

    // Logging in gives a new session: a session cookie planted into the browser before it
    // (someone else's login) is ended, and logs nobody in any more.
    void loginRotatesTheSession()
    {
        WebSession someoneElse = loggedIn(m_other);
        WebSession session = visit();
        session.get(u"/"_s);
        session.setCookie(someoneElse.cookie());
        const HttpAnswer answer = session.login(m_device.macAddress.toUpper(), m_device.deviceKey);
        QCOMPARE(answer.status, 303);
        QCOMPARE(answer.header("Location"), "/device");
        QVERIFY(session.cookie() != someoneElse.cookie());
        const HttpAnswer page = session.get(u"/device"_s);
        QCOMPARE(page.status, 200);
        QVERIFY(page.text().contains(m_device.macAddress));
        QCOMPARE(someoneElse.get(u"/device"_s).status, 303);
    }

    // The login form's token is in the page and in a cookie, signed by the portal; the
    // login needs both, alike, unexpired and from a page of this site.
    void loginFormNeedsItsToken_data()
    {
        QTest::addColumn<QString>("token");     // in the form
        QTest::addColumn<QByteArray>("cookie"); // in the cookie
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<int>("status");
        // {own}: this browser's; {another}: another visitor's; {foreign}: another portal's
        const QByteArray madeUp = "1700000000000.AAAA.BBBB"_ba;
        // clang-format off
        QTest::addRow("own token")             << u"{own}"_s << "{own}"_ba << QByteArray() << 0ll << 303;
        QTest::addRow("own token, own page")   << u"{own}"_s << "{own}"_ba << "{self}"_ba << 0ll << 303;
        QTest::addRow("an hour later")         << u"{own}"_s << "{own}"_ba << QByteArray() << 60 * kMinute << 303;
        QTest::addRow("no token in the form")  << QString() << "{own}"_ba << QByteArray() << 0ll << 403;
        QTest::addRow("no cookie")             << u"{own}"_s << QByteArray() << QByteArray() << 0ll << 403;
        QTest::addRow("another visitor's cookie") << u"{own}"_s << "{another}"_ba << QByteArray() << 0ll << 403;
        QTest::addRow("another portal's token") << u"{foreign}"_s << "{foreign}"_ba << QByteArray() << 0ll << 403;
        QTest::addRow("made-up token")         << QString::fromLatin1(madeUp) << madeUp << QByteArray() << 0ll << 403;
        QTest::addRow("expired")               << u"{own}"_s << "{own}"_ba << QByteArray() << 121 * kMinute << 403;
        QTest::addRow("foreign page")          << u"{own}"_s << "{own}"_ba << "http://evil.example"_ba << 0ll << 403;
        // clang-format on
    }
    void loginFormNeedsItsToken()
    {
        QFETCH(QString, token);
        QFETCH(QByteArray, cookie);
        QFETCH(QByteArray, origin);
        QFETCH(qint64, ageMs);
        WebSession session = visit();
        QCOMPARE(session.get(u"/"_s).status, 200);
        const QString own = session.csrf();
        WebSession another = visit();
        another.get(u"/"_s);
        QString foreign;
        if (token == u"{foreign}") {
            InProcessPortal elsewhere;
            WebSession there(m_http, elsewhere.url());
            QCOMPARE(there.get(u"/"_s).status, 200);
            foreign = there.csrf();
        }
        const auto fill = [&](QString text) {
            return text.replace(u"{own}"_s, own)
                .replace(u"{another}"_s, another.csrf())
                .replace(u"{foreign}"_s, foreign);
        };
        token = fill(token);
        session.setCookie("vantri_login"_ba, fill(QString::fromLatin1(cookie)).toLatin1());
        origin.replace("{self}", m_portal->url().toLatin1());
        TestHttp::Headers headers;
        if (!origin.isEmpty())
            headers.append({"Origin", origin});
        m_portal->now += ageMs;
        const HttpAnswer answer = session.post(u"/login"_s,
                                               {{u"csrf"_s, token},
                                                {u"mac_address"_s, m_device.macAddress},
                                                {u"device_key"_s, m_device.deviceKey}},
                                               headers);
        QTEST(answer.status, "status");
        QFETCH(int, status);
        QCOMPARE(session.get(u"/device"_s).status, status == 303 ? 200 : 303);
    }

    // Two login pages open at once both work: a view of the start page keeps a token
    // that is still good for a while, rather than replacing it.
    void loginPagesShareAToken()
    {
        WebSession session = visit();
        session.get(u"/"_s);
        const QString first = session.csrf();
        m_portal->now += 30 * kMinute;
        session.get(u"/"_s);
        QCOMPARE(session.csrf(), first);
        m_portal->now += 31 * kMinute;
        session.get(u"/"_s);
        QVERIFY(session.csrf() != first);
        QCOMPARE(session.login(m_device.macAddress, m_device.deviceKey).status, 303);
    }

    void wrongLoginsSayLittle_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // The key and the identifier are filled in by the test where the row names them.
        // clang-format off
        QTest::addRow("wrong key")          << u"{mac}"_s << u"{wrong}"_s << 403 << u"The MAC address or the device key is wrong."_s;
        QTest::addRow("unknown identifier") << u"02:ff:ff:ff:ff:ff"_s << u"{key}"_s << 403 << u"The MAC address or the device key is wrong."_s;
        QTest::addRow("malformed MAC")      << u"12:34"_s << u"{key}"_s << 400 << u"six pairs of hex digits"_s;
        QTest::addRow("key of 5 digits")    << u"{mac}"_s << u"12345"_s << 400 << u"The device key is 6 digits."_s;
        // clang-format on
    }
    void wrongLoginsSayLittle()
    {
        QFETCH(QString, mac);
        QFETCH(QString, key);
        const QString wrong = m_device.deviceKey == u"999999" ? u"999998"_s : u"999999"_s;
        mac.replace(u"{mac}"_s, m_device.macAddress);
        key.replace(u"{key}"_s, m_device.deviceKey).replace(u"{wrong}"_s, wrong);
        WebSession session = visit();
        const HttpAnswer answer = session.login(mac, key);
        QTEST(answer.status, "status");
        QFETCH(QString, message);
        QVERIFY2(answer.text().contains(message), qPrintable(answer.text()));
        // The typed identifier comes back; the key never does.
        QVERIFY(answer.text().contains(u"value=\"%1\""_s.arg(mac)));
        QVERIFY(!answer.text().contains(key));
        QCOMPARE(session.get(u"/device"_s).status, 303);
    }

    void formsNeedTheSessionsToken_data()
    {
        QTest::addColumn<QString>("token"); // "{own}" is the page's token
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<int>("status");
        // clang-format off
        QTest::addRow("own token")              << u"{own}"_s << QByteArray() << 303;
        QTest::addRow("own token, same origin") << u"{own}"_s << "{self}"_ba << 303;
        QTest::addRow("no token")               << QString() << QByteArray() << 403;
        QTest::addRow("other session's token")  << u"{theirs}"_s << QByteArray() << 403;
        QTest::addRow("own token, foreign page") << u"{own}"_s << "http://evil.example"_ba << 403;
        QTest::addRow("own token, null origin") << u"{own}"_s << "null"_ba << 403;
        // clang-format on
    }
    void formsNeedTheSessionsToken()
    {
        QFETCH(QString, token);
        QFETCH(QByteArray, origin);
        WebSession session = loggedIn(m_device);
        WebSession someoneElse = loggedIn(m_other);
        token.replace(u"{own}"_s, session.csrf()).replace(u"{theirs}"_s, someoneElse.csrf());
        origin.replace("{self}", m_portal->url().toLatin1());
        TestHttp::Headers headers;
        if (!origin.isEmpty())
            headers.append({"Origin", origin});
        const HttpAnswer answer = session.post(u"/device/playlists/m3u"_s,
                                               {{u"csrf"_s, token},
                                                {u"playlist_name"_s, u"News"_s},
                                                {u"url"_s, u"http://tv.example/news.m3u"_s}},
                                               headers);
        QTEST(answer.status, "status");
        QFETCH(int, status);
        QCOMPARE(playlistsOf(m_device).size(), status == 303 ? 1 : 0);
    }

    void addingAndDeletingPlaylists()
    {
        WebSession session = loggedIn(m_device);
        HttpAnswer answer =
            session.post(u"/device/playlists/m3u"_s, {{u"playlist_name"_s, u"News & <Sport>"_s},
                                                      {u"url"_s, u"http://tv.example/a.m3u"_s}});
        QCOMPARE(answer.status, 303);
        answer =
            session.post(u"/device/playlists/xtream"_s, {{u"playlist_name"_s, u"Provider"_s},
                                                         {u"host"_s, u"http://x.example:8080/"_s},
                                                         {u"username"_s, u"joe"_s},
                                                         {u"password"_s, u"pa$$word1"_s}});
        QCOMPARE(answer.status, 303);

        const QList<Playlist> stored = playlistsOf(m_device);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(0).type, u"general"_s);
        QCOMPARE(stored.at(1).type, u"xc"_s);
        QCOMPARE(stored.at(1).url, u"http://x.example:8080"_s);
        QCOMPARE(stored.at(1).username, u"joe"_s);
        QCOMPARE(stored.at(1).password, u"pa$$word1"_s);

        // The page after the form says what happened, once.
        QVERIFY(session.lastPage().text().contains(u"Playlist &quot;Provider&quot; added."_s));
        const HttpAnswer page = session.get(u"/device"_s);
        QVERIFY(!page.text().contains(u"added."_s));
        QVERIFY(page.text().contains(u"News &amp; &lt;Sport&gt;"_s));
        QVERIFY(!page.text().contains(u"<Sport>"_s));
        QVERIFY(page.text().contains(u"http://x.example:8080 · user joe"_s));
        QVERIFY(!page.text().contains(u"pa$$word1"_s));

        answer = session.post(u"/device/playlists/delete"_s,
                              {{u"id"_s, QString::number(stored.at(0).id)}});
        QCOMPARE(answer.status, 303);
        QCOMPARE(playlistsOf(m_device).size(), 1);
        QVERIFY(session.lastPage().text().contains(u"Playlist deleted."_s));
    }

    void badFormsShowWhatToFix_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<WebSession::Fields>("fields");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("kept"); // a typed value the page shows again
        const QString m3u = u"/device/playlists/m3u"_s;
        const QString xtream = u"/device/playlists/xtream"_s;
        const auto xc = [](const QString &host, const QString &user, const QString &password) {
            return WebSession::Fields{{u"playlist_name"_s, u"P"_s},
                                      {u"host"_s, host},
                                      {u"username"_s, user},
                                      {u"password"_s, password}};
        };
        // clang-format off
        QTest::addRow("m3u without name")   << m3u << WebSession::Fields{{u"url"_s, u"http://h/a.m3u"_s}} << u"Enter a playlist name."_s << u"http://h/a.m3u"_s;
        QTest::addRow("m3u file address")   << m3u << WebSession::Fields{{u"playlist_name"_s, u"A"_s}, {u"url"_s, u"file:///etc/passwd"_s}} << u"must start with http:// or https://"_s << u"file:///etc/passwd"_s;
        QTest::addRow("xtream no host")     << xtream << xc({}, u"u"_s, u"p"_s) << u"Enter the server address."_s << QString();
        QTest::addRow("xtream query host")  << xtream << xc(u"http://h/get.php?username=u"_s, u"u"_s, u"p"_s) << u"must not contain"_s << QString();
        QTest::addRow("xtream no user")     << xtream << xc(u"http://h"_s, {}, u"p"_s) << u"Enter the user name."_s << u"http://h"_s;
        QTest::addRow("xtream bad password") << xtream << xc(u"http://h"_s, u"u"_s, u"a&b"_s) << u"The password must not contain"_s << u"http://h"_s;
        QTest::addRow("pin mismatch")       << u"/device/pin"_s << WebSession::Fields{{u"pin"_s, u"1234"_s}, {u"pin_confirm"_s, u"1243"_s}} << u"The two PINs do not match."_s << QString();
        QTest::addRow("pin of letters")     << u"/device/pin"_s << WebSession::Fields{{u"pin"_s, u"abcd"_s}, {u"pin_confirm"_s, u"abcd"_s}} << u"The PIN must be exactly 4 digits."_s << QString();
        QTest::addRow("delete unknown id")  << u"/device/playlists/delete"_s << WebSession::Fields{{u"id"_s, u"999999"_s}} << u"does not exist any more"_s << QString();
        // clang-format on
    }
    void badFormsShowWhatToFix()
    {
        QFETCH(QString, path);
        QFETCH(WebSession::Fields, fields);
        QFETCH(QString, message);
        QFETCH(QString, kept);
        WebSession session = loggedIn(m_device);
        const HttpAnswer answer = session.post(path, fields);
        QVERIFY2(answer.status == 400 || answer.status == 404,
                 qPrintable(QString::number(answer.status)));
        QVERIFY2(answer.text().contains(escaped(message)), qPrintable(answer.text()));
        if (!kept.isEmpty())
            QVERIFY(answer.text().contains(u"value=\"%1\""_s.arg(kept)));
        QVERIFY(playlistsOf(m_device).isEmpty());
        QCOMPARE((*m_portal->store().byId(m_device.id))->parentPin, u"8362"_s);
    }

    void pinChangeReachesTheDevice()
    {
        WebSession session = loggedIn(m_device);
        const HttpAnswer answer =
            session.post(u"/device/pin"_s, {{u"pin"_s, u"0042"_s}, {u"pin_confirm"_s, u"0042"_s}});
        QCOMPARE(answer.status, 303);
        QCOMPARE((*m_portal->store().byId(m_device.id))->parentPin, u"0042"_s);
        QCOMPARE((*m_portal->store().byId(m_other.id))->parentPin, u"8362"_s);
    }

    // A session reaches only its own device, whatever id a form names.
    void devicesAreWalledOff()
    {
        const qint64 theirs = *m_portal->store().addPlaylist(
            m_other.id,
            Playlist{0, u"Theirs"_s, u"general"_s, u"http://t.example/t.m3u"_s, {}, {}});
        WebSession session = loggedIn(m_device);
        QVERIFY(!session.get(u"/device"_s).text().contains(u"Theirs"_s));
        const HttpAnswer answer =
            session.post(u"/device/playlists/delete"_s, {{u"id"_s, QString::number(theirs)}});
        QCOMPARE(answer.status, 404);
        QCOMPARE(playlistsOf(m_other).size(), 1);
    }

    // Five wrong keys lock the identifier, even against the right key, until the window
    // has passed; the answer says when to come back.
    void loginsAreLimitedPerIdentifier()
    {
        WebSession session = visit();
        const QString wrong = m_device.deviceKey == u"999999" ? u"999998"_s : u"999999"_s;
        for (int i = 0; i < 5; ++i)
            QCOMPARE(session.login(m_device.macAddress, wrong).status, 403);
        HttpAnswer answer = session.login(m_device.macAddress, m_device.deviceKey);
        QCOMPARE(answer.status, 429);
        QCOMPARE(answer.header("Retry-After"), "900");
        QVERIFY(answer.text().contains(u"Try again in 15 minute(s)."_s));
        // Another identifier from the same address is not locked by this one.
        QCOMPARE(visit().login(m_other.macAddress, m_other.deviceKey).status, 303);

        m_portal->now += 15 * kMinute;
        answer = session.login(m_device.macAddress, m_device.deviceKey);
        QCOMPARE(answer.status, 303);
    }

    void loginsAreLimitedPerAddress()
    {
        WebSession session = visit();
        for (int i = 0; i < 20; ++i) {
            const QString mac = u"02:00:00:00:00:%1"_s.arg(i, 2, 16, QChar(u'0'));
            QCOMPARE(session.login(mac, u"123456"_s).status, 403);
        }
        QCOMPARE(session.login(m_device.macAddress, m_device.deviceKey).status, 429);
    }

    void logoutEndsTheSession()
    {
        WebSession session = loggedIn(m_device);
        const QByteArray cookie = session.cookie();
        const HttpAnswer answer = session.post(u"/logout"_s, {});
        QCOMPARE(answer.status, 303);
        QVERIFY(answer.header("Set-Cookie").contains("Max-Age=0"));
        WebSession old = visit();
        old.setCookie(cookie);
        QCOMPARE(old.get(u"/device"_s).status, 303);
    }

    void idleSessionsExpire()
    {
        WebSession session = loggedIn(m_device);
        m_portal->now += 31 * kMinute;
        const HttpAnswer answer = session.get(u"/device"_s);
        QCOMPARE(answer.status, 303);
        QCOMPARE(answer.header("Location"), "/");
    }

    void stylesheetIsServed()
    {
        const HttpAnswer css = m_http.get(QUrl(m_portal->url() + u"/static/portal.css"_s));
        QCOMPARE(css.status, 200);
        QVERIFY(css.header("Content-Type").startsWith("text/css"));
        QCOMPARE(css.header("Cache-Control"), "max-age=3600");
    }

private:
    static QString escaped(const QString &text) { return text.toHtmlEscaped(); }
};

QTEST_GUILESS_MAIN(TestPortalWebsite)
#include "tst_portal_website.moc"
