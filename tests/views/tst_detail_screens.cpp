// The rules of the detail page and the seasons page against a fake Xtream server: what the
// detail page reads from the server's details (and what it does when they are missing or
// malformed), the M3U path without a request, the favourite button, the one-page guard and
// the way back; the trailer address a provider's id can lead to; the seasons, counts, key
// map and scroll requests of the seasons page, and the progress the player saves.

#include <memory>

#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "fake_http_server.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "test_services.h"
#include "views/detail/content_detail_controller.h"
#include "views/series/series_season_controller.h"
#include "xtream_answers.h"

using namespace Qt::StringLiterals;

namespace {

using xtream_answers::json;

// Builds a record with every field the detail page reads from it. Rating, trailer and id vary by
// argument; tests that need another added time assign it after the call. The trailer goes through
// setTrailer so the page sees it as the record's own trailer from the start.
ContentPtr record(const QString &id, const QString &title, const QString &rating = u"7.0"_s,
                  const QString &trailer = {})
{
    auto made = std::make_shared<ContentModel>();
    made->id = id;
    made->title = title;
    made->icon = "http://127.0.0.1:1/poster.jpg";
    made->rating = rating;
    made->added = u"1535126376"_s;
    made->setTrailer(trailer);
    return made;
}

// One entry of a series-info episodes list. episode_num is the id read as a number ("3" gives 3).
// The title falls back to "Episode <id>" only for a null title, so a default argument gives
// "Episode 3" but an explicit empty string stays empty.
QJsonObject episode(const QString &id, int season, const QString &title = {})
{
    return {{u"id"_s, id},
            {u"episode_num"_s, id.toInt()},
            {u"title"_s, title.isNull() ? u"Episode "_s + id : title},
            {u"season"_s, season},
            {u"info"_s, QJsonObject{}}};
}

// A series-info answer: `groups` maps a season key to its episode count, in the order given
// (the text keeps it; a QJsonObject would sort the keys). Episode ids run on from 1.
QByteArray seriesInfo(const QList<QPair<QString, int>> &groups, const QJsonObject &info = {})
{
    // Each group's serialised "key":[...] member, kept in the order the groups were given.
    QByteArrayList episodes;
    QJsonArray seasons;
    // Runs on across all groups, so ids are unique in the whole series: {{"2",2},{"1",3}} puts ids
    // 1 and 2 in season 2 and 3, 4, 5 in season 1.
    int next = 1;
    for (const auto &[key, count] : groups) {
        QJsonArray list;
        for (int i = 0; i < count; ++i)
            list.append(episode(QString::number(next++), key.toInt()));
        // Serialises a one-member object and drops its first and last characters, the enclosing
        // braces, leaving "2":[...] ready to be joined with the other groups.
        episodes.append(json(QJsonObject{{key, list}}).chopped(1).mid(1));
        // The seasons list follows the same order as the episode groups, with the title "Season
        // <key>" that the seasons page shows.
        seasons.append(QJsonObject{{u"season_number"_s, key.toInt()},
                                   {u"name"_s, u"Season "_s + key},
                                   {u"cover"_s, u""_s}});
    }
    // The answer is joined as text rather than built as a QJsonObject, so the episodes object
    // keeps the groups in the caller's order.
    return "{\"seasons\":" + json(seasons) + ",\"episodes\":{" + episodes.join(',') +
           "},\"info\":" + json(info) + '}';
}

// Parses with the loose parser the app uses. A failed parse or any value other than an object
// gives an empty JsonMap, which loadEpisods then receives as it would an empty answer.
JsonMap mapOf(const QByteArray &text)
{
    auto value = LooseJson::parse(text);
    return value && value->kind() == LooseValue::Kind::Object ? value->toObject() : JsonMap();
}

// Finds a recorded server answer beside the sources. An empty string means "skip": either the
// environment variable is unset or the file is not at that relative path.
QString corpusFile(const QString &name)
{
    const QByteArray source = qgetenv("VANTRI_SOURCE_DIR");
    if (source.isEmpty())
        return {};
    const QString path = QDir(QString::fromLocal8Bit(source))
                             .filePath(u"../shared/corpus/xtream/panelr_fixtures/"_s + name);
    return QFile::exists(path) ? path : QString();
}

} // namespace

// Runs every test against one fake HTTP server that answers player_api.php from m_details. init
// gives each test fresh services, storage, blocs and toast capture, and cleanup tears them down in
// reverse. Pages are locals of each test, so they are destroyed before cleanup destroys the blocs
// they hold by reference.
class TestDetailScreens : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and reset in cleanup, so nothing stored leaks from one test into the next.
    std::unique_ptr<TestServices> m_services;
    // Points into m_services; it is valid only between init and cleanup.
    StorageRepository *m_storage = nullptr;
    std::unique_ptr<ContentBloc> m_content;
    std::unique_ptr<EpisodsBloc> m_episods;
    // Lives for the whole run; its handler is installed once in initTestCase.
    FakeHttpServer m_server;
    // The details answer by id; a missing id answers 404.
    QHash<QString, QByteArray> m_details;
    // Each request as "action/id", appended before any hold, so held requests are counted too.
    QStringList m_detailRequests;
    // Details answers held back, by id.
    QStringList m_holdIds;
    // Responders parked by id until a test writes to them, which lets a test choose when an answer
    // arrives.
    std::map<QString, QHttpServerResponder> m_held;
    // Text of each toast shown, captured in init through the toast queue's changed signal.
    QStringList m_toasts;
    // Bottom padding of each toast, at the same index as its text in m_toasts.
    QList<double> m_toastPaddings;

    // Wires a page to this test's blocs and the service repositories and gives it its content
    // before returning, so each page starts from its record with nothing loaded.
    std::unique_ptr<ContentDetailController> detail(ContentsType type, const ContentPtr &item)
    {
        auto made = std::make_unique<ContentDetailController>(
            *m_content, *m_episods, service<ContentRepository>(), service<UtilRepository>());
        made->setContent(type, item);
        return made;
    }

    // Loads the series state from a series-info answer, as the detail page does.
    void loadSeries(const QByteArray &info, const ContentPtr &series = record(u"9"_s, u"Show"_s))
    {
        // Feeds the answer straight to the series state without any request. QTRY polls because
        // the state lands later, through the bloc. The default series id 9 is the one
        // savedProgressRedraws uses in its progress key.
        m_episods->loadEpisods(series, mapOf(info));
        QTRY_COMPARE(m_episods->state().status, EpisodsProcessStatus::LOADED);
    }

    // Sends a key and waits for the series state to land the selection it asks for.
    void key(SeriesSeasonController &page, int key)
    {
        // The fixed wait gives the bloc's state change time to come back to the page before the
        // caller checks the indexes.
        page.handleKey(key);
        QTest::qWait(40);
    }

private Q_SLOTS:
    // One handler serves both details actions for the whole run.
    void initTestCase()
    {
        m_server.handle(u"/player_api.php"_s, [this](const QHttpServerRequest &request,
                                                     QHttpServerResponder &&responder) {
            const QUrlQuery query(request.url());
            const QString action = query.queryItemValue(u"action"_s);
            // get_vod_info is keyed by vod_id; any other action reads series_id.
            const QString id = action == u"get_vod_info" ? query.queryItemValue(u"vod_id"_s)
                                                         : query.queryItemValue(u"series_id"_s);
            m_detailRequests.append(action + u'/' + id);
            // A held id gets no answer now: its responder is moved into m_held and written later
            // by the test.
            if (m_holdIds.contains(id)) {
                m_held.emplace(id, std::move(responder));
                return;
            }
            // value() on an absent id returns a null QByteArray, which is what selects the 404
            // below.
            const QByteArray body = m_details.value(id);
            if (body.isNull())
                responder.write("", "text/plain", QHttpServerResponder::StatusCode::NotFound);
            else
                responder.write(body, "application/json");
        });
    }

    // Every test starts with a storage opened for profile "p1" and the API address pointed at the
    // fake server, carrying the username and password as query items.
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        QVERIFY(m_storage->initDataStroage(u"p1"_s).ok());
        appGlobals().xtreamApiUrl =
            m_server.url(u"/player_api.php"_s).toString() + u"?username=u&password=p"_s;
        m_content = std::make_unique<ContentBloc>();
        m_episods = std::make_unique<EpisodsBloc>();
        m_details.clear();
        m_detailRequests.clear();
        m_toasts.clear();
        m_toastPaddings.clear();
        // The queue belongs to the services made just above. When cleanup destroys them, Qt drops
        // this connection with its sender, so the captured reference is used only while the queue
        // exists.
        ToastQueue &toasts = service<UtilRepository>().toasts();
        connect(&toasts, &ToastQueue::changed, this, [this, &toasts] {
            // changed also fires when a toast goes away; only an active toast is recorded, so each
            // toast appears once.
            if (toasts.active()) {
                m_toasts.append(toasts.text());
                m_toastPaddings.append(toasts.bottomPadding());
            }
        });
    }

    // Drops held responders and unanswered holds first, then lets pending events run for 20 ms
    // before destroying the blocs and services in the reverse order of init.
    void cleanup()
    {
        m_holdIds.clear();
        m_held.clear();
        QTest::qWait(20);
        m_episods.reset();
        m_content.reset();
        m_services.reset();
    }

    // ---- the detail page: what it shows ----------------------------------------------------

    void detailsRead_data()
    {
        // Each row gives the type, the raw answer (null means the server answers 404), what the
        // page shows afterwards, whether the spinner is still on and whether the failure toast
        // appeared.
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("shown"); // description, trailer, cover, release, genre
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("toast");

        // Carries both cover and cover_big; the first two rows show that a movie page takes
        // cover_big and a series page takes cover.
        const QJsonObject full{
            {u"description"_s, u"A plot"_s},     {u"youtube_trailer"_s, u"abc"_s},
            {u"cover"_s, u"http://c/s.jpg"_s},   {u"cover_big"_s, u"http://c/b.jpg"_s},
            {u"releasedate"_s, u"2020-01-02"_s}, {u"genre"_s, u"Drama"_s}};
        // Wraps an info value the way the server does, with an empty movie_data beside it.
        const auto answer = [](const QJsonValue &info) {
            return json(QJsonObject{{u"info"_s, info}, {u"movie_data"_s, QJsonObject{}}});
        };
        QJsonObject noTrailer = full;
        noTrailer.remove(u"youtube_trailer"_s);
        QJsonObject badGenre = full;
        badGenre.insert(u"genre"_s, 12);
        QJsonObject badTrailer = full;
        badTrailer.insert(u"youtube_trailer"_s, QJsonArray{u"x"_s});
        // plot and releaseDate are read when description and releasedate are absent.
        const QJsonObject otherSpelling{{u"plot"_s, u"Their plot"_s},
                                        {u"releaseDate"_s, u"2001-11-06"_s}};
        // Types travel as int because the data column is declared int.
        const int movie = int(ContentsType::movie);
        const int series = int(ContentsType::series);

        // clang-format off
        QTest::addRow("movie: cover_big, trailer replaced") << movie << answer(full)
            << QStringList{u"A plot"_s, u"abc"_s, u"http://c/b.jpg"_s, u"2020-01-02"_s, u"Drama"_s} << false << false;
        QTest::addRow("series: cover") << series << answer(full)
            << QStringList{u"A plot"_s, u"abc"_s, u"http://c/s.jpg"_s, u"2020-01-02"_s, u"Drama"_s} << false << false;
        QTest::addRow("no trailer in the answer empties the item's") << movie << answer(noTrailer)
            << QStringList{u"A plot"_s, u""_s, u"http://c/b.jpg"_s, u"2020-01-02"_s, u"Drama"_s} << false << false;
        QTest::addRow("plot and releaseDate stand in") << series << answer(otherSpelling)
            << QStringList{u"Their plot"_s, u""_s, u""_s, u"2001-11-06"_s, u""_s} << false << false;
        // The rows show that the fields are read in the column order and that a value of the wrong
        // kind stops the reading with a toast. An empty info list keeps only the record's trailer,
        // a numeric genre keeps the four fields before it, and a list as trailer keeps the
        // description and the record's trailer.
        QTest::addRow("info an empty list (unknown id)") << movie << answer(QJsonArray{})
            << QStringList{u""_s, u"item"_s, u""_s, u""_s, u""_s} << false << true;
        QTest::addRow("bad genre: the fields before it stay") << movie << answer(badGenre)
            << QStringList{u"A plot"_s, u"abc"_s, u"http://c/b.jpg"_s, u"2020-01-02"_s, u""_s} << false << true;
        QTest::addRow("bad trailer: the item's stays") << movie << answer(badTrailer)
            << QStringList{u"A plot"_s, u"item"_s, u""_s, u""_s, u""_s} << false << true;
        // A 404, an answer that is not an object and an object without info all leave the spinner
        // on with no toast, so the page simply stays loading.
        QTest::addRow("failed request: the spinner stays") << movie << QByteArray()
            << QStringList{u""_s, u"item"_s, u""_s, u""_s, u""_s} << true << false;
        QTest::addRow("answer that is not an object") << movie << "[1,2]"_ba
            << QStringList{u""_s, u"item"_s, u""_s, u""_s, u""_s} << true << false;
        QTest::addRow("answer without info") << movie << "{\"movie_data\":{}}"_ba
            << QStringList{u""_s, u"item"_s, u""_s, u""_s, u""_s} << true << false;
        // clang-format on
    }
    // Runs one detailsRead row: loads the page against the row's answer, then compares the five
    // shown fields, the spinner and the toasts.
    void detailsRead()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, shown);
        QFETCH(bool, loading);
        QFETCH(bool, toast);
        // With no entry the fake server answers 404, which is the failed-request row.
        if (!answer.isNull())
            m_details.insert(u"42"_s, answer);
        // Before load the page already shows the record's trailer, "item", which later rows expect
        // to survive a bad or missing answer.
        auto page = detail(ContentsType(type), record(u"42"_s, u"Film"_s, u"7.0"_s, u"item"_s));
        QCOMPARE(page->youtubeTrailer(), u"item"_s);
        QVERIFY(!page->isLoading());

        page->load();
        // The spinner turns on at once, before any answer arrives.
        QVERIFY(page->isLoading());
        QTRY_COMPARE(m_detailRequests.size(), 1);
        QCOMPARE(m_detailRequests.first(),
                 type == int(ContentsType::movie) ? u"get_vod_info/42"_s : u"get_series_info/42"_s);
        // A spinner that should stay on has no change to wait for, so the test waits a fixed 100
        // ms and then checks it is still on.
        if (loading)
            QTest::qWait(100);
        else
            QTRY_VERIFY(!page->isLoading());
        QCOMPARE(page->isLoading(), loading);
        const QStringList got{page->description(), page->youtubeTrailer(), page->cover(),
                              page->releaseDate(), page->genre()};
        QCOMPARE(got, shown);
        QCOMPARE(m_toasts, toast ? QStringList{u"Failed to load the details"_s} : QStringList());
    }

    // Each row names a recorded answer and the trailer, release date and genre expected from it;
    // the description is checked only for being non-empty.
    void corpusDetails_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("shown"); // trailer, release, genre
        QTest::addRow("movie") << u"get_vod_info.json"_s << int(ContentsType::movie)
                               << QStringList{u"N-J-HR3quc4"_s, u"2026-07-20"_s, u"Comedy"_s};
        QTest::addRow("series") << u"get_series_info.excerpt.json"_s << int(ContentsType::series)
                                << QStringList{u"kyWafhzs6zw"_s, u"2001-11-06"_s,
                                               u"Action & Adventure / Drama / Crime"_s};
    }
    // Runs one recorded answer through the page. It skips the test when corpusFile finds no file,
    // then expects the shown trailer, release and genre, no toast, and for a series a loaded
    // series state.
    void corpusDetails()
    {
        QFETCH(QString, file);
        QFETCH(int, type);
        QFETCH(QStringList, shown);
        const QString path = corpusFile(file);
        if (path.isEmpty())
            QSKIP("the corpus of real answers is not beside the sources");
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        // The recorded answer is served for id 7, the id of the record below.
        m_details.insert(u"7"_s, in.readAll());
        auto page = detail(ContentsType(type), record(u"7"_s, u"Real"_s));
        page->load();
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(m_toasts.isEmpty());
        QCOMPARE((QStringList{page->youtubeTrailer(), page->releaseDate(), page->genre()}), shown);
        QVERIFY(!page->description().isEmpty());
        // For a series, the same details answer also fills the series state that the seasons page
        // reads.
        if (type == int(ContentsType::series)) {
            QVERIFY(page->cover().startsWith(u"https://"_s));
            QTRY_COMPARE(m_episods->state().status, EpisodsProcessStatus::LOADED);
            QVERIFY(!m_episods->state().seasons.isEmpty());
        }
    }

    // Stars hold 2 for lit, 1 for half and 0 for off. 7.0 halves to 3.5, which gives three lit and
    // one half star and the text "3.5". 6.115 halves to 3.0575: the fraction is too small for a
    // half star, but the text still rounds to "3.1". Added is in epoch seconds: 86400 is
    // 1970-01-02. A value that is not a number shows 1970-01-01, and an empty one shows nothing.
    void shownFromTheRecord_data()
    {
        QTest::addColumn<QString>("rating");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QVariantList>("stars");
        QTest::addColumn<QString>("ratingText");
        QTest::addColumn<QString>("addedDate");
        // clang-format off
        QTest::addRow("7.0: three and a half")  << u"7.0"_s   << u"1535126376"_s << QVariantList{2, 2, 2, 1, 0} << u"3.5"_s << u"2018-08-24"_s;
        QTest::addRow("empty: none lit")        << u""_s      << u""_s           << QVariantList{0, 0, 0, 0, 0} << u"0.0"_s << u""_s;
        QTest::addRow("not a number")           << u"n/a"_s   << u"soon"_s       << QVariantList{0, 0, 0, 0, 0} << u"0.0"_s << u"1970-01-01"_s;
        QTest::addRow("ten: all five")          << u"10"_s    << u"0"_s          << QVariantList{2, 2, 2, 2, 2} << u"5.0"_s << u"1970-01-01"_s;
        QTest::addRow("6.115: no half")         << u"6.115"_s << u"86400"_s      << QVariantList{2, 2, 2, 0, 0} << u"3.1"_s << u"1970-01-02"_s;
        QTest::addRow("1: one half")            << u"1"_s     << u"1535126376"_s << QVariantList{1, 0, 0, 0, 0} << u"0.5"_s << u"2018-08-24"_s;
        // clang-format on
    }
    // Checks the stars, rating text and added date the page derives from the record alone, without
    // any request.
    void shownFromTheRecord()
    {
        QFETCH(QString, rating);
        QFETCH(QString, added);
        QFETCH(QVariantList, stars);
        QFETCH(QString, ratingText);
        QFETCH(QString, addedDate);
        auto item = record(u"1"_s, u"Film"_s, rating);
        // Set after record(), which always writes its own added time.
        item->added = added;
        auto page = detail(ContentsType::movie, item);
        QCOMPARE(page->stars(), stars);
        QCOMPARE(page->ratingText(), ratingText);
        QCOMPARE(page->addedDate(), addedDate);
    }

    // ---- the detail page: M3U, favourites, navigation --------------------------------------

    void m3uMakesNoRequest()
    {
        // In M3U mode the series takes its seasons and episodes from the record's own parts, with
        // no request and no spinner.
        appGlobals().isM3u = true;
        auto series = record(u"s1"_s, u"Parsed show"_s);
        auto season = std::make_shared<SeasonModel>();
        season->seasonNumber = u"1"_s;
        auto first = std::make_shared<EpisodModel>();
        first->id = u"e1"_s;
        first->season = u"1"_s;
        series->addSeriesParts({season}, {first});

        auto page = detail(ContentsType::series, series);
        page->load();
        QVERIFY(!page->isLoading());
        QTRY_COMPARE(m_episods->state().status, EpisodsProcessStatus::LOADED);
        // The state holds the very season and episode objects given to the record, not copies
        // built from an answer.
        QCOMPARE(m_episods->state().seasons, QList<SeasonPtr>{season});
        QCOMPARE(m_episods->state().episods, QList<EpisodPtr>{first});

        // A movie in M3U mode neither requests details nor shows a toast; the fixed wait gives a
        // stray request time to show up.
        auto movie = detail(ContentsType::movie, record(u"m1"_s, u"Film"_s));
        movie->load();
        QTest::qWait(100);
        QVERIFY(!movie->isLoading());
        QVERIFY(m_detailRequests.isEmpty());
        QVERIFY(m_toasts.isEmpty());
    }

    // Loading a series page passes its details answer on to the series state: two seasons and
    // three episodes, matching the groups below.
    void xtreamSeriesFeedsTheSeriesState()
    {
        m_details.insert(u"9"_s, seriesInfo({{u"1"_s, 2}, {u"2"_s, 1}}));
        auto page = detail(ContentsType::series, record(u"9"_s, u"Show"_s));
        page->load();
        QTRY_COMPARE(m_episods->state().status, EpisodsProcessStatus::LOADED);
        QCOMPARE(m_episods->state().seasons.size(), 2);
        QCOMPARE(m_episods->state().episods.size(), 3);

        // A failed request hands the empty answer on: the seasons page shows nothing.
        auto missing = detail(ContentsType::series, record(u"404"_s, u"Gone"_s));
        missing->load();
        // The 404 leaves the state FAILED with no seasons.
        QTRY_COMPARE(m_episods->state().status, EpisodsProcessStatus::FAILED);
        QVERIFY(m_episods->state().seasons.isEmpty());
    }

    // A details answer that arrives after its page was left is dropped: it neither fills
    // the emptied series state nor replaces the series opened next.
    void lateDetailsAreDropped_data()
    {
        QTest::addColumn<bool>("nextOpened");
        QTest::addRow("nothing opened since") << false;
        QTest::addRow("another series opened since") << true;
    }
    // Holds the answer for series 9 until after its page was left, optionally opens series 8 in
    // between, then releases 9's answer and checks that the series state never takes it.
    void lateDetailsAreDropped()
    {
        QFETCH(bool, nextOpened);
        m_details.insert(u"9"_s, seriesInfo({{u"1"_s, 2}, {u"2"_s, 1}}));
        m_details.insert(u"8"_s, seriesInfo({{u"1"_s, 1}}));
        // Only series 9's answer is held; series 8 answers at once.
        m_holdIds = QStringList{u"9"_s};
        auto left = detail(ContentsType::series, record(u"9"_s, u"Show"_s));
        left->load();
        // Waits until the request has reached the server, so the answer is surely late when it is
        // written.
        QTRY_COMPARE(m_held.count(u"9"_s), size_t(1));
        left->goBack();
        std::unique_ptr<ContentDetailController> next;
        if (nextOpened) {
            next = detail(ContentsType::series, record(u"8"_s, u"Other"_s));
            next->load();
            QTRY_COMPARE(m_episods->state().status, EpisodsProcessStatus::LOADED);
        }
        // Releases the held answer; the fixed wait below gives it time to be handled.
        m_held.at(u"9"_s).write(m_details.value(u"9"_s), "application/json");
        QTest::qWait(200);
        if (nextOpened) {
            QCOMPARE(m_episods->state().seasons.size(), 1);
            QCOMPARE(m_episods->state().episods.size(), 1);
            // Episodes carry their series id, which shows the state still holds series 8.
            QCOMPARE(m_episods->state().episods.first()->seriesId, u"8"_s);
        } else {
            QCOMPARE(m_episods->state().status, EpisodsProcessStatus::INIT);
            QVERIFY(m_episods->state().seasons.isEmpty());
        }
    }

    // The liked mark flips at once, while storage and toasts follow later, hence the QTRY checks.
    // Each toast text is compared exactly as the page shows it, and both toasts are raised 50
    // above the bottom.
    void likedToggles()
    {
        auto item = record(u"55"_s, u"Film"_s);
        auto page = detail(ContentsType::movie, item);
        QVERIFY(!page->liked());
        page->onLike();
        QVERIFY(page->liked());
        QTRY_VERIFY(m_storage->getFavoriteContents(ContentsType::movie).contains(u"55"_s));
        page->onLike();
        QVERIFY(!page->liked());
        QTRY_VERIFY(!m_storage->getFavoriteContents(ContentsType::movie).contains(u"55"_s));
        QTRY_COMPARE(m_toasts, (QStringList{u"Added to favorite"_s, u"Remvoed from favoriate"_s}));
        QCOMPARE(m_toastPaddings, (QList<double>{50, 50}));

        // The page starts from the record's own mark.
        item->liked = true;
        QVERIFY(detail(ContentsType::movie, item)->liked());
    }

    void oneOpenedPageAtATime_data()
    {
        QTest::addColumn<int>("type");
        QTest::addRow("movie") << int(ContentsType::movie);
        QTest::addRow("series") << int(ContentsType::series);
    }
    // Opening from a detail page is guarded. The second goToNext emits nothing, and back is
    // ignored until navigationClosed reports the opened page gone.
    void oneOpenedPageAtATime()
    {
        QFETCH(int, type);
        auto item = record(u"3"_s, u"Film"_s);
        auto page = detail(ContentsType(type), item);
        QSignalSpy player(page.get(), &ContentDetailController::openPlayer);
        QSignalSpy seasons(page.get(), &ContentDetailController::openSeasons);
        QSignalSpy closed(page.get(), &ContentDetailController::closeRequested);
        // A movie opens the player and a series opens its seasons page; only one of the two
        // signals may fire.
        QSignalSpy &opened = type == int(ContentsType::movie) ? player : seasons;

        page->goToNext();
        page->goToNext();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(player.size() + seasons.size(), 1);
        // The signal carries the page's own record.
        QCOMPARE(opened.first().first().value<ContentPtr>(), item);
        QVERIFY(!page->canNavigate());
        // Back while the opened page shows does not close this one.
        page->goBack();
        QCOMPARE(closed.size(), 0);

        page->navigationClosed();
        QVERIFY(page->canNavigate());
        page->goToNext();
        QCOMPARE(opened.size(), 2);
    }

    // Back from a movie leaves the series state alone. Back from a series resets it to INIT, first
    // season and no episode before closeRequested is emitted. The lambda, called directly during
    // that emit, checks the status at that very moment.
    void backFromASeriesEmptiesTheSeriesState()
    {
        loadSeries(seriesInfo({{u"1"_s, 2}, {u"2"_s, 2}}));
        // Moves the state off its defaults so the reset below can be seen.
        m_episods->selectEpisod(true, 1);
        QTRY_COMPARE(m_episods->state().selectedSeasonIndex, 1);

        auto movie = detail(ContentsType::movie, record(u"1"_s, u"Film"_s));
        QSignalSpy movieClosed(movie.get(), &ContentDetailController::closeRequested);
        movie->goBack();
        QCOMPARE(movieClosed.size(), 1);
        QCOMPARE(m_episods->state().seasons.size(), 2);

        auto series = detail(ContentsType::series, record(u"9"_s, u"Show"_s));
        QSignalSpy closed(series.get(), &ContentDetailController::closeRequested);
        // The state is empty by the time the page asks to close.
        connect(series.get(), &ContentDetailController::closeRequested, this,
                [this] { QCOMPARE(m_episods->state().status, EpisodsProcessStatus::INIT); });
        series->goBack();
        QCOMPARE(closed.size(), 1);
        QVERIFY(m_episods->state().seasons.isEmpty());
        QVERIFY(m_episods->state().episods.isEmpty());
        QCOMPARE(m_episods->state().selectedSeasonIndex, 0);
        QCOMPARE(m_episods->state().selectedEpisodIndex, -1);
    }

    // ---- the trailer address ---------------------------------------------------------------

    void trailerAddress_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected"); // empty: nothing may be opened
        // clang-format off
        QTest::addRow("plain id")           << u"https://www.youtube.com"_s  << u"N-J-HR3quc4"_s         << u"https://www.youtube.com/watch?v=N-J-HR3quc4"_s;
        QTest::addRow("base with a slash")  << u"https://videos.test/"_s     << u"abc_1"_s               << u"https://videos.test/watch?v=abc_1"_s;
        QTest::addRow("base with a path")   << u"https://videos.test/tv"_s   << u"abc"_s                 << u"https://videos.test/tv/watch?v=abc"_s;
        // & and = are encoded, so "a&list=..." stays one value of v and adds no query item.
        QTest::addRow("ampersand")          << u"https://videos.test"_s      << u"a&list=evil"_s         << u"https://videos.test/watch?v=a%26list%3Devil"_s;
        QTest::addRow("hash")               << u"https://videos.test"_s      << u"a#frag"_s              << u"https://videos.test/watch?v=a%23frag"_s;
        QTest::addRow("climbs the path")    << u"https://videos.test"_s      << u"/../../etc/passwd"_s   << u"https://videos.test/watch?v=%2F..%2F..%2Fetc%2Fpasswd"_s;
        QTest::addRow("spaces")             << u"https://videos.test"_s      << u"a b c"_s               << u"https://videos.test/watch?v=a%20b%20c"_s;
        QTest::addRow("javascript id")      << u"https://videos.test"_s      << u"javascript:alert(1)"_s << u"https://videos.test/watch?v=javascript%3Aalert%281%29"_s;
        QTest::addRow("another host")       << u"https://videos.test"_s      << u"@evil.test/x"_s        << u"https://videos.test/watch?v=%40evil.test%2Fx"_s;
        // + and % are encoded too, so the id decodes back to "a+b%41" rather than "a b" or "bA".
        QTest::addRow("plus and percent")   << u"https://videos.test"_s      << u"a+b%41"_s              << u"https://videos.test/watch?v=a%2Bb%2541"_s;
        QTest::addRow("http base")          << u"http://www.youtube.com"_s   << u"abc"_s                 << QString();
        QTest::addRow("javascript base")    << u"javascript:alert(1)//"_s    << u"abc"_s                 << QString();
        QTest::addRow("file base")          << u"file:///etc"_s              << u"abc"_s                 << QString();
        QTest::addRow("base without host")  << u"https:///watch"_s           << u"abc"_s                 << QString();
        QTest::addRow("base with a query")  << u"https://videos.test/?a=1"_s << u"abc"_s                 << QString();
        QTest::addRow("empty base")         << QString()                     << u"abc"_s                 << QString();
        // clang-format on
    }
    // Beyond the exact text, the test checks the whole id returns from one "v" item, the host is
    // the base's and there is no fragment, whatever the id contains.
    void trailerAddress()
    {
        QFETCH(QString, base);
        QFETCH(QString, id);
        QFETCH(QString, expected);
        const QUrl url = ContentDetailController::trailerUrl(base, id);
        QCOMPARE(url.toString(QUrl::FullyEncoded), expected);
        if (expected.isEmpty())
            return;
        // Whatever the id holds, it comes back whole as the one value of "v".
        const QUrlQuery query(url);
        QCOMPARE(query.queryItems().size(), 1);
        QCOMPARE(query.queryItemValue(u"v"_s, QUrl::FullyDecoded), id);
        QCOMPARE(url.host(), QUrl(base).host());
        QVERIFY(url.fragment().isNull());
    }

    // The launcher stands in for opening the browser. openYoutubeTrailer returns what the launcher
    // returns, and the address is built from trailerBase() and the record's trailer.
    void trailerLaunch()
    {
        auto page = detail(ContentsType::movie, record(u"1"_s, u"Film"_s, u"7"_s, u"a&b"_s));
        QList<QUrl> opened;
        bool answer = true;
        page->setLauncher([&](const QUrl &url) {
            opened.append(url);
            return answer;
        });
        QVERIFY(page->openYoutubeTrailer());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first(), ContentDetailController::trailerUrl(
                                     ContentDetailController::trailerBase(), u"a&b"_s));
        QCOMPARE(opened.first().scheme(), u"https"_s);

        // The browser could not be opened: false, and nothing else.
        answer = false;
        // A false launch raises no toast: the false return is the only sign.
        QVERIFY(!page->openYoutubeTrailer());
        QVERIFY(m_toasts.isEmpty());

        // No trailer, no launch.
        auto none = detail(ContentsType::movie, record(u"2"_s, u"Film"_s));
        none->setLauncher([&](const QUrl &url) {
            opened.append(url);
            return true;
        });
        QVERIFY(!none->openYoutubeTrailer());
        // Still two, from the two launches above: a page without a trailer never calls its
        // launcher.
        QCOMPARE(opened.size(), 2);
    }

    // ---- the seasons page ------------------------------------------------------------------

    void seasonsAndCounts_data()
    {
        // Rows give a series answer, the season titles and episode counts in list order, and the
        // episode ids of the first season shown.
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QStringList>("firstSeasonEpisodes");
        QTest::addRow("one season, all its episodes")
            << seriesInfo({{u"1"_s, 5}}) << QStringList{u"Season 1"_s} << QList<int>{5}
            << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s};
        QTest::addRow("groups in the answer's order")
            << seriesInfo({{u"2"_s, 2}, {u"1"_s, 3}}) << QStringList{u"Season 2"_s, u"Season 1"_s}
            << QList<int>{2, 3} << QStringList{u"1"_s, u"2"_s};
        // An answer with no seasons list gives an empty season model and no episodes.
        QTest::addRow("no seasons")
            << "{\"episodes\":{}}"_ba << QStringList() << QList<int>() << QStringList();
    }
    // Reads titles and counts from the season model row by row, checks each count text against the
    // count, then the first season's episodes and the starting selection.
    void seasonsAndCounts()
    {
        QFETCH(QByteArray, info);
        QFETCH(QStringList, titles);
        QFETCH(QList<int>, counts);
        QFETCH(QStringList, firstSeasonEpisodes);
        loadSeries(info);
        SeriesSeasonController page(*m_episods);
        QAbstractListModel &model = *page.seasonModel();
        QStringList gotTitles;
        QList<int> gotCounts;
        for (int row = 0; row < model.rowCount(); ++row) {
            gotTitles.append(model.index(row).data(SeasonListModel::TitleRole).toString());
            gotCounts.append(model.index(row).data(SeasonListModel::CountRole).toInt());
            // The count text is the count followed by " Episods", for example "5 Episods".
            QCOMPARE(model.index(row).data(SeasonListModel::CountTextRole).toString(),
                     QString::number(gotCounts.last()) + u" Episods"_s);
        }
        QCOMPARE(gotTitles, titles);
        QCOMPARE(gotCounts, counts);
        QStringList ids;
        for (const EpisodPtr &shown : page.episodes())
            ids.append(shown->id);
        QCOMPARE(ids, firstSeasonEpisodes);
        // A fresh page selects the first season and highlights no episode.
        QCOMPARE(page.seasonIndex(), 0);
        QCOMPARE(page.episodeIndex(), -1);
    }

    // Each Left or Right that moves the season emits seasonListTo with the season one before the
    // new one, so the list keeps a neighbour in view: moving to 1 gives 0, to 3 gives 2, and back
    // to 2 gives 1. Each such move also asks the grid back to its top after a delay, while a click
    // asks at once.
    void seasonKeys()
    {
        loadSeries(seriesInfo({{u"1"_s, 1}, {u"2"_s, 2}, {u"3"_s, 3}, {u"4"_s, 4}}));
        SeriesSeasonController page(*m_episods);
        QSignalSpy listTo(&page, &SeriesSeasonController::seasonListTo);
        QSignalSpy gridTop(&page, &SeriesSeasonController::gridToTop);
        QVERIFY(page.focusOnSeasons());

        // Left on the first season does nothing.
        key(page, Qt::Key_Left);
        QCOMPARE(page.seasonIndex(), 0);
        QCOMPARE(listTo.size(), 0);

        key(page, Qt::Key_Right);
        QCOMPARE(page.seasonIndex(), 1);
        // takeLast leaves the earlier emissions in the spy; the clear below drops them before the
        // check at the end of the list.
        QCOMPARE(listTo.takeLast().first().toInt(), 0);
        QCOMPARE(page.episodes().size(), 2);
        key(page, Qt::Key_Right);
        key(page, Qt::Key_Right);
        // Season 3 (the fourth): the list shows season 2 first.
        QCOMPARE(page.seasonIndex(), 3);
        QCOMPARE(listTo.takeLast().first().toInt(), 2);
        listTo.clear();
        QCOMPARE(page.episodes().size(), 4);
        // The grid goes back to its top after each key move.
        QCOMPARE(gridTop.size(), 3);
        QCOMPARE(gridTop.last(), (QVariantList{SeriesSeasonController::kGridTopAfterKeyDelayMs,
                                               SeriesSeasonController::kGridTopDurationMs}));
        // Nothing past the last one.
        key(page, Qt::Key_Right);
        QCOMPARE(page.seasonIndex(), 3);
        QCOMPARE(listTo.size(), 0);

        key(page, Qt::Key_Left);
        QCOMPARE(page.seasonIndex(), 2);
        QCOMPARE(listTo.takeLast().first().toInt(), 1);

        // A click brings the grid to its top at once.
        page.selectSeason(0);
        QTRY_COMPARE(page.seasonIndex(), 0);
        QCOMPARE(gridTop.last(), (QVariantList{0, SeriesSeasonController::kGridTopDurationMs}));
    }

    // Tab switches focus between the seasons column and the episode grid. In the grid, Right from
    // no highlight takes episode 0 and stops at the last one without wrapping to the next season.
    // gridTowards asks the grid to scroll once the highlight passes index 2: index 3 gives 1 and
    // index 5 gives 3.
    void episodeKeys()
    {
        loadSeries(seriesInfo({{u"1"_s, 6}, {u"2"_s, 1}}));
        SeriesSeasonController page(*m_episods);
        QSignalSpy towards(&page, &SeriesSeasonController::gridTowards);
        QSignalSpy opened(&page, &SeriesSeasonController::openPlayer);

        // Enter on the seasons column does nothing.
        QVERIFY(!page.handleKey(Qt::Key_Return));
        key(page, Qt::Key_Tab);
        QVERIFY(!page.focusOnSeasons());
        QCOMPARE(page.episodeIndex(), -1);
        // Nothing highlighted: Left does nothing, Right takes the first.
        key(page, Qt::Key_Left);
        QCOMPARE(page.episodeIndex(), -1);
        QVERIFY(!page.handleKey(Qt::Key_Return));
        key(page, Qt::Key_Right);
        QCOMPARE(page.episodeIndex(), 0);
        key(page, Qt::Key_Right);
        key(page, Qt::Key_Right);
        QCOMPARE(page.episodeIndex(), 2);
        QCOMPARE(towards.size(), 0);
        key(page, Qt::Key_Right);
        QCOMPARE(page.episodeIndex(), 3);
        QCOMPARE(towards.takeLast().first().toInt(), 1);
        key(page, Qt::Key_Right);
        key(page, Qt::Key_Right);
        QCOMPARE(page.episodeIndex(), 5);
        QCOMPARE(towards.takeLast().first().toInt(), 3);
        key(page, Qt::Key_Right);
        QCOMPARE(page.episodeIndex(), 5);
        QVERIFY(page.seasonIndex() == 0);

        // Enter opens the highlighted episode.
        QVERIFY(page.handleKey(Qt::Key_Enter));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().value<EpisodPtr>(), page.episodes().at(5));

        // Back to the seasons; into the grid again clears the highlight.
        key(page, Qt::Key_Tab);
        QVERIFY(page.focusOnSeasons());
        QCOMPARE(page.episodeIndex(), 5);
        key(page, Qt::Key_Tab);
        QCOMPARE(page.episodeIndex(), -1);
    }

    // A click opens the player once; later clicks open nothing until playerClosed, though they
    // still move the state's selected episode (2 here). Index 7 is past the three episodes, so
    // nothing opens.
    void episodeClickOpensOnePlayer()
    {
        loadSeries(seriesInfo({{u"1"_s, 3}}));
        SeriesSeasonController page(*m_episods);
        QSignalSpy opened(&page, &SeriesSeasonController::openPlayer);
        page.selectEpisod(1);
        page.selectEpisod(1);
        page.selectEpisod(2);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().value<EpisodPtr>(), page.episodes().at(1));
        QTRY_COMPARE(m_episods->state().selectedEpisodIndex, 2);
        page.playerClosed();
        page.selectEpisod(0);
        QCOMPARE(opened.size(), 2);
        // Out of range: nothing.
        page.playerClosed();
        page.selectEpisod(7);
        QCOMPARE(opened.size(), 2);
    }

    // Escape on the seasons page asks to close. Once that page is gone, the state is back at
    // season 0 with no episode, and a new page starts at the first season.
    void backStartsAgainAtTheFirstSeason()
    {
        loadSeries(seriesInfo({{u"1"_s, 1}, {u"2"_s, 1}, {u"3"_s, 1}, {u"4"_s, 1}}));
        {
            SeriesSeasonController page(*m_episods);
            QSignalSpy closed(&page, &SeriesSeasonController::closeRequested);
            key(page, Qt::Key_Right);
            key(page, Qt::Key_Right);
            key(page, Qt::Key_Right);
            QCOMPARE(page.seasonIndex(), 3);
            key(page, Qt::Key_Escape);
            QCOMPARE(closed.size(), 1);
        }
        QTRY_COMPARE(m_episods->state().selectedSeasonIndex, 0);
        QCOMPARE(m_episods->state().selectedEpisodIndex, -1);
        SeriesSeasonController again(*m_episods);
        QCOMPARE(again.seasonIndex(), 0);
        QCOMPARE(again.episodes().first()->season, u"1"_s);
    }

    // Saving progress for one episode redraws its row with dataChanged, without resetting the
    // model, and stores the entry under the continue-watching key.
    void savedProgressRedraws()
    {
        loadSeries(seriesInfo({{u"1"_s, 2}, {u"2"_s, 1}}));
        SeriesSeasonController page(*m_episods);
        QAbstractListModel &model = *page.episodeModel();
        QSignalSpy redrawn(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QCOMPARE(model.index(1).data(EpisodListModel::ProgressRole).toDouble(), 0.0);

        // What the episode player does when the user leaves half-way.
        m_episods->addToContinueEpisods(u"9:2"_s, 0.45);
        QTRY_COMPARE(model.index(1).data(EpisodListModel::ProgressRole).toDouble(), 0.45);
        QVERIFY(!redrawn.isEmpty());
        QCOMPARE(reset.size(), 0);
        QVERIFY(m_storage->getStringData(StoreKeys::kContinueWatchEpisods).contains(u"9:2"_s));
    }
};

// Runs the tests with a full application object, which the Qt event loop behind the server, the
// blocs and the QTRY waits uses.
QTEST_MAIN(TestDetailScreens)
#include "tst_detail_screens.moc"
