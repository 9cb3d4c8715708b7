// Stream and catch-up addresses of an Xtream account: the live stream format setting, the
// items' own extensions, the catch-up start and length, and credentials that cannot change
// the address; and which address plays for an M3U playlist and for an Xtream account.

#include <QTest>
#include <QUrlQuery>

#include "models/channel/channel_model.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "shared/config/app_globals.h"
#include "test_services.h"

using namespace Qt::StringLiterals;

// Checks the addresses PlayerRepository builds from the Xtream account globals and the stored
// stream format, and, for M3U playlists, from each record's own address.
class TestStreamUrls : public QObject
{
    Q_OBJECT

private:
    // Owns the test services; m_storage points into them and lives only until cleanup.
    std::unique_ptr<TestServices> m_services;
    StorageRepository *m_storage = nullptr;

private Q_SLOTS:
    // Sets the host, user name, password and account extension ts that every expected address
    // below is built from. appGlobals is shared state, so each test sets what it needs.
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        appGlobals().xtreamHost = u"http://tv.example:8080"_s;
        appGlobals().xtreamUsername = u"user"_s;
        appGlobals().xtreamPassword = u"pass"_s;
        appGlobals().streamExtension = u"ts"_s;
    }
    void cleanup()
    {
        // isM3u is global state, so it is set back here; otherwise a test that turns it on would
        // leak it into the next test.
        appGlobals().isM3u = false;
        m_services.reset();
    }

    // For live streams the stored format picks the extension: 2 gives m3u8 and 1 gives ts,
    // whatever the account and the item say. With 0 and with no setting, the rows expect the
    // account's extension instead. The movie and episode rows keep the item's own extension under
    // formats 2 and 1.
    void playUrl_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("accountExtension");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("url");
        const QString base = u"http://tv.example:8080/"_s;
        QTest::addRow("live, setting HLS")
            << u"2"_s << u"ts"_s << u"live"_s << u"mp4"_s << base + u"live/user/pass/42.m3u8"_s;
        QTest::addRow("live, setting MPEGTS")
            << u"1"_s << u"m3u8"_s << u"live"_s << u""_s << base + u"live/user/pass/42.ts"_s;
        QTest::addRow("live, default")
            << u"0"_s << u"m3u8"_s << u"live"_s << u"ts"_s << base + u"live/user/pass/42.m3u8"_s;
        QTest::addRow("live, no setting")
            << QString() << u"ts"_s << u"live"_s << u"m3u8"_s << base + u"live/user/pass/42.ts"_s;
        QTest::addRow("movie keeps its extension")
            << u"2"_s << u"ts"_s << u"movie"_s << u"mkv"_s << base + u"movie/user/pass/42.mkv"_s;
        QTest::addRow("episode") << u"1"_s << u"ts"_s << u"series"_s << u"mp4"_s
                                 << base + u"series/user/pass/42.mp4"_s;
    }
    void playUrl()
    {
        QFETCH(QString, format);
        QFETCH(QString, accountExtension);
        QFETCH(QString, type);
        QFETCH(QString, extension);
        QFETCH(QString, url);
        // The format goes through the core box and the account extension through the globals, and
        // both are set before the repository is built.
        m_storage->saveCoreData(StoreKeys::kStreamFormat, format);
        appGlobals().streamExtension = accountExtension;
        QCOMPARE(PlayerRepository().getPlayUrl(type, u"42"_s, extension), url);
    }

    // The slash in the user name and the &, ? and # in the password become %2F, %26, %3F and %23,
    // so they stay inside their path segments. The catch-up query decodes back to the exact
    // password.
    void credentialsCannotChangeTheAddress()
    {
        appGlobals().xtreamUsername = u"a/b"_s;
        appGlobals().xtreamPassword = u"p&w?x#y"_s;
        const PlayerRepository player;
        QCOMPARE(player.getPlayUrl(u"movie"_s, u"7"_s, u"mkv"_s),
                 u"http://tv.example:8080/movie/a%2Fb/p%26w%3Fx%23y/7.mkv"_s);
        JsonMap map;
        map.insertText("id"_ba, u"1"_s);
        map.insertText("start_timestamp"_ba, u"1709674200"_s);
        map.insertText("stop_timestamp"_ba, u"1709679600"_s);
        // fromJson's result is dereferenced twice to reach the ProgramModel, so this line relies
        // on the map being read successfully.
        const QUrl url(player.getProgramPlayUrl(u"42"_s, **ProgramModel::fromJson(map)));
        QCOMPARE(QUrlQuery(url).queryItemValue(u"password"_s, QUrl::FullyDecoded), u"p&w?x#y"_s);
    }

    // The duration is stop minus start in whole minutes: 1709679600 - 1709674200 = 5400 s gives
    // 90, and 59 s is truncated to 0. A start that is not a number gives an empty address.
    void catchUpUrl_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("url");
        const QString base =
            u"http://tv.example:8080/streaming/timeshift.php?username=user&password=pass&stream=42"_s;
        // 2024-03-05 21:30 UTC (the tests run with TZ=UTC).
        QTest::addRow("90 minutes") << u"1709674200"_s << u"1709679600"_s
                                    << base + u"&start=2024-03-05:21-30&duration=90"_s;
        QTest::addRow("minutes truncated")
            << u"1709674200"_s << u"1709674259"_s << base + u"&start=2024-03-05:21-30&duration=0"_s;
        QTest::addRow("start does not read") << u"soon"_s << u"1709674259"_s << QString();
    }
    void catchUpUrl()
    {
        QFETCH(QString, start);
        QFETCH(QString, stop);
        QFETCH(QString, url);
        JsonMap map;
        map.insertText("id"_ba, u"1"_s);
        map.insertText("start_timestamp"_ba, start);
        map.insertText("stop_timestamp"_ba, stop);
        QCOMPARE(PlayerRepository().getProgramPlayUrl(u"42"_s, **ProgramModel::fromJson(map)), url);
    }

    // The playlist's kind decides which address plays, not whether the record carries one.
    void itemAndCatchUpAddress_data()
    {
        // For M3U the record's address is returned unchanged, even with a space in it, and an
        // empty one gives an empty result. M3U catch-up gives the channel's address with or
        // without a programme. For Xtream the record's address is ignored and the account's
        // address is built instead; Xtream catch-up without a programme gives an empty address.
        QTest::addColumn<bool>("isM3u");
        QTest::addColumn<QByteArray>("m3uUrl");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("withProgram");
        QTest::addColumn<QString>("url");
        const QString base = u"http://tv.example:8080/"_s;
        const QString catchUp =
            base +
            u"streaming/timeshift.php?username=user&password=pass&stream=42&start=2024-03-05:21-30&duration=90"_s;
        QTest::addRow("M3U live") << true << "http://m/a b.ts"_ba << u"live"_s << false
                                  << u"http://m/a b.ts"_s;
        QTest::addRow("M3U movie")
            << true << "http://m/7.mkv"_ba << u"movie"_s << false << u"http://m/7.mkv"_s;
        QTest::addRow("M3U entry without address")
            << true << QByteArray() << u"live"_s << false << QString();
        QTest::addRow("M3U catch-up: the channel")
            << true << "http://m/42.ts"_ba << u"catch-up"_s << true << u"http://m/42.ts"_s;
        QTest::addRow("M3U catch-up, no programme")
            << true << "http://m/42.ts"_ba << u"catch-up"_s << false << u"http://m/42.ts"_s;
        QTest::addRow("Xtream live with m3u_url") << false << "http://x/42.m3u8"_ba << u"live"_s
                                                  << false << base + u"live/user/pass/42.ts"_s;
        QTest::addRow("Xtream episode with m3u_url")
            << false << "http://x/42.mp4"_ba << u"series"_s << false
            << base + u"series/user/pass/42.mp4"_s;
        QTest::addRow("Xtream catch-up with m3u_url")
            << false << "http://x/42.m3u8"_ba << u"catch-up"_s << true << catchUp;
        QTest::addRow("Xtream catch-up, no programme")
            << false << QByteArray() << u"catch-up"_s << false << QString();
    }
    void itemAndCatchUpAddress()
    {
        QFETCH(bool, isM3u);
        QFETCH(QByteArray, m3uUrl);
        QFETCH(QString, type);
        QFETCH(bool, withProgram);
        QFETCH(QString, url);
        appGlobals().isM3u = isM3u;
        const PlayerRepository player;
        // Rows that are not catch-up go through getItemPlayUrl with extension mp4, which shows up
        // in the Xtream episode address.
        if (type != u"catch-up") {
            QCOMPARE(player.getItemPlayUrl(type, u"42"_s, u"mp4"_s, m3uUrl), url);
            return;
        }
        // Catch-up rows need a channel with id 42 and the row's address. The programme is the same
        // 5400 s one used in catchUpUrl.
        ChannelModel channel;
        channel.id = u"42"_s;
        channel.m3uUrl = m3uUrl;
        JsonMap map;
        map.insertText("id"_ba, u"1"_s);
        map.insertText("start_timestamp"_ba, u"1709674200"_s);
        map.insertText("stop_timestamp"_ba, u"1709679600"_s);
        const auto program = *ProgramModel::fromJson(map);
        QCOMPARE(player.getCatchUpPlayUrl(channel, withProgram ? program.get() : nullptr), url);
    }

    // An M3U channel with catch-up plays the address its type builds for a programme the
    // archive holds; otherwise, as before, its own address.
    void m3uCatchUpAddress_data()
    {
        // now is passed in, so each row fixes the clock. Once past the stop time of 1709679600,
        // the shift type appends utc with the start and lutc with now. In that case the xc type
        // builds a timeshift path with 90 minutes and the start. While the programme is still on,
        // at three days (3 * 86400 s) after the start, or with no catch-up type, the channel's own
        // address plays.
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QString>("url");

        // The programme runs 1709674200..1709679600.
        const QString own = u"http://m/live/u/p/42.ts"_s;
        // clang-format off
        QTest::addRow("shift, past")        << int(CatchUpType::Shift) << qint64(1709680000) << own + u"?utc=1709674200&lutc=1709680000"_s;
        QTest::addRow("xc, past")           << int(CatchUpType::Xc) << qint64(1709680000) << u"http://m/timeshift/u/p/90/2024-03-05:21-30/42.ts"_s;
        QTest::addRow("shift, still on")    << int(CatchUpType::Shift) << qint64(1709679000) << own;
        QTest::addRow("shift, past the days") << int(CatchUpType::Shift) << qint64(1709674200 + 3 * 86400) << own;
        QTest::addRow("no catch-up")        << int(CatchUpType::None) << qint64(1709680000) << own;
        // clang-format on
    }
    void m3uCatchUpAddress()
    {
        QFETCH(int, type);
        QFETCH(qint64, now);
        appGlobals().isM3u = true;
        const PlayerRepository player;
        ChannelModel channel;
        channel.m3uUrl = "http://m/live/u/p/42.ts"_ba;
        // The extras carry the catch-up settings that getCatchUpPlayUrl reads; only their type
        // differs between rows.
        auto extras = std::make_shared<StreamExtras>();
        extras->catchUp = {CatchUpType(type), 2, {}};
        channel.extras = extras;
        ProgramModel program;
        program.startTimestamp = u"1709674200"_s;
        program.stopTimestamp = u"1709679600"_s;
        // QTEST fetches the url column itself, which is why the column is not fetched above.
        QTEST(player.getCatchUpPlayUrl(channel, &program, now), "url");
    }
};

QTEST_GUILESS_MAIN(TestStreamUrls)
#include "tst_stream_urls.moc"
