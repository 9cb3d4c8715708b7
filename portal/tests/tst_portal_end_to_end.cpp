// The player's own portal client against the real vantri-portal program: a start of the
// player finds the portal from its bootstrap address, gets a device identity that the
// website accepts, sees the playlists added on the website at its next start, and the
// requests the player sends to add and remove playlists and to change the PIN change
// what the website shows.

#include <deque>

#include <QJsonArray>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "fake_view_context.h"
#include "player_requests.h"
#include "portal_process.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "result_helpers.h"
#include "shared/utils/strings.h"
#include "test_http.h"
#include "test_services.h"
#include "web_session.h"

using namespace Qt::StringLiterals;

class TestPortalEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    PortalProcess m_portal;
    std::unique_ptr<TestServices> m_services;
    StorageRepository *m_storage = nullptr;
    // Activation started by a start ends with a 5 s wait and a call on its context: both
    // contexts and repositories live until the end of the run.
    std::deque<FakeViewContext> m_contexts;
    std::deque<std::unique_ptr<PlaylistRepository>> m_repositories;
    TestHttp m_http;
    quint16 m_closedPort = 0;

    QString core(QLatin1String key) const { return m_storage->getCoreData(key); }
    // A playlist address that refuses connections, so activation fails over quickly.
    QString deadPlaylist(const QString &name) const
    {
        return u"http://127.0.0.1:%1/%2.m3u"_s.arg(m_closedPort).arg(name);
    }

    // One start of the player: the identity, then the portal client's load.
    FakeViewContext &startPlayer()
    {
        PortalSettings settings;
        settings.bootstrapUrls = {m_portal.url() + u"/api"_s};
        settings.fallbackUrls = {u"http://127.0.0.1:%1/api/"_s.arg(m_closedPort)};
        settings.limits.inactivityMs = 5000;
        settings.limits.deadlineMs = 10'000;
        auto &repository = *m_repositories.emplace_back(std::make_unique<PlaylistRepository>(
            *m_storage, service<UtilRepository>(), service<DataEncodeRepository>(), settings));
        FakeViewContext &context = m_contexts.emplace_back();
        service<UtilRepository>().getDeviceId();
        QCoro::waitFor(repository.load(&context));
        // Let the activation that follows get past its login before anything else runs.
        if (!context.updates.isEmpty() && !context.updates.last().isEmpty() &&
            !QTest::qWaitFor([&context] { return context.loads.size() == 1; }, 10'000))
            qWarning("activation did not reach its catalogue load");
        return context;
    }

    // A request sent the way the player sends it: its own HTTP client, its API base.
    HttpResponse playerPost(const QString &endpoint, const QByteArray &body)
    {
        auto response = waitForResult(m_repositories.back()->http().postJson(
            QUrl(appGlobals().apiUrl + u"/"_s + endpoint), body));
        return response ? *response : HttpResponse{};
    }

    WebSession website()
    {
        WebSession session(m_http, m_portal.url());
        const HttpAnswer answer =
            session.login(core(StoreKeys::kMacAddress), core(StoreKeys::kDeviceKey));
        if (answer.status != 303)
            qWarning("the website refused the player's identity: %d", answer.status);
        return session;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (PortalProcess::program().isEmpty())
            QSKIP("VANTRI_PORTAL names no portal program");
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        m_closedPort = closed.serverPort();
        QVERIFY(m_portal.start(m_data.path()));
    }
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        // Each test is a different machine, so each starts as a new device.
        m_storage->saveCoreData(StoreKeys::kWindowsDeviceId,
                                u"WINDOWS-E2E-"_s +
                                    QString::fromLatin1(QTest::currentTestFunction()));
    }
    void cleanup() { m_services.reset(); }

    void firstStartCreatesTheDevice()
    {
        FakeViewContext &context = startPlayer();
        QVERIFY(context.toasts.isEmpty());
        // Discovery: the bootstrap answer announced the portal itself.
        QCOMPARE(core(StoreKeys::kMainUrl), m_portal.url());
        QCOMPARE(core(StoreKeys::kApiUrls), m_portal.url() + u"/api/"_s);
        QCOMPARE(core(StoreKeys::kApiUrl), m_portal.url() + u"/api/"_s);
        QVERIFY(!core(StoreKeys::kMacAddress).isEmpty());
        QVERIFY(!core(StoreKeys::kDeviceKey).isEmpty());
        QCOMPARE(core(StoreKeys::kLockCode), u"8362"_s);
        QCOMPARE(core(StoreKeys::kLanguageCode), u"en"_s);
        QCOMPARE(UtilRepository::getText(u"live_tv"_s, u"?"_s), u"Live TV"_s);
        const QJsonArray languages =
            QJsonDocument::fromJson(core(StoreKeys::kLanguages).toUtf8()).array();
        QVERIFY(languages.size() >= 3);
        // A new device has no playlists: nothing to activate.
        QCOMPARE(context.updates.size(), 1);
        QVERIFY(context.updates.at(0).isEmpty());

        // The identity the player shows is what the website takes.
        WebSession session = website();
        QCOMPARE(session.lastPage().status, 200);
        QVERIFY(session.lastPage().text().contains(core(StoreKeys::kMacAddress)));

        // A second start asks the stored address only, and is the same device.
        const QString mac = core(StoreKeys::kMacAddress);
        startPlayer();
        QCOMPARE(core(StoreKeys::kMacAddress), mac);
    }

    void websitePlaylistsAppearAtTheNextStart()
    {
        startPlayer();
        WebSession session = website();
        QCOMPARE(session
                     .post(u"/device/playlists/m3u"_s, {{u"playlist_name"_s, u"Evening"_s},
                                                        {u"url"_s, deadPlaylist(u"evening"_s)}})
                     .status,
                 303);
        QCOMPARE(session
                     .post(u"/device/playlists/xtream"_s,
                           {{u"playlist_name"_s, u"Provider"_s},
                            {u"host"_s, u"http://127.0.0.1:%1/"_s.arg(m_closedPort)},
                            {u"username"_s, u"joe"_s},
                            {u"password"_s, u"pw1"_s}})
                     .status,
                 303);

        FakeViewContext &context = startPlayer();
        QVERIFY(!context.updates.isEmpty());
        const QList<PlayListPtr> playlists = context.updates.last();
        QCOMPARE(playlists.size(), 2);
        QCOMPARE(playlists.at(0)->title, u"Evening"_s);
        QCOMPARE(playlists.at(0)->url, deadPlaylist(u"evening"_s));
        QCOMPARE(playlists.at(1)->title, u"Provider"_s);
        QCOMPARE(playlists.at(1)->type, u"xc"_s);
        QCOMPARE(playlists.at(1)->url,
                 u"http://127.0.0.1:%1/get.php?username=joe&password=pw1"_s.arg(m_closedPort));
        // Activation took the last one and tried its Xtream login.
        QCOMPARE(context.loads.size(), 1);
    }

    void playerRequestsChangeTheWebsite()
    {
        startPlayer();
        const QString mac = appGlobals().macAddress;
        QVERIFY(appGlobals().apiUrl.endsWith(u"/api/"));

        HttpResponse added = playerPost(
            u"add_playlist"_s, PlayerRequests::plain({{u"mac_address"_s, mac},
                                                      {u"app_type"_s, u"windows"_s},
                                                      {u"playlist_name"_s, u"From the player"_s},
                                                      {u"url"_s, deadPlaylist(u"player"_s)}}));
        const QJsonObject addReply = QJsonDocument::fromJson(added.body).object();
        QCOMPARE(addReply.value("status"_L1).toString(), u"success"_s);
        const QString id = addReply.value("id"_L1).toString();
        QVERIFY(!id.isEmpty());
        WebSession session = website();
        QVERIFY(session.get(u"/device"_s).text().contains(u"From the player"_s));

        HttpResponse removed =
            playerPost(u"remove_playlist"_s, PlayerRequests::plain({{u"mac_address"_s, mac},
                                                                    {u"app_type"_s, u"windows"_s},
                                                                    {u"id"_s, id}}));
        QCOMPARE(QJsonDocument::fromJson(removed.body).object().value("status"_L1).toString(),
                 u"success"_s);
        QVERIFY(!session.get(u"/device"_s).text().contains(u"From the player"_s));

        // The PIN request is scrambled like every request of the player.
        const QString record = QString::fromUtf8(PlayerRequests::plain(
            {{u"mac_address"_s, mac}, {u"app_type"_s, u"windows"_s}, {u"pin_code"_s, u"2468"_s}}));
        const QByteArray body = PlayerRequests::plain(
            {{u"data"_s, service<DataEncodeRepository>().customEncode(record)}});
        HttpResponse pin = playerPost(u"changeParentPin"_s, body);
        const QJsonObject pinReply = QJsonDocument::fromJson(pin.body).object();
        QVERIFY(pinReply.contains("data"_L1));
        QVERIFY(service<DataEncodeRepository>()
                    .customDecode(pinReply.value("data"_L1).toString())
                    .ok());

        startPlayer();
        QCOMPARE(core(StoreKeys::kLockCode), u"2468"_s);
    }
};

QTEST_GUILESS_MAIN(TestPortalEndToEnd)
#include "tst_portal_end_to_end.moc"
