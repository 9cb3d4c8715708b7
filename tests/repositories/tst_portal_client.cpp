/*
 * Tests PlaylistRepository::load, which finds a portal address, posts a scrambled playlist_info
 * request, stores the answer as core data and hands the usable playlists to a view context.
 * FakePortal answers, fails or stays silent per path and records the paths hit, while a local port
 * that nothing listens on stands in for every address that refuses connections. A stored kApiUrl
 * is tried first; when it gives nothing, the bootstrap is asked, and the candidates then come from
 * its domains, from a stored kApiUrls list when the bootstrap fails, or else from the fallbacks. A
 * load that yields playlists starts an activation that outlives the test, so contexts and
 * repositories are kept for the whole run and cleanupTestCase waits for those activations.
 */
#include <deque>

#include <QJsonArray>
#include <QTcpServer>
#include <QTest>

#include "fake_portal.h"
#include "fake_view_context.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "test_services.h"

using namespace Qt::StringLiterals;

namespace {
// Playlists point at a closed local port: the activation that follows a load probes them.
quint16 g_closedPort = 0;

// The device answer holds two languages, a PIN given as a number, and two entries: "7" with an
// http address on the closed port and "8" whose address is not http, so only "7" becomes a
// playlist.
QJsonObject devicePayload()
{
    const QString playlistUrl = u"http://127.0.0.1:%1/a.m3u"_s.arg(g_closedPort);
    return QJsonObject{
        {u"device_key"_s, u"123456"_s},
        {u"mac_address"_s, u"0a:1b:2c:3d:4e:5f"_s},
        {u"parent_pin"_s, 4321},
        {u"languages"_s,
         QJsonArray{QJsonObject{{u"code"_s, u"en"_s},
                                {u"name"_s, u"English"_s},
                                {u"words"_s, QJsonObject{{u"live_tv"_s, u"Live TV"_s}}}},
                    QJsonObject{{u"code"_s, u"fr"_s},
                                {u"name"_s, u"Français"_s},
                                {u"words"_s, QJsonObject{{u"live_tv"_s, u"Télé"_s}}}}}},
        {u"urls"_s, QJsonArray{QJsonObject{{u"id"_s, u"7"_s},
                                           {u"url"_s, playlistUrl},
                                           {u"playlist_name"_s, u"Home"_s}},
                               QJsonObject{{u"id"_s, u"8"_s}, {u"url"_s, u"rtsp-only"_s}}}}};
}
} // namespace

class TestPortalClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestServices> m_services;
    StorageRepository *m_storage = nullptr;
    // Rebuilt in every init so that hits and recorded requests start empty for each test.
    std::unique_ptr<FakePortal> m_portal;
    // Activation started by a load finishes with a 5 s wait and a call on its view context
    // and repository, so both live until the end of the run.
    std::deque<FakeViewContext> m_contexts;
    // Unlike the services, these are never reset between tests.
    std::deque<std::unique_ptr<PlaylistRepository>> m_repositories;

    static QString closedBase(const QString &prefix)
    {
        return u"http://127.0.0.1:%1%2"_s.arg(g_closedPort).arg(prefix);
    }

    // emplace_back on a std::deque keeps references to earlier elements valid, so a test can hold
    // this reference while later loads add more contexts.
    FakeViewContext &newContext() { return m_contexts.emplace_back(); }

    // Both lists are taken by value and moved into the settings, with the limits also set here.
    PortalSettings settings(QStringList bootstrap, QStringList fallbacks) const
    {
        PortalSettings settings;
        settings.bootstrapUrls = std::move(bootstrap);
        settings.fallbackUrls = std::move(fallbacks);
        settings.limits.inactivityMs = 300;
        settings.limits.deadlineMs = 2000;
        return settings;
    }

    // Runs the portal query of a start, with the device identity fixed first.
    void load(const PortalSettings &settings, FakeViewContext &context)
    {
        // A new repository for each load, kept alive in m_repositories for the rest of the run.
        auto &repository = *m_repositories.emplace_back(std::make_unique<PlaylistRepository>(
            *m_storage, service<UtilRepository>(), service<DataEncodeRepository>(), settings));
        // Fixes appGlobals().deviceId before the query, which sends it as app_device_id.
        service<UtilRepository>().getDeviceId();
        QCoro::waitFor(repository.load(&context));
        // Let the activation that a load starts get past its login before the services go.
        if (!context.updates.isEmpty() && !context.updates.last().isEmpty())
            QTRY_COMPARE(context.loads.size(), 1);
    }

    // Reads one value from the storage's core data by key.
    QString core(QLatin1String key) const { return m_storage->getCoreData(key); }

private Q_SLOTS:
    // The server closes when it leaves this scope, so nothing listens on g_closedPort afterwards
    // and connections to it are refused.
    void initTestCase()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        g_closedPort = closed.serverPort();
    }
    // Lets the start activations finish their wait, so that no coroutine is left suspended.
    void cleanupTestCase()
    {
        // A context is done when it never started an activation, so loads is empty, or when it has
        // reached the home screen once.
        const auto allDone = [this] {
            return std::all_of(m_contexts.begin(), m_contexts.end(), [](const FakeViewContext &c) {
                return c.loads.isEmpty() || c.homeScreens == 1;
            });
        };
        // Allows more than the 5 s wait of each activation.
        QTRY_VERIFY_WITH_TIMEOUT(allDone(), 8000);
    }
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        m_portal = std::make_unique<FakePortal>();
    }
    void cleanup()
    {
        // The portal goes before the services, in the reverse order of init.
        m_portal.reset();
        m_services.reset();
    }

    // The bootstrap names /a/ and /b/; /a/ fails and /b/ answers, so all three paths are hit in
    // order, /b/ becomes the API base, and both domains are stored joined by a comma.
    void firstStartAsksBootstrapThenAnnouncedDomains()
    {
        auto &portal = *m_portal;
        portal.answer(u"/boot/playlist_info"_s,
                      QJsonObject{{u"main_domain"_s, u"portal.example"_s},
                                  {u"domains"_s, QJsonArray{portal.base(u"/a/api/"_s),
                                                            portal.base(u"/b/api/"_s)}}});
        portal.fail(u"/a/api/playlist_info"_s);
        portal.answer(u"/b/api/playlist_info"_s, devicePayload());
        FakeViewContext &context = newContext();
        load(settings({portal.base(u"/boot"_s)}, {closedBase(u"/f1/"_s)}), context);

        QCOMPARE(portal.hits(), QStringList({u"/boot/playlist_info"_s, u"/a/api/playlist_info"_s,
                                             u"/b/api/playlist_info"_s}));
        // The request names the device and is the same scrambled text everywhere.
        QCOMPARE(portal.decodedRequests.size(), 2);
        QCOMPARE(portal.decodedRequests.at(0).value(u"app_device_id").toString(),
                 appGlobals().deviceId);
        QCOMPARE(portal.decodedRequests.at(0).value(u"app_type").toString(), u"windows"_s);
        QCOMPARE(portal.decodedRequests.at(0).value(u"version").toString(), u"1.0.0"_s);
        // The first and third requests, to the bootstrap and to /b/, carry the same bytes.
        QCOMPARE(portal.server.requests().at(0).body, portal.server.requests().at(2).body);

        QCOMPARE(core(StoreKeys::kMainUrl), u"https://portal.example"_s);
        QCOMPARE(core(StoreKeys::kApiUrls),
                 portal.base(u"/a/api/"_s) + u',' + portal.base(u"/b/api/"_s));
        QCOMPARE(core(StoreKeys::kApiUrl), portal.base(u"/b/api/"_s));
        QCOMPARE(appGlobals().apiUrl, portal.base(u"/b/api/"_s));
        QCOMPARE(core(StoreKeys::kDeviceKey), u"123456"_s);
        QCOMPARE(core(StoreKeys::kMacAddress), u"0a:1b:2c:3d:4e:5f"_s);
        // The numeric PIN 4321 is stored as the text "4321".
        QCOMPARE(core(StoreKeys::kLockCode), u"4321"_s);
        QCOMPARE(appGlobals().macAddress, u"0a:1b:2c:3d:4e:5f"_s);
        // With no language stored, "en" is chosen and its words are loaded.
        QCOMPARE(core(StoreKeys::kLanguageCode), u"en"_s);
        QCOMPARE(UtilRepository::getText(u"live_tv"_s, u"x"_s), u"Live TV"_s);

        // Only entries with an http address become playlists; the store keeps them all.
        QCOMPARE(context.updates.size(), 1);
        QCOMPARE(context.updates.at(0).size(), 1);
        QCOMPARE(context.updates.at(0).at(0)->id, u"7"_s);
        // The entry with the non-http address stays in the stored copy although it is not offered
        // as a playlist.
        QVERIFY(core(StoreKeys::kPlaylists).contains(u"rtsp-only"_s));
        QVERIFY(context.toasts.isEmpty());
    }

    // With kApiUrl stored, only that address is asked and the bootstrap is never contacted;
    // mainUrl comes from the store.
    void storedAddressIsTheOnlyOneAsked()
    {
        auto &portal = *m_portal;
        portal.answer(u"/boot/playlist_info"_s, QJsonObject{{u"domains"_s, QJsonArray{}}});
        portal.answer(u"/s/playlist_info"_s, devicePayload());
        m_storage->saveCoreData(StoreKeys::kApiUrl, portal.base(u"/s/"_s));
        m_storage->saveCoreData(StoreKeys::kMainUrl, u"https://site.example"_s);
        FakeViewContext &context = newContext();
        load(settings({portal.base(u"/boot"_s)}, {}), context);
        QCOMPARE(portal.hits(), QStringList({u"/s/playlist_info"_s}));
        QCOMPARE(appGlobals().apiUrl, portal.base(u"/s/"_s));
        QCOMPARE(appGlobals().mainUrl, u"https://site.example"_s);
        QCOMPARE(context.updates.size(), 1);
    }

    // An empty answer at the stored address starts discovery, and the address found replaces the
    // stored one.
    void storedAddressWithEmptyReplyFallsBackToDiscovery()
    {
        auto &portal = *m_portal;
        portal.answerEmpty(u"/s/playlist_info"_s);
        portal.answer(u"/boot/playlist_info"_s,
                      QJsonObject{{u"domains"_s, QJsonArray{portal.base(u"/b/api/"_s)}}});
        portal.answer(u"/b/api/playlist_info"_s, devicePayload());
        m_storage->saveCoreData(StoreKeys::kApiUrl, portal.base(u"/s/"_s));
        FakeViewContext &context = newContext();
        load(settings({portal.base(u"/boot"_s)}, {}), context);
        QCOMPARE(portal.hits(), QStringList({u"/s/playlist_info"_s, u"/boot/playlist_info"_s,
                                             u"/b/api/playlist_info"_s}));
        QCOMPARE(core(StoreKeys::kApiUrl), portal.base(u"/b/api/"_s));
    }

    // Where discovery goes when the bootstrap does not help.
    void candidateList_data()
    {
        QTest::addColumn<QString>("bootstrap"); // how the bootstrap behaves
        QTest::addColumn<bool>("storedList");
        QTest::addColumn<QStringList>("expectedHits");
        const QString boot = u"/boot/playlist_info"_s;
        const QString stored = u"/stored/playlist_info"_s;
        const QString fallback = u"/fb/playlist_info"_s;
        // "refused" points the bootstrap at the closed port, so it is never a hit; a 500, silence,
        // garbage or an unscramblable answer count as hits and then go to the stored list if there
        // is one, else to the fallbacks; a bootstrap answer without domains goes to the fallbacks
        // even when a list is stored.
        QTest::addRow("bootstrap refused, stored list")
            << u"refused"_s << true << QStringList{stored};
        QTest::addRow("bootstrap refused, nothing stored")
            << u"refused"_s << false << QStringList{fallback};
        QTest::addRow("bootstrap 500, stored list")
            << u"500"_s << true << QStringList{boot, stored};
        QTest::addRow("bootstrap silent, nothing stored")
            << u"silent"_s << false << QStringList{boot, fallback};
        QTest::addRow("bootstrap garbage") << u"garbage"_s << false << QStringList{boot, fallback};
        QTest::addRow("bootstrap unscramblable")
            << u"unscramblable"_s << true << QStringList{boot, stored};
        QTest::addRow("bootstrap without domains uses fallbacks")
            << u"no-domains"_s << true << QStringList{boot, fallback};
    }
    // /stored/ and /fb/ both answer, so the first candidate tried is the only hit after the
    // bootstrap and the closed "/fb2/" is never reached.
    void candidateList()
    {
        QFETCH(QString, bootstrap);
        QFETCH(bool, storedList);
        QFETCH(QStringList, expectedHits);
        auto &portal = *m_portal;
        const QString bootPath = u"/boot/playlist_info"_s;
        if (bootstrap == u"500")
            portal.fail(bootPath);
        else if (bootstrap == u"silent")
            portal.silent(bootPath);
        else if (bootstrap == u"garbage")
            portal.answerGarbage(bootPath);
        else if (bootstrap == u"unscramblable")
            portal.answerUnscramblable(bootPath);
        else if (bootstrap == u"no-domains")
            portal.answer(bootPath, QJsonObject{{u"main_domain"_s, u"http://site.example"_s}});
        portal.answer(u"/stored/playlist_info"_s, devicePayload());
        portal.answer(u"/fb/playlist_info"_s, devicePayload());
        if (storedList)
            m_storage->saveCoreData(StoreKeys::kApiUrls, portal.base(u"/stored/"_s));

        const QString bootBase =
            bootstrap == u"refused" ? closedBase(u"/boot"_s) : portal.base(u"/boot"_s);
        FakeViewContext &context = newContext();
        load(settings({bootBase}, {portal.base(u"/fb/"_s), closedBase(u"/fb2/"_s)}), context);
        QCOMPARE(portal.hits(), expectedHits);
        QCOMPARE(context.updates.size(), 1);
    }

    // An unscramblable answer from /a/ moves on to /b/, but an answer from /b/ with no value ends
    // the search, so /c/ is never asked.
    void unscramblableCandidateMovesOnButNoValueEndsTheSearch()
    {
        auto &portal = *m_portal;
        portal.answerUnscramblable(u"/a/playlist_info"_s);
        portal.answerNoValue(u"/b/playlist_info"_s);
        portal.answer(u"/c/playlist_info"_s, devicePayload());
        FakeViewContext &context = newContext();
        load(settings({closedBase(u"/boot"_s)},
                      {portal.base(u"/a/"_s), portal.base(u"/b/"_s), portal.base(u"/c/"_s)}),
             context);
        QCOMPARE(portal.hits(), QStringList({u"/a/playlist_info"_s, u"/b/playlist_info"_s}));
        // No payload and nothing stored: the offline path has nothing to offer.
        QCOMPARE(context.toasts, QStringList{u"Failed to connect server"_s});
        QVERIFY(context.updates.isEmpty());
        // The address that ended the search is still stored as the API base.
        QCOMPARE(core(StoreKeys::kApiUrl), portal.base(u"/b/"_s));
    }

    // The second load has only the stored copy from the first: globals and language strings are
    // cleared and the stored address refuses connections, yet identity, words and playlist "7"
    // come back with no toast.
    void offlinePathUsesTheStoredCopy()
    {
        // A first run that reached the portal ...
        auto &portal = *m_portal;
        portal.answer(u"/s/playlist_info"_s, devicePayload());
        FakeViewContext &first = newContext();
        load(settings({closedBase(u"/boot"_s)}, {portal.base(u"/s/"_s)}), first);
        QCOMPARE(first.updates.size(), 1);

        // ... then a run whose stored address is gone.
        appGlobals() = AppGlobals{};
        // Clearing the strings makes the "Live TV" check below prove that the words came from the
        // stored copy.
        LanguageStrings::clear();
        m_storage->saveCoreData(StoreKeys::kApiUrl, closedBase(u"/s/"_s));
        FakeViewContext &second = newContext();
        load(settings({closedBase(u"/boot"_s)}, {portal.base(u"/s/"_s)}), second);
        QCOMPARE(portal.hits().size(), 1); // nothing else was asked
        QCOMPARE(appGlobals().deviceKey, u"123456"_s);
        QCOMPARE(appGlobals().macAddress, u"0a:1b:2c:3d:4e:5f"_s);
        QCOMPARE(UtilRepository::getText(u"live_tv"_s, u"x"_s), u"Live TV"_s);
        QCOMPARE(second.updates.size(), 1);
        QCOMPARE(second.updates.at(0).at(0)->id, u"7"_s);
        QVERIFY(second.toasts.isEmpty());
    }

    // With every address refused and nothing stored, the load shows one toast, reports no list and
    // stores neither an address nor playlists.
    void noPortalAndNothingStoredShowsTheToastOnly()
    {
        FakeViewContext &context = newContext();
        load(settings({closedBase(u"/boot"_s)}, {closedBase(u"/a/"_s), closedBase(u"/b/"_s)}),
             context);
        QCOMPARE(context.toasts, QStringList{u"Failed to connect server"_s});
        QVERIFY(context.updates.isEmpty());
        QCOMPARE(core(StoreKeys::kApiUrl), QString());
        QCOMPARE(core(StoreKeys::kPlaylists), QString());
    }

    void languageChoice_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expectedCode");
        QTest::addColumn<QString>("expectedText");
        // A null code gives "en"; "FR" matches "fr" regardless of case; "de" is not offered and
        // falls back to "en".
        QTest::addRow("nothing stored") << QString() << u"en"_s << u"Live TV"_s;
        QTest::addRow("stored in upper case") << u"FR"_s << u"fr"_s << u"Télé"_s;
        QTest::addRow("stored code not offered") << u"de"_s << u"en"_s << u"Live TV"_s;
    }
    void languageChoice()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expectedCode);
        QFETCH(QString, expectedText);
        m_portal->answer(u"/s/playlist_info"_s, devicePayload());
        m_storage->saveCoreData(StoreKeys::kLanguageCode, stored);
        FakeViewContext &context = newContext();
        load(settings({closedBase(u"/boot"_s)}, {m_portal->base(u"/s/"_s)}), context);
        QCOMPARE(appGlobals().languageCode, expectedCode);
        QCOMPARE(UtilRepository::getText(u"live_tv"_s, u"x"_s), expectedText);
        // When the choice ends on "en", the stored code is rewritten to "en", including the "de"
        // row.
        if (stored.isEmpty() || expectedCode == u"en")
            QCOMPARE(core(StoreKeys::kLanguageCode), u"en"_s);
    }

    // With only "es" offered, no English and no stored choice, the load reports no list, though
    // the device key from the same answer was already stored.
    void languagesWithoutEnglishOrChoiceStopLoading()
    {
        QJsonObject payload = devicePayload();
        payload[u"languages"_s] =
            QJsonArray{QJsonObject{{u"code"_s, u"es"_s}, {u"words"_s, QJsonObject{}}}};
        m_portal->answer(u"/s/playlist_info"_s, payload);
        FakeViewContext &context = newContext();
        load(settings({closedBase(u"/boot"_s)}, {m_portal->base(u"/s/"_s)}), context);
        QVERIFY(context.updates.isEmpty());
        QCOMPARE(core(StoreKeys::kDeviceKey), u"123456"_s);
    }

    // The first call builds "WINDOWS-" plus the machine identifier without braces and stores it;
    // once values are stored, later calls read the id and the MAC address back from the store.
    void deviceIdentityIsFixedOnce()
    {
        auto &util = service<UtilRepository>();
        QVERIFY(util.getDeviceId());
        const QString first = appGlobals().deviceId;
        QCOMPARE(first, u"WINDOWS-"_s + UtilRepository::machineIdentifier());
        QVERIFY(!first.contains(u'{') && !first.contains(u'}'));
        QCOMPARE(core(StoreKeys::kWindowsDeviceId), first);

        m_storage->saveCoreData(StoreKeys::kWindowsDeviceId, u"WINDOWS-stored"_s);
        m_storage->saveCoreData(StoreKeys::kMacAddress, u"aa:bb"_s);
        QVERIFY(util.getDeviceId());
        QCOMPARE(appGlobals().deviceId, u"WINDOWS-stored"_s);
        QCOMPARE(appGlobals().macAddress, u"aa:bb"_s);
    }

    void addressNormalisation_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("website");
        QTest::addRow("bare host") << u"portal.example"_s << u"https://portal.example/api/"_s
                                   << u"https://portal.example"_s;
        QTest::addRow("full api base kept")
            << u"http://p.example/api/"_s << u"http://p.example/api/"_s
            << u"http://p.example/api/"_s;
        QTest::addRow("scheme without api")
            << u"http://p.example"_s << u"http://p.example/api/"_s << u"http://p.example"_s;
    }
    void addressNormalisation()
    {
        QFETCH(QString, domain);
        QFETCH(QString, api);
        QFETCH(QString, website);
        QCOMPARE(PlaylistRepository::normaliseApiBase(domain), api);
        QCOMPARE(PlaylistRepository::normaliseWebsite(domain), website);
    }
};

QTEST_GUILESS_MAIN(TestPortalClient)
#include "tst_portal_client.moc"
