// The rules of the catch-up pages against a fake Xtream server: which categories and
// channels are listed, what the search texts filter and what leaving a page clears, how a
// channel row loads its archived guide and what activating it does, and the day strip,
// programme list and player guard of the programmes page.

#include <ctime>
#include <memory>
#include <vector>

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include "blocs/content/content_bloc.h"
#include "fake_http_server.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "test_services.h"
#include "views/reply/reply_channel_loader.h"
#include "views/reply/reply_controller.h"
#include "views/reply/reply_program_controller.h"
#include "views/reply/reply_records.h"
#include "xtream_answers.h"

using namespace Qt::StringLiterals;

namespace {

using namespace xtream_answers;

// News holds two archived channels and one without; Sport none; Kids and Documentary one.
const QJsonArray kCategories{category(u"20"_s, u"News"_s), category(u"21"_s, u"Sport"_s),
                             category(u"22"_s, u"Kids"_s), category(u"23"_s, u"Documentary"_s)};
// The ids are the stream_id values guide requests carry, so News 24 asks for guide "1"; the last
// argument marks an archive, which is why Sport, whose only channel has none, is never listed.
const QJsonArray kStreams{
    stream(1, u"News 24"_s, u"20"_s, true),  stream(2, u"Local"_s, u"20"_s, false),
    stream(3, u"Sport 1"_s, u"21"_s, false), stream(4, u"World News"_s, u"20"_s, true),
    stream(5, u"Cartoons"_s, u"22"_s, true), stream(6, u"Nature"_s, u"23"_s, true)};

// Reduces category rows to their titles, in row order, so whole listings compare in one QCOMPARE.
QStringList titlesOf(const QList<ReplyCategoryRow> &rows)
{
    QStringList out;
    for (const ReplyCategoryRow &row : rows)
        out.append(row.category->title);
    return out;
}

QStringList titlesOf(const QList<ChannelPtr> &channels)
{
    QStringList out;
    for (const ChannelPtr &channel : channels)
        out.append(channel->title);
    return out;
}

// Reduces programmes to their ids, in order.
QStringList idsOf(const QList<ProgramPtr> &programs)
{
    QStringList out;
    for (const ProgramPtr &program : programs)
        out.append(program->id);
    return out;
}

// A half-hour programme starting at start, its timestamps stored as strings of seconds since the
// epoch; with no title given, the title is the Base64 of the id's UTF-8 bytes.
ProgramPtr program(const QString &id, const QDateTime &start, bool archive = true,
                   const QString &title = {})
{
    auto made = std::make_shared<ProgramModel>();
    made->id = id;
    // isNull, not isEmpty: a title passed in, even an empty one, is kept.
    made->title = title.isNull() ? QString::fromLatin1(id.toUtf8().toBase64()) : title;
    made->startTimestamp = QString::number(start.toSecsSinceEpoch());
    made->stopTimestamp = QString::number(start.toSecsSinceEpoch() + 1800);
    made->hasArchive = archive;
    return made;
}

// A local time with no zone, so the day it falls on follows the process time zone.
QDateTime march(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute));
}

} // namespace

// One fake server serves the whole test case, its handler set once in initTestCase; storage,
// settings and the content bloc are rebuilt for each test in init.
class TestReplyController : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestServices> m_services;
    StorageRepository *m_storage = nullptr;
    std::unique_ptr<ContentBloc> m_content;
    FakeHttpServer m_server;
    // Guides by stream id; a missing one answers 404, "hold" keeps the request waiting.
    QHash<QString, QByteArray> m_guides;
    // Responders moved out of the handler so their answer can be written later by releaseHeld;
    // cleanup releases any still waiting.
    std::vector<std::unique_ptr<QHttpServerResponder>> m_held;
    // Counts only guide requests, and init resets it, so a test can check how many guides were
    // asked for.
    int m_guideRequests = 0;

    UtilRepository &util() { return service<UtilRepository>(); }
    const ContentState &state() const { return m_content->state(); }

    // Loads the catalogue and waits for it; all six streams must arrive as channels, including
    // those without an archive.
    void loadCatalogue()
    {
        m_content->loadContents();
        QTRY_COMPARE(state().status, ContentProcessStatus::LOADED);
        QCOMPARE(state().channels.size(), kStreams.size());
    }

    // The first loaded channel with exactly this title, or a null pointer when none matches.
    ChannelPtr channel(const QString &title) const
    {
        for (const ChannelPtr &channel : state().channels) {
            if (channel->title == title)
                return channel;
        }
        return {};
    }

    // Answers every waiting request with the same body, then clears the list so the responders are
    // destroyed.
    void releaseHeld(const QByteArray &body)
    {
        for (auto &responder : m_held)
            responder->write(body, "application/json");
        m_held.clear();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Dispatches on the action query item: categories and streams get the fixed arrays, guide
        // requests are counted and answered from m_guides, and any other action gets an empty
        // array.
        m_server.handle(u"/player_api.php"_s, [this](const QHttpServerRequest &request,
                                                     QHttpServerResponder &&responder) {
            const QUrlQuery query(request.url());
            const QString action = query.queryItemValue(u"action"_s);
            if (action == u"get_live_categories")
                return responder.write(json(kCategories), "application/json");
            if (action == u"get_live_streams")
                return responder.write(json(kStreams), "application/json");
            if (action != u"get_simple_data_table")
                return responder.write("[]", "application/json");
            ++m_guideRequests;
            // value() gives a null QByteArray for a stream with no guide set, which the second
            // branch below answers with 404.
            const QByteArray guide = m_guides.value(query.queryItemValue(u"stream_id"_s));
            if (guide == "hold")
                m_held.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
            else if (guide.isNull())
                responder.write("", "text/plain", QHttpServerResponder::StatusCode::NotFound);
            else
                responder.write(guide, "application/json");
        });
    }

    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        // Storage for profile "p1" must open and report ok before the tests save keys into it.
        QVERIFY(m_storage->initDataStroage(u"p1"_s).ok());
        // The handler reads action and stream_id from the query, so the address built here must
        // lead to /player_api.php on this server.
        appGlobals().xtreamApiUrl =
            m_server.url(u"/player_api.php"_s).toString() + u"?username=u&password=p"_s;
        // A new bloc per test, so its status, search texts and selection start over.
        m_content = std::make_unique<ContentBloc>();
        m_guides.clear();
        m_guideRequests = 0;
    }

    void cleanup()
    {
        // No request may outlive the services it runs on.
        releaseHeld("{}");
        // The waits give released answers time to be delivered; the bloc is destroyed before the
        // services it uses.
        QTest::qWait(50);
        m_content.reset();
        QTest::qWait(20);
        m_services.reset();
        // dayTextIsLocalAndEnglish changes the default locale, so it is put back here even when a
        // row fails.
        QLocale::setDefault(QLocale::c());
    }

    // ---- the categories page ---------------------------------------------------------------

    void categoriesListed_data()
    {
        // Columns: the comma-separated category ids saved as locked, the first search text, and
        // the category titles expected in order.
        QTest::addColumn<QString>("locked");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("titles");
        // clang-format off
        QTest::addRow("archived only, pseudo-categories never")  << QString()  << QString()  << QStringList{u"News"_s, u"Kids"_s, u"Documentary"_s};
        QTest::addRow("locked category left out")                << u"22"_s     << QString()  << QStringList{u"News"_s, u"Documentary"_s};
        // The unknown id 9 changes nothing; News and Documentary are locked, leaving Kids.
        QTest::addRow("several locked")                          << u"23,9,20"_s << QString() << QStringList{u"Kids"_s};
        QTest::addRow("search by title, any letter case")        << QString()  << u"DOC"_s    << QStringList{u"Documentary"_s};
        // "s" matches News, Kids and Sport; Sport has no archive and News is locked, which leaves
        // Kids.
        QTest::addRow("search meets lock")                       << u"20"_s     << u"s"_s     << QStringList{u"Kids"_s};
        QTest::addRow("search matches nothing")                  << QString()  << u"zz"_s     << QStringList();
        QTest::addRow("search on a non-archived category")       << QString()  << u"sport"_s  << QStringList();
        // clang-format on
    }
    void categoriesListed()
    {
        QFETCH(QString, locked);
        QFETCH(QString, search);
        QFETCH(QStringList, titles);
        // The lock list is saved before the controller is made and before the catalogue loads.
        m_storage->saveStringData(StoreKeys::kLockedChannels, locked);
        ReplyController reply(*m_content, *m_storage);
        QSignalSpy loading(&reply, &ReplyController::loadingChanged);
        m_content->loadContents();
        // Only the spinner while the catalogue loads.
        QVERIFY(reply.loading());
        QTRY_COMPARE(state().status, ContentProcessStatus::LOADED);
        QVERIFY(!reply.loading());
        // Exactly two changes: loading on, then off.
        QCOMPARE(loading.size(), 2);
        if (!search.isEmpty()) {
            // The search goes through the bloc, so it is waited for before the categories are
            // read.
            m_content->searchTitle(true, search);
            QTRY_COMPARE(state().searchTitle, search);
        }
        QCOMPARE(titlesOf(reply.categories()), titles);
        QCOMPARE(reply.categoriesModel()->rowCount(), titles.size());
    }

    void categoryRowCarriesItsArchivedChannels()
    {
        ReplyController reply(*m_content, *m_storage);
        loadCatalogue();
        QCOMPARE(titlesOf(reply.categories()),
                 (QStringList{u"News"_s, u"Kids"_s, u"Documentary"_s}));
        // In catalogue order, without the channel that keeps no archive.
        QCOMPARE(titlesOf(reply.categories().first().channels),
                 (QStringList{u"News 24"_s, u"World News"_s}));

        // What QML reads: the count, and a list the channels page reads back.
        QAbstractItemModel *model = reply.categoriesModel();
        // Roles are looked up by name, the way QML reads them.
        const QHash<int, QByteArray> roles = model->roleNames();
        const QModelIndex news = model->index(0, 0);
        QCOMPARE(model->data(news, roles.key("count")).toInt(), 2);
        QCOMPARE(model->data(news, roles.key("categoryId")).toString(), u"20"_s);
        ReplyChannelController channels(*m_content);
        // The channels role value is passed straight back, as the channels page receives it.
        channels.setChannelsValue(model->data(news, roles.key("channels")));
        QCOMPARE(titlesOf(channels.shown()), (QStringList{u"News 24"_s, u"World News"_s}));
        // ... also once the engine has turned it into a script array.
        QVariantList asArray;
        // Index 2 is Documentary, whose only archived channel is Nature.
        for (const ChannelPtr &c : reply.categories().at(2).channels)
            asArray.append(QVariant::fromValue(c));
        channels.setChannelsValue(asArray);
        QCOMPARE(titlesOf(channels.shown()), QStringList{u"Nature"_s});
    }

    // Channel rows load their guide when they are made: a state change that leaves the
    // listed categories alone must not rebuild them.
    void unrelatedStateChangeKeepsTheRows()
    {
        ReplyController reply(*m_content, *m_storage);
        loadCatalogue();
        QSignalSpy resets(reply.categoriesModel(), &QAbstractItemModel::modelReset);
        // Neither selecting a programme nor the second search changes the listed categories, so
        // neither may reset the model; the first search does change them and resets it once.
        m_content->selectProgram(3);
        m_content->searchTitle(false, u"news"_s);
        QTRY_COMPARE(state().secondSearchTitle, u"news"_s);
        QCOMPARE(resets.size(), 0);
        m_content->searchTitle(true, u"kid"_s);
        QTRY_COMPARE(state().searchTitle, u"kid"_s);
        QCOMPARE(resets.size(), 1);
    }

    void categoriesBackClearsOnlyTheFirstSearch()
    {
        ReplyController reply(*m_content, *m_storage);
        loadCatalogue();
        m_content->searchTitle(true, u"news"_s);
        m_content->searchTitle(false, u"world"_s);
        QTRY_COMPARE(state().secondSearchTitle, u"world"_s);
        QTRY_COMPARE(state().searchTitle, u"news"_s);
        QSignalSpy closed(&reply, &ReplyController::closeRequested);
        // closeRequested comes at once, while clearing the first search goes through the bloc and
        // is waited for.
        reply.goBack();
        QCOMPARE(closed.size(), 1);
        QTRY_COMPARE(state().searchTitle, QString());
        QCOMPARE(state().secondSearchTitle, u"world"_s);
        // With the first search gone, all three archived categories are listed again.
        QCOMPARE(reply.categories().size(), 3);
    }

    // ---- the channels page -----------------------------------------------------------------

    void channelsFilteredBySecondSearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("titles");
        // The second search keeps channels of the chosen category whose title contains the text,
        // in any letter case.
        QTest::addRow("no search") << QString() << QStringList{u"News 24"_s, u"World News"_s};
        QTest::addRow("part of a title") << u"worl"_s << QStringList{u"World News"_s};
        QTest::addRow("any letter case") << u"NEWS"_s << QStringList{u"News 24"_s, u"World News"_s};
        QTest::addRow("nothing") << u"sport"_s << QStringList();
    }
    void channelsFilteredBySecondSearch()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, titles);
        ReplyController reply(*m_content, *m_storage);
        loadCatalogue();
        // "ew" leaves News as the only listed category, so first() below is News with its two
        // archived channels.
        m_content->searchTitle(true, u"ew"_s);
        QTRY_COMPARE(state().searchTitle, u"ew"_s);
        ReplyChannelController channels(*m_content);
        channels.setChannels(reply.categories().first().channels);
        if (!search.isEmpty()) {
            m_content->searchTitle(false, search);
            QTRY_COMPARE(state().secondSearchTitle, search);
        }
        QCOMPARE(titlesOf(channels.shown()), titles);
        QCOMPARE(channels.shownModel()->rowCount(), titles.size());
        // The categories page keeps its own search.
        QCOMPARE(state().searchTitle, u"ew"_s);
        QCOMPARE(titlesOf(reply.categories()), QStringList{u"News"_s});

        // Leaving the channels page clears only the second search: both News channels show again
        // and "ew" stays.
        QSignalSpy closed(&channels, &ReplyChannelController::closeRequested);
        channels.goBack();
        QCOMPARE(closed.size(), 1);
        QTRY_COMPARE(state().secondSearchTitle, QString());
        QCOMPARE(state().searchTitle, u"ew"_s);
        QCOMPARE(titlesOf(channels.shown()), (QStringList{u"News 24"_s, u"World News"_s}));
    }

    // ---- one channel row -------------------------------------------------------------------

    void channelRowLoadsItsGuide_data()
    {
        QTest::addColumn<QByteArray>("guide");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("programs");
        // Listing b has no archive (last argument false), so only a and c are expected.
        const QByteArray guide =
            QJsonDocument(QJsonObject{{u"epg_listings"_s,
                                       QJsonArray{listing(u"a"_s, u"2024-03-04 10:00:00"_s,
                                                          u"2024-03-04 11:00:00"_s, true),
                                                  listing(u"b"_s, u"2024-03-04 11:00:00"_s,
                                                          u"2024-03-04 12:00:00"_s, false),
                                                  listing(u"c"_s, u"2024-03-05 09:00:00"_s,
                                                          u"2024-03-05 10:00:00"_s, true)}}})
                .toJson(QJsonDocument::Compact);
        // clang-format off
        QTest::addRow("archived programmes only") << guide               << true  << QStringList{u"a"_s, u"c"_s};
        // An empty guide is never put in m_guides, so the server answers 404; the row still ends
        // loaded with count 0.
        QTest::addRow("guide fails: count 0")     << QByteArray()        << true  << QStringList();
        QTest::addRow("not a guide")              << "<html>"_ba         << true  << QStringList();
        QTest::addRow("nothing archived")         << R"({"epg_listings":[]})"_ba << true << QStringList();
        // "hold" is never answered during the test, so the row stays unloaded with no programmes.
        QTest::addRow("spinner still turns")      << "hold"_ba           << false << QStringList();
        // clang-format on
    }
    void channelRowLoadsItsGuide()
    {
        QFETCH(QByteArray, guide);
        QFETCH(bool, loaded);
        QFETCH(QStringList, programs);
        loadCatalogue();
        if (!guide.isEmpty())
            m_guides.insert(u"1"_s, guide);
        ReplyChannelLoader row(service<ContentRepository>(), util());
        row.setChannelValue(QVariant::fromValue(channel(u"News 24"_s)));
        QCOMPARE(row.title(), u"News 24"_s);
        QVERIFY(!row.isLoaded());
        // Called twice while the first request is out, yet only one request may reach the server.
        row.loadProgram();
        row.loadProgram();
        QTRY_COMPARE(m_guideRequests, 1);
        if (loaded)
            QTRY_VERIFY(row.isLoaded());
        else
            QTest::qWait(100);
        QCOMPARE(row.isLoaded(), loaded);
        QCOMPARE(idsOf(row.programs()), programs);
        QCOMPARE(row.count(), programs.size());

        // With no programmes, goToPrograms shows a toast and sends nothing; otherwise openPrograms
        // carries the channel and its programme list.
        QSignalSpy opened(&row, &ReplyChannelLoader::openPrograms);
        row.goToPrograms();
        if (programs.isEmpty()) {
            QCOMPARE(opened.size(), 0);
            QCOMPARE(util().toasts().text(), u"Failed to load programs"_s);
        } else {
            QCOMPARE(opened.size(), 1);
            QCOMPARE(opened.first().at(0).value<ChannelPtr>(), channel(u"News 24"_s));
            // recordsFrom turns the signal's second argument back into a list of programmes.
            QCOMPARE(idsOf(recordsFrom<ProgramPtr>(opened.first().at(1))), programs);
            QVERIFY(!util().toasts().active());
        }
        // Loaded once, however often the row asks.
        row.loadProgram();
        QTest::qWait(50);
        QCOMPARE(m_guideRequests, 1);
    }

    // The row scrolled away before its guide came: the answer is dropped.
    void lateGuideForAGoneRowIsDropped()
    {
        loadCatalogue();
        // The guide of World News (stream 4) is held, so the row's request waits on the server.
        m_guides.insert(u"4"_s, "hold");
        auto row = std::make_unique<ReplyChannelLoader>(service<ContentRepository>(), util());
        row->setChannel(channel(u"World News"_s));
        row->loadProgram();
        QTRY_COMPARE(m_held.size(), size_t(1));
        // The row is destroyed while its request is still held; only then is the answer released.
        row.reset();
        releaseHeld(
            QJsonDocument(QJsonObject{{u"epg_listings"_s,
                                       QJsonArray{listing(u"a"_s, u"2024-03-04 10:00:00"_s,
                                                          u"2024-03-04 11:00:00"_s, true)}}})
                .toJson(QJsonDocument::Compact));
        // Gives the late answer time to be delivered; the test checks that this delivery runs
        // through with the row gone.
        QTest::qWait(150);
    }

    // ---- the programmes page ---------------------------------------------------------------

    void daysInOrderOfFirstAppearance_data()
    {
        // Columns: the programmes, the day texts in order of first appearance, and the ids of day
        // 0's programmes.
        QTest::addColumn<QList<ProgramPtr>>("programs");
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QStringList>("firstDay");
        // a at 22:00 and b at 23:30 on 3 March, c at 00:30 on 4 March, d on 5 March: three days,
        // the first holding a and b.
        QTest::addRow("3, 4 and 5 March")
            << QList<ProgramPtr>{program(u"a"_s, march(3, 22)), program(u"b"_s, march(3, 23, 30)),
                                 program(u"c"_s, march(4, 0, 30)), program(u"d"_s, march(5, 9))}
            << QStringList{u"03 Mar, 2024"_s, u"04 Mar, 2024"_s, u"05 Mar, 2024"_s}
            << QStringList{u"a"_s, u"b"_s};
        // 5 March comes first because programme a does; day 0 then holds a and c in guide order.
        QTest::addRow("guide out of order")
            << QList<ProgramPtr>{program(u"a"_s, march(5, 9)), program(u"b"_s, march(3, 22)),
                                 program(u"c"_s, march(5, 8))}
            << QStringList{u"05 Mar, 2024"_s, u"03 Mar, 2024"_s} << QStringList{u"a"_s, u"c"_s};
        QTest::addRow("no programmes") << QList<ProgramPtr>() << QStringList() << QStringList();
    }
    void daysInOrderOfFirstAppearance()
    {
        QFETCH(QList<ProgramPtr>, programs);
        QFETCH(QStringList, days);
        QFETCH(QStringList, firstDay);
        ReplyProgramController page(*m_content, util());
        page.setData(std::make_shared<ChannelModel>(), programs);
        // Called after setData, as in every test here; it fills days, day 0's programmes and the
        // content state's list.
        page.start();
        QCOMPARE(page.days(), days);
        QCOMPARE(page.selectedDay(), 0);
        QCOMPARE(idsOf(page.dayPrograms()), firstDay);
        // The player steps through the same list.
        QVERIFY(state().programs.has_value());
        QCOMPARE(idsOf(*state().programs), firstDay);
        // No programme is selected yet, so -1.
        QCOMPARE(page.selectedProgramIndex(), -1);
    }

    void dayTextIsLocalAndEnglish_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QString>("day");
        // Times in UTC, so the local day depends on TZ: 06:00 UTC on 4 March is 22:00 on 3 March
        // in Los Angeles (UTC-8), and 12:30 UTC is 01:30 on 5 March in Auckland (UTC+13).
        const QDateTime morning(QDate(2024, 3, 4), QTime(6, 0), Qt::UTC);
        const QDateTime noon(QDate(2024, 3, 4), QTime(12, 30), Qt::UTC);
        // clang-format off
        QTest::addRow("UTC")                   << "UTC"_ba                 << u"en_US"_s << morning << u"04 Mar, 2024"_s;
        // A French default locale still gives the English month.
        QTest::addRow("French locale")         << "UTC"_ba                 << u"fr_FR"_s << morning << u"04 Mar, 2024"_s;
        QTest::addRow("still 3 March in L.A.") << "America/Los_Angeles"_ba << u"en_US"_s << morning << u"03 Mar, 2024"_s;
        QTest::addRow("already 5 March in NZ") << "Pacific/Auckland"_ba    << u"de_DE"_s << noon    << u"05 Mar, 2024"_s;
        // clang-format on
    }
    void dayTextIsLocalAndEnglish()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, locale);
        QFETCH(QDateTime, start);
        QFETCH(QString, day);
        const QByteArray saved = qgetenv("TZ");
        // TZ is set and tzset called so local time follows the row's zone; both are restored
        // before the comparison, so a failing row does not leave the zone changed.
        qputenv("TZ", zone);
        tzset();
        QLocale::setDefault(QLocale(locale));
        const QString text = ReplyProgramController::getDayStr(*program(u"a"_s, start));
        qputenv("TZ", saved);
        tzset();
        QCOMPARE(text, day);
    }

    void selectDayShowsItsProgrammes()
    {
        ReplyProgramController page(*m_content, util());
        // Days: 3 March (a), 4 March (b, d), 5 March (c); day 1 is 4 March, holding b and d in
        // list order.
        page.setData(std::make_shared<ChannelModel>(),
                     {program(u"a"_s, march(3, 22)), program(u"b"_s, march(4, 1)),
                      program(u"c"_s, march(5, 9)), program(u"d"_s, march(4, 2))});
        page.start();
        // A programme is selected first so the test can see the day change clear it.
        m_content->selectProgram(0);
        QTRY_COMPARE(page.selectedProgramIndex(), 0);
        QSignalSpy scrolled(&page, &ReplyProgramController::scrollToTop);
        QSignalSpy resets(page.dayProgramsModel(), &QAbstractItemModel::modelReset);
        page.selectDay(1);
        QCOMPARE(page.selectedDay(), 1);
        QCOMPARE(idsOf(page.dayPrograms()), (QStringList{u"b"_s, u"d"_s}));
        QCOMPARE(resets.size(), 1);
        // The content state's list follows the chosen day, for the player.
        QCOMPARE(idsOf(*state().programs), (QStringList{u"b"_s, u"d"_s}));
        // The new list has no selected programme yet.
        QTRY_COMPARE(page.selectedProgramIndex(), -1);
        // Scrolled back to the top once the list has settled.
        QCOMPARE(scrolled.size(), 0);
        QTRY_COMPARE(scrolled.size(), 1);

        // An index past the last day is ignored; day 1 stays selected.
        page.selectDay(7);
        QCOMPARE(page.selectedDay(), 1);
    }

    void programmeRowTexts_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        // A title that is Base64 of valid UTF-8 is shown decoded; plain text, and Base64 whose
        // bytes are not valid UTF-8, are shown as given.
        QTest::addRow("Base64 of UTF-8") << u"TWF0aW7DqWU="_s << u"Matinée"_s;
        QTest::addRow("not Base64") << u"Evening news!"_s << u"Evening news!"_s;
        QTest::addRow("Base64 of bad UTF-8") << u"/w=="_s << u"/w=="_s;
    }
    void programmeRowTexts()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        ReplyProgramController page(*m_content, util());
        const ProgramPtr made = program(u"a"_s, march(4, 10), true, title);
        page.setData(std::make_shared<ChannelModel>(), {made});
        page.start();
        QAbstractItemModel *model = page.dayProgramsModel();
        const QHash<int, QByteArray> roles = model->roleNames();
        const QModelIndex row = model->index(0, 0);
        QCOMPARE(model->data(row, roles.key("title")).toString(), shown);
        // Start and stop texts must be what UtilRepository::getProgramTime makes of the stored
        // timestamps.
        QCOMPARE(model->data(row, roles.key("startTime")).toString(),
                 *util().getProgramTime(made->startTimestamp));
        QCOMPARE(model->data(row, roles.key("stopTime")).toString(),
                 *util().getProgramTime(made->stopTimestamp));
    }

    // Each step: "p<i>" presses programme i, "c" closes the player page, "w" waits for
    // the press to settle. Then: player pages opened, toasts shown.
    void goToPlayer_data()
    {
        // Columns: the steps, the number of player pages opened, and the toast text expected
        // afterwards.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("opened");
        QTest::addColumn<QString>("toast");
        // clang-format off
        QTest::addRow("archived programme")         << QStringList{u"p0"_s, u"w"_s}                  << 1 << QString();
        QTest::addRow("no archive: toast")          << QStringList{u"p1"_s, u"w"_s}                  << 0 << u"Unavailable to play the program"_s;
        // A second press within the settle time opens nothing more.
        QTest::addRow("pressed twice quickly")      << QStringList{u"p0"_s, u"p0"_s, u"w"_s}         << 1 << QString();
        // While the player page is open, another press opens nothing.
        QTest::addRow("twice, player still open")   << QStringList{u"p0"_s, u"w"_s, u"p2"_s, u"w"_s} << 1 << QString();
        // playerClosed allows a push again, so the second press opens a second page.
        QTest::addRow("again after the player")     << QStringList{u"p0"_s, u"w"_s, u"c"_s, u"p2"_s, u"w"_s} << 2 << QString();
        // Index 9 is past the three programmes: nothing opens and no toast shows.
        QTest::addRow("out of range")               << QStringList{u"p9"_s, u"w"_s}                  << 0 << QString();
        // clang-format on
    }
    void goToPlayer()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, opened);
        QFETCH(QString, toast);
        ReplyProgramController page(*m_content, util());
        page.setData(std::make_shared<ChannelModel>(),
                     {program(u"a"_s, march(4, 10)), program(u"b"_s, march(4, 11), false),
                      program(u"c"_s, march(4, 12))});
        page.start();
        QSignalSpy players(&page, &ReplyProgramController::openPlayer);
        int lastPressed = -1;
        for (const QString &step : std::as_const(steps)) {
            if (step == u"w") {
                // The settle time plus a 30 ms margin, so the press has surely been handled.
                QTest::qWait(ReplyProgramController::kSettleMs + 30);
            } else if (step == u"c") {
                page.playerClosed();
                QVERIFY(page.canPush());
            } else {
                // "p9" gives index 9.
                lastPressed = step.mid(1).toInt();
                page.goToPlayer(lastPressed);
                // The content state knows the choice at once, for the player to read.
                QCOMPARE(state().selectedProgramIndex, lastPressed);
            }
        }
        QCOMPARE(players.size(), opened);
        // After any open, pushing stays blocked until the player is closed again; with nothing
        // opened it is still allowed.
        QCOMPARE(page.canPush(), opened == 0);
        // The page keeps the last pressed index, even for a programme without archive or past the
        // end.
        QCOMPARE(page.selectedProgramIndex(), lastPressed);
        QCOMPARE(util().toasts().text(), toast);
    }

    void programmesBackClearsTheSelection()
    {
        ReplyProgramController page(*m_content, util());
        page.setData(std::make_shared<ChannelModel>(), {program(u"a"_s, march(4, 10))});
        page.start();
        page.goToPlayer(0);
        QCOMPARE(state().selectedProgramIndex, 0);
        QSignalSpy closed(&page, &ReplyProgramController::closeRequested);
        // Leaving the page clears the selection both in the content state and on the page.
        page.goBack();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(state().selectedProgramIndex, -1);
        QCOMPARE(page.selectedProgramIndex(), -1);
    }
};

QTEST_MAIN(TestReplyController)
#include "tst_reply_controller.moc"
