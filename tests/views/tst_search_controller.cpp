// The rules of the search page: which hits a query gives (and that typing, deleting and
// replacing letters give the same hits as searching afresh), the heading, the PIN rule of a
// hit, where a channel hit opens the live TV page, and leaving.

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "blocs/content/content_bloc.h"
#include "fake_http_server.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "search_catalogue.h"
#include "shared/config/app_globals.h"
#include "shared/utils/strings.h"
#include "test_services.h"
#include "views/channels/channels_controller.h"
#include "views/search/search_controller.h"

using namespace Qt::StringLiterals;

namespace {

// Builds a bare record whose id and title are both the given title; this is enough for the list
// model's own tests.
ContentPtr movie(const QString &title)
{
    auto record = std::make_shared<ContentModel>();
    record->id = title;
    record->title = title;
    return record;
}

// Reads the model's titles in row order, so comparisons check both the hits and their order.
QStringList hitTitles(const SearchResultListModel &model)
{
    QStringList titles;
    for (int row = 0; row < model.rowCount(); ++row)
        titles.append(model.titleAt(row));
    return titles;
}

// The rule itself, item by item.
QStringList plainHits(const QList<ContentPtr> &list, const QString &query)
{
    // This is the reference the model is held to: a hit is a case-insensitive substring match on
    // the title, with no trimming. An empty query gives no hits.
    QStringList titles;
    if (query.isEmpty())
        return titles;
    for (const ContentPtr &record : list) {
        if (record->title.toLower().contains(query.toLower()))
            titles.append(record->title);
    }
    return titles;
}

} // namespace

// One ContentBloc, loaded once from the fake M3U playlist, is shared by all tests. Each test
// builds its own SearchController over it and the storage.
class TestSearchController : public QObject
{
    Q_OBJECT

private:
    // Owns the storage; m_storage points into it, so it must outlive every use of m_storage.
    std::unique_ptr<TestServices> m_services;
    StorageRepository *m_storage = nullptr;
    std::unique_ptr<ContentBloc> m_content;
    FakeHttpServer m_server;

    // Both waits are needed. After any earlier search the status is already SEARCHED, so waiting
    // on it alone could pass before this query runs. The echoed query shows this search is the one
    // that finished.
    void search(const QString &query)
    {
        m_content->searchTitle(false, query);
        QTRY_COMPARE(m_content->state().secondSearchTitle, query);
        QTRY_COMPARE(m_content->state().status, ContentProcessStatus::SEARCHED);
    }
    // The row of the hit titled `title` for `query`, or -1.
    int rowOf(SearchController &page, const QString &query, const QString &title)
    {
        // The title is usually its own query, so the wanted row is among the hits.
        search(query);
        const QStringList titles = hitTitles(page.resultList());
        // indexOf gives -1 when the title is not a hit.
        return int(titles.indexOf(title));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The storage is opened and initialised for profile p1 before the bloc or any page reads
        // it.
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        QVERIFY(m_storage->initDataStroage(u"p1"_s));
        m_content = std::make_unique<ContentBloc>();
        m_server.reply(u"/list.m3u"_s, 200, search_catalogue::playlist(), "audio/x-mpegurl");
        // The live TV page built here asks for a guide: there is none.
        m_server.reply(u"/player_api.php"_s, 200, "{}", "application/json");
        // The Xtream address must point at this server before channelTarget builds a live TV page,
        // because that page asks for a guide.
        appGlobals().xtreamApiUrl =
            m_server.url(u"/player_api.php"_s).toString() + u"?username=u&password=p"_s;
        m_content->loadContents(m_server.url(u"/list.m3u"_s).toString());
        // These counts pin the catalogue that every expected hit list below is written against.
        QTRY_COMPARE(m_content->state().status, ContentProcessStatus::LOADED);
        QCOMPARE(m_content->state().channels.size(), 5);
        QCOMPARE(m_content->state().movies.size(), 6);
        QCOMPARE(m_content->state().series.size(), 3);
    }
    // Each test starts with no hidden categories and an empty query, so no hits carry over from
    // earlier tests.
    void init()
    {
        m_storage->saveStringData(StoreKeys::kLockedChannels, QString());
        search(QString());
    }
    void cleanupTestCase()
    {
        // Torn down in reverse order of creation: the bloc goes before the services that own the
        // storage.
        m_content.reset();
        m_services.reset();
    }

    void hits_data()
    {
        QTest::addColumn<ContentsType>("kind");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        // "a" matches Avatar and the upper-case A in BRAVE heart alike.
        QTest::addRow("one letter, either case")
            << ContentsType::movie << u"a"_s << QStringList{u"Avatar"_s, u"BRAVE heart"_s};
        QTest::addRow("upper-case query")
            << ContentsType::movie << u"STORM"_s << QStringList{u"The Storm"_s, u"Storm"_s};
        // " s" matches "The Storm" through "the storm", but not "Storm", whose s has no space
        // before it.
        QTest::addRow("leading space, not trimmed")
            << ContentsType::movie << u" s"_s << QStringList{u"The Storm"_s};
        QTest::addRow("empty query, no hits") << ContentsType::movie << QString() << QStringList();
        QTest::addRow("spaces only") << ContentsType::movie << u"  "_s << QStringList();
        QTest::addRow("channels in catalogue order")
            << ContentsType::channel << u"news"_s << QStringList{u"World News"_s, u"Newsline"_s};
        // A Kids category exists (hiddenCategoriesLeftOut hides it), but only titles are matched.
        QTest::addRow("categories play no part")
            << ContentsType::channel << u"kids"_s << QStringList();
        // The series titles keep the trailing space they have in the catalogue.
        QTest::addRow("series") << ContentsType::series << u"S"_s
                                << QStringList{u"Late Show "_s, u"Sunny Days "_s};
        QTest::addRow("not another kind's titles")
            << ContentsType::series << u"storm"_s << QStringList();
    }
    void hits()
    {
        QFETCH(ContentsType, kind);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        SearchController page(*m_content, *m_storage);
        page.setContentType(int(kind));
        search(query);
        QCOMPARE(hitTitles(page.resultList()), expected);
        // count must agree with the rows shown.
        QCOMPARE(page.count(), expected.size());
    }

    // Each step's hits are those of a fresh search, whatever came before; the rows are reset
    // only when they change.
    void typing_data()
    {
        // resets is the running total of modelReset signals after each step, not the count per
        // step.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("resets");

        QTest::addRow("grow, then delete back")
            << QStringList{u"s"_s, u"st"_s, u"sto"_s, u"st"_s, u"s"_s, QString()}
            << QList<int>{1, 2, 3, 4, 5, 6};
        QTest::addRow("grow in front")
            << QStringList{u"to"_s, u"sto"_s, u"stor"_s} << QList<int>{1, 2, 3};
        QTest::addRow("replaced by unrelated texts")
            << QStringList{u"sto"_s, u"zo"_s, u"o"_s, u"oo"_s} << QList<int>{1, 2, 3, 4};
        // st, ST and sT all find Storm, The Storm, stone age and stage, so the first step's reset
        // is the only one.
        QTest::addRow("letter case changes nothing")
            << QStringList{u"st"_s, u"ST"_s, u"sT"_s} << QList<int>{1, 1, 1};
        // "the" and "the " both find The Storm and The Zoo, so no reset happens. "the z" finds
        // only The Zoo, which is the second reset.
        QTest::addRow("a space grows the text")
            << QStringList{u"the"_s, u"the "_s, u"the z"_s} << QList<int>{1, 1, 2};
    }
    void typing()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, resets);
        QList<ContentPtr> list{movie(u"Storm"_s), movie(u"The Storm"_s), movie(u"stone age"_s),
                               movie(u"Zoo"_s),   movie(u"Toronto"_s),   movie(u"The Zoo"_s),
                               movie(u"sea"_s),   movie(u"stage"_s)};
        // Titles that no step finds: the hits are few enough to be searched again alone.
        for (int i = 0; i < 100; ++i)
            list.append(movie(u"filler "_s + QString::number(i)));
        SearchResultListModel model;
        // The tester checks the model's signals and rows for consistency on every change made
        // below.
        QAbstractItemModelTester tester(&model);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setCatalogue(list);
        for (qsizetype i = 0; i < steps.size(); ++i) {
            model.setQuery(steps.at(i));
            // Each step is checked against a fresh search of the whole list, so narrowing or
            // widening from the last hits must give the same answer.
            QCOMPARE(hitTitles(model), plainHits(list, steps.at(i)));
            QCOMPARE(reset.size(), resets.at(i));
        }
    }

    // A new catalogue while a query is shown: the query runs over the new list.
    void newCatalogueSearchedAgain()
    {
        SearchResultListModel model;
        model.setCatalogue(QList<ContentPtr>{movie(u"Storm"_s)});
        model.setQuery(u"st"_s);
        QCOMPARE(hitTitles(model), QStringList{u"Storm"_s});
        // Without a new query, setting the catalogue reapplies "st": Zoo drops out and Stone is
        // found.
        model.setCatalogue(QList<ContentPtr>{movie(u"Zoo"_s), movie(u"Stone"_s)});
        QCOMPARE(hitTitles(model), QStringList{u"Stone"_s});
        // "sto" narrows over the new list, not over the hits from the old one.
        model.setQuery(u"sto"_s);
        QCOMPARE(hitTitles(model), QStringList{u"Stone"_s});
    }

    void heading_data()
    {
        QTest::addColumn<ContentsType>("kind");
        QTest::addColumn<QJsonObject>("words");
        QTest::addColumn<QString>("expected");

        const QJsonObject german{{u"channel"_s, u"Kanal"_s},
                                 {u"movie"_s, u"Film"_s},
                                 {u"series"_s, u"Serie"_s},
                                 {u"search"_s, u"Suche"_s}};
        // An empty dictionary gives the English defaults. The translated heading is the kind's
        // word, a space, then the word for search.
        QTest::addRow("channel") << ContentsType::channel << QJsonObject() << u"Channel Search"_s;
        QTest::addRow("movie") << ContentsType::movie << QJsonObject() << u"Movie Search"_s;
        QTest::addRow("series") << ContentsType::series << QJsonObject() << u"Series Search"_s;
        QTest::addRow("channel, translated") << ContentsType::channel << german << u"Kanal Suche"_s;
        QTest::addRow("series, translated") << ContentsType::series << german << u"Serie Suche"_s;
    }
    void heading()
    {
        QFETCH(ContentsType, kind);
        QFETCH(QJsonObject, words);
        QFETCH(QString, expected);
        // The dictionary is cleared before the compare. A failing QCOMPARE returns at once, so
        // clearing afterwards could leave the German words installed for later tests.
        LanguageStrings::install(words);
        const QString heading = SearchController::heading(kind);
        LanguageStrings::clear();
        QCOMPARE(heading, expected);
    }

    void pinRule_data()
    {
        QTest::addColumn<ContentsType>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("needsPin");

        // Channels and series rows need a PIN by their category (an adult category, XXX). The
        // movie row needs one by its title.
        QTest::addRow("channel in an adult category")
            << ContentsType::channel << u"Night Club"_s << true;
        QTest::addRow("channel in News") << ContentsType::channel << u"Business"_s << false;
        QTest::addRow("series in XXX") << ContentsType::series << u"Late Show "_s << true;
        QTest::addRow("series in Drama") << ContentsType::series << u"Crown "_s << false;
        QTest::addRow("movie with an adult title")
            << ContentsType::movie << u"Hot Porn Night"_s << true;
        QTest::addRow("movie in Drama") << ContentsType::movie << u"Avatar"_s << false;
    }
    void pinRule()
    {
        QFETCH(ContentsType, kind);
        QFETCH(QString, title);
        QFETCH(bool, needsPin);
        SearchController page(*m_content, *m_storage);
        page.setContentType(int(kind));
        // The title is searched for itself, so the record must come back as a hit for needsPin to
        // be checked.
        const int row = rowOf(page, title, title);
        QVERIFY(row >= 0);
        QCOMPARE(page.needsPin(row), needsPin);
        QCOMPARE(page.needsPin(row + 1), false); // out of range
    }

    // A hidden category's items are no hits, as they are in no other list; other categories
    // are searched as before.
    void hiddenCategoriesLeftOut_data()
    {
        QTest::addColumn<ContentsType>("kind");
        QTest::addColumn<QString>("hidden");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // With News hidden, "n" finds Night Club and Cartoons. Hiding Kids as well also drops
        // Cartoons, so the stored value is a comma-separated list of category names.
        QTest::addRow("channels") << ContentsType::channel << u"News"_s << u"n"_s
                                  << QStringList{u"Night Club"_s, u"Cartoons"_s};
        QTest::addRow("channels, two hidden")
            << ContentsType::channel << u"Kids,News"_s << u"n"_s << QStringList{u"Night Club"_s};
        QTest::addRow("movies") << ContentsType::movie << u"Family"_s << u"o"_s
                                << QStringList{u"Hot Porn Night"_s};
        QTest::addRow("series") << ContentsType::series << u"XXX"_s << u"s"_s
                                << QStringList{u"Sunny Days "_s};
    }
    void hiddenCategoriesLeftOut()
    {
        QFETCH(ContentsType, kind);
        QFETCH(QString, hidden);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // The hidden categories are saved before the page is built.
        m_storage->saveStringData(StoreKeys::kLockedChannels, hidden);
        SearchController page(*m_content, *m_storage);
        page.setContentType(int(kind));
        search(query);
        QCOMPARE(hitTitles(page.resultList()), expected);
        // Narrowed and widened again, the hidden ones stay out.
        search(query + u"i"_s);
        search(query);
        QCOMPARE(hitTitles(page.resultList()), expected);
    }

    // Where a channel hit opens the live TV page: the category among the shown ones (after
    // "recent" and "favorites") and the channel's place in its category.
    void channelTarget_data()
    {
        // category counts the two leading entries, recent and favorites, so 2 is the first
        // catalogue category shown. channel is the index within that category, so Newsline has two
        // channels before it.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hidden");
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("channel");

        QTest::addRow("first of its category") << u"World News"_s << QString() << 2 << 0;
        QTest::addRow("after others of its category") << u"Newsline"_s << QString() << 2 << 2;
        QTest::addRow("a hidden category before it") << u"Cartoons"_s << u"Adult Live"_s << 3 << 0;
    }
    void channelTarget()
    {
        QFETCH(QString, title);
        QFETCH(QString, hidden);
        QFETCH(int, category);
        QFETCH(int, channel);
        m_storage->saveStringData(StoreKeys::kLockedChannels, hidden);
        SearchController page(*m_content, *m_storage);
        page.setContentType(int(ContentsType::channel));
        QSignalSpy opened(&page, &SearchController::openChannels);
        const int row = rowOf(page, title, title);
        QVERIFY(row >= 0);

        // The selection in the bloc changes at once, but openChannels comes only after a pause. A
        // second call within the pause does not emit a second signal.
        page.goToChannel(row);
        page.goToChannel(row); // a double click
        QCOMPARE(m_content->state().selectedCategoryIndex, category);
        QCOMPARE(m_content->state().selectedContentIndex, channel);
        QCOMPARE(opened.size(), 0); // not before the pause
        QTRY_COMPARE(opened.size(), 1);
        // Waiting past the pause shows the double click still gives one signal.
        QTest::qWait(150);
        QCOMPARE(opened.size(), 1);

        // The live TV page built from that state lists the channel's category, or its
        // default one when the category is hidden.
        ChannelsController live(*m_content, service<ContentRepository>(), *m_storage,
                                service<UtilRepository>(), nullptr);
        QVERIFY(live.hasChannel());
        if (category >= 0) {
            QCOMPARE(live.selectedCategory()->id, live.categories().at(category)->id);
            QCOMPARE(live.channelTitle(), title);
        }

        // Back on the search page, a hit opens again.
        page.reopened();
        page.goToChannel(row);
        QTRY_COMPARE(opened.size(), 2);
        m_content->selectContent(true, -1);
    }

    // Leaving empties the query: the next page starts with no hits.
    void goBack()
    {
        // The page is held in a unique_ptr so it can be destroyed midway, before the next page is
        // built.
        auto page = std::make_unique<SearchController>(*m_content, *m_storage);
        page->setContentType(int(ContentsType::movie));
        search(u"storm"_s);
        QCOMPARE(page->count(), 2);
        QSignalSpy closing(page.get(), &SearchController::closeRequested);
        page->goBack();
        // goBack emits closeRequested at once.
        QCOMPARE(closing.size(), 1);
        page.reset();
        QTRY_COMPARE(m_content->state().secondSearchTitle, QString());
        SearchController next(*m_content, *m_storage);
        next.setContentType(int(ContentsType::movie));
        QCOMPARE(next.count(), 0);
    }

    // A reload while the page is open: it shows the spinner, then runs the query over
    // the new records.
    void loading()
    {
        SearchController page(*m_content, *m_storage);
        page.setContentType(int(ContentsType::movie));
        search(u"a"_s);
        QCOMPARE(page.count(), 2);
        // The spinner's states in order, however soon the load starts to publish.
        QList<bool> shown;
        // Every loadingChanged records the value loading() has at that moment, so the list shows
        // the order of states.
        connect(&page, &SearchController::loadingChanged, &page,
                [&] { shown.append(page.loading()); });
        // The same playlist is loaded again, which replaces the catalogue with new records.
        m_content->loadContents(m_server.url(u"/list.m3u"_s).toString());
        QTRY_COMPARE(m_content->state().status, ContentProcessStatus::LOADED);
        QTRY_COMPARE(shown, (QList<bool>{true, false}));
        // The query stays; the hits are the new catalogue's records.
        QCOMPARE(hitTitles(page.resultList()), (QStringList{u"Avatar"_s, u"BRAVE heart"_s}));
        // The shared pointers are compared, so the hit must be the newly loaded record, not an
        // equal copy of the old one.
        QCOMPARE(page.resultList().contentAt(0), m_content->state().movies.at(0));
    }
};

// Runs the test class without a GUI application.
QTEST_GUILESS_MAIN(TestSearchController)
#include "tst_search_controller.moc"
