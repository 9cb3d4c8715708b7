// The website in a real browser (headless Chromium), clicked through as a user would:
// log in with a device's identifier and key, add an M3U playlist, delete it. Each step
// leaves a screenshot in the artifacts folder (VANTRI_ARTIFACTS) and is checked on the
// page and against what the player's API then answers.

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include "dev_tools.h"
#include "player_requests.h"
#include "portal_process.h"

using namespace Qt::StringLiterals;

// Runs the portal as a separate process on a temporary data folder and drives a headless browser
// through its pages, checking each step against the player's API.
class TestPortalBrowser : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    PortalProcess m_portal;
    DevTools m_browser;
    TestHttp m_http;
    PlayerRequests m_player;
    QDir m_artifacts;

    // Uses the same device id every time, so the first call creates the device and later calls
    // read its current playlists.
    QJsonObject deviceInfo()
    {
        return m_player.payload(m_http.post(QUrl(m_portal.url() + u"/api/playlist_info"_s),
                                            m_player.playlistInfo(u"WINDOWS-BROWSER"_s)));
    }
    void saveScreenshot(const QString &name)
    {
        const QByteArray png = m_browser.screenshot();
        // A real screenshot starts with the PNG signature; anything else points to the browser's
        // last error.
        QVERIFY2(png.startsWith("\x89PNG"), qPrintable(m_browser.lastError));
        QFile file(m_artifacts.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png);
    }
    // Sets the fields of a form and presses its button, then waits for the next page.
    bool submit(const QList<QPair<QString, QString>> &fields, const QString &button)
    {
        // Builds a single script that fills every field and then clicks, so the page loads only
        // once, after the click.
        QString script;
        for (const auto &[id, value] : fields)
            script += u"document.getElementById(%1).value = %2;"_s.arg(quoted(id), quoted(value));
        script += u"document.querySelector(%1).click();"_s.arg(quoted(button));
        // loadAfter runs the script and returns once the next page has loaded, or false if none
        // did.
        return m_browser.loadAfter([&] { m_browser.evaluate(script); });
    }
    static QString quoted(const QString &text)
    {
        // Encodes the text as a one-element JSON array and strips the brackets, which gives a
        // quoted, escaped script literal. For example, a"b becomes ["a\"b"], and then "a\"b".
        return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString browser = DevTools::findBrowser();
        if (browser.isEmpty())
            QSKIP("no chromium installed (scripts/bootstrap installs it)");
        if (PortalProcess::program().isEmpty())
            QSKIP("VANTRI_PORTAL names no portal program");
        QVERIFY(m_portal.start(m_data.path()));
        m_artifacts.setPath(
            qEnvironmentVariable("VANTRI_ARTIFACTS", QDir::temp().filePath(u"vantri-artifacts"_s)));
        QVERIFY(m_artifacts.mkpath(u"browser"_s));
        QVERIFY(m_artifacts.cd(u"browser"_s));
        QVERIFY2(m_browser.start(browser), "the browser did not start or offered no page to drive");
        // Page.enable must give an empty result and no error before navigation can be followed.
        QVERIFY(m_browser.call(u"Page.enable"_s).isEmpty() && m_browser.lastError.isEmpty());
    }

    void logInAddAndDelete()
    {
        const QJsonObject device = deviceInfo();
        const QString mac = device.value("mac_address"_L1).toString();
        const QString key = device.value("device_key"_L1).toString();
        QVERIFY(!mac.isEmpty());

        QVERIFY(m_browser.loadAfter([&] {
            m_browser.call(u"Page.navigate"_s, {{u"url"_s, m_portal.url() + u"/"_s}});
        }));
        QCOMPARE(m_browser.evaluate(u"document.title"_s).toString(), u"Log in · Vantri"_s);
        saveScreenshot(u"1-login.png"_s);

        // The address is typed in upper case, and the page must still show it exactly as the API
        // gives it, in lower case.
        QVERIFY(submit({{u"mac_address"_s, mac.toUpper()}, {u"device_key"_s, key}},
                       u"#login-button"_s));
        QCOMPARE(m_browser.evaluate(u"location.pathname"_s).toString(), u"/device"_s);
        QCOMPARE(
            m_browser.evaluate(u"document.getElementById('device-mac').textContent"_s).toString(),
            mac);
        QVERIFY(m_browser.evaluate(u"document.getElementById('no-playlists') !== null"_s).toBool());
        // The session cookie is there (the page loaded) but out of any script's reach.
        QCOMPARE(m_browser.evaluate(u"document.cookie"_s).toString(), QString());
        saveScreenshot(u"2-logged-in.png"_s);

        QVERIFY(submit(
            {{u"m3u_name"_s, u"Browser news"_s}, {u"m3u_url"_s, u"http://tv.example/news.m3u"_s}},
            u"#m3u-button"_s));
        QCOMPARE(m_browser.evaluate(u"document.querySelector('#playlists td.name').textContent"_s)
                     .toString(),
                 u"Browser news"_s);
        QVERIFY(m_browser.evaluate(u"document.querySelector('.notice').textContent"_s)
                    .toString()
                    .contains(u"added"_s));
        saveScreenshot(u"3-added.png"_s);
        QJsonArray urls = deviceInfo().value("urls"_L1).toArray();
        // The device started with no playlists, so the one just added is the only entry.
        QCOMPARE(urls.size(), 1);
        QCOMPARE(urls.at(0).toObject().value("url"_L1).toString(), u"http://tv.example/news.m3u"_s);

        // The row's delete button submits a form, so a page load follows it.
        QVERIFY(m_browser.loadAfter([&] {
            m_browser.evaluate(u"document.querySelector('#playlists button.danger').click()"_s);
        }));
        QVERIFY(m_browser.evaluate(u"document.getElementById('no-playlists') !== null"_s).toBool());
        QCOMPARE(m_browser.evaluate(u"document.querySelector('.notice').textContent"_s).toString(),
                 u"Playlist deleted."_s);
        saveScreenshot(u"4-deleted.png"_s);
        QVERIFY(deviceInfo().value("urls"_L1).toArray().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPortalBrowser)
#include "tst_portal_browser.moc"
