// The same portal on PostgreSQL (--database), and two portals on one database as behind a
// load balancer: a throwaway cluster is created for the test when the PostgreSQL server
// programs are installed; otherwise the test is skipped.

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include "player_requests.h"
#include "portal_process.h"
#include "temporary_cluster.h"
#include "test_http.h"
#include "web_session.h"

using namespace Qt::StringLiterals;

class TestPortalPostgres : public QObject
{
    Q_OBJECT

    TemporaryCluster m_cluster;
    QString m_database;
    QTemporaryDir m_data;
    TestHttp m_http;
    PlayerRequests m_player;

    QJsonObject deviceInfo(PortalProcess &portal, const QString &appDeviceId = u"WINDOWS-PG"_s)
    {
        return m_player.payload(m_http.post(QUrl(portal.url() + u"/api/playlist_info"_s),
                                            m_player.playlistInfo(appDeviceId)));
    }
    bool startTwo(PortalProcess &first, PortalProcess &second)
    {
        return first.start(m_data.path(), {u"--database"_s, m_database}) &&
               second.start(m_data.path(), {u"--database"_s, m_database});
    }
    // A visit through `portal` that carries on with the cookies of `visit` (another
    // portal's): its login form or its session.
    WebSession carriedOver(const WebSession &visit, const PortalProcess &portal)
    {
        WebSession session(m_http, portal.url());
        session.takeCookiesOf(visit);
        return session;
    }
    // Posts the login forms all at once, each to its portal, and waits for every answer.
    static QList<int> loginAtOnce(const QList<QString> &portals, const WebSession &visit,
                                  const WebSession::Fields &fields)
    {
        QNetworkAccessManager manager;
        QList<QNetworkReply *> replies;
        for (const QString &base : portals) {
            QNetworkRequest request(QUrl(base + u"/login"_s));
            request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
            for (const auto &[name, value] : visit.cookieHeader())
                request.setRawHeader(name, value);
            replies.append(manager.post(request, WebSession::encode(fields)));
        }
        QList<int> statuses;
        for (QNetworkReply *reply : replies) {
            if (!reply->isFinished()) {
                QEventLoop loop;
                QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
                QTimer::singleShot(15'000, &loop, &QEventLoop::quit);
                loop.exec();
            }
            statuses.append(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
            reply->deleteLater();
        }
        return statuses;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (PortalProcess::program().isEmpty())
            QSKIP("VANTRI_PORTAL names no portal program");
        QString whyNot;
        m_database = m_cluster.start(&whyNot);
        if (m_database.isEmpty())
            QSKIP(qPrintable(whyNot));
    }

    void devicesAndPlaylistsLiveInPostgres()
    {
        PortalProcess portal;
        QVERIFY(portal.start(m_data.path(), {u"--database"_s, m_database}));
        const QJsonObject device = deviceInfo(portal);
        const QString mac = device.value("mac_address"_L1).toString();
        QVERIFY(!mac.isEmpty());

        const HttpAnswer added =
            m_http.post(QUrl(portal.url() + u"/api//add_playlist"_s),
                        PlayerRequests::plain({{u"mac_address"_s, mac},
                                               {u"app_type"_s, u"windows"_s},
                                               {u"playlist_name"_s, u"Kept"_s},
                                               {u"url"_s, u"http://tv.example/kept.m3u"_s}}));
        QCOMPARE(added.json().value("status"_L1).toString(), u"success"_s);
        const HttpAnswer pin = m_http.post(QUrl(portal.url() + u"/api//changeParentPin"_s),
                                           m_player.scrambled({{u"mac_address"_s, mac},
                                                               {u"app_type"_s, u"windows"_s},
                                                               {u"pin_code"_s, u"1357"_s}}));
        QCOMPARE(pin.status, 200);
        WebSession website(m_http, portal.url());
        QCOMPARE(website.login(mac, device.value("device_key"_L1).toString()).status, 303);
        QCOMPARE(website
                     .post(u"/device/playlists/xtream"_s, {{u"playlist_name"_s, u"Account"_s},
                                                           {u"host"_s, u"http://x.example:8080"_s},
                                                           {u"username"_s, u"u"_s},
                                                           {u"password"_s, u"p"_s}})
                     .status,
                 303);

        // Nothing lives in the portal process: a new one finds it all.
        portal.stop();
        PortalProcess again;
        QVERIFY(again.start(m_data.path(), {u"--database"_s, m_database}));
        const QJsonObject after = deviceInfo(again);
        QCOMPARE(after.value("mac_address"_L1).toString(), mac);
        QCOMPARE(after.value("device_key"_L1), device.value("device_key"_L1));
        QCOMPARE(after.value("parent_pin"_L1).toString(), u"1357"_s);
        const QJsonArray urls = after.value("urls"_L1).toArray();
        QCOMPARE(urls.size(), 2);
        QCOMPARE(urls.at(0).toObject().value("playlist_name"_L1).toString(), u"Kept"_s);
        QCOMPARE(urls.at(1).toObject().value("playlist_type"_L1).toString(), u"xc"_s);

        const HttpAnswer removed =
            m_http.post(QUrl(again.url() + u"/api//remove_playlist"_s),
                        PlayerRequests::plain({{u"mac_address"_s, mac},
                                               {u"app_type"_s, u"windows"_s},
                                               {u"id"_s, added.json().value("id"_L1)}}));
        QCOMPARE(removed.json().value("status"_L1).toString(), u"success"_s);
        QCOMPARE(deviceInfo(again).value("urls"_L1).toArray().size(), 1);
    }

    // Portals started at the same moment on an empty database: one creates the schema,
    // the others wait for it and find it done, instead of failing on each other's tables.
    void portalsStartTogetherOnAnEmptyDatabase()
    {
        const QString database = m_cluster.createDatabase(u"together"_s);
        QVERIFY(!database.isEmpty());
        std::vector<std::unique_ptr<QProcess>> portals;
        for (int i = 0; i < 4; ++i) {
            auto &portal = portals.emplace_back(std::make_unique<QProcess>());
            portal->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            portal->start(PortalProcess::program(), {u"--listen"_s, u"127.0.0.1:0"_s, u"--data"_s,
                                                     m_data.path(), u"--database"_s, database});
        }
        for (auto &portal : portals) {
            while (portal->state() != QProcess::NotRunning && !portal->canReadLine())
                portal->waitForReadyRead(10'000);
            QVERIFY2(QString::fromUtf8(portal->readLine()).startsWith(u"http://127.0.0.1:"),
                     "a portal did not start");
        }
        for (auto &portal : portals) {
            portal->terminate();
            portal->waitForFinished(10'000);
        }
    }

    // The login form of one portal is accepted by the other, and a user logged in through
    // one stays logged in through the other: the device page, a form with its token, the
    // message after it, and a logout that ends the session for both.
    void sessionIsSharedByTwoPortals()
    {
        PortalProcess first;
        PortalProcess second;
        QVERIFY(startTwo(first, second));
        const QJsonObject device = deviceInfo(first, u"WINDOWS-PG-SHARED"_s);
        const QString mac = device.value("mac_address"_L1).toString();

        // The form's token is signed with the database's key, not a portal's.
        WebSession throughFirst(m_http, first.url());
        QCOMPARE(throughFirst.get(u"/"_s).status, 200);
        WebSession throughSecond = carriedOver(throughFirst, second);
        const HttpAnswer login = throughSecond.post(
            u"/login"_s, {{u"csrf"_s, throughFirst.csrf()},
                          {u"mac_address"_s, mac},
                          {u"device_key"_s, device.value("device_key"_L1).toString()}});
        QCOMPARE(login.status, 303);
        QCOMPARE(throughSecond.lastPage().status, 200);

        throughFirst.takeCookiesOf(throughSecond);
        const HttpAnswer page = throughFirst.get(u"/device"_s);
        QCOMPARE(page.status, 200);
        QVERIFY(page.text().contains(mac));
        QCOMPARE(throughFirst.csrf(), throughSecond.csrf());
        // Posted by hand, so that the page after it is fetched through the first portal:
        // the message set through the second one shows there, once.
        const HttpAnswer added =
            m_http.post(throughSecond.url(u"/device/playlists/m3u"_s),
                        WebSession::encode({{u"csrf"_s, throughSecond.csrf()},
                                            {u"playlist_name"_s, u"Shared"_s},
                                            {u"url"_s, u"http://tv.example/shared.m3u"_s}}),
                        "application/x-www-form-urlencoded",
                        {{"Cookie", "vantri_session=" + throughSecond.cookie()}});
        QCOMPARE(added.status, 303);
        const HttpAnswer after = throughFirst.get(u"/device"_s);
        QVERIFY(after.text().contains(u"Playlist &quot;Shared&quot; added."_s));
        QVERIFY(after.text().contains(u"http://tv.example/shared.m3u"_s));
        QVERIFY(!throughSecond.get(u"/device"_s).text().contains(u"added."_s));

        QCOMPARE(throughSecond.post(u"/logout"_s, {}).status, 303);
        const HttpAnswer ended = throughFirst.get(u"/device"_s);
        QCOMPARE(ended.status, 303);
        QCOMPARE(ended.header("Location"), "/");
    }

    // Failed logins made through both portals count together, one after the other and
    // all at the same moment.
    void loginLimitCountsBothPortals()
    {
        PortalProcess first;
        PortalProcess second;
        QVERIFY(startTwo(first, second));
        for (const QString &appDeviceId : {u"WINDOWS-PG-ONE-BY-ONE"_s, u"WINDOWS-PG-AT-ONCE"_s}) {
            const QJsonObject device = deviceInfo(second, appDeviceId);
            const QString mac = device.value("mac_address"_L1).toString();
            const QString key = device.value("device_key"_L1).toString();
            const QString wrong = key == u"999999" ? u"999998"_s : u"999999"_s;
            WebSession throughFirst(m_http, first.url());
            throughFirst.get(u"/"_s);
            WebSession throughSecond = carriedOver(throughFirst, second);
            throughSecond.get(u"/"_s);

            if (appDeviceId.endsWith(u"ONE-BY-ONE")) {
                for (int i = 0; i < 5; ++i)
                    QCOMPARE((i % 2 ? throughSecond : throughFirst).login(mac, wrong).status, 403);
            } else {
                // Each may pass the check before any is counted, but none may be lost: an
                // attempt refused here saw the limit already reached.
                const QList<int> statuses =
                    loginAtOnce({first.url(), second.url(), first.url(), second.url(), first.url()},
                                throughFirst,
                                {{u"csrf"_s, throughFirst.csrf()},
                                 {u"mac_address"_s, mac},
                                 {u"device_key"_s, wrong}});
                for (int status : statuses)
                    QVERIFY2(status == 403 || status == 429, qPrintable(QString::number(status)));
            }
            QCOMPARE(throughFirst.login(mac, key).status, 429);
            QCOMPARE(throughSecond.login(mac, key).status, 429);
        }
    }
};

QTEST_GUILESS_MAIN(TestPortalPostgres)
#include "tst_portal_postgres.moc"
