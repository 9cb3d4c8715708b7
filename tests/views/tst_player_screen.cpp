// The rules of the movie and episode player page: the resume prompt (once per item, over the
// paused first picture, at the truncated point), which fractions reach the continue-watching
// lists and when an item is finished instead, stepping through a category or a season
// without wrapping, the episode strip's keys and choices, and a real player that resumes
// from the offered point and goes away with the page.

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "catalogue/xtream_json.h"
#include "fake_http_server.h"
#include "fake_view_context.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_globals.h"
#include "test_services.h"
#include "views/player_screen/player_screen_controller.h"
#include "xtream_answers.h"

using namespace Qt::StringLiterals;
using namespace xtream_answers;

namespace {

// Times in these tests are in microseconds, so 7200 * kSecond is two hours and 900'000 is nine
// tenths of a second.
constexpr qint64 kSecond = 1'000'000;

using Times = PlayerScreenController::Times;

// Category 5 holds 7, 8 (saved at 0.30) and 9, with 10 of category 6 between them.
QJsonArray movies()
{
    // Builds one entry in the shape served as the get_vod_streams answer; the mkv extension
    // matches the /movie/u/p/<id>.mkv paths that initTestCase serves.
    const auto movie = [](int id, const QString &category) {
        return QJsonObject{{u"stream_id"_s, id},
                           {u"name"_s, u"Movie %1"_s.arg(id)},
                           {u"category_id"_s, category},
                           {u"container_extension"_s, u"mkv"_s}};
    };
    // Movie 10 sits between 8 and 9 in catalogue order, so stepping through category 5 in
    // movieSkips has to pass over an entry of another category.
    return {movie(7, u"5"_s), movie(8, u"5"_s), movie(10, u"6"_s), movie(9, u"5"_s)};
}

// Series 40: season 1 with 101 to 105 (102 saved at 0.40), season 2 with 201 and 202.
QByteArray seriesInfo()
{
    // The id is a string and the season a number; mp4 matches the /series/u/p/<id>.mp4 paths
    // served in initTestCase, which cover season 1 only.
    const auto episod = [](int id, int season) {
        return QJsonObject{{u"id"_s, QString::number(id)},
                           {u"title"_s, u"Episode %1"_s.arg(id)},
                           {u"season"_s, season},
                           {u"container_extension"_s, u"mp4"_s},
                           {u"info"_s, QJsonObject{}}};
    };
    // Episodes are grouped under their season number as a string key; season 2 is present so that
    // episodSkips can show that skipping stops at 105 instead of crossing into it.
    const QJsonObject episodes{
        {u"1"_s, QJsonArray{episod(101, 1), episod(102, 1), episod(103, 1), episod(104, 1),
                            episod(105, 1)}},
        {u"2"_s, QJsonArray{episod(201, 2), episod(202, 2)}},
    };
    // The seasons array is left empty, and only the episodes map carries data; loadSeries parses
    // these bytes back with XtreamJson::parseObject.
    return json(QJsonObject{{u"seasons"_s, QJsonArray{}}, {u"episodes"_s, episodes}});
}

// Series 40 is the prefix of the seeded "40:102-0.40" progress entry and of the "40-103" watched
// entry checked in episodSkips.
ContentPtr series()
{
    JsonMap map;
    map.insertText("id"_ba, u"40"_s);
    map.insertText("category_id"_ba, u"1"_s);
    map.insertText("title"_ba, u"Show"_s);
    return *ContentModel::fromJson(map);
}

} // namespace

// The HTTP server, temporary directory and generated clip live for the whole run, while services,
// storage and both blocs are rebuilt for each test by init and torn down by cleanup.
class TestPlayerScreen : public QObject
{
    Q_OBJECT

private:
    // Holds the ffmpeg clip for the run; it is removed with the object.
    QTemporaryDir m_dir;
    FakeHttpServer m_server;
    std::unique_ptr<TestServices> m_services;
    // Points into m_services, so it is valid only between init and cleanup.
    StorageRepository *m_storage = nullptr;
    std::unique_ptr<ContentBloc> m_content;
    std::unique_ptr<EpisodsBloc> m_episods;
    FakeViewContext m_context;
    // The fake clock, a position and a duration, handed to screens built with fakeTimes; tests set
    // it just before the step that reads it, such as goBack or skip.
    Times m_times;

    // The screen shares the test's blocs and context, so loading and selection done through
    // m_content and m_episods are what it sees. With fakeTimes false the screen reads the real
    // player's times, which realPlayerResumes needs to get 00:05 from the ten-second clip.
    std::unique_ptr<PlayerScreenController> makeScreen(ContentsType type, const QVariant &content,
                                                       bool fakeTimes = true)
    {
        auto screen = std::make_unique<PlayerScreenController>(*m_content, *m_episods, m_context,
                                                               service<PlayerRepository>(),
                                                               service<UtilRepository>());
        // The player runs with neither video nor audio output, which lets it play the clip in a
        // test run.
        screen->setPlayerOptions({.video = false, .audio = false});
        if (fakeTimes)
            screen->setTimes([this] { return m_times; });
        screen->setType(int(type));
        screen->setContent(content);
        screen->start();
        return screen;
    }

    // Looks the movie up in the loaded catalogue and returns an empty pointer when it is absent,
    // as it is before loadMovies.
    ContentPtr movie(const QString &id) const
    {
        for (const ContentPtr &movie : m_content->state().movies) {
            if (movie->id == id)
                return movie;
        }
        return {};
    }

    // Same lookup over the loaded episodes; empty before loadSeries.
    EpisodPtr episod(const QString &id) const
    {
        for (const EpisodPtr &episod : m_episods->state().episods) {
            if (episod->id == id)
                return episod;
        }
        return {};
    }

    // Four is the count of entries in movies(), so this also checks that the fake server's
    // get_vod_streams answer was parsed in full.
    void loadMovies()
    {
        m_content->loadContents();
        QTRY_COMPARE(m_content->state().status, ContentProcessStatus::LOADED);
        QCOMPARE(m_content->state().movies.size(), 4);
    }

    // Feeds the series directly from seriesInfo, so loading episodes needs no request to the
    // server.
    void loadSeries()
    {
        m_episods->loadEpisods(series(), *XtreamJson::parseObject(seriesInfo()));
        QTRY_COMPARE(m_episods->state().status, EpisodsProcessStatus::LOADED);
    }

private Q_SLOTS:
    // Needs an ffmpeg executable on the path; without it the whole case fails here.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Ten seconds of picture and sound, for the real player.
        const QString media = m_dir.filePath(u"clip.mkv"_s);
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s, {u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s,
                                   u"-i"_s, u"testsrc=size=160x120:rate=25:duration=10"_s, u"-f"_s,
                                   u"lavfi"_s, u"-i"_s, u"sine=frequency=440:duration=10"_s,
                                   u"-c:v"_s, u"mpeg4"_s, u"-c:a"_s, u"mp2"_s, media});
        // Allows up to sixty seconds for the encode; a timeout or a non-zero exit code fails the
        // case.
        QVERIFY(ffmpeg.waitForFinished(60'000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        QFile file(media);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray clip = file.readAll();
        // Every movie and season-1 episode path gets the same bytes, so whichever item a screen
        // opens, it loads a real playable file; 201 and 202 are left unserved.
        for (const char *path :
             {"/movie/u/p/7.mkv", "/movie/u/p/8.mkv", "/movie/u/p/9.mkv", "/movie/u/p/10.mkv",
              "/series/u/p/101.mp4", "/series/u/p/102.mp4", "/series/u/p/103.mp4",
              "/series/u/p/104.mp4", "/series/u/p/105.mp4"})
            m_server.replyFile(QString::fromLatin1(path), clip, "video/x-matroska");

        // Dispatches on the action query item: the two categories, the movie list, and an empty
        // JSON array for any other action.
        m_server.handle(u"/player_api.php"_s, [](const QHttpServerRequest &request,
                                                 QHttpServerResponder &&responder) {
            const QString action = QUrlQuery(request.url()).queryItemValue(u"action"_s);
            if (action == u"get_vod_categories")
                return responder.write(
                    json(QJsonArray{category(u"5"_s, u"Drama"_s), category(u"6"_s, u"Crime"_s)}),
                    "application/json");
            if (action == u"get_vod_streams")
                return responder.write(json(movies()), "application/json");
            responder.write("[]", "application/json");
        });
    }

    // Each test starts from a new storage profile "p1", seeded with movie 8 at 0.30 and episode
    // 102 of series 40 at 0.40, in the comma-terminated id-fraction form that the later
    // comparisons expect.
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        QVERIFY(m_storage->initDataStroage(u"p1"_s).ok());
        m_storage->saveStringData(StoreKeys::kContinueWatchMovies, u"8-0.30,"_s);
        m_storage->saveStringData(StoreKeys::kContinueWatchEpisods, u"40:102-0.40,"_s);
        // Points the Xtream settings at the fake server; username u and password p are what put
        // the /u/p/ segment into the opened paths checked in movieSkips and episodSkips.
        appGlobals().isM3u = false;
        appGlobals().xtreamApiUrl =
            m_server.url(u"/player_api.php"_s).toString() + u"?username=u&password=p"_s;
        appGlobals().xtreamHost = u"http://127.0.0.1:%1"_s.arg(m_server.url().port());
        appGlobals().xtreamUsername = u"u"_s;
        appGlobals().xtreamPassword = u"p"_s;
        // The blocs are made after the progress is seeded, so the items they load carry it, as
        // movie 8's progress of 0.30 in finishedItemLeavesTheList shows.
        m_content = std::make_unique<ContentBloc>();
        m_episods = std::make_unique<EpisodsBloc>();
        // Resets the fake clock to its default, so a test that sets no times does not see the
        // previous test's values.
        m_times = {};
    }
    // The blocs go first, then a short wait lets queued work finish, and only then are the
    // services and their storage released.
    void cleanup()
    {
        m_episods.reset();
        m_content.reset();
        QTest::qWait(20);
        m_services.reset();
    }

    // Hours appear only from 3600 seconds on, and each part is two digits; for example 3725
    // seconds is 1 h, 2 min and 5 s, shown as 01:02:05.
    void timeText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::addRow("over an hour") << qint64(3725) << u"01:02:05"_s;
        QTest::addRow("exactly an hour") << qint64(3600) << u"01:00:00"_s;
        QTest::addRow("just under an hour") << qint64(3599) << u"59:59"_s;
        QTest::addRow("minutes") << qint64(125) << u"02:05"_s;
        QTest::addRow("nothing") << qint64(0) << u"00:00"_s;
        QTest::addRow("past ten hours") << qint64(36610) << u"10:10:10"_s;
    }
    void timeText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(PlayerScreenController::timeText(seconds), text);
    }

    // An item with saved progress opens paused and asks once it has loaded, at the saved
    // fraction of the duration's whole seconds; without progress it just plays.
    void resumePrompt_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<qint64>("durationUs");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("point");
        // The point is in whole seconds; with the second row, 7200.9 s truncates to 7200, times
        // 0.333 gives 2397.6, truncated again to 2397, which is 39:57.
        QTest::addRow("half of two hours")
            << 0.5 << 7200 * kSecond << u"01:00:00"_s << qint64(3600);
        QTest::addRow("fractions of seconds truncated")
            << 0.333 << 7200 * kSecond + 900'000 << u"39:57"_s << qint64(2397);
        QTest::addRow("no saved progress") << 0.0 << 7200 * kSecond << QString() << qint64(0);
    }
    // A prepared record rather than a catalogue entry, so no catalogue has to be loaded and the
    // saved progress is whatever the row gives.
    void resumePrompt()
    {
        QFETCH(double, progress);
        QFETCH(qint64, durationUs);
        QFETCH(QString, text);
        QFETCH(qint64, point);
        auto record = std::make_shared<ContentModel>();
        record->id = u"7"_s;
        record->extension = u"mkv"_s;
        record->progress = progress;
        m_times.durationUs = durationUs;
        auto screen = makeScreen(ContentsType::movie, QVariant::fromValue(record));
        QSignalSpy prompts(screen.get(), &PlayerScreenController::resumeRequested);
        MpvPlayer *player = screen->player();
        // The no-progress row: the item must start playing by itself, and the short wait leaves
        // room for a late prompt that must not come.
        if (text.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), 10'000);
            QTest::qWait(100);
            QCOMPARE(prompts.size(), 0);
            QVERIFY(!screen->resumeShown());
            return;
        }
        // Up to ten seconds for the item to load before the single prompt.
        QTRY_COMPARE_WITH_TIMEOUT(prompts.size(), 1, 10'000);
        QVERIFY(screen->resumeShown());
        QCOMPARE(screen->resumeText(), text);
        QCOMPARE(screen->resumePoint(), point);
        // Nothing plays under the question.
        QTest::qWait(300);
        QVERIFY(!player->isPlaying());
        QVERIFY(player->position() < kSecond);
        // Closed without Ok: from the start.
        screen->resumeClosed();
        // Closing without accepting plays from near zero, and no second prompt follows.
        QTRY_VERIFY(player->isPlaying());
        QVERIFY(player->position() < 2 * kSecond);
        QCOMPARE(prompts.size(), 1);
    }

    // Leaving through the overlay saves the fraction of whole seconds strictly between 0.05
    // and 0.99; otherwise an older entry stays as it was.
    void savedProgress_data()
    {
        // The second and later rows each break one condition: 216/7200 is 0.03, 7164/7200 is
        // 0.995, and 360/7200 is exactly 0.05, which the strict bound rejects.
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("positionUs");
        QTest::addColumn<qint64>("durationUs");
        QTest::addColumn<QString>("stored");
        const int movie = int(ContentsType::movie);
        const int episod = int(ContentsType::episod);
        QTest::addRow("movie at half")
            << movie << 3600 * kSecond << 7200 * kSecond << u"7-0.50,8-0.30,"_s;
        QTest::addRow("movie at 3 percent")
            << movie << 216 * kSecond << 7200 * kSecond << u"8-0.30,"_s;
        QTest::addRow("movie at 99.5 percent")
            << movie << 7164 * kSecond << 7200 * kSecond << u"8-0.30,"_s;
        QTest::addRow("movie at exactly 5 percent")
            << movie << 360 * kSecond << 7200 * kSecond << u"8-0.30,"_s;
        QTest::addRow("movie, duration unknown")
            << movie << 30 * kSecond << qint64(0) << u"8-0.30,"_s;
        // A duration under a second has zero whole seconds, so no fraction can be formed and
        // nothing is saved.
        QTest::addRow("movie, duration under a second")
            << movie << qint64(0) << qint64(900'000) << u"8-0.30,"_s;
        // 0.985 and 0.058 as they come, 0.99 and 0.05 in whole seconds.
        QTest::addRow("whole seconds: 99.4 of 100.9 s")
            << movie << qint64(99'400'000) << qint64(100'900'000) << u"8-0.30,"_s;
        QTest::addRow("whole seconds: 5.9 of 100.9 s")
            << movie << qint64(5'900'000) << qint64(100'900'000) << u"8-0.30,"_s;
        // 6 of 100 whole seconds is 0.06, inside the bounds, so the entry for 7 is put before the
        // existing one.
        QTest::addRow("whole seconds: 6.2 of 100.9 s")
            << movie << qint64(6'200'000) << qint64(100'900'000) << u"7-0.06,8-0.30,"_s;
        QTest::addRow("episode at half")
            << episod << 1200 * kSecond << 2400 * kSecond << u"40:103-0.50,40:102-0.40,"_s;
        QTest::addRow("episode at 3 percent")
            << episod << 72 * kSecond << 2400 * kSecond << u"40:102-0.40,"_s;
    }
    // The catalogue and the series are both loaded because the screen is opened on a loaded movie
    // or episode rather than a prepared record.
    void savedProgress()
    {
        QFETCH(int, type);
        QFETCH(qint64, positionUs);
        QFETCH(qint64, durationUs);
        QFETCH(QString, stored);
        loadMovies();
        loadSeries();
        const bool isEpisod = type == int(ContentsType::episod);
        auto screen = isEpisod
                          ? makeScreen(ContentsType::episod, QVariant::fromValue(episod(u"103"_s)))
                          : makeScreen(ContentsType::movie, QVariant::fromValue(movie(u"7"_s)));
        // Set after the screen is made and before goBack, since the fraction is taken from the
        // times when leaving.
        m_times = {positionUs, durationUs};
        QSignalSpy closes(screen.get(), &PlayerScreenController::closeRequested);
        screen->goBack();
        screen->goBack(); // a held Escape leaves once
        QCOMPARE(closes.size(), 1);
        const QLatin1String key =
            isEpisod ? StoreKeys::kContinueWatchEpisods : StoreKeys::kContinueWatchMovies;
        // Gives the storage write a moment before the stored list is read.
        QTest::qWait(50);
        QCOMPARE(m_storage->getStringData(key), stored);
    }

    // Next and previous stay in the movie's category, in catalogue order, and stop at
    // either end; each new movie is marked watched and may offer its own prompt.
    void movieSkips()
    {
        loadMovies();
        auto screen = makeScreen(ContentsType::movie, QVariant::fromValue(movie(u"7"_s)));
        QSignalSpy opened(screen.get(), &PlayerScreenController::opening);
        QSignalSpy prompts(screen.get(), &PlayerScreenController::resumeRequested);
        // Four of a hundred seconds is below the 0.05 bound, so leaving movie 7 by skipping adds
        // no entry for it.
        m_times = {4 * kSecond, 100 * kSecond};
        screen->skip(false); // the first of its category
        QCOMPARE(opened.size(), 0);
        QCOMPARE(screen->content().value<ContentPtr>()->id, u"7"_s);

        screen->skip(true);
        QCOMPARE(screen->content().value<ContentPtr>()->id, u"8"_s);
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened.last().first().toString().endsWith(u"/movie/u/p/8.mkv"_s));
        // The seeded 0.30 against the fake 100 s duration gives the 00:30 prompt checked next.
        QCOMPARE(screen->progress(), 0.30);
        QTRY_COMPARE_WITH_TIMEOUT(prompts.size(), 1, 10'000);
        QCOMPARE(screen->resumeText(), u"00:30"_s);
        // A watched movie is put at the front of the watched list.
        QTRY_VERIFY(m_storage->getStringData(StoreKeys::kWatchedMovies).startsWith(u"8,"_s));
        QTRY_VERIFY(movie(u"8"_s)->watched);

        screen->skip(true); // 10 is of another category
        QCOMPARE(screen->content().value<ContentPtr>()->id, u"9"_s);
        // The last: nothing more, but how far it got is kept.
        m_times = {50 * kSecond, 100 * kSecond};
        screen->skip(true);
        QCOMPARE(screen->content().value<ContentPtr>()->id, u"9"_s);
        QCOMPARE(opened.size(), 2);
        QTRY_VERIFY(
            m_storage->getStringData(StoreKeys::kContinueWatchMovies).startsWith(u"9-0.50,"_s));
        // Going back from 9 passes over 10 as going forward did.
        screen->skip(false);
        QCOMPARE(screen->content().value<ContentPtr>()->id, u"8"_s);
    }

    void episodSkips()
    {
        loadSeries();
        // Index 1 of season 1 is episode 102, the one the screen opens on.
        m_episods->selectEpisod(false, 1);
        QTRY_COMPARE(m_episods->state().selectedEpisodIndex, 1);
        m_times = {0, 100 * kSecond};
        auto screen = makeScreen(ContentsType::episod, QVariant::fromValue(episod(u"102"_s)));
        QSignalSpy opened(screen.get(), &PlayerScreenController::opening);
        QSignalSpy prompts(screen.get(), &PlayerScreenController::resumeRequested);
        // Five is season 1 alone, the season of the opened episode.
        QCOMPARE(screen->episodCount(), 5);
        // Skipped before its prompt came: the next episode has no progress, so none, and
        // the one skipped from does not ask late.
        screen->skip(true);
        QTRY_VERIFY_WITH_TIMEOUT(screen->player()->isPlaying(), 10'000);
        QTest::qWait(300);
        QCOMPARE(prompts.size(), 0);
        QCOMPARE(screen->content().value<EpisodPtr>()->id, u"103"_s);
        QVERIFY(opened.last().first().toString().endsWith(u"/series/u/p/103.mp4"_s));
        // The bloc's selection follows the skip to index 2, episode 103.
        QTRY_COMPARE(m_episods->state().selectedEpisodIndex, 2);
        QTRY_VERIFY(m_storage->getStringData(StoreKeys::kWatchedEpisods).contains(u"40-103"_s));
        // Back to the one with progress: its prompt, once.
        screen->skip(false);
        QTRY_COMPARE_WITH_TIMEOUT(prompts.size(), 1, 10'000);
        // Season 2 is not reached, and the first is the first.
        screen->skip(true);
        screen->skip(true);
        screen->skip(true);
        screen->skip(true);
        QCOMPARE(screen->content().value<EpisodPtr>()->id, u"105"_s);
        QCOMPARE(opened.size(), 5);
        QTRY_COMPARE(m_episods->state().selectedEpisodIndex, 4);
    }

    // The strip highlights the selected episode, its arrows stop at the ends, Enter plays
    // the highlighted one and a click any one, also from the last episode.
    void episodList()
    {
        loadSeries();
        // Index 4 is episode 105, the last of season 1.
        m_episods->selectEpisod(false, 4);
        QTRY_COMPARE(m_episods->state().selectedEpisodIndex, 4);
        auto screen = makeScreen(ContentsType::episod, QVariant::fromValue(episod(u"105"_s)));
        QSignalSpy opened(screen.get(), &PlayerScreenController::opening);

        screen->openEpisodList();
        QVERIFY(screen->showEpisodList());
        QCOMPARE(screen->listIndex(), 4);
        // Right on the last card is still taken as handled but moves nothing.
        QVERIFY(screen->listKey(Qt::Key_Right)); // the last card
        QCOMPARE(screen->listIndex(), 4);
        for (int i = 0; i < 5; ++i)
            QVERIFY(screen->listKey(Qt::Key_Left)); // the last one on the first card
        QCOMPARE(screen->listIndex(), 0);
        // Space is not handled: it returns false and leaves the strip open.
        QVERIFY(!screen->listKey(Qt::Key_Space));
        QVERIFY(screen->showEpisodList());

        // A click plays card 1, episode 102, closes the strip and brings the seeded 0.40.
        screen->clickCard(1);
        QVERIFY(!screen->showEpisodList());
        QCOMPARE(screen->content().value<EpisodPtr>()->id, u"102"_s);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(screen->progress(), 0.40);
        QTRY_COMPARE(m_episods->state().selectedEpisodIndex, 1);

        // Enter plays the highlighted card; a held Enter plays it once.
        screen->openEpisodList();
        // Reopening highlights the episode now selected in the bloc.
        QCOMPARE(screen->listIndex(), 1);
        QVERIFY(screen->listKey(Qt::Key_Left));
        QVERIFY(screen->listKey(Qt::Key_Return));
        QVERIFY(screen->listKey(Qt::Key_Return));
        QCOMPARE(screen->content().value<EpisodPtr>()->id, u"101"_s);
        QCOMPARE(opened.size(), 2);

        // Escape closes without a choice.
        screen->openEpisodList();
        QVERIFY(screen->listKey(Qt::Key_Escape));
        QVERIFY(!screen->showEpisodList());
        QCOMPARE(opened.size(), 2);
    }

    void enterWithoutHighlight()
    {
        loadSeries();
        auto screen = makeScreen(ContentsType::episod, QVariant::fromValue(episod(u"101"_s)));
        QSignalSpy opened(screen.get(), &PlayerScreenController::opening);
        // Nothing was selected in the bloc, so the strip opens with no highlight.
        QCOMPARE(m_episods->state().selectedEpisodIndex, -1);
        screen->openEpisodList();
        QCOMPARE(screen->listIndex(), -1);
        // Enter with no highlight is handled but only closes the strip, opening nothing.
        QVERIFY(screen->listKey(Qt::Key_Enter));
        QVERIFY(!screen->showEpisodList());
        QCOMPARE(opened.size(), 0);
        // Right from no highlight lands on the first card.
        screen->openEpisodList();
        QVERIFY(screen->listKey(Qt::Key_Right));
        QCOMPARE(screen->listIndex(), 0);
    }

    // Card index - 2 scrolls to the start once the highlight is past the third card.
    void listScroll_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("target");
        QTest::addRow("none") << -1 << -1;
        QTest::addRow("third card") << 2 << -1;
        QTest::addRow("fourth card") << 3 << 1;
        QTest::addRow("last card") << 4 << 2;
    }
    void listScroll()
    {
        QFETCH(int, selected);
        QFETCH(int, target);
        loadSeries();
        // A selection of -1 is the "none" row.
        m_episods->selectEpisod(false, selected);
        QTRY_COMPARE(m_episods->state().selectedEpisodIndex, selected);
        // The screen opens on 101 in every row, so the scroll target follows the bloc's selection
        // rather than the playing episode.
        auto screen = makeScreen(ContentsType::episod, QVariant::fromValue(episod(u"101"_s)));
        screen->openEpisodList();
        QCOMPARE(screen->listScrollTarget(), target);
    }

    // A real player: the prompt comes over the paused first picture, Ok plays from the
    // offered point, and the player goes away with the page.
    void realPlayerResumes()
    {
        auto record = std::make_shared<ContentModel>();
        record->id = u"7"_s;
        record->extension = u"mkv"_s;
        record->progress = 0.5;
        // Real times here: half of the ten-second clip is the 00:05 prompt.
        auto screen = makeScreen(ContentsType::movie, QVariant::fromValue(record), false);
        QSignalSpy prompts(screen.get(), &PlayerScreenController::resumeRequested);
        QTRY_COMPARE_WITH_TIMEOUT(prompts.size(), 1, 10'000);
        QCOMPARE(screen->resumeText(), u"00:05"_s);
        MpvPlayer *player = screen->player();
        QVERIFY(!player->isPlaying());
        QVERIFY(player->position() < kSecond);
        QCOMPARE(player->currentSubtitleTrack().id, u"auto"_s);
        screen->acceptResume();
        screen->resumeClosed(); // the prompt closes after its Ok
        // Reaching 5 s and then reading under 6 s shows playback picked up near the offered point.
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 5 * kSecond, 5000);
        QVERIFY(player->position() < 6 * kSecond);
        QTRY_VERIFY(player->isPlaying());
        QCOMPARE(prompts.size(), 1);

        // A QPointer becomes null when its object is destroyed, so this checks that the player is
        // deleted along with the screen.
        QPointer<MpvPlayer> gone = player;
        screen.reset();
        QVERIFY(gone.isNull());
    }

    // Left at 99 % or more, or played to its end, an item is finished: it leaves the
    // continue-watching list and is marked watched.
    void finishedItemLeavesTheList_data()
    {
        QTest::addColumn<bool>("toTheEnd");
        QTest::addRow("left at 99.5 percent") << false;
        QTest::addRow("played to its end") << true;
    }
    void finishedItemLeavesTheList()
    {
        QFETCH(bool, toTheEnd);
        // Two entries, so removing 8 leaves a list that can be compared exactly.
        m_storage->saveStringData(StoreKeys::kContinueWatchMovies, u"8-0.30,9-0.20,"_s);
        loadMovies();
        QCOMPARE(movie(u"8"_s)->progress, 0.30);
        // Fake times only for the 99.5 percent row; the end-of-file row needs the real clip's
        // position and duration.
        auto screen =
            makeScreen(ContentsType::movie, QVariant::fromValue(movie(u"8"_s)), !toTheEnd);
        QSignalSpy prompts(screen.get(), &PlayerScreenController::resumeRequested);
        if (toTheEnd) {
            QTRY_COMPARE_WITH_TIMEOUT(prompts.size(), 1, 10'000);
            screen->resumeClosed();
            // Nine seconds into the ten-second clip, so it plays to its end within about a second.
            screen->player()->seek(9'000'000);
        } else {
            // 7164 of 7200 seconds is 0.995, at or above the 0.99 limit.
            m_times = {7164 * kSecond, 7200 * kSecond};
            screen->goBack();
        }
        // Ten seconds allowed for the end of the clip or the save after leaving.
        QTRY_COMPARE_WITH_TIMEOUT(m_storage->getStringData(StoreKeys::kContinueWatchMovies),
                                  u"9-0.20,"_s, 10'000);
        // The loaded movie's progress is cleared to zero as well as its stored entry.
        QCOMPARE(movie(u"8"_s)->progress, 0.0);
        QTRY_VERIFY(movie(u"8"_s)->watched);
        QVERIFY(m_storage->getStringData(StoreKeys::kWatchedMovies).startsWith(u"8,"_s));
        // Leaving after the end keeps it finished.
        screen->goBack();
        // Waits for any write before checking the list is unchanged.
        QTest::qWait(50);
        QCOMPARE(m_storage->getStringData(StoreKeys::kContinueWatchMovies), u"9-0.20,"_s);
    }
};

// Creates the application object and runs every private slot of the class, with init and cleanup
// around each test.
QTEST_MAIN(TestPlayerScreen)
#include "tst_player_screen.moc"
