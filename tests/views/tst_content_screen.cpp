// The movie and series list page: which items a category lists, filtered and sorted, the
// category the page lists, the hidden categories, the key moves at both ends of a column,
// the PIN in front of an adult category, the side view's details (a late answer dropped),
// the back rule, and a double click that must open one detail page.

#include <algorithm>
#include <numeric>

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include "blocs/content/content_bloc.h"
#include "fake_http_server.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/dialog_host.h"
#include "repositories/util/pin_prompt.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_globals.h"
#include "test_services.h"
#include "views/app/my_app.h"
#include "views/content/content_list_controller.h"
#include "views/qml_types.h"
#include "xtream_answers.h"

using namespace Qt::StringLiterals;
using namespace xtream_answers;

namespace {

// Builds a ContentModel whose id and title are both the given title, so rows can be matched by
// name; watched, liked and progress feed the recent, favourites and continue-watching lists that
// select() is checked against.
ContentPtr movie(const QString &title, const QString &category, const QString &rating,
                 const QString &added, bool watched = false, bool liked = false,
                 double progress = 0)
{
    auto record = std::make_shared<ContentModel>();
    record->id = title;
    record->title = title;
    record->categoryId = category;
    record->rating = rating;
    record->added = added;
    record->watched = watched;
    record->liked = liked;
    record->progress = progress;
    return record;
}

// Titles of the given rows, in the rows' order; each row must be a valid index into items.
QStringList titles(const QList<ContentPtr> &items, const QList<int> &rows)
{
    QStringList out;
    for (int row : rows)
        out.append(items.at(row)->title);
    return out;
}

QStringList titles(const QList<ContentPtr> &items)
{
    QStringList out;
    for (const ContentPtr &item : items)
        out.append(item->title);
    return out;
}

// A list large enough that the worker learning it is still at work when the first
// questions come: titles in mixed case with long shared beginnings and ties, non-ASCII
// ones, ratings and times that are not numbers.
QList<ContentPtr> generatedList(int count)
{
    // The words share beginnings ("ab" and "Abyss"), differ only in case ("war" and "WAR") or hold
    // non-ASCII letters, so lowercase comparison and exact ties are both exercised.
    const QStringList words{u"war"_s,   u"WAR"_s,         u"Abyss"_s, u"\u00c9t\u00e9"_s,
                            u"zebra"_s, u"Stra\u00dfe"_s, u"ab"_s,    u"The Long Journey Of"_s};
    QList<ContentPtr> items;
    // A fixed seed makes the same list in every run, so any failure can be repeated.
    quint32 seed = 12345;
    // A linear congruential step; the shift drops the eight lowest bits before the modulo picks a
    // value in [0, range).
    const auto next = [&seed](quint32 range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    for (int i = 0; i < count; ++i) {
        QString title = words.at(int(next(quint32(words.size()))));
        title += u' ' + words.at(int(next(quint32(words.size()))));
        // Two titles in three get a number, so many titles are exact ties and the stable order has
        // to decide.
        if (next(3) != 0)
            title += u' ' + QString::number(next(500));
        // 0 gives an empty rating, 1 the non-number "x", the rest a decimal, e.g. 5 / 2.5 gives
        // "2" and 7 / 2.5 gives "2.8".
        const quint32 rating = next(25);
        const QString ratingText = rating == 0   ? QString()
                                   : rating == 1 ? u"x"_s
                                                 : QString::number(double(rating) / 2.5);
        // About one added time in twenty is "abc", the rest a number below 1000.
        const QString added = next(20) == 0 ? u"abc"_s : QString::number(next(1000));
        // Category ids are the strings "0" to "39".
        items.append(movie(title, QString::number(next(40)), ratingText, added));
    }
    return items;
}

// The rows worked out the plain way: one category's items, then the filter, then a stable
// sort of what is left.
QList<int> plainRows(const QList<ContentPtr> &items, const QString &category, const QString &search,
                     int sort)
{
    // Lowercased titles are kept for every item, not only those that pass, so the comparator can
    // read them by the item index.
    QStringList lowered;
    QList<int> rows;
    for (int i = 0; i < items.size(); ++i) {
        const ContentModel &item = *items.at(i);
        lowered.append(item.title.toLower());
        // A row passes when the category is "all" or matches, and its lowercased title contains
        // the lowercased search; an empty search is contained in every title.
        if ((category == u"all" || item.categoryId == category) &&
            lowered.last().contains(search.toLower()))
            rows.append(i);
    }
    // Added compares ascending, titles by their lowercased code units, Rating descending by
    // swapping the operands; any other sort number finds nothing less, so the stable sort keeps
    // list order.
    const auto less = [&](int a, int b) {
        const ContentModel &x = *items.at(a);
        const ContentModel &y = *items.at(b);
        switch (sort) {
        case ContentListFilter::Added:
            return ContentListFilter::addedSeconds(x.added) <
                   ContentListFilter::addedSeconds(y.added);
        case ContentListFilter::TitleAscending:
            return lowered.at(a) < lowered.at(b);
        case ContentListFilter::TitleDescending:
            return lowered.at(b) < lowered.at(a);
        case ContentListFilter::Rating:
            return ContentListFilter::ratingValue(y.rating) <
                   ContentListFilter::ratingValue(x.rating);
        default:
            return false;
        }
    };
    // stable_sort leaves equal rows in list order, the order the filter must give for ties too.
    std::stable_sort(rows.begin(), rows.end(), less);
    return rows;
}

QStringList titles(const QList<CategoryPtr> &categories)
{
    QStringList out;
    for (const CategoryPtr &category : categories)
        out.append(category->title);
    return out;
}

// An Xtream VOD stream record as get_vod_streams answers it. The added time is one day per id
// after 1700000000, e.g. id 3 gives 1700259200, so a higher id is newer; every record carries a
// five-based rating of 3.8, which sideViewDetails expects.
QJsonObject vod(int id, const QString &name, const QString &category, const QJsonValue &rating)
{
    return {{u"stream_id"_s, id},
            {u"name"_s, name},
            {u"category_id"_s, category},
            {u"rating"_s, rating},
            {u"rating_5based"_s, 3.8},
            {u"stream_icon"_s, u"http://127.0.0.1:9/%1.jpg"_s.arg(id)},
            {u"added"_s, QString::number(1700000000 + id * 86400)},
            {u"container_extension"_s, u"mp4"_s}};
}

// After the three pseudo-categories and with "Kids" hidden:
// Continue Watching, Favorites, ALL, Action, Drama, XXX Movies, Family.
const QStringList kListed{u"Continue Watching"_s, u"Favorites"_s, u"ALL"_s, u"Action"_s, u"Drama"_s,
                          u"XXX Movies"_s,        u"Family"_s};

} // namespace

// Each test gets fresh services, the data box "p1", a content bloc loaded from the fake Xtream
// server, and the Kids category (id 13) hidden; the server is set up once and kept for the whole
// run.
class TestContentScreen : public QObject
{
    Q_OBJECT

private:
    // Made in init and destroyed in cleanup, after the bloc that works with its services.
    std::unique_ptr<TestServices> m_services;
    // Points into m_services' storage, so it is valid only between init and cleanup.
    StorageRepository *m_storage = nullptr;
    std::unique_ptr<ContentBloc> m_content;
    // Its one route is installed in initTestCase and its record of requests grows over the whole
    // run, so tests compare detail requests against a count taken before.
    FakeHttpServer m_server;
    // Detail answers held back, by movie id.
    std::map<QString, QHttpServerResponder> m_held;
    // Ids whose get_vod_info reply answer() holds in m_held instead of writing; a test fills it
    // before the request is made.
    QStringList m_holdIds;

    // Replies by the action query item: five categories, seven streams with every category holding
    // at least one, the details for an id, and "[]" for any other action.
    void answer(const QUrlQuery &query, QHttpServerResponder &&responder)
    {
        const QString action = query.queryItemValue(u"action"_s);
        if (action == u"get_vod_categories") {
            return responder.write(
                json(QJsonArray{category(u"10"_s, u"Action"_s), category(u"11"_s, u"Drama"_s),
                                category(u"12"_s, u"XXX Movies"_s), category(u"13"_s, u"Kids"_s),
                                category(u"14"_s, u"Family"_s)}),
                "application/json");
        }
        if (action == u"get_vod_streams") {
            return responder.write(
                json(QJsonArray{
                    vod(1, u"Star Wars"_s, u"10"_s, u"7.5"_s),
                    vod(2, u"WAR GAMES"_s, u"10"_s, u""_s), vod(3, u"zebra"_s, u"11"_s, u"0.5"_s),
                    vod(4, u"Apple"_s, u"11"_s, u"9"_s), vod(5, u"Cartoons"_s, u"13"_s, u"6"_s),
                    vod(6, u"Night"_s, u"12"_s, u"5"_s), vod(7, u"Home"_s, u"14"_s, u"4"_s)}),
                "application/json");
        }
        if (action == u"get_vod_info") {
            const QString id = query.queryItemValue(u"vod_id"_s);
            // The responder is moved into the map with nothing written, so the page waits until
            // the test answers it.
            if (m_holdIds.contains(id)) {
                m_held.emplace(id, std::move(responder));
                return;
            }
            return responder.write(details(id), "application/json");
        }
        responder.write("[]", "application/json");
    }

    // The genre carries the id, e.g. id "1" gives "Drama 1", so a test can tell whose answer was
    // shown.
    static QByteArray details(const QString &id)
    {
        return json(QJsonObject{{u"info"_s, QJsonObject{{u"genre"_s, u"Drama "_s + id},
                                                        {u"director"_s, u"D. Irector"_s}}},
                                {u"movie_data"_s, QJsonObject{{u"stream_id"_s, id.toInt()}}}});
    }

    // Counts every get_vod_info request in the server's record.
    qsizetype detailRequests() const
    {
        return std::count_if(m_server.requests().cbegin(), m_server.requests().cend(),
                             [](const RecordedRequest &request) {
                                 return request.query.queryItemValue(u"action"_s) ==
                                        u"get_vod_info";
                             });
    }

    // Starts a load and waits, within QTRY's timeout, for LOADED; all seven streams must arrive,
    // the one in the hidden category included.
    void loadCatalogue(ContentBloc &content)
    {
        content.loadContents();
        QTRY_COMPARE(content.state().status, ContentProcessStatus::LOADED);
        QCOMPARE(content.state().movies.size(), 7);
    }

    // A page over the test's bloc and the services' repositories, set to movies; each test makes
    // its own and drops it when it ends.
    std::unique_ptr<ContentListController> makePage()
    {
        auto page = std::make_unique<ContentListController>(
            *m_content, service<ContentRepository>(), *m_storage, service<UtilRepository>());
        page->setContentType(ContentsType::movie);
        return page;
    }

    // The title's row in the page's current list, or -1 when it is not listed.
    int rowOf(const ContentListController &page, const QString &title)
    {
        return int(titles(page.contents()).indexOf(title));
    }

private Q_SLOTS:
    // One handler serves every test; answer() reads the query so each Xtream action gets its
    // reply.
    void initTestCase()
    {
        m_server.handle(u"/player_api.php"_s, [this](const QHttpServerRequest &request,
                                                     QHttpServerResponder &&responder) {
            answer(QUrlQuery(request.url()), std::move(responder));
        });
    }

    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        // The data box must be open before the bloc is made and loads.
        QVERIFY(m_storage->initDataStroage(u"p1"_s).ok());
        // Hides Kids (id 13) in every test unless a test saves another list.
        m_storage->saveStringData(StoreKeys::kLockedChannels, u"13"_s);
        // Points the Xtream API at the fake server, with username and password in the query.
        appGlobals().xtreamApiUrl =
            m_server.url(u"/player_api.php"_s).toString() + u"?username=u&password=p"_s;
        m_content = std::make_unique<ContentBloc>();
        // No detail reply is held unless a test asks, and the catalogue's own requests are never
        // held.
        m_holdIds.clear();
        loadCatalogue(*m_content);
    }
    void cleanup()
    {
        // Every held detail request gets a reply before the map is cleared, so no responder is
        // dropped unwritten.
        for (auto &[id, responder] : m_held)
            responder.write("{}", "application/json");
        m_held.clear();
        // Lets queued replies and signals run while the bloc and services still exist; the bloc
        // then goes before the services it was made with.
        QTest::qWait(20);
        m_content.reset();
        m_services.reset();
    }

    // ---- the rows of a category -----------------------------------------------------------

    void select_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("sort");
        QTest::addColumn<QStringList>("expected");

        // Sort numbers in these rows: 0 list order, 1 Added, 2 A - Z, 3 Z - A, 4 Rating, as the
        // row names show.
        QTest::addRow("all, default order")
            << u"all"_s << QString() << 0
            << QStringList{u"Star Wars"_s, u"WAR GAMES"_s, u"zebra"_s, u"Apple"_s, u"Peace"_s};
        QTest::addRow("war keeps Star Wars and WAR GAMES")
            << u"all"_s << u"war"_s << 0 << QStringList{u"Star Wars"_s, u"WAR GAMES"_s};
        QTest::addRow("the filter in upper case")
            << u"10"_s << u"WaR"_s << 0 << QStringList{u"Star Wars"_s, u"WAR GAMES"_s};
        QTest::addRow("the filter within a category") << u"11"_s << u"war"_s << 0 << QStringList();
        // 4 - 1 is 3, Z - A; lowercased, "zebra" > "war games" > "star wars" > "peace" > "apple".
        QTest::addRow("Z - A puts zebra before Apple")
            << u"all"_s << QString() << 4 - 1
            << QStringList{u"zebra"_s, u"WAR GAMES"_s, u"Star Wars"_s, u"Peace"_s, u"Apple"_s};
        QTest::addRow("A - Z within a category")
            << u"11"_s << QString() << 2 << QStringList{u"Apple"_s, u"zebra"_s};
        // All three titles of category 10 contain "a" once lowercased; A - Z gives peace, star
        // wars, war games.
        QTest::addRow("A - Z of filtered rows")
            << u"10"_s << u"a"_s << 2 << QStringList{u"Peace"_s, u"Star Wars"_s, u"WAR GAMES"_s};
        // Apple 9, Star Wars 7.5, zebra 0.5; then WAR GAMES (empty) and Peace ("x") keep their
        // list order.
        QTest::addRow("Rating: empty and not a number after 0.5, in list order")
            << u"all"_s << QString() << 4
            << QStringList{u"Apple"_s, u"Star Wars"_s, u"zebra"_s, u"WAR GAMES"_s, u"Peace"_s};
        // zebra's "abc" counts as 0 and comes before Peace 50, WAR GAMES 100, Apple 200 and Star
        // Wars 300.
        QTest::addRow("Added: oldest first, not a number as 0")
            << u"all"_s << QString() << 1
            << QStringList{u"zebra"_s, u"Peace"_s, u"WAR GAMES"_s, u"Apple"_s, u"Star Wars"_s};
        // Apple's progress is exactly 0, so it stays out.
        QTest::addRow("continue watching: progress above 0 only")
            << u"continue-watching"_s << QString() << 0 << QStringList{u"WAR GAMES"_s};
        QTest::addRow("recent: the watched ones")
            << u"recent"_s << QString() << 0 << QStringList{u"Star Wars"_s, u"Peace"_s};
        QTest::addRow("favorites: the liked ones, filtered")
            << u"favorites"_s << u"games"_s << 0 << QStringList{u"WAR GAMES"_s};
        // A category with no items gives no rows rather than an error.
        QTest::addRow("a category nobody has") << u"99"_s << QString() << 2 << QStringList();
    }
    void select()
    {
        QFETCH(QString, category);
        QFETCH(QString, search);
        QFETCH(int, sort);
        QFETCH(QStringList, expected);
        // Five records, three in category 10 and two in 11; Peace exists only in this list, not in
        // the server's catalogue.
        const QList<ContentPtr> items{
            movie(u"Star Wars"_s, u"10"_s, u"7.5"_s, u"300"_s, true),
            movie(u"WAR GAMES"_s, u"10"_s, u""_s, u"100"_s, false, true, 0.4),
            movie(u"zebra"_s, u"11"_s, u"0.5"_s, u"abc"_s),
            movie(u"Apple"_s, u"11"_s, u"9"_s, u"200"_s, false, false, 0),
            movie(u"Peace"_s, u"10"_s, u"x"_s, u"50"_s, true)};
        // A fresh filter for each data row, so the first select() both learns the list and
        // answers.
        ContentListFilter filter;
        QCOMPARE(titles(items, filter.select(items, category, search, sort)), expected);
        // Asked again (orders and titles learnt by now), the same answer.
        QCOMPARE(titles(items, filter.select(items, category, search, sort)), expected);
    }

    // What the filter learnt of one list must not answer for the next one.
    void aNewListIsLearntAgain()
    {
        ContentListFilter filter;
        const QList<ContentPtr> first{movie(u"b"_s, u"1"_s, u"1"_s, u"1"_s),
                                      movie(u"a"_s, u"1"_s, u"2"_s, u"2"_s)};
        // Of the first list only "a" contains "a".
        QCOMPARE(titles(first, filter.select(first, u"1"_s, u"a"_s, 2)), QStringList{u"a"_s});
        const QList<ContentPtr> second{movie(u"d"_s, u"2"_s, u"1"_s, u"1"_s),
                                       movie(u"ca"_s, u"1"_s, u"2"_s, u"2"_s),
                                       movie(u"aa"_s, u"1"_s, u"2"_s, u"2"_s)};
        // aa and ca are in category 1 and contain "a"; d is in category 2. A - Z gives aa before
        // ca.
        QCOMPARE(titles(second, filter.select(second, u"1"_s, u"a"_s, 2)),
                 (QStringList{u"aa"_s, u"ca"_s}));
        // Marks change inside the records: the personal lists follow.
        QCOMPARE(titles(second, filter.select(second, u"favorites"_s, QString(), 0)),
                 QStringList());
        // second is a const list but holds shared pointers, so the record itself changes; the same
        // list passed again must show the new mark.
        second.at(0)->liked = true;
        QCOMPARE(titles(second, filter.select(second, u"favorites"_s, QString(), 0)),
                 QStringList{u"d"_s});
    }

    // A move, a keystroke or a sort asked for the moment the list is set, while the worker
    // learns it, then a sort asked at once after it: the same rows as worked out plainly.
    void askedAtOnce_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("sort");

        // Categories are the generated ids; searches include mixed case and "ét", which matches
        // titles holding "Été" once lowercased.
        QTest::addRow("a move") << u"7"_s << QString() << 0;
        QTest::addRow("a move in A - Z order") << u"12"_s << QString() << 2;
        QTest::addRow("A - Z over all") << u"all"_s << QString() << 2;
        QTest::addRow("Z - A over all") << u"all"_s << QString() << 3;
        QTest::addRow("Added in a category") << u"3"_s << QString() << 1;
        QTest::addRow("Rating over all") << u"all"_s << QString() << 4;
        QTest::addRow("a keystroke") << u"all"_s << u"AB"_s << 0;
        QTest::addRow("a keystroke in a category, Z - A") << u"5"_s << u"\u00e9t"_s << 3;
    }
    void askedAtOnce()
    {
        QFETCH(QString, category);
        QFETCH(QString, search);
        QFETCH(int, sort);
        // static: generated once and shared by every data row.
        static const QList<ContentPtr> items = generatedList(10000);
        ContentListFilter filter;
        // select() follows learn() with no turn of the event loop in between.
        filter.learn(items);
        QCOMPARE(filter.select(items, category, search, sort),
                 plainRows(items, category, search, sort));
        // The second sort differs from the row's own, so the filter answers a sort it was not just
        // asked for.
        const int otherSort = sort == ContentListFilter::TitleAscending
                                  ? ContentListFilter::Rating
                                  : ContentListFilter::TitleAscending;
        QCOMPARE(filter.select(items, u"all"_s, QString(), otherSort),
                 plainRows(items, u"all"_s, QString(), otherSort));
    }

    // ---- the page ---------------------------------------------------------------------------

    void listedCategory_data()
    {
        QTest::addColumn<QString>("hidden");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QStringList>("rows");

        const QStringList all{u"Star Wars"_s, u"WAR GAMES"_s, u"zebra"_s, u"Apple"_s,
                              u"Cartoons"_s,  u"Night"_s,     u"Home"_s};
        // Index -1 means no category chosen; the page then lists ALL, third of the seven listed.
        QTest::addRow("none chosen lists the third, ALL") << u"13"_s << -1 << u"ALL"_s << all;
        // The seven listed categories are 0 to 6, so 7 is past the end and falls back to Continue
        // Watching, empty because no movie is in progress after init.
        QTest::addRow("beyond the end lists the first")
            << u"13"_s << 7 << u"Continue Watching"_s << QStringList();
        // With Kids hidden, index 6 is Family, whose one stream is Home.
        QTest::addRow("a category by its place after the hidden one")
            << u"13"_s << 6 << u"Family"_s << QStringList{u"Home"_s};
        // Hiding both personal lists and four categories leaves ALL and Family; with no choice the
        // first, ALL, is listed, still with all seven rows.
        QTest::addRow("fewer than three: none chosen lists the first")
            << u"continue-watching,favorites,10,11,12,13"_s << -1 << u"ALL"_s << all;
        // With Favorites hidden, index 1 is ALL.
        QTest::addRow("a hidden pseudo-category moves the rest up")
            << u"favorites"_s << 1 << u"ALL"_s << all;
    }
    void listedCategory()
    {
        QFETCH(QString, hidden);
        QFETCH(int, index);
        QFETCH(QString, listed);
        QFETCH(QStringList, rows);
        // Replaces the hidden list init saved, before the page is made.
        m_storage->saveStringData(StoreKeys::kLockedChannels, hidden);
        m_content->selectContent(true, index);
        auto page = makePage();
        QCOMPARE(page->categoryTitle(), listed);
        QCOMPARE(titles(page->contents()), rows);
        const QStringList shown = titles(page->categories());
        // Each hidden id that belongs to a loaded movie category must not have its title among the
        // page's categories.
        for (const QString &id : hidden.split(u',')) {
            for (const CategoryPtr &category : m_content->state().movieCategories) {
                if (category->id == id)
                    QVERIFY2(!shown.contains(category->title), qPrintable(category->title));
            }
        }
    }

    void hiddenCategoryNeverListed()
    {
        auto page = makePage();
        QCOMPARE(titles(page->categories()), kListed);
        // Nor when the home screen's choice points past it.
        m_content->selectContent(true, 6);
        QCOMPARE(page->categoryTitle(), u"Family"_s);
    }

    // The filter narrows the rows as it is typed; the category counts stay.
    void filterAndSort()
    {
        auto page = makePage();
        QSignalSpy applied(page.get(), &ContentListController::sortApplied);
        m_content->searchTitle(true, u"war"_s);
        // The search is published through the bloc, so the test waits for the state before reading
        // rows.
        QTRY_COMPARE(m_content->state().searchTitle, u"war"_s);
        QCOMPARE(titles(page->contents()), (QStringList{u"Star Wars"_s, u"WAR GAMES"_s}));
        // Counts ignore the search: all seven, and category 10's two.
        QCOMPARE(m_content->categoryCount(int(ContentsType::movie), u"all"_s), 7);
        QCOMPARE(m_content->categoryCount(int(ContentsType::movie), u"10"_s), 2);

        // Highlights an item so the test can see the sort clear it.
        m_content->selectContent(false, 1);
        page->setSort(3);
        QCOMPARE(page->sortText(), u"Z - A"_s);
        // One setSort, one sortApplied.
        QCOMPARE(applied.count(), 1);
        QCOMPARE(page->contentIndex(), -1);
        QCOMPARE(titles(page->contents()), (QStringList{u"WAR GAMES"_s, u"Star Wars"_s}));

        m_content->searchTitle(true, QString());
        QTRY_COMPARE(page->contents().size(), 7);
        // With the search gone, Z - A puts zebra first of all seven.
        QCOMPARE(page->contents().first()->title, u"zebra"_s);
    }

    // The category column reads the counts after every state; moving and typing change
    // neither the lists nor the marks, so they are not counted again (a hundred thousand
    // items a time).
    void countsKeptAcrossMovesAndTyping()
    {
        const int kind = int(ContentsType::movie);
        QCOMPARE(m_content->categoryCount(kind, u"favorites"_s), 0);
        // A mark changed in place, its state not published yet.
        m_content->state().movies.at(2)->liked = true;
        m_content->selectContent(true, 3);
        m_content->searchTitle(true, u"war"_s);
        QTRY_COMPARE(m_content->state().searchTitle, u"war"_s);
        QCOMPARE(m_content->categoryCount(kind, u"favorites"_s), 0);
        QCOMPARE(m_content->categoryCount(kind, u"10"_s), 2);
        // The state that follows a mark counts again.
        m_content->liked(ContentsType::movie, m_content->state().movies.at(2)->id, true);
        QTRY_COMPARE(m_content->state().status, ContentProcessStatus::LIKED);
        QCOMPARE(m_content->categoryCount(kind, u"favorites"_s), 1);
    }

    // A movie liked elsewhere joins the favourites the page shows.
    void marksChangedInPlace()
    {
        m_content->selectContent(true, 1); // Favorites
        auto page = makePage();
        QCOMPARE(page->contents().size(), 0);
        // Stream id 3 is zebra; the page shows it without being made again.
        m_content->liked(ContentsType::movie, u"3"_s, true);
        QTRY_COMPARE(titles(page->contents()), QStringList{u"zebra"_s});
    }

    void keyMoves_data()
    {
        QTest::addColumn<bool>("items");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("next");
        QTest::addColumn<int>("expected");

        // Listed categories and items both run 0 to 6; no row steps onto index 5, XXX Movies,
        // which would ask for a PIN.
        QTest::addRow("categories: right") << false << 3 << true << 4;
        QTest::addRow("categories: right on the last does nothing") << false << 6 << true << 6;
        QTest::addRow("categories: left") << false << 4 << false << 3;
        QTest::addRow("categories: left on the first does nothing") << false << 0 << false << 0;
        QTest::addRow("categories: left with none does nothing") << false << -1 << false << -1;
        QTest::addRow("items: right from none goes to the first") << true << -1 << true << 0;
        QTest::addRow("items: right on the last does nothing") << true << 6 << true << 6;
        QTest::addRow("items: left") << true << 3 << false << 2;
        QTest::addRow("items: left on the first does nothing") << true << 0 << false << 0;
        QTest::addRow("items: left with none does nothing") << true << -1 << false << -1;
    }
    void keyMoves()
    {
        QFETCH(bool, items);
        QFETCH(int, start);
        QFETCH(bool, next);
        QFETCH(int, expected);
        auto page = makePage();
        QSignalSpy categoryMoves(page.get(), &ContentListController::categoryMoved);
        QSignalSpy itemMoves(page.get(), &ContentListController::contentMoved);
        // Item rows first move focus to the items column; any move signal that caused is cleared
        // so only the tested move is counted.
        if (items) {
            // Tab: the item column, its first row highlighted.
            page->toggleFocus();
            QVERIFY(!page->focusOnCategories());
            QCOMPARE(page->contentIndex(), 0);
            itemMoves.clear();
            m_content->selectContent(false, start);
        } else {
            m_content->selectContent(true, start);
        }
        const bool moved = next ? page->moveNext() : page->movePrevious();
        // A move is reported only when the index changes.
        QCOMPARE(moved, expected != start);
        QCOMPARE(items ? page->contentIndex() : page->categoryIndex(), expected);
        QCOMPARE((items ? itemMoves : categoryMoves).count(), moved ? 1 : 0);
        // A category move clears the item highlight and lists the new category.
        if (moved && !items) {
            QCOMPARE(categoryMoves.first().at(0).toInt(), expected);
            QCOMPARE(page->contentIndex(), -1);
            QCOMPARE(page->categoryTitle(), kListed.at(expected));
        }
    }

    void pinBeforeAnAdultCategory_data()
    {
        QTest::addColumn<QString>("pin"); // empty: the prompt is cancelled
        QTest::addColumn<int>("expected");
        // Row 4 is Drama and 5 is XXX Movies; only the right PIN completes the move.
        QTest::addRow("cancel leaves the highlight") << QString() << 4;
        QTest::addRow("a wrong PIN leaves the highlight") << u"1234"_s << 4;
        QTest::addRow("the right PIN moves") << u"8362"_s << 5;
    }
    void pinBeforeAnAdultCategory()
    {
        QFETCH(QString, pin);
        QFETCH(int, expected);
        m_content->selectContent(true, 4); // Drama; next is XXX Movies
        auto page = makePage();
        QSignalSpy prompts(&service<UtilRepository>().dialogs(), &DialogHost::lockAlertRequested);
        QSignalSpy focus(page.get(), &ContentListController::categoryFocusRequested);
        // moveNext reports true although the index stays at 4 until the prompt is answered.
        QVERIFY(page->moveNext());
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(page->categoryIndex(), 4);
        // The prompt comes from the signal's argument and the test owns it here; destroying it
        // without check() acts as a cancel.
        std::unique_ptr<PinPrompt> prompt(
            qobject_cast<PinPrompt *>(prompts.first().at(0).value<QObject *>()));
        QVERIFY(prompt);
        if (!pin.isEmpty())
            prompt->check(pin);
        prompt.reset();
        // The outcome is read only once the prompt is gone.
        QCOMPARE(page->categoryIndex(), expected);
        QCOMPARE(page->categoryTitle(), expected == 5 ? u"XXX Movies"_s : u"Drama"_s);
        // The category column asks for focus only when the move completes.
        QCOMPARE(focus.count(), expected == 5 ? 1 : 0);

        // Moving back onto a plain category asks nothing.
        QVERIFY(page->movePrevious());
        // From 5 the move lands on Drama, from 4 on Action; neither asks, so the count stays at
        // one.
        QCOMPARE(prompts.count(), 1);
    }

    // An adult title asks for the PIN wherever it is listed, once: the adult category
    // itself was entered with the PIN already.
    void adultTitleNeedsPin_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("expected");
        // Category indexes: 0 Continue Watching, 1 Favorites, 2 ALL, 5 XXX Movies.
        QTest::addRow("ALL, an adult category's title") << 2 << u"Night"_s << true;
        QTest::addRow("ALL, a plain title") << 2 << u"Apple"_s << false;
        QTest::addRow("Continue Watching") << 0 << u"Night"_s << true;
        QTest::addRow("Favorites") << 1 << u"Night"_s << true;
        QTest::addRow("the adult category itself") << 5 << u"Night"_s << false;
        QTest::addRow("ALL, an adult word in the title") << 2 << u"Porn Story"_s << true;
    }
    void adultTitleNeedsPin()
    {
        QFETCH(int, category);
        QFETCH(QString, title);
        QFETCH(bool, expected);
        // Night is in "XXX Movies", half watched and liked; one plain film is adult by name.
        const QList<ContentPtr> &movies = m_content->state().movies;
        // Renames Home in place, so its title alone makes it adult while its category, Family, is
        // plain.
        for (const ContentPtr &item : movies) {
            if (item->title == u"Home")
                item->title = u"Porn Story"_s;
        }
        // Stream id 6 is Night; half watched and liked puts it in both personal lists.
        m_content->addToContinueMovies(u"6"_s, 0.5);
        m_content->liked(ContentsType::movie, u"6"_s, true);
        // Waits for the like to be published so both lists include Night.
        QTRY_COMPARE(m_content->state().status, ContentProcessStatus::LIKED);
        m_content->selectContent(true, category);
        auto page = makePage();
        const int row = rowOf(*page, title);
        // The row must exist, or needsPin would be asked of a row that is not the title's.
        QVERIFY2(row >= 0, qPrintable(title + u" is not listed"_s));
        QCOMPARE(page->needsPin(row), expected);
    }

    void sideViewDetails()
    {
        auto page = makePage();
        const int row = rowOf(*page, u"Star Wars"_s);
        page->hoverEntered(row);
        // The list record's data shows at once: the 3.8 five-based rating and the icon built from
        // id 1.
        QVERIFY(page->hasDetail());
        QCOMPARE(page->detailRating(), 3.8);
        QCOMPARE(page->detailIcon(), u"http://127.0.0.1:9/1.jpg"_s);
        // Genre and director come later, from get_vod_info.
        QVERIFY(!page->hasDetailInfo());
        QTRY_VERIFY(page->hasDetailInfo());
        QCOMPARE(page->detailGenre(), u"Drama 1"_s);
        QCOMPARE(page->detailDirector(), u"D. Irector"_s);
        // The request was for Star Wars' id.
        QCOMPARE(m_server.requests().last().query.queryItemValue(u"vod_id"_s), u"1"_s);
    }

    // The answer for a row the pointer has left is dropped; with no row highlighted the side
    // view is then empty.
    void lateDetailsDropped()
    {
        // WAR GAMES is stream id 2; its details are held until written below.
        m_holdIds = QStringList{u"2"_s};
        auto page = makePage();
        const int row = rowOf(*page, u"WAR GAMES"_s);
        page->hoverEntered(row);
        // Waits until the request has reached the server and is held.
        QTRY_VERIFY(m_held.count(u"2"_s));
        page->hoverExited(row);
        QVERIFY(!page->hasDetail());
        // Answers after the exit; the page must drop it.
        m_held.at(u"2"_s).write(details(u"2"_s), "application/json");
        // Cleared so cleanup does not write again to a responder that has already answered.
        m_held.clear();
        // Gives the late reply time to arrive.
        QTest::qWait(150);
        QVERIFY(!page->hasDetailInfo());
        QVERIFY(!page->hasDetail());

        // The next row's entry before this one's exit: the exit does not count.
        const int other = rowOf(*page, u"Apple"_s);
        page->hoverEntered(other);
        // The pointer is on WAR GAMES when Apple's exit arrives.
        page->hoverEntered(row);
        page->hoverExited(other);
        // Cleared before the event loop turns, so when the next request for id 2 reaches the
        // server it is answered.
        m_holdIds.clear();
        QTRY_VERIFY(page->hasDetailInfo());
        QCOMPARE(page->detailContent()->title, u"WAR GAMES"_s);
        QCOMPARE(page->detailGenre(), u"Drama 2"_s);
    }

    // Without a pointer on a row the side view follows the highlight, once it has stayed on
    // a row for 200 ms: a held key asks only for the row it stops on. The pointer's row
    // wins while it is there; with no highlight the side view is empty.
    void sideViewFollowsTheKeys()
    {
        // ALL, listing all seven.
        m_content->selectContent(true, 2); // ALL
        auto page = makePage();
        QVERIFY(!page->hasDetail());
        page->toggleFocus(); // the titles, first row highlighted
        // Three quick moves take the highlight to row 3; the dwell lets only the last be asked
        // for.
        for (int i = 0; i < 3; ++i)
            QVERIFY(page->moveNext());
        // Counted after the moves, so only requests they cause come after it.
        const qsizetype before = detailRequests();
        const ContentPtr highlighted = page->contents().at(page->contentIndex());
        QTRY_COMPARE(page->detailContent(), highlighted);
        QTRY_VERIFY(page->hasDetailInfo());
        // One request, for the highlighted row only.
        QCOMPARE(detailRequests(), before + 1);
        QCOMPARE(m_server.requests().last().query.queryItemValue(u"vod_id"_s), highlighted->id);

        // The pointer on another row shows that one; when it leaves, the highlight again.
        const int pointed = 0;
        page->hoverEntered(pointed);
        // The pointer's row shows at once, with no dwell.
        QCOMPARE(page->detailContent(), page->contents().at(pointed));
        page->hoverExited(pointed);
        // Waits for the highlight's row to come back.
        QTRY_COMPARE(page->detailContent(), highlighted);

        // A new sort clears the highlight: nothing is shown.
        page->setSort(2);
        QTRY_VERIFY(!page->hasDetail());
    }

    // Right with nothing highlighted (the default list) goes to the first title.
    void rightFromTheDefaultListGoesToTheTitles()
    {
        auto page = makePage();
        // -1: no category chosen, ALL listed by default.
        QCOMPARE(page->categoryIndex(), -1);
        QCOMPARE(page->categoryTitle(), u"ALL"_s);
        QVERIFY(page->moveNext());
        QVERIFY(!page->focusOnCategories());
        // Moving into the titles leaves the category choice at -1.
        QCOMPARE(page->categoryIndex(), -1);
        QCOMPARE(page->contentIndex(), 0);
        QCOMPARE(page->categoryTitle(), u"ALL"_s);
    }

    // Items with no time or rating show no date and no stars rather than 1970 and 0.0.
    void missingAddedAndRating_data()
    {
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("date");
        // A valid time becomes a yyyy-MM-dd date; the other rows give an empty string.
        QTest::addRow("a time") << u"1700000000"_s << u"2023-11-14"_s;
        QTest::addRow("none") << QString() << QString();
        QTest::addRow("not a number") << u"abc"_s << QString();
        // Zero is treated as missing rather than as the epoch.
        QTest::addRow("zero") << u"0"_s << QString();
    }
    void missingAddedAndRating()
    {
        QFETCH(QString, added);
        QFETCH(QString, date);
        // addedDate is static on the row model, so no page is needed.
        QCOMPARE(ContentRowListModel::addedDate(added), date);
    }

    void sideViewRatingOnlyWhenThereIsOne()
    {
        auto page = makePage();
        const int row = rowOf(*page, u"Apple"_s);
        page->hoverEntered(row);
        QVERIFY(page->hasDetailRating());
        // Clears the record's five-based rating in place; entering the row again reads the record
        // anew.
        page->contents().at(row)->rating5.clear();
        page->hoverEntered(row);
        QVERIFY(!page->hasDetailRating());
    }

    // A pointer that only sweeps over rows asks the server nothing.
    void sweptRowsAskNothing()
    {
        auto page = makePage();
        const qsizetype before = detailRequests();
        // Each hover ends before the event loop runs, so no dwell completes.
        for (int row = 0; row < 4; ++row) {
            page->hoverEntered(row);
            page->hoverExited(row);
        }
        // 400 ms is longer than the 200 ms dwell, so any delayed request would have come by now.
        QTest::qWait(400);
        QCOMPARE(detailRequests(), before);
    }

    void goBackClearsFilterAndSelection()
    {
        auto page = makePage();
        QSignalSpy closing(page.get(), &ContentListController::closeRequested);
        m_content->searchTitle(true, u"war"_s);
        QTRY_COMPARE(m_content->state().searchTitle, u"war"_s);
        // A chosen category and item, so their reset can be seen.
        m_content->selectContent(true, 3);
        m_content->selectContent(false, 1);
        page->goBack();
        // closeRequested once; the search clears through a published state, so it is waited for.
        QCOMPARE(closing.count(), 1);
        QTRY_COMPARE(m_content->state().searchTitle, QString());
        QCOMPARE(m_content->state().selectedCategoryIndex, -1);
        QCOMPARE(m_content->state().selectedContentIndex, -1);
    }

    void loadingShowsNothingElse()
    {
        auto page = makePage();
        QSignalSpy changed(page.get(), &ContentListController::listsChanged);
        m_content->loadContents();
        // loading is already true right after the reload starts, before any event is handled.
        QVERIFY(page->loading());
        QTRY_VERIFY(!page->loading());
        QCOMPARE(page->contents().size(), 7);
    }

    // ---- the page in a window ------------------------------------------------------------

    // Both clicks of a double click reach the row; one detail page opens, and once it has
    // closed the next click opens another.
    void doubleClickOpensOnePage()
    {
        // A root of its own; the test loads this root's content bloc and reads the selection from
        // it.
        auto root = std::make_unique<MyApp>();
        registerQmlTypes();
        loadCatalogue(*root->content());
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        QQmlComponent component(&engine);
        // A 1280 x 720 window with a StackView whose first page is the movie list; the stack is
        // exposed as a property for the test.
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Vantri\n"
                          "Window {\n width: 1280; height: 720; visible: true\n"
                          " property alias stack: stack\n"
                          " StackView { id: stack; anchors.fill: parent\n"
                          "  initialItem: ContentScreen { contentType: 0 } }\n}",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(object.get());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *stack = object->property("stack").value<QQuickItem *>();
        QVERIFY(stack);
        QQuickItem *page = nullptr;
        // The first page may not exist at once, so the test retries until currentItem is set.
        QTRY_VERIFY((page = stack->property("currentItem").value<QQuickItem *>()));
        auto *list = page->findChild<QQuickItem *>(u"contentList"_s);
        QVERIFY(list);
        QTRY_COMPARE(list->property("count").toInt(), 7);
        QQuickItem *row = nullptr;
        // Row 2's delegate exists only once the view has laid it out; itemAtIndex is called
        // through the meta-object and retried until it returns one.
        QTRY_VERIFY((row = [&] {
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item),
                                      Q_ARG(int, 2));
            return item;
        }()));
        const QPoint centre =
            row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
        // A double click then at once a click: three clicks on row 2, zebra in ALL's list order.
        QTest::mouseDClick(window, Qt::LeftButton, {}, centre);
        QTest::mouseClick(window, Qt::LeftButton, {}, centre);
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        // Waits past any delayed push to show no second page comes.
        QTest::qWait(300);
        QCOMPARE(stack->property("depth").toInt(), 2);
        QCOMPARE(root->content()->state().selectedContentIndex, 2);
        auto *detail = stack->property("currentItem").value<QQuickItem *>();
        QVERIFY(detail);
        QCOMPARE(detail->property("contentType").toInt(), 0);
        QCOMPARE(detail->property("content").value<ContentPtr>()->title, u"zebra"_s);

        // pop() is a QML method, so it is evaluated as an expression in the stack's context.
        QQmlExpression pop(qmlContext(stack), stack, u"pop()"_s);
        pop.evaluate();
        QTRY_COMPARE(stack->property("depth").toInt(), 1);
        // busy turns false once the pop transition has finished.
        QTRY_VERIFY(!stack->property("busy").toBool());

        // Two clicks handled before the stack has moved (the second of a double click
        // while the first push is still being set up): one page.
        QMetaObject::invokeMethod(page, "openDetail", Q_ARG(QVariant, 0));
        // The second call, for row 1, comes before the stack moves; only the first, row 0, Star
        // Wars, opens.
        QMetaObject::invokeMethod(page, "openDetail", Q_ARG(QVariant, 1));
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        QTest::qWait(300);
        QCOMPARE(stack->property("depth").toInt(), 2);
        detail = stack->property("currentItem").value<QQuickItem *>();
        QCOMPARE(detail->property("content").value<ContentPtr>()->title, u"Star Wars"_s);

        // Once it has closed, a click opens the next one.
        pop.evaluate();
        QTRY_COMPARE(stack->property("depth").toInt(), 1);
        QTRY_VERIFY(!stack->property("busy").toBool());
        // The same centre point, row 2 again, and a page opens.
        QTest::mouseClick(window, Qt::LeftButton, {}, centre);
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        // Destroys the window first, while the engine that made it still exists.
        object.reset();
    }

    // Under "ALL" an adult category's film opens only after the right PIN; a cancelled
    // prompt opens nothing and leaves the page usable.
    void adultTitleOpensAfterThePin()
    {
        auto root = std::make_unique<MyApp>();
        registerQmlTypes();
        loadCatalogue(*root->content());
        // ALL, where Night is listed among other categories' films.
        root->content()->selectContent(true, 2); // ALL
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Vantri\n"
                          "Window {\n width: 1280; height: 720; visible: true\n"
                          " property alias stack: stack\n"
                          " StackView { id: stack; anchors.fill: parent\n"
                          "  initialItem: ContentScreen { contentType: 0 } }\n}",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(object.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *stack = object->property("stack").value<QQuickItem *>();
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = stack->property("currentItem").value<QQuickItem *>()));
        // The page's controller gives the rows, to find Night's.
        auto *lists = page->property("controller").value<ContentListController *>();
        QVERIFY(lists);
        QTRY_COMPARE(lists->contents().size(), 7);
        const int night = rowOf(*lists, u"Night"_s);
        QSignalSpy prompts(&service<UtilRepository>().dialogs(), &DialogHost::lockAlertRequested);

        // The PIN is asked for synchronously, so the count is checked without waiting.
        QMetaObject::invokeMethod(page, "openDetail", Q_ARG(QVariant, night));
        QCOMPARE(prompts.count(), 1);
        std::unique_ptr<PinPrompt> prompt(
            qobject_cast<PinPrompt *>(prompts.takeFirst().at(0).value<QObject *>()));
        QVERIFY(prompt);
        // Deleting the prompt unanswered is the cancel.
        prompt.reset(); // cancelled
        QTest::qWait(300);
        QCOMPARE(stack->property("depth").toInt(), 1);

        QMetaObject::invokeMethod(page, "openDetail", Q_ARG(QVariant, night));
        QCOMPARE(prompts.count(), 1);
        prompt.reset(qobject_cast<PinPrompt *>(prompts.takeFirst().at(0).value<QObject *>()));
        QVERIFY(prompt);
        // The right PIN; the push then follows.
        prompt->check(u"8362"_s);
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        auto *detail = stack->property("currentItem").value<QQuickItem *>();
        QCOMPARE(detail->property("content").value<ContentPtr>()->title, u"Night"_s);
        prompt.reset();
        object.reset();
    }
};

// Builds the test's application object and runs each private slot, with init and cleanup around
// every test function.
QTEST_MAIN(TestContentScreen)
#include "tst_content_screen.moc"
