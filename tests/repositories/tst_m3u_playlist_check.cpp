/*
 * Runs the playlist-check tool as a separate process and reads its JSON or text report. Its inputs
 * are playlist files, fake HTTP servers and an Xtream-style player API. The tests check several
 * things: counts of channels, movies, series and episodes; skipped and failed entries; how
 * addresses are printed; the guide read from url-tvg; catch-up and header counts; and exit codes.
 * They also check that account text from the inputs stays out of the output. runTool() starts the
 * tool, feeds its standard input and waits through the event loop, so a FakeHttpServer inside the
 * test can answer during the run.
 */
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "fake_http_server.h"
#include "gzip_bytes.h"

using namespace Qt::StringLiterals;

namespace {

// Four entries: an address with two account segments before a numeric name, a /movie/ one, a
// /series/ one named as an episode, and an rtmp entry. The tests expect the rtmp entry to be
// skipped and reported as entry 3, so entries are numbered from 0.
const QByteArray kPlaylist =
    "#EXTM3U\n"
    "#EXTINF:-1 tvg-name=\"News One\" group-title=\"News\",News One\n"
    "http://h.example/secretuser/secretpass/101.ts\n"
    "#EXTINF:-1 tvg-name=\"A Film\" group-title=\"Films\",A Film\n"
    "http://h.example/movie/secretuser/secretpass/202.mkv\n"
    "#EXTINF:-1 tvg-name=\"Show S01 E01\" group-title=\"Shows\",Show S01 E01\n"
    "http://h.example/series/secretuser/secretpass/303.mkv\n"
    "#EXTINF:-1,Broken\n"
    "rtmp://h.example/live\n"_ba;

// A playlist with every kind of catch-up the guide report counts, two entries with
// request headers (whose values must never be printed) and a channel the guide has only
// under its display name.
QByteArray shippedPlaylist(const QByteArray &guides)
{
    // url-tvg is written only for a non-empty list, which is how the "no url-tvg" row leaves it
    // out. The four catch-up kinds are default, append, xc and fs, and the report names fs
    // "flussonic". Four carries two #EXTVLCOPT headers and A Film an #EXTHTTP cookie; the entry
    // added in m3uCatchUpAndHeaders brings the header count to 3.
    QByteArray text = "#EXTM3U";
    if (!guides.isEmpty())
        text += " url-tvg=\"" + guides + "\"";
    // clang-format off
    return text + "\n"
           "#EXTINF:-1 tvg-id=\"one.tv\" catchup=\"default\" catchup-source=\"http://h.example/a/{utc}.ts\" group-title=\"News\",One\n"
           "http://h.example/live/one.ts\n"
           "#EXTINF:-1 tvg-name=\"Channel Two\" catchup=\"append\" catchup-source=\"?t={utc}\" group-title=\"News\",Two\n"
           "http://h.example/live/two.ts\n"
           "#EXTINF:-1 tvg-id=\"three.tv\" catchup=\"xc\" catchup-days=\"2\" group-title=\"News\",Three\n"
           "http://h.example/live/u/p/3.ts\n"
           "#EXTINF:-1 tvg-id=\"four.tv\" catchup-type=\"fs\" group-title=\"News\",Four\n"
           "#EXTVLCOPT:http-user-agent=SecretAgent/1.0\n"
           "#EXTVLCOPT:http-referrer=http://secret.example/\n"
           "http://h.example/live/four.ts\n"
           "#EXTINF:-1 tvg-name=\"A Film\" group-title=\"Films\",A Film\n"
           "#EXTHTTP:{\"Cookie\":\"session=secretcookie\"}\n"
           "http://h.example/movie/film.mkv\n";
    // clang-format on
}

// Programmes with their times in +0100: for channel "one.tv" one that ended before
// yesterday (not kept) and three after; two for "Channel Two", declared under another id;
// two for a channel the playlist does not have.
QByteArray shippedGuide()
{
    // Start of yesterday by the real clock in local time. The tool runs in its own process, so the
    // guide is built around the actual current day rather than a test clock.
    const qint64 yesterday = QDate::currentDate().addDays(-1).startOfDay().toSecsSinceEpoch();
    // Writes the UTC wall time one hour ahead and labels it +0100, so the string still names the
    // same instant. The kept/dropped split below depends on the offset being applied.
    const auto time = [](qint64 at) {
        return QDateTime::fromSecsSinceEpoch(at, Qt::UTC)
                   .addSecs(3600)
                   .toString(u"yyyyMMddHHmmss"_s)
                   .toLatin1() +
               " +0100";
    };
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
                     "<channel id=\"one.tv\"><display-name>One</display-name></channel>\n"
                     "<channel id=\"x-2\"><display-name>CHANNEL TWO</display-name></channel>\n"
                     "<channel id=\"other\"><display-name>Other</display-name></channel>\n";
    // Each programme lasts 1800 seconds.
    const auto programme = [&](const char *channel, qint64 start) {
        xml += "<programme start=\"" + time(start) + "\" stop=\"" + time(start + 1800) +
               "\" channel=\"" + channel + "\"><title>Caf\xc3\xa9</title></programme>\n";
    };
    // Ends half an hour before yesterday begins, so it is dropped; the three that follow start at
    // or after it and are kept.
    programme("one.tv", yesterday - 3600);
    for (int i = 0; i < 3; ++i)
        programme("one.tv", yesterday + i * 1800);
    // Start of today under x-2. The playlist reaches this channel only through tvg-name "Channel
    // Two" against the display name "CHANNEL TWO", which differ in case.
    for (int i = 0; i < 2; ++i)
        programme("x-2", yesterday + 86400 + i * 1800);
    // No playlist entry matches "other", so these are not counted. That leaves 3 + 2 = 5
    // programmes over 2 channels, the numbers in m3uGuide_data.
    for (int i = 0; i < 2; ++i)
        programme("other", yesterday + i * 1800);
    return xml + "</tv>\n";
}

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runTool(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    // The spy is attached before start(), so the finished signal cannot be missed.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(VANTRI_PLAYLIST_CHECK), arguments);
    // Writing and then closing the write channel gives the tool end of input. The "-" password
    // test reads its line from here.
    process.write(input);
    process.closeWriteChannel();
    // Waiting through the event loop, so that an in-process server can answer.
    if (!finished.wait(30'000))
        qWarning("vantri-playlist-check did not finish");
    // On a timeout there is only a warning, and whatever the streams already hold is returned.
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace

class TestPlaylistCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // m_dir lives as long as the test object, so list.m3u, written once here, serves several
        // tests.
        QVERIFY(m_dir.isValid());
        QFile file(m_dir.filePath(u"list.m3u"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kPlaylist);
    }

    void jsonReportOfAFile()
    {
        // --items adds the per-entry list to the JSON report.
        const Run run = runTool({u"--json"_s, u"--items"_s, m_dir.filePath(u"list.m3u"_s)});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject report = QJsonDocument::fromJson(run.out).object();
        // One of each kind; series 1 and episodes 1 both come from the single /series/ entry.
        QCOMPARE(report[u"channels"_s].toInt(), 1);
        QCOMPARE(report[u"movies"_s].toInt(), 1);
        QCOMPARE(report[u"series"_s].toInt(), 1);
        QCOMPARE(report[u"episodes"_s].toInt(), 1);
        const QJsonObject categories = report[u"categories"_s].toObject();
        QCOMPARE(categories[u"channel"_s].toInt(), 1);
        QCOMPARE(categories[u"movie"_s].toInt(), 1);
        QCOMPARE(categories[u"series"_s].toInt(), 1);
        const QJsonArray skipped = report[u"skipped"_s].toArray();
        QCOMPARE(skipped.size(), 1);
        // The rtmp entry, fourth in the file.
        QCOMPARE(skipped[0][u"entry"_s].toInt(), 3);
        const QJsonArray items = report[u"items"_s].toArray();
        // Skipped entries are not listed, leaving 3 items in file order.
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[1][u"kind"_s].toString(), u"movie"_s);
        QCOMPARE(items[1][u"title"_s].toString(), u"A Film"_s);
        QCOMPARE(items[1][u"category"_s].toString(), u"Films"_s);
        QCOMPARE(items[2][u"kind"_s].toString(), u"episode"_s);
        // The account segments of the addresses must be masked, so none of their text appears.
        QVERIFY(!run.out.contains("secret"));
    }

    // Only credentials are masked; every other address is printed as the playlist has it,
    // so that the user can open it.
    void printedAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("printed");
        // clang-format off
        QTest::addRow("escape kept") << u"http://h.example/movie/The%20Classic.mp4"_s << u"http://h.example/movie/The%20Classic.mp4"_s;
        QTest::addRow("live channel path") << u"http://h.example/live/safetv/playlist.m3u8"_s << u"http://h.example/live/safetv/playlist.m3u8"_s;
        QTest::addRow("live path of words") << u"http://h.example/live/news/hd/index.m3u8"_s << u"http://h.example/live/news/hd/index.m3u8"_s;
        // User info is dropped rather than masked, and the %20 escape stays.
        QTest::addRow("user info") << u"http://bob:pw@h.example/a%20b.ts"_s << u"http://h.example/a%20b.ts"_s;
        // Only the token value is masked; the other parameter keeps its escape.
        QTest::addRow("query token") << u"http://h.example/s.m3u8?token=abc&t=A%20B"_s << u"http://h.example/s.m3u8?token=***&t=A%20B"_s;
        // In these rows, two segments before a numeric final name are masked as account and
        // password. This holds with or without an extension, and after /live/, /movie/,
        // /timeshift/ or at the root. The word-named live paths above keep theirs.
        QTest::addRow("live account") << u"http://h.example/live/bob/pw/123.ts"_s << u"http://h.example/live/***/***/123.ts"_s;
        QTest::addRow("live account, no extension") << u"http://h.example/live/bob/pw/123"_s << u"http://h.example/live/***/***/123"_s;
        // The %40 escape disappears along with the masked password segment.
        QTest::addRow("movie account") << u"http://h.example/movie/bob/p%40ss/55.mp4"_s << u"http://h.example/movie/***/***/55.mp4"_s;
        QTest::addRow("timeshift account") << u"http://h.example/timeshift/bob/pw/60/2024-01-01:10-00/5.ts"_s
                                           << u"http://h.example/timeshift/***/***/60/2024-01-01:10-00/5.ts"_s;
        QTest::addRow("bare account") << u"http://h.example/bob/pw/123"_s << u"http://h.example/***/***/123"_s;
        // clang-format on
    }
    void printedAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, printed);
        QFile file(m_dir.filePath(u"one.m3u"_s));
        // Truncate clears the previous row's file, so each row checks a one-entry playlist.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#EXTM3U\n#EXTINF:-1 tvg-name=\"Show S01 E01\" group-title=\"G\",Show\n" +
                   address.toUtf8() + '\n');
        file.close();
        const Run run = runTool({u"--json"_s, u"--items"_s, file.fileName()});
        QCOMPARE(run.exitCode, 0);
        const QJsonArray items = QJsonDocument::fromJson(run.out)[u"items"_s].toArray();
        QCOMPARE(items.size(), 1);
        // The JSON url must equal the expected text exactly, escapes included.
        QCOMPARE(items[0][u"url"_s].toString(), printed);
        // The text report prints the same address.
        QVERIFY(runTool({u"--items"_s, file.fileName()}).out.contains(printed.toUtf8() + '\n'));
    }

    void itemsOnlyWhenAsked()
    {
        const Run run = runTool({u"--json"_s, m_dir.filePath(u"list.m3u"_s)});
        QCOMPARE(run.exitCode, 0);
        // Without --items the key is absent, not merely empty.
        QVERIFY(!QJsonDocument::fromJson(run.out).object().contains(u"items"_s));
    }

    void textReportHidesCredentials()
    {
        const Run run = runTool({u"--items"_s, m_dir.filePath(u"list.m3u"_s)});
        QCOMPARE(run.exitCode, 0);
        // The text report names the skipped entry by the same zero-based number as the JSON.
        QVERIFY(run.out.contains("skipped entry 3"));
        QVERIFY(!run.out.contains("secret"));
    }

    void fetchesAnAddress()
    {
        FakeHttpServer server;
        QVERIFY(server.isListening());
        server.reply(u"/get.php"_s, 200, kPlaylist, "audio/x-mpegurl");
        server.reply(u"/gone.m3u"_s, 404, "not here", "text/plain");
        // The account sits in the query string; both the report and the error message are expected
        // to keep it hidden.
        const QString query = u"?username=secretuser&password=secretpass&type=m3u_plus"_s;

        Run run = runTool({u"--json"_s, server.url(u"/get.php"_s + query).toString()});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QJsonDocument::fromJson(run.out).object()[u"channels"_s].toInt(), 1);

        // A 404 gives exit 1 and a message on stderr that must not repeat the account values from
        // the query.
        run = runTool({server.url(u"/gone.m3u"_s + query).toString()});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!run.err.isEmpty());
        QVERIFY(!run.err.contains("secret"));
        QVERIFY(!run.out.contains("secret"));
    }

    // What an M3U playlist brings beyond its entries: its guide, read and kept as the
    // program keeps it, however the guide arrives.
    void m3uGuide_data()
    {
        QTest::addColumn<QByteArray>("guides"); // url-tvg, paths on the test server
        QTest::addColumn<int>("addresses");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("programmes");
        QTest::addColumn<int>("failed");
        // Each working row reads one address, two channels (one.tv by id, Channel Two by name) and
        // five programmes. /packed.xml shows that a gzip body is recognised at a .xml address.
        QTest::addRow("gzip guide") << "/guide.xml.gz"_ba << 1 << 2 << 5 << 0;
        QTest::addRow("plain guide") << "/guide.xml"_ba << 1 << 2 << 5 << 0;
        QTest::addRow("gzip body at a .xml address") << "/packed.xml"_ba << 1 << 2 << 5 << 0;
        // The missing address lands in failed while the other one is still read.
        QTest::addRow("comma list, one missing")
            << "/missing.xml.gz,/guide.xml.gz"_ba << 1 << 2 << 5 << 1;
        // An HTML page and a gzip stream cut to 200 bytes each read nothing and count as one
        // failure.
        QTest::addRow("a page instead of a guide") << "/page.xml"_ba << 0 << 0 << 0 << 1;
        QTest::addRow("cut gzip") << "/cut.xml.gz"_ba << 0 << 0 << 0 << 1;
        // An empty list splits into one empty path, which maps to an empty address. The joined
        // list is therefore empty, and no url-tvg is written.
        QTest::addRow("no url-tvg") << QByteArray() << 0 << 0 << 0 << 0;
    }
    void m3uGuide()
    {
        QFETCH(QByteArray, guides);
        FakeHttpServer server;
        const QByteArray guide = shippedGuide();
        server.reply(u"/guide.xml.gz"_s, 200, gzipped(guide), "application/gzip");
        server.reply(u"/guide.xml"_s, 200, guide, "application/xml");
        server.reply(u"/packed.xml"_s, 200, gzipped(guide), "application/xml");
        server.reply(u"/missing.xml.gz"_s, 404, "no", "text/plain");
        server.reply(u"/page.xml"_s, 200, "<html><body>502 Bad Gateway<br></body></html>",
                     "text/html");
        server.reply(u"/cut.xml.gz"_s, 200, gzipped(guide).left(200), "application/gzip");
        QByteArrayList urls;
        for (const QByteArray &path : guides.split(','))
            urls.append(path.isEmpty() ? QByteArray()
                                       : server.url(QString::fromLatin1(path)).toEncoded());
        // Registered last because the playlist text needs the server's real addresses.
        server.reply(u"/list.m3u"_s, 200, shippedPlaylist(urls.join(',')), "audio/x-mpegurl");

        const Run run = runTool({u"--json"_s, server.url(u"/list.m3u"_s).toString()});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject report = QJsonDocument::fromJson(run.out).object();
        const QJsonObject read = report[u"guide"_s].toObject();
        QTEST(read[u"addresses"_s].toInt(), "addresses");
        QTEST(read[u"channels"_s].toInt(), "channels");
        QTEST(read[u"programmes"_s].toInt(), "programmes");
        // Each failure is listed as "guide " followed by the address, here on 127.0.0.1.
        QTEST(int(report[u"failed"_s].toArray().size()), "failed");
        for (const QJsonValue &failure : report[u"failed"_s].toArray())
            QVERIFY2(failure.toString().startsWith(u"guide http://127.0.0.1:"_s),
                     qPrintable(failure.toString()));

        // The plain report says the same.
        const Run text = runTool({server.url(u"/list.m3u"_s).toString()});
        // QTEST above read these by name; QFETCH declares them as locals for the text line.
        QFETCH(int, addresses);
        QFETCH(int, channels);
        QFETCH(int, programmes);
        const QByteArray line =
            u"guide: %1 addresses read, %2 channels with programmes, %3 programmes kept\n"_s
                .arg(addresses)
                .arg(channels)
                .arg(programmes)
                .toUtf8();
        // The text line carries the same counts, for example "guide: 1 addresses read, 2 channels
        // with programmes, 5 programmes kept".
        QVERIFY2(text.out.contains(line), text.out.constData());
    }

    void m3uCatchUpAndHeaders()
    {
        FakeHttpServer server;
        // One more film whose cookie holds a NUL: that header is dropped and said so.
        server.reply(
            u"/list.m3u"_s, 200,
            shippedPlaylist({}) +
                "#EXTINF:-1 group-title=\"Films\",Nul Film\n"
                "http://h.example/movie/nul.mkv|Cookie=secret%00x&Referer=http%3A%2F%2Fr%2F\n",
            "audio/x-mpegurl");
        // Headers follow "|" on the address line. The %00 in the cookie is a NUL byte, so only
        // Cookie is dropped and Referer stays.
        Run run = runTool({u"--json"_s, u"--items"_s, server.url(u"/list.m3u"_s).toString()});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject report = QJsonDocument::fromJson(run.out).object();
        // Each catch-up kind is counted once, with fs reported as flussonic.
        QCOMPARE(
            report[u"catchup"_s].toObject(),
            (QJsonObject{{u"default"_s, 1}, {u"append"_s, 1}, {u"xc"_s, 1}, {u"flussonic"_s, 1}}));
        // Four, A Film and Nul Film carry headers, making 3.
        QCOMPARE(report[u"headers"_s].toInt(), 3);
        QHash<QString, QJsonArray> names;
        QHash<QString, QJsonArray> dropped;
        for (const QJsonValue &item : report[u"items"_s].toArray()) {
            names.insert(item[u"title"_s].toString(), item[u"headers"_s].toArray());
            dropped.insert(item[u"title"_s].toString(), item[u"droppedHeaders"_s].toArray());
        }
        // Header names are listed in playlist order; their values are never printed.
        QCOMPARE(names.value(u"Four"_s), (QJsonArray{u"User-Agent"_s, u"Referer"_s}));
        QCOMPARE(names.value(u"A Film"_s), QJsonArray{u"Cookie"_s});
        QCOMPARE(names.value(u"Nul Film"_s), QJsonArray{u"Referer"_s});
        QCOMPARE(dropped.value(u"Nul Film"_s), QJsonArray{u"Cookie"_s});
        QVERIFY(dropped.value(u"A Film"_s).isEmpty());
        QVERIFY(names.value(u"One"_s).isEmpty());
        // "ecret" matches both the capitalised and lower-case forms among the header values.
        QVERIFY(!run.out.contains("ecret"));

        run = runTool({u"--items"_s, server.url(u"/list.m3u"_s).toString()});
        QCOMPARE(run.exitCode, 0);
        // The text line lists the kinds in alphabetical order.
        QVERIFY(run.out.contains("catch-up channels: append 1, default 1, flussonic 1, xc 1\n"));
        QVERIFY(run.out.contains("entries with request headers: 3\n"));
        QVERIFY(run.out.contains(" (headers: User-Agent, Referer)\n"));
        // A dropped header is named, with its reason, after the kept ones.
        QVERIFY(
            run.out.contains(" (headers: Referer) (headers dropped for a control byte: Cookie)\n"));
        QVERIFY(!run.out.contains("ecret"));
    }

    // The guide is asked for with the playlist's own headers; --no-guide asks nothing.
    void guideDownload()
    {
        FakeHttpServer server;
        server.reply(u"/guide.xml.gz"_s, 200, gzipped(shippedGuide()), "application/gzip");
        QByteArray playlist = shippedPlaylist(server.url(u"/guide.xml.gz"_s).toEncoded());
        // The match needs the space that url-tvg put after #EXTM3U; the playlist-wide user agent
        // lands before url-tvg.
        playlist.replace("#EXTM3U ", "#EXTM3U user-agent=\"ListAgent/2\" ");
        server.reply(u"/list.m3u"_s, 200, playlist, "audio/x-mpegurl");
        const QString address = server.url(u"/list.m3u"_s).toString();

        Run run = runTool({u"--json"_s, address});
        QCOMPARE(run.exitCode, 0);
        // Two requests, the playlist and then the guide, and the guide is asked for with the
        // playlist's user agent.
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests().at(1).path, u"/guide.xml.gz"_s);
        QCOMPARE(server.requests().at(1).header("User-Agent"), "ListAgent/2"_ba);
        // The playlist's default makes every entry one with headers.
        QCOMPARE(QJsonDocument::fromJson(run.out)[u"headers"_s].toInt(), 5);

        run = runTool({u"--json"_s, u"--no-guide"_s, address});
        QCOMPARE(run.exitCode, 0);
        // --no-guide adds only the playlist request, making 3 in all.
        QCOMPARE(server.requests().size(), 3);
        const QJsonObject report = QJsonDocument::fromJson(run.out).object();
        QVERIFY(!report.contains(u"guide"_s));
        // Catch-up is read from the entries, so all four kinds remain without the guide.
        QCOMPARE(report[u"catchup"_s].toObject().size(), 4);
        // This text run makes a further request, which is not counted here.
        QVERIFY(!runTool({u"--no-guide"_s, address}).out.contains("guide:"));
    }

    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        // Usage errors exit 2, while a playlist that cannot be read exits 1.
        QTest::addRow("no playlist") << QStringList() << 2;
        QTest::addRow("unknown option") << QStringList{u"--fast"_s, u"x.m3u"_s} << 2;
        QTest::addRow("two playlists") << QStringList{u"a.m3u"_s, u"b.m3u"_s} << 2;
        QTest::addRow("missing file") << QStringList{u"/nonexistent/list.m3u"_s} << 1;
    }
    void exitCodes()
    {
        QFETCH(QStringList, arguments);
        QTEST(runTool(arguments).exitCode, "exitCode");
    }

    void nothingLoadedFromAnHtmlPage()
    {
        QFile file(m_dir.filePath(u"page.m3u"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><body>502 Bad Gateway</body></html>");
        file.close();
        // An HTML page saved as .m3u loads nothing and exits 1, the same code as a missing file.
        QCOMPARE(runTool({file.fileName()}).exitCode, 1);
    }

    // An Xtream account: the six lists read as the player reads them; an element that does
    // not convert is reported with its list and left out; the account never shows.
    void xtreamAccount()
    {
        FakeHttpServer server;
        QStringList accounts;
        // Records each request's decoded username and password, then answers by action.
        server.handle(u"/panel/player_api.php"_s, [&](const QHttpServerRequest &request,
                                                      QHttpServerResponder &&responder) {
            const QUrlQuery query(request.url());
            accounts.append(query.queryItemValue(u"username"_s, QUrl::FullyDecoded) + u'/' +
                            query.queryItemValue(u"password"_s, QUrl::FullyDecoded));
            const QString action = query.queryItemValue(u"action"_s);
            // Actions not handled below get an empty array. Stream 6 has a fractional category_id
            // and is expected to be skipped. The film's null category_id still counts. The HTML
            // body for get_series makes that list fail.
            QByteArray body = "[]";
            if (action == u"get_live_categories")
                body = R"([{"category_id":"1","category_name":"News"}])";
            else if (action == u"get_live_streams")
                body = R"([{"stream_id":5,"name":"News One","category_id":"1"},
                           {"stream_id":6,"name":"Broken","category_id":7.5}])";
            else if (action == u"get_vod_streams")
                body = R"([{"stream_id":8,"name":"A Film","category_id":null}])";
            else if (action == u"get_series")
                body = "<html>502 Bad Gateway</html>";
            responder.write(body, "application/json");
        });
        // The host is given with a path, and requests go to player_api.php beneath it.
        const QString host = server.url(u"/panel"_s).toString();

        Run run = runTool(
            {u"--json"_s, u"--items"_s, u"--xtream"_s, host, u"secretuser"_s, u"secret&pass"_s});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject report = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(report[u"channels"_s].toInt(), 1);
        QCOMPARE(report[u"movies"_s].toInt(), 1);
        QCOMPARE(report[u"series"_s].toInt(), 0);
        QCOMPARE(report[u"categories"_s][u"channel"_s].toInt(), 1);
        const QJsonArray skipped = report[u"skipped"_s].toArray();
        QCOMPARE(skipped.size(), 1);
        // Entry numbers are zero-based within a list, so stream 6 is entry 1 of get_live_streams.
        QCOMPARE(skipped[0][u"entry"_s].toInt(), 1);
        QVERIFY(skipped[0][u"reason"_s].toString().startsWith(u"get_live_streams: "_s));
        QVERIFY(report[u"failed"_s].toArray()[0].toString().startsWith(u"get_series: "_s));
        const QJsonArray items = report[u"items"_s].toArray();
        // News One and A Film; the skipped stream is not listed.
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[1][u"title"_s].toString(), u"A Film"_s);
        // Six lists mean six requests, each carrying the account.
        QCOMPARE(accounts.size(), 6);
        QCOMPARE(accounts.first(), u"secretuser/secret&pass"_s);
        QVERIFY(!run.out.contains("secret"));
        QVERIFY(!run.err.contains("secret"));

        // The password from the standard input keeps it off the command line.
        run = runTool({u"--xtream"_s, host, u"secretuser"_s, u"-"_s}, "from stdin\n");
        QCOMPARE(run.exitCode, 0);
        // "-" reads the password from standard input, without its trailing newline.
        QCOMPARE(accounts.last(), u"secretuser/from stdin"_s);
        // The text report gives the same counts as the JSON run.
        QVERIFY(run.out.contains("1 channels, 1 movies"));
        QVERIFY(!run.out.contains("secret"));
    }

    void xtreamFailures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        // Each row is a usage error: a missing password, a scheme other than http, or user info in
        // the host address.
        QTest::addRow("missing password") << QStringList{u"--xtream"_s, u"h:1"_s, u"u"_s} << 2;
        QTest::addRow("not http") << QStringList{u"--xtream"_s, u"ftp://h"_s, u"u"_s, u"p"_s} << 2;
        QTest::addRow("credentials in the host")
            << QStringList{u"--xtream"_s, u"http://a:b@h"_s, u"u"_s, u"p"_s} << 2;
    }
    void xtreamFailures()
    {
        QFETCH(QStringList, arguments);
        QTEST(runTool(arguments).exitCode, "exitCode");
    }

    void xtreamNothingLoaded()
    {
        FakeHttpServer server;
        server.reply(u"/player_api.php"_s, 404, "no", "text/plain");
        // A host without a scheme gets past argument checking: the exit is 1, not the usage code
        // 2. The API sits at the server root here.
        const Run run = runTool(
            {u"--xtream"_s, u"127.0.0.1:%1"_s.arg(server.port()), u"secretuser"_s, u"pw"_s});
        QCOMPARE(run.exitCode, 1);
        // The text report names the first list that failed.
        QVERIFY(run.out.contains("failed get_live_categories"));
        QVERIFY(!run.out.contains("secret"));
    }

private:
    // Removed together with the test object, along with every file written into it.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestPlaylistCheck)
#include "tst_m3u_playlist_check.moc"
