/*
 * Drives PlaylistRepository against a local fake Xtream server that answers the login endpoint
 * according to the user name it is sent. The tests check how account addresses are parsed, how API
 * addresses are built, how the stream extension is picked, and what a login writes into the shared
 * app globals and the view context. Each test gets fresh services and storage from init. cleanup
 * destroys the repository before the services whose storage it borrows. Selection tests seed the
 * remembered playlist id in storage and run select on a FakeViewContext, then read back the chosen
 * id, the opened data hive and the loads, toasts and start problems that the context recorded.
 */
#include <deque>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include "box_bytes.h"
#include "box_store/box.h"
#include "fake_http_server.h"
#include "fake_view_context.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "test_services.h"

using namespace Qt::StringLiterals;

namespace {
// The login tests expect serverTimeOffset to come out as exactly this many seconds whenever the
// answer's server time can be read, and to stay -1 otherwise.
constexpr qint64 kOffset = 3600;

// A login answer as Xtream panels send it; `expiry` is spliced in as JSON text, or left
// out when empty.
QByteArray loginAnswer(const QByteArray &expiry, const QDateTime &now)
{
    // time_now carries the current wall clock as text, while timestamp_now below is moved ahead by
    // kOffset, so the two server times differ by a known amount.
    const QByteArray time = now.toString(u"yyyy-MM-dd HH:mm:ss"_s).toUtf8();
    const QByteArray stamp = QByteArray::number(now.toSecsSinceEpoch() + kOffset);
    // The raw string opens user_info but leaves it unclosed, so that exp_date can be appended
    // before the closing brace is added.
    QByteArray user = R"({"username":"u","auth":1,"status":"Active")";
    if (!expiry.isEmpty())
        user += R"(,"exp_date":)" + expiry;
    user += '}';
    // With an empty expiry, user_info holds only username, auth and status. server_info carries
    // url, timestamp_now, time_now and timezone in every case.
    return R"({"user_info":)" + user + R"(,"server_info":{"url":"127.0.0.1","timestamp_now":)" +
           stamp + R"(,"time_now":")" + time + R"(","timezone":"UTC"}})";
}

// A log whose one frame has a good checksum over a value type that no box writes.
QByteArray unreadableLog()
{
    // The leading :: calls the global helper of the same name, which this function would otherwise
    // hide inside the anonymous namespace.
    return ::unreadableLog("watched-movies", u"1"_s, 4 + 2 + 14, 9); // the value type
}
} // namespace

class TestActivation : public QObject
{
    Q_OBJECT

private:
    // Owns the storage that m_storage points into, so it must outlive m_repository; cleanup resets
    // the two in that order.
    std::unique_ptr<TestServices> m_services;
    StorageRepository *m_storage = nullptr;
    // One server serves the whole run and is set up once in initTestCase. Its recorded requests
    // pile up across tests, so the checks read only the last one.
    FakeHttpServer m_xtream;
    std::unique_ptr<PlaylistRepository> m_repository;
    // Start activations end with a 5 s wait and a call on their context: keep them all.
    std::deque<FakeViewContext> m_contexts;

    // A deque keeps earlier contexts at stable addresses when new ones are added, which the
    // still-pending start activations rely on.
    FakeViewContext &newContext() { return m_contexts.emplace_back(); }
    // The base address of the fake server on whatever port it listens on, with no path. It is used
    // both to build account addresses and to build the expected API addresses.
    QString host() const { return u"http://127.0.0.1:%1"_s.arg(m_xtream.port()); }

    // The dereference relies on fromJson succeeding for an id and an address alone.
    PlayListPtr playlist(const QString &id, const QString &url)
    {
        return *PlayListModel::fromJson(QJsonObject{{u"id"_s, id}, {u"url"_s, url}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Answers by user name, so one server plays every kind of account.
        m_xtream.handle(u"/player_api.php"_s, [](const QHttpServerRequest &request,
                                                 QHttpServerResponder &&responder) {
            // Fully decoded, so that a user name sent percent-encoded, such as a%26b%20c, matches
            // the plain a&b c below.
            const QString user =
                QUrlQuery(request.url()).queryItemValue(u"username"_s, QUrl::FullyDecoded);
            const QDateTime now = QDateTime::currentDateTime();
            // The expiry is set one day ahead or one day behind, as a quoted string of epoch
            // seconds. The numeric user gets the same future value unquoted, to cover an exp_date
            // that is not text.
            const QByteArray future =
                '"' + QByteArray::number(now.toSecsSinceEpoch() + 86400) + '"';
            const QByteArray past = '"' + QByteArray::number(now.toSecsSinceEpoch() - 86400) + '"';
            QByteArray body;
            if (user == u"good" || user == u"a&b c")
                body = loginAnswer(future, now);
            else if (user == u"unlimited")
                body = loginAnswer("null", now);
            else if (user == u"noexp")
                body = loginAnswer({}, now);
            else if (user == u"empty")
                body = loginAnswer(R"("")", now);
            else if (user == u"expired")
                body = loginAnswer(past, now);
            else if (user == u"numeric")
                body = loginAnswer(QByteArray::number(now.toSecsSinceEpoch() + 86400), now);
            else if (user == u"partial")
                body = R"({"user_info":{"auth":1}})";
            else if (user == u"badtime")
                body = loginAnswer(future, now).replace("time_now\":\"", "time_now\":\"x");
            else if (user == u"garbage")
                body = "<html>";
            else {
                // Any user name not listed above, such as nobody, is refused with status 401 and
                // auth 0.
                responder.write(R"({"user_info":{"auth":0}})", "application/json",
                                QHttpServerResponder::StatusCode::Unauthorized);
                return;
            }
            responder.write(body, "application/json");
        });
        // A plain M3U address is probed by appending /player_api.php to it. This route makes that
        // probe fail with 404, so the playlist falls back to being treated as M3U.
        m_xtream.reply(u"/list.m3u/player_api.php"_s, 404, "not here", "text/plain");
        QVERIFY(m_xtream.isListening());
    }
    void init()
    {
        // Fresh services for each test, so storage and its remembered playlist id never carry over
        // from one test to the next.
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        m_repository = std::make_unique<PlaylistRepository>(*m_storage, service<UtilRepository>(),
                                                            service<DataEncodeRepository>());
    }
    void cleanup()
    {
        // The repository holds a reference into storage owned by m_services, so it is destroyed
        // first.
        m_repository.reset();
        m_services.reset();
    }

    void accountShapes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // clang-format off
        QTest::addRow("query with port, type and output")
            << u"http://tv.example:8080/get.php?username=joe&password=secret&type=m3u_plus&output=ts"_s
            << u"http://tv.example:8080"_s << u"joe"_s << u"secret"_s;
        QTest::addRow("capitalised user parameter")
            << u"http://tv.example/get.php?Username=joe&password=secret"_s << u"http://tv.example"_s << u"joe"_s << u"secret"_s;
        QTest::addRow("default port dropped")
            << u"https://tv.example:443/get.php?username=joe&password=s"_s << u"https://tv.example"_s << u"joe"_s << u"s"_s;
        // Names are matched after lower-casing, and the later match wins: username=second
        // overwrites USERNAME=first.
        QTest::addRow("later name wins after lower-casing")
            << u"http://h/get.php?USERNAME=first&username=second&password=p"_s << u"http://h"_s << u"second"_s << u"p"_s;
        // A name repeated with the same spelling keeps its first value instead, so the result is
        // one.
        QTest::addRow("repeated name keeps its first value")
            << u"http://h/get.php?username=one&username=two&password=p"_s << u"http://h"_s << u"one"_s << u"p"_s;
        // An empty value does not overwrite an earlier one: the p from Password=p survives the
        // later empty password=.
        QTest::addRow("empty value skipped")
            << u"http://h/get.php?username=joe&Password=p&password="_s << u"http://h"_s << u"joe"_s << u"p"_s;
        QTest::addRow("reserved characters decoded")
            << u"http://h/get.php?username=a%26b%20c&password=p%23%3F%2F%25%2B"_s << u"http://h"_s << u"a&b c"_s << u"p#?/%+"_s;
        // Credentials can also sit in the path after playlist/, and the port stays part of host.
        QTest::addRow("path credentials")
            << u"http://h:25461/playlist/joe/secret/m3u_plus"_s << u"http://h:25461"_s << u"joe"_s << u"secret"_s;
        QTest::addRow("path credentials without password")
            << u"http://h/playlist/joe"_s << u"http://h"_s << u"joe"_s << QString();
        // An address with no credentials keeps its whole path as host, and user and password come
        // out empty.
        QTest::addRow("plain m3u")
            << u"http://lists.example/tv.m3u"_s << u"http://lists.example/tv.m3u"_s << QString() << QString();
        // clang-format on
    }
    void accountShapes()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QString, password);
        const auto account = XtreamAccount::fromUrl(url);
        QCOMPARE(account.host, host);
        QCOMPARE(account.username, user);
        QCOMPARE(account.password, password);
    }

    // apiUrl appends /player_api.php to the host and percent-encodes only the characters that
    // would break the query, such as &, space, #, ?, /, % and +. Plain values like joe and secret
    // pass through unchanged.
    void apiUrlEncodesOnlyWhatMustBe()
    {
        QCOMPARE((XtreamAccount{u"http://h:80"_s, u"joe"_s, u"secret"_s}.apiUrl()),
                 u"http://h:80/player_api.php?username=joe&password=secret"_s);
        QCOMPARE((XtreamAccount{u"http://h"_s, u"a&b c"_s, u"p#?/%+"_s}.apiUrl()),
                 u"http://h/player_api.php?username=a%26b%20c&password=p%23%3F%2F%25%2B"_s);
        // Empty credentials still produce both parameters, each with an empty value.
        QCOMPARE((XtreamAccount{u"http://h/tv.m3u"_s, {}, {}}.apiUrl()),
                 u"http://h/tv.m3u/player_api.php?username=&password="_s);
    }

    // In these rows, only an output of hls or m3u8 at the very end of the address selects m3u8.
    // m3u8 followed by another parameter, or any unknown output, falls back to ts.
    void streamFormat_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("extension");
        QTest::addRow("no output") << u"http://h/get.php?username=a&password=b"_s << u"ts"_s;
        QTest::addRow("mpegts") << u"http://h/get.php?output=mpegts"_s << u"ts"_s;
        QTest::addRow("ts") << u"http://h/get.php?a=1&output=ts"_s << u"ts"_s;
        QTest::addRow("hls") << u"http://h/get.php?output=hls"_s << u"m3u8"_s;
        QTest::addRow("m3u8") << u"http://h/get.php?output=m3u8"_s << u"m3u8"_s;
        QTest::addRow("m3u8 followed by more")
            << u"http://h/get.php?output=m3u8&type=x"_s << u"ts"_s;
        QTest::addRow("unknown") << u"http://h/get.php?output=rtmp"_s << u"ts"_s;
    }
    void streamFormat()
    {
        QFETCH(QString, url);
        QFETCH(QString, extension);
        // setStreamFormat is static and reports its choice through appGlobals rather than through
        // a return value.
        PlaylistRepository::setStreamFormat(url);
        QCOMPARE(appGlobals().streamExtension, extension);
    }

    void login_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("xtream");
        // An expired account still reports its expiry once but is not accepted. A numeric exp_date
        // is neither reported nor accepted.
        QTest::addColumn<int>("expiries"); // how many expiry updates reached the holder
        QTest::addColumn<bool>("offsetKnown");
        QTest::addRow("valid account") << u"good"_s << true << 1 << true;
        QTest::addRow("exp_date null") << u"unlimited"_s << true << 1 << true;
        QTest::addRow("exp_date absent") << u"noexp"_s << true << 1 << true;
        QTest::addRow("exp_date empty") << u"empty"_s << true << 1 << true;
        QTest::addRow("expired account") << u"expired"_s << false << 1 << true;
        QTest::addRow("exp_date not text") << u"numeric"_s << false << 0 << true;
        // The offset stays unknown whenever the login is refused or server_info cannot be read.
        QTest::addRow("refused login") << u"nobody"_s << false << 0 << false;
        QTest::addRow("no server_info") << u"partial"_s << false << 0 << false;
        QTest::addRow("unreadable server time") << u"badtime"_s << false << 0 << false;
        QTest::addRow("garbage") << u"garbage"_s << false << 0 << false;
    }
    void login()
    {
        QFETCH(QString, user);
        QFETCH(bool, xtream);
        QFETCH(int, expiries);
        QFETCH(bool, offsetKnown);
        // Reset to the unknown marker -1 first, because appGlobals persists across rows and an
        // earlier row's success would otherwise satisfy the check.
        appGlobals().serverTimeOffset = -1;
        FakeViewContext &context = newContext();
        const QString url = host() + u"/get.php?username="_s + user + u"&password=p"_s;
        QCOMPARE(QCoro::waitFor(m_repository->checkIsXtreme(&context, url)), xtream);
        QCOMPARE(context.expiries.size(), expiries);
        QCOMPARE(appGlobals().serverTimeOffset, offsetKnown ? kOffset : -1);
        // The API address is recorded for rejected logins too, so this check holds for every row.
        QCOMPARE(appGlobals().xtreamApiUrl,
                 host() + u"/player_api.php?username="_s + user + u"&password=p"_s);
        // Accounts without an expiry date report one empty expiry rather than none.
        if (user == u"unlimited" || user == u"noexp")
            QCOMPARE(context.expiries, QStringList{QString()});
    }

    // Here the credentials come as separate fields of an xc playlist instead of inside the
    // address. The test checks that the server decodes them back to the original reserved
    // characters.
    void reservedCredentialsReachTheServerIntact()
    {
        const auto model = PlayListModel::fromJson(QJsonObject{{u"id"_s, u"1"_s},
                                                               {u"url"_s, host()},
                                                               {u"playlist_type"_s, u"xc"_s},
                                                               {u"username"_s, u"a&b c"_s},
                                                               {u"password"_s, u"p#?/%+"_s}});
        FakeViewContext &context = newContext();
        QVERIFY(QCoro::waitFor(m_repository->checkIsXtreme(&context, (*model)->url)));
        // The server keeps every request of the run; the last one is the login just made.
        const auto &request = m_xtream.requests().constLast();
        QCOMPARE(request.query.queryItemValue(u"username"_s, QUrl::FullyDecoded), u"a&b c"_s);
        QCOMPARE(request.query.queryItemValue(u"password"_s, QUrl::FullyDecoded), u"p#?/%+"_s);
        QCOMPARE(appGlobals().xtreamPassword, u"p#?/%+"_s);
    }

    void selectChoosesThePlaylist_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("recent");
        QTest::addColumn<QString>("chosen");
        // The order of choice is: an id that matches a playlist, then the remembered id, then the
        // last playlist in the list when neither matches.
        QTest::addRow("given id") << u"a"_s << u"b"_s << u"a"_s;
        QTest::addRow("remembered id") << QString() << u"a"_s << u"a"_s;
        QTest::addRow("nothing remembered: last") << QString() << QString() << u"b"_s;
        QTest::addRow("unknown id: last") << u"zzz"_s << QString() << u"b"_s;
    }
    void selectChoosesThePlaylist()
    {
        QFETCH(QString, id);
        QFETCH(QString, recent);
        QFETCH(QString, chosen);
        m_storage->saveCoreData(StoreKeys::kRecentPlaylistId, recent);
        FakeViewContext &context = newContext();
        // Playlist a is an Xtream account asking for hls; playlist b is a plain M3U address served
        // by the fake server.
        const QString xtream = host() + u"/get.php?username=good&password=p&output=hls"_s;
        const QString m3u = host() + u"/list.m3u"_s;
        context.list = {playlist(u"a"_s, xtream), playlist(u"b"_s, m3u)};
        // false marks an activation that did not start from the splash screen, so no selection
        // announcement and no home screen follow.
        QCoro::waitFor(m_repository->select(&context, id, false));

        QCOMPARE(m_storage->getCoreData(StoreKeys::kRecentPlaylistId), chosen);
        // The data hive is named after the chosen playlist id, prefixed with vantri-.
        QCOMPARE(m_storage->dataHive()->name(), u"vantri-"_s + chosen);
        QVERIFY(context.selections.isEmpty()); // only a start activation announces itself
        QCOMPARE(context.loads.size(), 1);
        if (chosen == u"a") {
            // An Xtream playlist loads with no address, while an M3U playlist loads with its own
            // address.
            QCOMPARE(context.loads.at(0), std::nullopt);
            QVERIFY(!appGlobals().isM3u);
            QCOMPARE(appGlobals().streamExtension, u"m3u8"_s);
        } else {
            // A plain M3U address is probed once as an account, then loaded as M3U.
            QCOMPARE(context.loads.at(0), std::optional<QString>(m3u));
            QVERIFY(appGlobals().isM3u);
            QCOMPARE(m_xtream.requests().constLast().path, u"/list.m3u/player_api.php"_s);
            QCOMPARE(m_xtream.requests().constLast().query.toString(), u"username=&password="_s);
        }
        QCOMPARE(context.homeScreens, 0);
    }

    void emptyListActivatesNothing()
    {
        // context.list stays empty, so select does nothing even with an id and from start: no
        // load, no remembered id and no data hive.
        FakeViewContext &context = newContext();
        QCoro::waitFor(m_repository->select(&context, u"a"_s, true));
        QVERIFY(context.loads.isEmpty());
        QCOMPARE(m_storage->getCoreData(StoreKeys::kRecentPlaylistId), QString());
        QCOMPARE(m_storage->dataHive(), nullptr);
    }

    void dataBoxThatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("isFromStart");
        QTest::addColumn<QString>("message"); // empty: activation goes on
        const QString running = u"Vantri is already running."_s;
        const QString unavailable = u"The data of this playlist cannot be opened."_s;
        QTest::addRow("locked, at start") << u"locked"_s << true << running;
        QTest::addRow("locked, from the playlist screen") << u"locked"_s << false << running;
        QTest::addRow("not a file, at start") << u"folder"_s << true << unavailable;
        QTest::addRow("unreadable: set aside") << u"unreadable"_s << false << QString();
    }
    // The splash screen must not wait for ever: activation says why it stops, on the
    // splash screen at start and in a toast later; an unreadable box is no reason to stop.
    void dataBoxThatCannotBeOpened()
    {
        QFETCH(QString, box);
        QFETCH(bool, isFromStart);
        QFETCH(QString, message);
        const QDir folder(m_services->folder());
        // A second BoxStore on the same folder. Holding vantri-a open in it is what makes the box
        // locked for the repository.
        BoxStore other(folder.path());
        if (box == u"locked")
            QVERIFY(other.open(u"vantri-a"_s).ok());
        if (box == u"folder")
            QVERIFY(folder.mkdir(u"vantri-a.box"_s));
        if (box == u"unreadable") {
            QFile file(folder.filePath(u"vantri-a.box"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(unreadableLog()) > 0);
            // The repository logs a warning when it meets the unreadable box; ignoreMessage stops
            // that expected warning from failing the test.
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(u"^Box vantri-a could not be read"_s));
        }
        FakeViewContext &context = newContext();
        context.list = {playlist(u"a"_s, host() + u"/list.m3u"_s)};
        QCoro::waitFor(m_repository->select(&context, QString(), isFromStart));

        if (message.isEmpty()) {
            QCOMPARE(m_storage->dataHive()->name(), u"vantri-a"_s);
            QCOMPARE(context.loads.size(), 1);
            // The unreadable file is set aside under a name matching vantri-a.box-damaged-*, and a
            // new box opens in its place.
            QCOMPARE(folder.entryList({u"vantri-a.box-damaged-*"_s}).size(), 1);
            QVERIFY(context.toasts.isEmpty() && context.startProblems.isEmpty());
            return;
        }
        QCOMPARE(m_storage->dataHive(), nullptr);
        QVERIFY(context.loads.isEmpty());
        QVERIFY(context.selections.isEmpty());
        // At start the reason goes to the start problems; otherwise it goes to a toast. Exactly
        // one of the two lists holds it.
        QCOMPARE(context.startProblems, isFromStart ? QStringList{message} : QStringList());
        QCOMPARE(context.toasts, isFromStart ? QStringList() : QStringList{message});
    }

    void startActivationShowsTheHomeScreenAfterFiveSeconds()
    {
        FakeViewContext &context = newContext();
        context.list = {playlist(u"a"_s, host() + u"/get.php?username=good&password=p"_s)};
        QElapsedTimer clock;
        clock.start();
        // The task is kept rather than awaited at once, so the load and the selection can be
        // checked before the five-second wait ends.
        auto task = m_repository->select(&context, QString(), true);
        QTRY_COMPARE(context.loads.size(), 1);
        QCOMPARE(context.selections, (QList<QPair<QString, bool>>{{u"a"_s, true}}));
        QCOMPARE(context.homeScreens, 0);
        // A 7 s timeout leaves room above the 5 s wait.
        QTRY_COMPARE_WITH_TIMEOUT(context.homeScreens, 1, 7000);
        // Coarse timers may fire up to 5 % early.
        QVERIFY2(clock.elapsed() >= 4700, qPrintable(QString::number(clock.elapsed())));
        // Awaits the rest of the coroutine so that it does not outlive this test's repository.
        QCoro::waitFor(std::move(task));
    }
};

// Runs with a core application only; its event loop still drives the fake server and the timers.
QTEST_GUILESS_MAIN(TestActivation)
#include "tst_activation.moc"
