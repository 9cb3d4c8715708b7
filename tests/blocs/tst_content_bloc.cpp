// The catalogue state holder: loading from M3U and Xtream, the status pairs and the
// equality rule, selections and searches, personal marks mirrored in the records, clearing
// across every playlist's data box, programmes, and handlers that interleave.

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "blocs/content/content_bloc.h"
#include "fake_http_server.h"
#include "fake_view_context.h"
#include "gzip_bytes.h"
#include "repositories/content/content_repository.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "shared/config/app_globals.h"
#include "state_recorder.h"
#include "test_services.h"

using namespace Qt::StringLiterals;

namespace {
using S = ContentProcessStatus;

// Two channels, two movies and two episodes of one series, in two groups.
const QByteArray kPlaylist =
    "#EXTM3U\n"
    "#EXTINF:-1 tvg-name=\"News 24\" group-title=\"News\",News 24\n"
    "http://s/live/1.ts\n"
    "#EXTINF:-1 tvg-name=\"Sport\" group-title=\"News\",Sport\n"
    "http://s/live/2.ts\n"
    "#EXTINF:-1 tvg-name=\"Alpha\" group-title=\"Films\",Alpha\n"
    "http://s/movie/u/p/3.mp4\n"
    "#EXTINF:-1 tvg-name=\"Beta\" group-title=\"Films\",Beta\n"
    "http://s/movie/u/p/4.mp4\n"
    "#EXTINF:-1 tvg-name=\"Show S01 E01\" group-title=\"Shows\",Show S01 E01\n"
    "http://s/series/u/p/5.mp4\n"
    "#EXTINF:-1 tvg-name=\"Show S01 E02\" group-title=\"Shows\",Show S01 E02\n"
    "http://s/series/u/p/6.mp4\n"_ba;

// Compact JSON text of an array, served as a canned server answer.
QByteArray json(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// A playlist record with only an id and a URL built from that id; fromJson's result is
// dereferenced directly, so this input must parse.
PlayListPtr playlist(const QString &id)
{
    return *PlayListModel::fromJson(QJsonObject{{u"id"_s, id}, {u"url"_s, u"http://h/"_s + id}});
}

// Reduces the recorded states to their statuses, so tests can compare the order of publications.
QList<S> statuses(const QList<ContentState> &states)
{
    QList<S> out;
    for (const ContentState &state : states)
        out.append(state.status);
    return out;
}
} // namespace

// Each test gets fresh services, a storage with playlist p1's data box initialised, and a new
// content holder; the fake server lives for the whole class.
class TestContentBloc : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestServices> m_services;
    StorageRepository *m_storage = nullptr;
    std::unique_ptr<ContentBloc> m_bloc;
    FakeHttpServer m_server;

    ContentBloc &bloc() { return *m_bloc; }
    const ContentState &state() { return m_bloc->state(); }

    // Loads kPlaylist and waits for LOADED.
    bool loadPlaylist()
    {
        // The answer is served with an M3U content type; the wait gives up after 5 s and returns
        // false, which callers check with QVERIFY.
        m_server.reply(u"/list.m3u"_s, 200, kPlaylist, "audio/x-mpegurl");
        bloc().loadContents(m_server.url(u"/list.m3u"_s).toString());
        return QTest::qWaitFor([&] { return state().status == S::LOADED; }, 5000);
    }

private Q_SLOTS:
    void init()
    {
        // The holder is made last, after the services and p1's box exist.
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        // p1 is also the playlist id that the clearing tests put in their view context.
        QVERIFY(m_storage->initDataStroage(u"p1"_s).ok());
        m_bloc = std::make_unique<ContentBloc>();
    }
    void cleanup()
    {
        m_bloc.reset();
        // Detached handlers may still sleep; let them see the holder gone.
        QTest::qWait(30);
        // The services are released only after the wait.
        m_services.reset();
    }

    void loadM3uPlaylist()
    {
        // The recorder is attached before the load, so the first LOADING is caught as well.
        StateRecorder recorder(bloc());
        QVERIFY(loadPlaylist());
        // Exactly two publications for a plain load.
        QCOMPARE(statuses(recorder.states()), (QList<S>{S::LOADING, S::LOADED}));
        const ContentState loaded = state();
        QCOMPARE(loaded.channels.size(), 2);
        QCOMPARE(loaded.movies.size(), 2);
        QCOMPARE(loaded.series.size(), 1);
        // The two "Show S01 E.." entries end up as two episodes of one series record.
        QCOMPARE(loaded.series.first()->episods().size(), 2);
        // The channels keep the order of the playlist text.
        QCOMPARE(loaded.channels.at(1)->title, u"Sport"_s);
        QVERIFY(!loaded.movieCategories.isEmpty() && !loaded.channelCategories.isEmpty());
        // The text was cached in the playlist's data box.
        QVERIFY(!m_storage->getBytesData(StoreKeys::kSavedM3uData).isEmpty());

        // A second load starts from empty lists and a cleared first search text.
        bloc().searchTitle(true, u"x"_s);
        // Polled, because the search publishes its result only after a pause.
        QTRY_COMPARE(state().searchTitle, u"x"_s);
        recorder.clear();
        bloc().loadContents(m_server.url(u"/list.m3u"_s).toString());
        // A worker may parse the small cached text before the load even waits for it, so
        // LOADED can follow at once: only the first state is certain here.
        QVERIFY(!recorder.states().isEmpty());
        QCOMPARE(recorder.states().first().status, S::LOADING);
        // The first state of the second load has empty lists and an empty first search text.
        QVERIFY(recorder.states().first().movies.isEmpty());
        QCOMPARE(recorder.states().first().searchTitle, QString());
        QTRY_COMPARE(state().status, S::LOADED);
        // Served from the cache this time: new records, not the earlier ones.
        QCOMPARE(state().movies.size(), 2);
        // Compared as pointers: the records were rebuilt, not reused.
        QVERIFY(state().movies.first() != loaded.movies.first());
    }

    // The playlist's guide comes after its lists, without holding them up, and goes with
    // the playlist's data.
    void m3uGuideFollowsTheLists()
    {
        // XMLTV time text: the UTC time formatted as yyyyMMddHHmmss, followed by a +0000 offset.
        const auto stamp = [](qint64 seconds) {
            return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
                       .toString(u"yyyyMMddHHmmss"_s)
                       .toLatin1() +
                   " +0000";
        };
        // The one programme runs from ten minutes before now to ten minutes after, so it is on air
        // when the guide is read.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        m_server.reply(u"/epg.xml.gz"_s, 200,
                       gzipped("<tv><channel id=\"news.tv\"><display-name>N</display-name>"
                               "</channel><programme start=\"" +
                               stamp(now - 600) + "\" stop=\"" + stamp(now + 600) +
                               "\" channel=\"news.tv\"><title>Headlines</title></programme></tv>"),
                       "application/gzip");
        // The playlist's header line names the guide URL, and its one channel carries the tvg-id
        // that the guide uses.
        m_server.reply(u"/guide.m3u"_s, 200,
                       "#EXTM3U url-tvg=\"" + m_server.url(u"/epg.xml.gz"_s).toEncoded() +
                           "\"\n#EXTINF:-1 tvg-id=\"news.tv\" group-title=\"News\",News\n"
                           "http://s/live/1.ts\n",
                       "audio/x-mpegurl");
        appGlobals().isM3u = true;
        bloc().loadContents(m_server.url(u"/guide.m3u"_s).toString());
        QTRY_COMPARE(state().status, S::LOADED);
        auto &content = service<ContentRepository>();
        // The guide is stored after the lists are published, so its storage is polled on its own.
        QTRY_VERIFY(content.lastM3uGuide().stored);
        // QCoro::waitFor runs the coroutine to its end inside this synchronous test.
        const auto guide = QCoro::waitFor(content.getPrograms(state().channels.first()->id));
        QVERIFY(guide && guide->current);
        QCOMPARE(guide->current->title, u"Headlines"_s);

        const QString path = ContentRepository::m3uGuidePath(*m_storage, u"p1"_s);
        QVERIFY(QFile::exists(path));
        FakeViewContext context;
        context.list = {playlist(u"p1"_s)};
        // ContentsType::none clears everything, including the guide file of each playlist in the
        // context.
        bloc().clearLocalContent(context, ContentsType::none);
        QTRY_COMPARE(state().status, S::CLEARED);
        QVERIFY(!QFile::exists(path));
    }

    // The "#EXTM3U" line's headers are known once the text is read: every later download of
    // the playlist sends them.
    void m3uDownloadSendsThePlaylistHeaders()
    {
        m_server.reply(u"/headers.m3u"_s, 200,
                       "#EXTM3U user-agent=\"SampleBox/2\" http-referrer=\"http://r.example/\"\n"
                       "#EXTINF:-1 group-title=\"News\",News\nhttp://s/live/1.ts\n",
                       "audio/x-mpegurl");
        // Picks the most recent request for the playlist path out of everything the server
        // recorded.
        const auto lastRequest = [this] {
            RecordedRequest last;
            for (const RecordedRequest &request : m_server.requests()) {
                if (request.path == u"/headers.m3u")
                    last = request;
            }
            return last;
        };
        bloc().loadContents(m_server.url(u"/headers.m3u"_s).toString());
        QTRY_COMPARE(state().status, S::LOADED);
        // On the first download, the headers written in the text are not known yet.
        QVERIFY(lastRequest().header("User-Agent") != "SampleBox/2");

        // A day later the text is downloaded again.
        m_storage->saveCoreData(StoreKeys::kSavedContentUpdateDate, QString());
        bloc().loadContents(m_server.url(u"/headers.m3u"_s).toString());
        QTRY_COMPARE(state().status, S::LOADED);
        QCOMPARE(lastRequest().header("User-Agent"), "SampleBox/2"_ba);
        QCOMPARE(lastRequest().header("Referer"), "http://r.example/"_ba);
    }

    void failedDownloadLoadsEmptyLists_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A 404 loads nothing, even though its body looks like a valid playlist.
        QTest::addRow("404") << 404 << "#EXTM3U\n#EXTINF:-1,A\nhttp://s/1.ts\n"_ba;
        QTest::addRow("empty body") << 200 << QByteArray();
        QTest::addRow("HTML page") << 200 << "<html><body>Error</body></html>"_ba;
    }
    void failedDownloadLoadsEmptyLists()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // All three cases are served as text/html.
        m_server.reply(u"/bad.m3u"_s, status, body, "text/html");
        StateRecorder recorder(bloc());
        bloc().loadContents(m_server.url(u"/bad.m3u"_s).toString());
        // A failed download has no status of its own: the load ends LOADED with empty lists and
        // categories.
        QTRY_COMPARE(state().status, S::LOADED);
        QCOMPARE(statuses(recorder.states()), (QList<S>{S::LOADING, S::LOADED}));
        QVERIFY(state().channels.isEmpty() && state().movies.isEmpty() && state().series.isEmpty());
        QVERIFY(state().movieCategories.isEmpty() && state().channelCategories.isEmpty());
    }

    void loadXtreamAccount()
    {
        // Answers keyed by the action query value; the series actions are not listed and get the
        // default empty array.
        const QHash<QString, QByteArray> answers{
            {u"get_vod_categories"_s,
             json({QJsonObject{{u"category_id"_s, u"10"_s}, {u"category_name"_s, u"Films"_s}}})},
            {u"get_live_categories"_s,
             json({QJsonObject{{u"category_id"_s, u"20"_s}, {u"category_name"_s, u"News"_s}}})},
            {u"get_vod_streams"_s,
             json({QJsonObject{
                 {u"stream_id"_s, 1}, {u"name"_s, u"Alpha"_s}, {u"category_id"_s, u"10"_s}}})},
            {u"get_live_streams"_s,
             json({QJsonObject{
                 {u"stream_id"_s, 2}, {u"name"_s, u"News 24"_s}, {u"category_id"_s, u"20"_s}}})},
        };
        QStringList asked;
        m_server.handle(u"/player_api.php"_s, [&](const QHttpServerRequest &request,
                                                  QHttpServerResponder &&responder) {
            const QString action = QUrlQuery(request.url()).queryItemValue(u"action"_s);
            asked.append(action);
            responder.write(answers.value(action, "[]"_ba), "application/json");
        });
        // The Xtream account URL is taken from the globals, so loadContents is called without a
        // URL.
        appGlobals().xtreamApiUrl =
            m_server.url(u"/player_api.php"_s).toString() + u"?username=u&password=p"_s;

        StateRecorder recorder(bloc());
        bloc().loadContents();
        QTRY_COMPARE(state().status, S::LOADED);
        QCOMPARE(statuses(recorder.states()), (QList<S>{S::LOADING, S::LOADED}));
        // The six requests, one after another, in this order.
        QCOMPARE(asked, (QStringList{u"get_vod_categories"_s, u"get_series_categories"_s,
                                     u"get_live_categories"_s, u"get_vod_streams"_s,
                                     u"get_series"_s, u"get_live_streams"_s}));
        QCOMPARE(state().movies.size(), 1);
        QCOMPARE(state().movies.first()->title, u"Alpha"_s);
        QCOMPARE(state().channels.size(), 1);
        // No series, because get_series answered with an empty array.
        QVERIFY(state().series.isEmpty());
        // Pseudo-categories before the server's own.
        QCOMPARE(state().movieCategories.last()->id, u"10"_s);
        QVERIFY(state().seriesCategories.isEmpty());
    }

    // Deleting the playlist while its catalogue is still on its way: the late catalogue
    // must not come back.
    void clearWhileLoadingWins()
    {
        m_server.reply(u"/list.m3u"_s, 200, kPlaylist, "audio/x-mpegurl");
        bloc().loadContents(m_server.url(u"/list.m3u"_s).toString());
        // loadContents publishes LOADING before it returns.
        QCOMPARE(state().status, S::LOADING);
        bloc().clear();
        // clear() takes effect at once, without waiting for the load.
        QCOMPARE(state().status, S::INIT);
        // Long enough for the late download to arrive and be dropped.
        QTest::qWait(500);
        QCOMPARE(state().status, S::INIT);
        QVERIFY(state().channels.isEmpty());
    }

    void clearKeepsSearchesAndSelections()
    {
        QVERIFY(loadPlaylist());
        // selectContent(true, n) selects a category index, as the selections test shows.
        bloc().selectContent(true, 2);
        bloc().searchTitle(false, u"q"_s);
        QTRY_COMPARE(state().secondSearchTitle, u"q"_s);
        bloc().clear();
        QCOMPARE(state().status, S::INIT);
        QVERIFY(state().movies.isEmpty() && state().channelCategories.isEmpty());
        // Category index 2 survives clear(), along with the second search text.
        QCOMPARE(state().selectedCategoryIndex, 2);
        QCOMPARE(state().secondSearchTitle, u"q"_s);
    }

    void selections()
    {
        StateRecorder recorder(bloc());
        bloc().selectContent(false, 4);
        bloc().selectContent(true, 3);
        // Repeating the same category index publishes nothing.
        bloc().selectContent(true, 3);
        QCOMPARE(statuses(recorder.states()),
                 (QList<S>{S::SELECTED_CONTENT, S::SELECTED_CATEGORY}));
        QCOMPARE(recorder.states().at(0).selectedContentIndex, 4);
        // Choosing a category resets the item.
        QCOMPARE(recorder.states().at(1).selectedCategoryIndex, 3);
        QCOMPARE(recorder.states().at(1).selectedContentIndex, -1);
        // The item is already -1 after the category choice, so this call publishes nothing.
        bloc().selectContent(false, -1);
        QCOMPARE(recorder.states().size(), 2);
    }

    void searches_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("selectionsKept");
        // After the search is cleared, a first-text search leaves the selections reset; a
        // second-text search leaves them kept.
        QTest::addRow("first text") << true << false;
        QTest::addRow("second text") << false << true;
    }
    void searches()
    {
        QFETCH(bool, first);
        QFETCH(bool, selectionsKept);
        bloc().selectContent(true, 1);
        bloc().selectContent(false, 5);
        StateRecorder recorder(bloc());
        bloc().searchTitle(first, u"Alp"_s);
        // SEARCH is published at once, and SEARCHED after a pause.
        QCOMPARE(recorder.states().size(), 1);
        QCOMPARE(recorder.states().first().status, S::SEARCH);
        QTRY_COMPARE(recorder.states().size(), 2);
        QCOMPARE(recorder.states().at(1).status, S::SEARCHED);
        QCOMPARE(first ? state().searchTitle : state().secondSearchTitle, u"Alp"_s);
        QCOMPARE(first ? state().secondSearchTitle : state().searchTitle, QString());

        bloc().clearSearch(first);
        // clearSearch publishes its own SEARCH and SEARCHED pair, which makes four states in all.
        QTRY_COMPARE(recorder.states().size(), 4);
        QCOMPARE(recorder.states().at(3).status, S::SEARCHED);
        QCOMPARE(state().searchTitle, QString());
        QCOMPARE(state().secondSearchTitle, QString());
        QCOMPARE(state().selectedCategoryIndex, selectionsKept ? 1 : -1);
        QCOMPARE(state().selectedContentIndex, selectionsKept ? 5 : -1);
    }

    // A state published by one handler during another's pause is the base of its next step.
    void handlersInterleave()
    {
        StateRecorder recorder(bloc());
        bloc().searchTitle(true, u"a"_s);
        // The search is still in its pause when the selection arrives; its later SEARCHED keeps
        // the item index chosen meanwhile.
        bloc().selectContent(false, 2);
        QTRY_COMPARE(recorder.states().size(), 3);
        QCOMPARE(statuses(recorder.states()),
                 (QList<S>{S::SEARCH, S::SELECTED_CONTENT, S::SEARCHED}));
        QCOMPARE(state().selectedContentIndex, 2);
        QCOMPARE(state().searchTitle, u"a"_s);
    }

    // Searches typed faster than their pause: the last text wins for both search texts,
    // although the second one takes no part in equality.
    void quickSearchesKeepTheLastText_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addRow("first") << true;
        QTest::addRow("second") << false;
    }
    void quickSearchesKeepTheLastText()
    {
        QFETCH(bool, first);
        bloc().searchTitle(first, u"a"_s);
        bloc().searchTitle(first, u"ab"_s);
        bloc().searchTitle(first, u"abc"_s);
        // 100 ms is past the search pause; only the final text and status are checked, not how
        // many states were published.
        QTest::qWait(100);
        QCOMPARE(first ? state().searchTitle : state().secondSearchTitle, u"abc"_s);
        QCOMPARE(state().status, S::SEARCHED);
    }

    void likedTogglesAndMirrors()
    {
        QVERIFY(loadPlaylist());
        const ContentPtr movie = state().movies.at(1);
        // Stored as a favourite earlier, shown unliked now: liking with false removes it.
        m_storage->saveStringData(StoreKeys::kFavoriteMovies, u",x,"_s + movie->id);
        StateRecorder recorder(bloc());
        bloc().liked(ContentsType::movie, movie->id, false);
        QCOMPARE(statuses(recorder.states()), (QList<S>{S::LIKE, S::LIKED}));
        QCOMPARE(m_storage->getStringData(StoreKeys::kFavoriteMovies), u",x"_s);
        QVERIFY(!movie->liked);
        // The records are the same ones: the lists were not replaced.
        QCOMPARE(state().movies.at(1), movie);

        const ChannelPtr channel = state().channels.first();
        bloc().liked(ContentsType::channel, channel->id, true);
        QVERIFY(channel->liked);
        // Liking appends ",<id>" to the stored favourites.
        QCOMPARE(m_storage->getStringData(StoreKeys::kFavoriteChannels), u","_s + channel->id);

        // Another kind is stored but publishes no LIKED.
        recorder.clear();
        // Episode favourites are stored under the composite series-episode id given.
        bloc().liked(ContentsType::episod, u"S-1"_s, true);
        QCOMPARE(statuses(recorder.states()), (QList<S>{S::LIKE}));
        QCOMPARE(m_storage->getStringData(StoreKeys::kFavoriteEpisods), u",S-1"_s);
    }

    void watchedAndProgress()
    {
        QVERIFY(loadPlaylist());
        const ContentPtr movie = state().movies.first();
        const ContentPtr series = state().series.first();
        StateRecorder recorder(bloc());
        bloc().watched(ContentsType::movie, movie->id);
        bloc().watched(ContentsType::series, series->id);
        // The records are flagged in place.
        QVERIFY(movie->watched && series->watched);
        // Watched lists store each id followed by a comma, unlike the favourites' leading comma.
        QCOMPARE(m_storage->getStringData(StoreKeys::kWatchedMovies), movie->id + u',');

        // An episode's mark is stored under its composite id and changes no record here.
        const EpisodPtr episod = series->episods().first();
        bloc().watched(ContentsType::episod, series->id + u'-' + episod->id);
        QVERIFY(!episod->watched);
        QCOMPARE(m_storage->getStringData(StoreKeys::kWatchedEpisods),
                 series->id + u'-' + episod->id + u',');

        // The record keeps the exact progress, but the stored list holds it rounded to two
        // decimals: 0.456 becomes "-0.46".
        bloc().addToContinueMovies(movie->id, 0.456);
        QCOMPARE(movie->progress, 0.456);
        QCOMPARE(m_storage->getStringData(StoreKeys::kContinueWatchMovies),
                 movie->id + u"-0.46,"_s);
        // Each of the four calls publishes a WATCH and WATCHED pair, the episode call included.
        QCOMPARE(statuses(recorder.states()),
                 (QList<S>{S::WATCH, S::WATCHED, S::WATCH, S::WATCHED, S::WATCH, S::WATCHED,
                           S::WATCH, S::WATCHED}));
    }

    // What each of the three clearing entries empties, in every playlist's data box.
    void clearLocalContent_data()
    {
        QTest::addColumn<ContentsType>("kind");
        QTest::addColumn<QStringList>("emptied");
        QTest::addColumn<QStringList>("kept");
        // Movie clearing leaves the series lists and the favourites alone; series clearing does
        // the same for movies; none empties every listed key, the cached M3U text included.
        QTest::addRow("movie watch lists")
            << ContentsType::movie
            << QStringList{StoreKeys::kWatchedMovies, StoreKeys::kContinueWatchMovies}
            << QStringList{StoreKeys::kWatchedSeries, StoreKeys::kWatchedEpisods,
                           StoreKeys::kContinueWatchEpisods, StoreKeys::kFavoriteMovies};
        QTest::addRow("series watch lists")
            << ContentsType::series
            << QStringList{StoreKeys::kWatchedSeries, StoreKeys::kWatchedEpisods}
            << QStringList{StoreKeys::kWatchedMovies, StoreKeys::kContinueWatchMovies,
                           StoreKeys::kContinueWatchEpisods, StoreKeys::kFavoriteSeries};
        QTest::addRow("everything")
            << ContentsType::none
            << QStringList{StoreKeys::kWatchedMovies,        StoreKeys::kContinueWatchMovies,
                           StoreKeys::kWatchedSeries,        StoreKeys::kWatchedEpisods,
                           StoreKeys::kContinueWatchEpisods, StoreKeys::kFavoriteMovies,
                           StoreKeys::kFavoriteSeries,       StoreKeys::kSavedM3uData}
            << QStringList{};
    }
    void clearLocalContent()
    {
        QFETCH(ContentsType, kind);
        QFETCH(QStringList, emptied);
        QFETCH(QStringList, kept);
        QVERIFY(loadPlaylist());
        const ContentPtr movie = state().movies.first();
        const ContentPtr series = state().series.first();
        const ChannelPtr channel = state().channels.first();
        // The marks are set directly on the records, so the checks below show which ones clearing
        // resets.
        movie->watched = movie->liked = series->watched = series->liked = true;
        movie->progress = series->progress = 0.5;
        channel->watched = channel->liked = true;

        // Two playlists; p2 is not the active one.
        FakeViewContext context;
        context.list = {playlist(u"p1"_s), playlist(u"p2"_s)};
        // Both boxes are filled through the box store, under the names setBoxName gives each id.
        BoxStore &store = *m_storage->boxStore();
        for (const QString &id : {u"p1"_s, u"p2"_s}) {
            Box *box = *store.open(StorageRepository::setBoxName(id));
            for (const QString &key : emptied + kept)
                QVERIFY(box->put(key, u"v-"_s + id).ok());
        }
        // A core setting outside the playlist boxes; only clearing everything empties it.
        m_storage->saveCoreData(StoreKeys::kTheme, u"dark"_s);

        StateRecorder recorder(bloc());
        bloc().clearLocalContent(context, kind);
        QTRY_COMPARE(statuses(recorder.states()), (QList<S>{S::CLEAR, S::CLEARED}));
        for (const QString &id : {u"p1"_s, u"p2"_s}) {
            Box *box = *store.open(StorageRepository::setBoxName(id));
            for (const QString &key : std::as_const(emptied))
                QVERIFY2(box->get(key).isEmpty(), qPrintable(id + u' ' + key));
            for (const QString &key : std::as_const(kept))
                QCOMPARE(box->get(key), u"v-"_s + id);
        }
        const bool everything = kind == ContentsType::none;
        QCOMPARE(m_storage->getCoreData(StoreKeys::kTheme).isEmpty(), everything);
        // Movie watched and progress survive only a series clearing, and series watched only a
        // movie clearing; the likes, and the channel's watched mark, are reset only when
        // everything is cleared.
        QCOMPARE(movie->watched, kind == ContentsType::series);
        QCOMPARE(movie->progress, kind == ContentsType::series ? 0.5 : 0.0);
        QCOMPARE(movie->liked, !everything);
        QCOMPARE(series->watched, kind == ContentsType::movie);
        QCOMPARE(series->liked, !everything);
        QCOMPARE(channel->watched, !everything);
        QCOMPARE(channel->liked, !everything);
    }

    // Counts by the category's rule, whatever the filter text.
    void categoryCounts()
    {
        QVERIFY(loadPlaylist());
        const ContentState &loaded = state();
        const QString news = loaded.channels.first()->categoryId;
        bloc().liked(ContentsType::channel, loaded.channels.first()->id, true);
        bloc().watched(ContentsType::movie, loaded.movies.first()->id);
        bloc().addToContinueMovies(loaded.movies.last()->id, 0.3);
        // A filter text that matches no title, to show that counts ignore it.
        bloc().searchTitle(true, u"zzz"_s);
        QTRY_COMPARE(state().searchTitle, u"zzz"_s);

        const int channel = int(ContentsType::channel), movie = int(ContentsType::movie);
        // Both "all" and the News category hold both channels.
        QCOMPARE(bloc().categoryCount(channel, u"all"_s), 2);
        QCOMPARE(bloc().categoryCount(channel, news), 2);
        QCOMPARE(bloc().categoryCount(channel, u"favorites"_s), 1);
        // No channel was marked watched, so the channel recent count is 0; the watched movie gives
        // a movie recent count of 1.
        QCOMPARE(bloc().categoryCount(channel, u"recent"_s), 0);
        QCOMPARE(bloc().categoryCount(movie, u"recent"_s), 1);
        QCOMPARE(bloc().categoryCount(movie, u"continue-watching"_s), 1);
        QCOMPARE(bloc().categoryCount(int(ContentsType::series), u"all"_s), 1);
        // An unknown category id, and the episode kind, both count 0.
        QCOMPARE(bloc().categoryCount(movie, u"no such id"_s), 0);
        QCOMPARE(bloc().categoryCount(int(ContentsType::episod), u"all"_s), 0);
        // A later mark shows in the next count.
        bloc().liked(ContentsType::channel, loaded.channels.last()->id, true);
        // Counts are taken on each call, so the new like shows at once.
        QCOMPARE(bloc().categoryCount(channel, u"favorites"_s), 2);
    }

    void programs()
    {
        JsonMap map;
        map.insertText("id"_ba, u"1"_s);
        map.insertText("start_timestamp"_ba, u"0"_s);
        map.insertText("stop_timestamp"_ba, u"60"_s);
        // Two distinct records built from the same map, one starting at 0 and stopping at 60.
        const QList<ProgramPtr> list{*ProgramModel::fromJson(map), *ProgramModel::fromJson(map)};
        StateRecorder recorder(bloc());
        // Selecting before any programme list exists is still accepted and stored.
        bloc().selectProgram(1);
        QCOMPARE(state().selectedProgramIndex, 1);
        bloc().updatePrograms(list);
        QCOMPARE(statuses(recorder.states()), (QList<S>{S::SELECT_PROGRAM, S::SELECTED_PROGRAM,
                                                        S::UPDATE_PROGRAMS, S::UPDATED_PROGRAMS}));
        QCOMPARE(*state().programs, list);
        // A new programme list resets the selection to -1.
        QCOMPARE(state().selectedProgramIndex, -1);
    }

    // Programmes, their selection and the second search text take no part in equality.
    void equality()
    {
        ContentState a;
        ContentState b = a;
        b.secondSearchTitle = u"x"_s;
        // An empty programme list, compared with none set, still leaves the states equal.
        b.programs = QList<ProgramPtr>();
        b.selectedProgramIndex = 3;
        QVERIFY(a == b);
        b.searchTitle = u"x"_s;
        QVERIFY(!(a == b));
        ContentState c = a;
        c.selectedContentIndex = 0;
        QVERIFY(!(a == c));
        // Records by identity.
        JsonMap map;
        map.insertText("id"_ba, u"1"_s);
        map.insertText("category_id"_ba, u"1"_s);
        ContentState d = a, e = a;
        d.movies = {*ContentModel::fromJson(map)};
        e.movies = {*ContentModel::fromJson(map)};
        // Two records built from the same JSON are distinct objects, so the states differ; sharing
        // the same list makes them equal.
        QVERIFY(!(d == e));
        e.movies = d.movies;
        QVERIFY(d == e);
    }
};

QTEST_GUILESS_MAIN(TestContentBloc)
#include "tst_content_bloc.moc"
