// The state holder of the opened series: seasons and episodes built from a real series-info
// answer and from small fixtures of its quirks, malformed answers, M3U series, selections,
// and the marks that also reach the series.

#include <QDir>
#include <QFile>
#include <QTest>

#include "blocs/episods/episods_bloc.h"
#include "catalogue/xtream_json.h"
#include "fake_view_context.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "shared/config/app_globals.h"
#include "state_recorder.h"
#include "test_services.h"

using namespace Qt::StringLiterals;

namespace {
using S = EpisodsProcessStatus;

ContentPtr show(const QString &id = u"40"_s)
{
    JsonMap map;
    map.insertText("id"_ba, id);
    map.insertText("category_id"_ba, u"1"_s);
    map.insertText("title"_ba, u"Show"_s);
    map.insertText("icon"_ba, u"http://i/show.jpg"_s);
    return *ContentModel::fromJson(map);
}

// Parses a fixture into the map loadEpisods takes; a fixture that does not parse stops the whole
// run with qFatal instead of failing one row, so broken JSON in a data table shows up at once.
JsonMap details(const QByteArray &json)
{
    auto map = XtreamJson::parseObject(json);
    if (!map)
        qFatal("fixture does not parse: %s", json.constData());
    return *map;
}

QStringList seasonTexts(const QList<SeasonPtr> &seasons)
{
    QStringList out;
    for (const SeasonPtr &season : seasons)
        out.append(season->title + u'|' + season->seasonNumber + u'|' + season->cover);
    return out;
}

// Does the same for episodes as "id|title|icon"; the icon is held as bytes, so it is turned into
// text with fromUtf8.
QStringList episodTexts(const QList<EpisodPtr> &episods)
{
    QStringList out;
    for (const EpisodPtr &episod : episods)
        out.append(episod->id + u'|' + episod->title + u'|' + QString::fromUtf8(episod->icon));
    return out;
}
} // namespace

class TestEpisodsBloc : public QObject
{
    Q_OBJECT

private:
    // m_services owns the storage, and m_storage only points into it, so the pointer is valid only
    // until cleanup resets m_services.
    std::unique_ptr<TestServices> m_services;
    StorageRepository *m_storage = nullptr;
    std::unique_ptr<EpisodsBloc> m_bloc;

    EpisodsBloc &bloc() { return *m_bloc; }
    const EpisodsState &state() { return m_bloc->state(); }

private Q_SLOTS:
    // Runs before every test and every data row: new services, storage opened for profile "p1",
    // Xtream mode and a new bloc, so no marks or state carry over from one test to the next.
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        QVERIFY(m_storage->initDataStroage(u"p1"_s).ok());
        // isM3u is global state; resetting it here keeps the M3U test from changing the tests that
        // run after it.
        appGlobals().isM3u = false;
        m_bloc = std::make_unique<EpisodsBloc>();
    }
    // The bloc is dropped before the services it uses, and the 20 ms wait lets pending events run
    // before the storage goes away.
    void cleanup()
    {
        m_bloc.reset();
        QTest::qWait(20);
        m_services.reset();
    }

    void realSeriesInfo()
    {
        // Reads an excerpt of a real get_series_info answer from the shared corpus, and skips the
        // test when VANTRI_SOURCE_DIR is unset or the file cannot be opened.
        const QByteArray source = qgetenv("VANTRI_SOURCE_DIR");
        QFile file(
            QDir(QString::fromLocal8Bit(source))
                .filePath(
                    u"../shared/corpus/xtream/panelr_fixtures/get_series_info.excerpt.json"_s));
        if (source.isEmpty() || !file.open(QIODevice::ReadOnly))
            QSKIP("corpus not found (VANTRI_SOURCE_DIR/../shared/corpus)");
        // Seeds the three mark lists for episode 1207853 of series 40 in their stored forms:
        // watched "series-episode,", favourite with a leading comma, and continue
        // "series:episode-progress,". The asserts below show that all three reach the first
        // episode after the load.
        m_storage->saveStringData(StoreKeys::kWatchedEpisods, u"40-1207853,"_s);
        m_storage->saveStringData(StoreKeys::kFavoriteEpisods, u",40-1207853"_s);
        m_storage->saveStringData(StoreKeys::kContinueWatchEpisods, u"40:1207853-0.25,"_s);

        StateRecorder recorder(bloc());
        bloc().loadEpisods(show(), details(file.readAll()));
        // A load publishes exactly two states, LOADING and then the final one.
        QCOMPARE(recorder.states().size(), 2);
        QCOMPARE(recorder.states().at(0).status, S::LOADING);
        QCOMPARE(state().status, S::LOADED);
        // Only the seasons that have episodes, from the server's own season list.
        QCOMPARE(seasonTexts(state().seasons), QStringList{u"Season 1|1|"_s});
        QVERIFY(!state().episods.isEmpty());
        const EpisodPtr first = state().episods.first();
        QCOMPARE(first->id, u"1207853"_s);
        QCOMPARE(first->seriesId, u"40"_s);
        QCOMPARE(first->title, u"24 - S01E01 - 12-00 A.M. - 1-00 A.M"_s);
        QVERIFY(first->icon.startsWith("https://image.tmdb.org/"));
        QVERIFY(first->watched && first->liked);
        QCOMPARE(first->progress, 0.25);
        QVERIFY(!state().episods.last()->watched);
        QCOMPARE(state().toString(), u"state is {EpisodsProcessStatus.LOADED}"_s);
    }

    void buildRules_data()
    {
        // Each row is a series-info answer together with the seasons and episodes, in order, that
        // the build must produce from it.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("seasons");
        QTest::addColumn<QStringList>("episods");

        // Groups follow the key order of the episodes object, so "2" comes before "1", and the
        // seasons follow the groups instead of the server's season list.
        QTest::addRow("groups in the object's order")
            << R"({"seasons":[{"name":"One","season_number":1,"cover":"c1"},{"name":"Two","season_number":2,"cover":"c2"}],
                  "episodes":{"2":[{"id":"21","title":"B","season":2,"info":{"movie_image":"m"}}],
                              "1":[{"id":"11","title":"A","season":1,"info":{"movie_image":"m"}}]}})"_ba
            << QStringList{u"Two|2|c2"_s, u"One|1|c1"_s} << QStringList{u"21|B|m"_s, u"11|A|m"_s};
        // A group with no listed season gets the title "Season N" and the series icon as its
        // cover, and an episode with an empty info falls back to the series icon too.
        QTest::addRow("a season the server does not list")
            << R"({"seasons":[],"episodes":{"3":[{"id":"31","title":"C","info":{}}]}})"_ba
            << QStringList{u"Season 3|3|http://i/show.jpg"_s}
            << QStringList{u"31|C|http://i/show.jpg"_s};
        QTest::addRow("a listed season without episodes is left out")
            << R"({"seasons":[{"name":"One","season_number":1},{"name":"Two","season_number":2}],
                  "episodes":{"2":[{"id":"21","title":"B","info":{"movie_image":"m"}}]}})"_ba
            << QStringList{u"Two|2|"_s} << QStringList{u"21|B|m"_s};
        // An empty or missing title becomes the series title, a dash and episode_num: "Show-4", or
        // "Show-" when episode_num is absent.
        QTest::addRow("untitled episode")
            << R"({"episodes":{"1":[{"id":"14","title":"","episode_num":4,"info":{"movie_image":"m"}},
                                    {"id":"15","info":{"movie_image":"m"}}]}})"_ba
            << QStringList{u"Season 1|1|http://i/show.jpg"_s}
            << QStringList{u"14|Show-4|m"_s, u"15|Show-|m"_s};
        // Both episodes lack movie_image: season "1" given as text takes the season cover c1,
        // while the numeric season 1 falls back to the show icon.
        QTest::addRow("image from the season cover only for a text season")
            << R"({"seasons":[{"name":"One","season_number":1,"cover":"c1"}],
                  "episodes":{"1":[{"id":"11","title":"A","season":"1","info":{}},
                                   {"id":"12","title":"B","season":1,"info":{}}]}})"_ba
            << QStringList{u"One|1|c1"_s} << QStringList{u"11|A|c1"_s, u"12|B|http://i/show.jpg"_s};
    }
    void buildRules()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, seasons);
        QFETCH(QStringList, episods);
        bloc().loadEpisods(show(), details(json));
        QCOMPARE(state().status, S::LOADED);
        QCOMPARE(seasonTexts(state().seasons), seasons);
        QCOMPARE(episodTexts(state().episods), episods);
    }

    void malformedFails_data()
    {
        // Each row is an answer the build must reject; "later group bad" shows that one bad group
        // fails the whole load even after a good group.
        QTest::addColumn<QByteArray>("json");
        QTest::addRow("no episodes") << R"({"seasons":[]})"_ba;
        QTest::addRow("episodes a list") << R"({"episodes":[]})"_ba;
        QTest::addRow("season key not a number")
            << R"({"episodes":{"x":[{"id":"1","info":{}}]}})"_ba;
        QTest::addRow("episode without info") << R"({"episodes":{"1":[{"id":"1"}]}})"_ba;
        QTest::addRow("info a list") << R"({"episodes":{"1":[{"id":"1","info":[]}]}})"_ba;
        QTest::addRow("numeric id") << R"({"episodes":{"1":[{"id":1,"info":{}}]}})"_ba;
        QTest::addRow("later group bad")
            << R"({"episodes":{"1":[{"id":"1","info":{}}],"2":[{"id":"2"}]}})"_ba;
    }
    void malformedFails()
    {
        QFETCH(QByteArray, json);
        // A failure still publishes two states, LOADING and FAILED, and keeps no partial seasons
        // or episodes.
        StateRecorder recorder(bloc());
        bloc().loadEpisods(show(), details(json));
        QCOMPARE(recorder.states().size(), 2);
        QCOMPARE(state().status, S::FAILED);
        QVERIFY(state().seasons.isEmpty() && state().episods.isEmpty());
    }

    void m3uSeriesUsesItsOwnGroups()
    {
        // In M3U mode the seasons and episodes already attached to the series are used as they
        // are, and the empty details map is ignored.
        appGlobals().isM3u = true;
        const ContentPtr series = show();
        JsonMap episode;
        episode.insertText("id"_ba, u"e1"_s);
        JsonMap season;
        season.insert("season_number"_ba, LooseValue::fromInt(1));
        series->addSeriesParts({*SeasonModel::fromJson(season)}, {*EpisodModel::fromJson(episode)});
        bloc().loadEpisods(series, JsonMap());
        QCOMPARE(state().status, S::LOADED);
        QCOMPARE(state().seasons, series->seasons());
        QCOMPARE(state().episods, series->episods());
    }

    void selections()
    {
        StateRecorder recorder(bloc());
        // A true flag selects a season index and false selects an episode index; season 0 starts
        // out selected, so selecting it again publishes nothing.
        bloc().selectEpisod(true, 0); // already selected: nothing
        bloc().selectEpisod(false, 3);
        QCOMPARE(recorder.states().size(), 1);
        QCOMPARE(state().status, S::SELECTED_EPISOD);
        // SELECTED_EPISOD is published at once, and the status later returns on its own to
        // SELECTED_SEASON, so QTRY waits for that change.
        QTRY_COMPARE(state().status, S::SELECTED_SEASON);
        QCOMPARE(state().selectedEpisodIndex, 3);

        bloc().selectEpisod(true, 2);
        // Four states in total: two from the episode choice and two from choosing season 2, which
        // also resets the episode index to -1.
        QTRY_COMPARE(recorder.states().size(), 4);
        QCOMPARE(state().selectedSeasonIndex, 2);
        QCOMPARE(state().selectedEpisodIndex, -1);
        // Selecting the same season again publishes nothing, even after waiting 30 ms.
        bloc().selectEpisod(true, 2);
        QTest::qWait(30);
        QCOMPARE(recorder.states().size(), 4);

        // Two quick selections: the later one wins even though its state is equal by the
        // rule to the one published just before it.
        bloc().selectEpisod(false, 1);
        bloc().selectEpisod(false, 5);
        QTRY_COMPARE(state().selectedEpisodIndex, 5);

        // clear restores the starting selection: status INIT, season 0 and no episode (-1).
        bloc().clear();
        QCOMPARE(state().status, S::INIT);
        QCOMPARE(state().selectedSeasonIndex, 0);
        QCOMPARE(state().selectedEpisodIndex, -1);
    }

    void watchingMarksTheSeriesOnce()
    {
        bloc().loadEpisods(
            show(),
            details(R"({"episodes":{"1":[{"id":"7","info":{}},{"id":"8","info":{}}]}})"_ba));
        FakeViewContext context;
        // The mark id is "series-episode"; the series part, 40, is what reaches the view context
        // as a series watched mark.
        bloc().watched(context, u"40-7"_s);
        QCOMPARE(context.watchedMarks.size(), 1);
        QCOMPARE(context.watchedMarks.first(), qMakePair(ContentsType::series, u"40"_s));
        QVERIFY(state().episods.at(0)->watched);
        QVERIFY(!state().episods.at(1)->watched);
        QCOMPARE(state().status, S::WATCHED);
        // A second episode of the same series adds nothing to the context, and storage lists the
        // newest mark first, each followed by a comma.
        bloc().watched(context, u"40-8"_s);
        QCOMPARE(context.watchedMarks.size(), 1);
        QCOMPARE(m_storage->getStringData(StoreKeys::kWatchedEpisods), u"40-8,40-7,"_s);

        // A series already in the watched list is not marked again either.
        m_storage->saveStringData(StoreKeys::kWatchedSeries, u"41,"_s);
        // Series 41 is already in the watched-series list, so marking its episode 9 does not mark
        // the series again.
        bloc().watched(context, u"41-9"_s);
        QCOMPARE(context.watchedMarks.size(), 1);
    }

    void resumePoint()
    {
        bloc().loadEpisods(show(), details(R"({"episodes":{"1":[{"id":"7","info":{}}]}})"_ba));
        // The key is "series:episode", and the progress is stored with two decimals, 0.5 becoming
        // "40:7-0.50,".
        bloc().addToContinueEpisods(u"40:7"_s, 0.5);
        QCOMPARE(state().episods.first()->progress, 0.5);
        QCOMPARE(state().status, S::WATCHED);
        QCOMPARE(m_storage->getStringData(StoreKeys::kContinueWatchEpisods), u"40:7-0.50,"_s);
        // The next load of the series shows it.
        bloc().loadEpisods(show(), details(R"({"episodes":{"1":[{"id":"7","info":{}}]}})"_ba));
        // Loading the series again reads the stored progress back onto the episode.
        QCOMPARE(state().episods.first()->progress, 0.5);
    }
};

QTEST_GUILESS_MAIN(TestEpisodsBloc)
#include "tst_episods_bloc.moc"
