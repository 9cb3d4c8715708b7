// The rules of the live TV page, the live and catch-up player and the player overlay: which
// channels are listed, the default category, selection and stepping, the full-window
// switch and back rule, late guide answers, the catch-up popup, the stream address rule,
// the overlay's status, keys, controls timing and "Live" mark, and the track chooser.

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "blocs/content/content_bloc.h"
#include "fake_http_server.h"
#include "player/mpv_player.h"
#include "repositories/content/content_repository.h"
#include "repositories/player/player_repository.h"
#include "repositories/player/track_choice.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_globals.h"
#include "test_services.h"
#include "views/channels/channel_player_controller.h"
#include "views/channels/channels_controller.h"
#include "views/widgets/player_control_bar_controller.h"

using namespace Qt::StringLiterals;

namespace {

// Builds a shared channel record with only the id, title, category id and liked flag set; every
// other field keeps its default, so tests that need an extension or a stream address set them
// afterwards, as streamAddress does.
ChannelPtr channel(const QString &id, const QString &title, const QString &category,
                   bool liked = false)
{
    auto record = std::make_shared<ChannelModel>();
    record->id = id;
    record->title = title;
    record->categoryId = category;
    record->liked = liked;
    return record;
}

// Flattens channels to their titles in list order, so one QCOMPARE checks both which channels are
// listed and their order; an empty list gives an empty QStringList.
QStringList titles(const QList<ChannelPtr> &channels)
{
    QStringList out;
    for (const ChannelPtr &record : channels)
        out.append(record->title);
    return out;
}

// Start and stop are kept as decimal strings of epoch seconds, the form the guide records use. The
// title is the base64 of the id, so code that decodes titles shows the id again: in
// overlayProgrammeLines the entry with id "P3" is expected to show as "P3". Archive defaults to
// true.
ProgramPtr program(const QString &id, qint64 start, qint64 stop, bool archive = true)
{
    auto record = std::make_shared<ProgramModel>();
    record->id = id;
    // Base64 output is plain ASCII, so reading it as Latin-1 loses nothing.
    record->title = QString::fromLatin1(id.toUtf8().toBase64());
    record->startTimestamp = QString::number(start);
    record->stopTimestamp = QString::number(stop);
    record->hasArchive = archive;
    return record;
}

// Four categories: the two personal lists, then News and Sports.
const QByteArray kPlaylist = "#EXTM3U\n"
                             "#EXTINF:-1 group-title=\"News\",World NEWS\nhttp://s/live/1.ts\n"
                             "#EXTINF:-1 group-title=\"News\",Business\nhttp://s/live/2.ts\n"
                             "#EXTINF:-1 group-title=\"News\",Newsline\nhttp://s/live/3.ts\n"
                             "#EXTINF:-1 group-title=\"Sports\",Arena\nhttp://s/live/4.ts\n"
                             "#EXTINF:-1 group-title=\"Sports\",Stadium\nhttp://s/live/5.ts\n"_ba;

// Five channels in a fixed order for the static shownChannels checks: category "a" holds ids 1, 2,
// 4 and 5, category "b" holds id 3, and ids 2 and 5 are liked. The mixed-case titles "zeta",
// "Alpha" and "World NEWS" are what show whether sorting and search ignore case.
const QList<ChannelPtr> kCatalogue{
    channel(u"1"_s, u"zeta"_s, u"a"_s),           channel(u"2"_s, u"Alpha"_s, u"a"_s, true),
    channel(u"3"_s, u"beta"_s, u"b"_s),           channel(u"4"_s, u"World NEWS"_s, u"a"_s),
    channel(u"5"_s, u"Newsline"_s, u"a"_s, true),
};

} // namespace

// The server routes are registered once for the class. init and cleanup give each test its own
// services, storage profile and content bloc, so watched lists, favourites and held guide answers
// from one test do not reach the next.
class TestLiveScreens : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and destroyed in cleanup; m_storage points into it, so it is reset only
    // after the content bloc.
    std::unique_ptr<TestServices> m_services;
    // Borrowed from m_services and not owned; it is valid only between init and cleanup.
    StorageRepository *m_storage = nullptr;
    std::unique_ptr<ContentBloc> m_content;
    FakeHttpServer m_server;
    // Guide requests held back, by stream id.
    std::map<QString, QHttpServerResponder> m_held;
    // Stream ids whose guide requests the handler parks in m_held instead of answering. init
    // clears it, so by default every request is answered at once.
    QStringList m_holdIds;

    // Looks the repository up in the current test's services, so it must not be called before init
    // or after cleanup.
    static UtilRepository &util() { return service<UtilRepository>(); }

    // Where the fake guide's times are built from (0: the real clock), and how far past it
    // the server's clock is, which decides the archive marks.
    qint64 m_guideBase = 0;
    // Lets programmes that end after the guide's base count as archived. This mimics the server's
    // clock moving on while m_guideBase, and so the programme times, stay fixed.
    qint64 m_serverAhead = 0;

    // A guide with one programme before the one on air now and one after it; what has
    // ended by the server's clock is archived.
    QByteArray guideNow() const
    {
        // A base of 0 means the real clock. A pinned base keeps every later answer built around
        // the same instant, which is what guideFollowsTheClock needs.
        const qint64 now = m_guideBase ? m_guideBase : QDateTime::currentSecsSinceEpoch();
        QJsonArray listings;
        for (int i = -1; i < 2; ++i) {
            // With now = N: i = -1 gives N-2400..N-600 (id 99), i = 0 gives N-600..N+1200 (id 100,
            // on air), and i = 1 gives N+1200..N+3000 (id 101). With m_serverAhead at 0, only 99
            // is archived; at 1200, 100 is archived too, because its stop N+1200 is <= N+1200.
            const qint64 start = now - 600 + i * 1800;
            const qint64 stop = start + 1800;
            // fromSecsSinceEpoch gives local time, so the guide's wall-clock strings are in this
            // machine's time zone.
            const auto wall = [](qint64 seconds) {
                return QDateTime::fromSecsSinceEpoch(seconds).toString(u"yyyy-MM-dd HH:mm:ss"_s);
            };
            // Every entry has the same title. has_archive is sent as the integer 1 or 0, not as a
            // JSON boolean.
            listings.append(QJsonObject{{u"id"_s, QString::number(100 + i)},
                                        {u"title"_s, u"TmV3cw=="_s},
                                        {u"start"_s, wall(start)},
                                        {u"end"_s, wall(stop)},
                                        {u"has_archive"_s, stop <= now + m_serverAhead ? 1 : 0}});
        }
        // The listings are wrapped under "epg_listings" and written as compact JSON.
        return QJsonDocument(QJsonObject{{u"epg_listings"_s, listings}})
            .toJson(QJsonDocument::Compact);
    }

    // Points the bloc at the fake playlist and waits until its status is LOADED; QTRY_COMPARE
    // fails the check if that does not happen within its default timeout.
    void loadCatalogue()
    {
        m_content->loadContents(m_server.url(u"/list.m3u"_s).toString());
        QTRY_COMPARE(m_content->state().status, ContentProcessStatus::LOADED);
    }

    // Builds a new page controller over the shared bloc, content repository, storage and util each
    // time it is called. The page reads the bloc's current selection when it is built, so tests
    // set the selection before calling this.
    std::unique_ptr<ChannelsController> makePage()
    {
        return std::make_unique<ChannelsController>(*m_content, service<ContentRepository>(),
                                                    *m_storage, util(), nullptr);
    }

private Q_SLOTS:
    // The handler reads m_holdIds and, through guideNow, m_guideBase and m_serverAhead at request
    // time. Per-test changes to them therefore apply without registering the route again.
    void initTestCase()
    {
        m_server.reply(u"/list.m3u"_s, 200, kPlaylist, "audio/x-mpegurl");
        m_server.handle(u"/player_api.php"_s, [this](const QHttpServerRequest &request,
                                                     QHttpServerResponder &&responder) {
            // stream_id only decides whether the answer is held. The body is the same guideNow()
            // for every channel.
            const QString id = QUrlQuery(request.url()).queryItemValue(u"stream_id"_s);
            if (m_holdIds.contains(id)) {
                // The responder is moved into the map and answered later by the test.
                // std::map::emplace keeps the first one if the same id is already held.
                m_held.emplace(id, std::move(responder));
                return;
            }
            responder.write(guideNow(), "application/json");
        });
    }

    // Each test gets a fresh services object and the storage profile "p1". Xtream mode is pointed
    // at the fake player_api with the credentials in the query, so every guide request reaches the
    // handler above.
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        QVERIFY(m_storage->initDataStroage(u"p1"_s).ok());
        appGlobals().xtreamApiUrl =
            m_server.url(u"/player_api.php"_s).toString() + u"?username=u&password=p"_s;
        // Xtream mode by default; streamAddress sets this per row.
        appGlobals().isM3u = false;
        m_content = std::make_unique<ContentBloc>();
        m_holdIds.clear();
        m_guideBase = 0;
        m_serverAhead = 0;
    }
    // Held responders are dropped first and the bloc next, while the services they use still
    // exist. The services go last.
    void cleanup()
    {
        m_held.clear();
        m_content.reset();
        // Runs the event loop for 20 ms between dropping the bloc and destroying the services.
        QTest::qWait(20);
        m_services.reset();
    }

    // Exercises the static filter alone, without loading a playlist: the category id, the sort
    // key, the watched ids and the search text are all given directly.
    void shownChannels_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("watched");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // Category "a" in catalogue order is ids 1, 2, 4 and 5.
        QTest::addRow("category in catalogue order")
            << u"a"_s << QString() << QStringList() << QString()
            << QStringList{u"zeta"_s, u"Alpha"_s, u"World NEWS"_s, u"Newsline"_s};
        // Ignoring case, the order is Alpha < Newsline < World NEWS < zeta; a case-sensitive sort
        // would put the capitals before "zeta".
        QTest::addRow("a-z ignores letter case")
            << u"a"_s << u"a-z"_s << QStringList() << QString()
            << QStringList{u"Alpha"_s, u"Newsline"_s, u"World NEWS"_s, u"zeta"_s};
        QTest::addRow("z-a") << u"a"_s << u"z-a"_s << QStringList() << QString()
                             << QStringList{u"zeta"_s, u"World NEWS"_s, u"Newsline"_s, u"Alpha"_s};
        // A sort key the filter does not know leaves the list as it came.
        QTest::addRow("unknown sort keeps the catalogue order")
            << u"a"_s << u"newest"_s << QStringList() << QString()
            << QStringList{u"zeta"_s, u"Alpha"_s, u"World NEWS"_s, u"Newsline"_s};
        // The watched ids come in viewing order 5, 3, 1, but the result follows the catalogue: id
        // 1 (zeta), id 3 (beta), id 5 (Newsline).
        QTest::addRow("recent in catalogue order, not viewing order")
            << u"recent"_s << QString() << QStringList{u"5"_s, u"3"_s, u"1"_s} << QString()
            << QStringList{u"zeta"_s, u"beta"_s, u"Newsline"_s};
        // Only ids 2 and 5 carry the liked flag.
        QTest::addRow("favorites") << u"favorites"_s << QString() << QStringList() << QString()
                                   << QStringList{u"Alpha"_s, u"Newsline"_s};
        // "news" matches "World NEWS" and "Newsline" regardless of case; zeta and Alpha drop out.
        QTest::addRow("search keeps both news channels")
            << u"a"_s << QString() << QStringList() << u"news"_s
            << QStringList{u"World NEWS"_s, u"Newsline"_s};
        // Category "b" holds only beta, which does not match, so the result is empty.
        QTest::addRow("search finds nothing")
            << u"b"_s << QString() << QStringList() << u"news"_s << QStringList();
    }
    void shownChannels()
    {
        QFETCH(QString, category);
        QFETCH(QString, sort);
        QFETCH(QStringList, watched);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        QCOMPARE(
            titles(ChannelsController::shownChannels(kCatalogue, category, sort, watched, search)),
            expected);
    }

    // -1 lists the first real category without highlighting a row; a locked category is
    // never listed.
    void defaultAndLockedCategories_data()
    {
        // In kPlaylist's categories, positions 0 and 1 are the two personal lists, 2 is News and 3
        // is Sports.
        QTest::addColumn<int>("categoryIndex");
        QTest::addColumn<QString>("locked");
        QTest::addColumn<QStringList>("expected");
        // -1 falls back to position 2, News, whose channels are listed in playlist order.
        QTest::addRow("-1: the third entry")
            << -1 << QString() << QStringList{u"World NEWS"_s, u"Business"_s, u"Newsline"_s};
        QTest::addRow("an index") << 3 << QString() << QStringList{u"Arena"_s, u"Stadium"_s};
        // Position 9 is past the end, so the first entry, a personal list, is used; it is empty on
        // a fresh profile.
        QTest::addRow("past the end: the first") << 9 << QString() << QStringList();
        // With News hidden, Sports moves up to the third entry, so the fallback for -1 lists it.
        QTest::addRow("News locked: Sports is third")
            << -1 << u"News"_s << QStringList{u"Arena"_s, u"Stadium"_s};
    }
    void defaultAndLockedCategories()
    {
        QFETCH(int, categoryIndex);
        QFETCH(QString, locked);
        QFETCH(QStringList, expected);
        // The catalogue is loaded first because the lock is stored by the id the parser gave the
        // category, which is only known after parsing.
        loadCatalogue();
        if (!locked.isEmpty()) {
            // The category id the parser gave News.
            QString id;
            for (const CategoryPtr &category : m_content->state().channelCategories) {
                if (category->title == locked)
                    id = category->id;
            }
            QVERIFY(!id.isEmpty());
            // The locked list is stored as comma-prefixed ids; here it holds one.
            m_storage->saveStringData(StoreKeys::kLockedChannels, u","_s + id);
        }
        // true selects a category position; false, used further down, selects a channel position.
        m_content->selectContent(true, categoryIndex);
        auto page = makePage();
        QCOMPARE(titles(page->channels()), expected);
        // The page keeps the requested index as it was given, even -1 or 9; only what it lists
        // falls back.
        QCOMPARE(page->selectedCategoryIndex(), categoryIndex);
        QStringList listed;
        for (const CategoryPtr &category : page->categories())
            listed.append(category->title);
        // In the rows without a lock, locked is empty, and no category title is empty, so the
        // check is false there too.
        QCOMPARE(listed.contains(locked), false);
        // When anything is listed, the selected channel is the first listed one.
        if (!expected.isEmpty())
            QCOMPARE(page->selectedChannel()->title, expected.first());
    }

    void selectionStepsAndFullWindow()
    {
        loadCatalogue();
        auto page = makePage();
        // The page opens on News with its first channel shown and no highlighted row (-1).
        QCOMPARE(page->selectedChannel()->title, u"World NEWS"_s);
        QCOMPARE(page->selectedChannelIndex(), -1);

        // Previous on the first does nothing; next moves and records the channel as watched.
        m_content->selectContent(false, 0);
        // The channel row is 0, so stepping back stays on the first channel.
        page->skip(false);
        QCOMPARE(page->selectedChannel()->title, u"World NEWS"_s);
        page->skip(true);
        QCOMPARE(page->selectedChannel()->title, u"Business"_s);
        // The watched record is written asynchronously, so the check is retried until it appears.
        QTRY_VERIFY(m_storage->getWatchedContents(ContentsType::channel)
                        .contains(page->selectedChannel()->id));
        page->skip(true);
        // Newsline is the last of News's three channels, so this step does nothing.
        page->skip(true); // the last: nothing
        QCOMPARE(page->selectedChannel()->title, u"Newsline"_s);
        QCOMPARE(m_content->state().selectedContentIndex, 2);

        // Another row only switches the preview; the selected one goes full window.
        page->selectChannel(0);
        // The first select of a different row only changes the preview; selecting the same row
        // again opens the full window.
        QCOMPARE(page->selectedChannel()->title, u"World NEWS"_s);
        QVERIFY(!page->showFullPlayer());
        page->selectChannel(0);
        QVERIFY(page->showFullPlayer());
        // While the full window is open, the page reports no way back.
        QVERIFY(!page->canGoBack());

        // While full window, the page's back does nothing; the player's back returns.
        QSignalSpy closes(page.get(), &ChannelsController::closeRequested);
        // In full window, the page's back returns false and emits nothing. After leaveFullPlayer,
        // back returns true, emits closeRequested once and resets the bloc's category to -1.
        QVERIFY(!page->goBack());
        page->leaveFullPlayer();
        QVERIFY(page->goBack());
        QCOMPARE(closes.size(), 1);
        QCOMPARE(m_content->state().selectedCategoryIndex, -1);
    }

    // The selected row is an index into the list as it was; a search may have shortened the
    // list since. Stepping from there stays inside the list or does nothing.
    void skipStaysInsideTheShownList_data()
    {
        // selected is the channel row given to the bloc before the page is built; the search is
        // applied after, so the row can point past the shortened list.
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("next");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedIndex");
        // Row 10 in a list of two: neither direction moves and the bloc keeps 10, while the page
        // shows the list's first channel.
        QTest::addRow("previous from row 10 of two")
            << 10 << u"news"_s << false << u"World NEWS"_s << 10;
        QTest::addRow("next from row 10 of two")
            << 10 << u"news"_s << true << u"World NEWS"_s << 10;
        // From no row, previous does nothing and next goes to row 0.
        QTest::addRow("previous with no row") << -1 << QString() << false << u"World NEWS"_s << -1;
        QTest::addRow("next with no row: the first")
            << -1 << QString() << true << u"World NEWS"_s << 0;
        // "news" inside News leaves World NEWS and Newsline, so next from row 0 is Newsline at row
        // 1.
        QTest::addRow("next inside the search") << 0 << u"news"_s << true << u"Newsline"_s << 1;
        // "newsline" leaves one channel; row 2 is past its end, so previous does nothing.
        QTest::addRow("previous from row 2 of one")
            << 2 << u"newsline"_s << false << u"Newsline"_s << 2;
    }
    void skipStaysInsideTheShownList()
    {
        QFETCH(int, selected);
        QFETCH(QString, search);
        QFETCH(bool, next);
        QFETCH(QString, expected);
        QFETCH(int, expectedIndex);
        loadCatalogue();
        m_content->selectContent(false, selected);
        auto page = makePage();
        if (!search.isEmpty()) {
            // The search is applied asynchronously; the test waits until the bloc's state holds
            // it.
            m_content->searchTitle(true, search);
            QTRY_COMPARE(m_content->state().searchTitle, search);
        }
        // Stepping is tried with the page in full window, as the player would do it.
        page->enterFullPlayer();
        page->skip(next);
        QCOMPARE(page->selectedChannel()->title, expected);
        QCOMPARE(m_content->state().selectedContentIndex, expectedIndex);
    }

    // A search hit whose category is hidden opens the page with category position -1 and the
    // hit's position in its own category: the default category is listed and the channel at
    // that position in it is shown, or the first one.
    void searchHitInAHiddenCategory_data()
    {
        // position is the channel position the bloc holds while the category position is -1.
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("expected");
        QTest::addRow("position inside the default category") << 1 << u"Business"_s;
        // Position 7 is past News's three channels, so the first one is shown.
        QTest::addRow("position past its end") << 7 << u"World NEWS"_s;
    }
    void searchHitInAHiddenCategory()
    {
        QFETCH(int, position);
        QFETCH(QString, expected);
        loadCatalogue();
        // The category goes to a real position and then to -1, as when a search hit in a hidden
        // category is opened.
        m_content->selectContent(true, 3);
        m_content->selectContent(true, -1);
        m_content->selectContent(false, position);
        auto page = makePage();
        QCOMPARE(page->selectedCategoryIndex(), -1);
        QCOMPARE(page->selectedChannel()->title, expected);
        // Stepping back and then forward from that fallback still leaves a channel shown.
        page->skip(false);
        page->skip(true);
        QVERIFY(page->hasChannel());
    }

    // The page's clock is a 12-hour one with the marker in capitals, as every other clock.
    void clockText()
    {
        loadCatalogue();
        auto page = makePage();
        // The pattern allows hours 01 to 12 with a leading zero, minutes 00 to 59, one space and
        // AM or PM in capitals. QVERIFY2 prints the actual text if it does not match.
        static const QRegularExpression pattern(u"^(0[1-9]|1[0-2]):[0-5][0-9] (AM|PM)$"_s);
        QVERIFY2(pattern.match(page->clockText()).hasMatch(), qPrintable(page->clockText()));
    }

    // Nothing is shown on an empty category, so nothing is recorded; the first channel
    // shown after it is.
    void emptyCategoryRecordsNothing()
    {
        loadCatalogue();
        // Position 1 is a personal list that is empty on a fresh profile.
        m_content->selectContent(true, 1); // favorites: none yet
        auto page = makePage();
        QVERIFY(!page->hasChannel());
        // The preview's overlay is given what the page shows.
        PlayerControlBarController bar(*m_content, nullptr, nullptr, service<PlayerRepository>(),
                                       util());
        bar.setType(int(ContentsType::channel));
        bar.setContent(page->selectedChannelValue());
        bar.start();
        // Absence cannot be polled for, so a fixed 50 ms gives any record time to be written
        // before the check.
        QTest::qWait(50);
        QCOMPARE(m_storage->getWatchedContents(ContentsType::channel), QStringList());

        // Position 2 is News, with three channels.
        page->selectCategory(2);
        QTRY_COMPARE(page->channels().size(), 3);
        page->selectChannel(1);
        bar.setContent(page->selectedChannelValue());
        const QString shown = page->selectedChannel()->id;
        QTRY_VERIFY(m_storage->getWatchedContents(ContentsType::channel).contains(shown));
        // One record per overlay: another channel chosen in the preview is not recorded.
        page->selectChannel(2);
        bar.setContent(page->selectedChannelValue());
        QTest::qWait(50);
        QCOMPARE(m_storage->getWatchedContents(ContentsType::channel),
                 (QStringList{shown, QString()}));
    }

    // Liking is written asynchronously, so both flips are polled.
    void favouriteButtonFlipsTheMark()
    {
        loadCatalogue();
        auto page = makePage();
        QVERIFY(!page->liked());
        page->toggleFavorite();
        QTRY_VERIFY(page->liked());
        QVERIFY(m_storage->getFavoriteContents(ContentsType::channel)
                    .contains(page->selectedChannel()->id));
        page->toggleFavorite();
        QTRY_VERIFY(!page->liked());
    }

    void lateGuideAnswerIsDropped()
    {
        loadCatalogue();
        // The first channel's guide request is held, and the page opens on that channel, so it
        // asks for that guide first.
        const QString first = m_content->state().channels.at(0)->id;
        m_holdIds = {first};
        auto page = makePage();
        // Waits until the request has reached the server and is parked.
        QTRY_VERIFY(m_held.count(first) == 1);
        // The second channel's guide is answered at once, so the page loads it and shows its three
        // entries.
        page->selectChannel(1);
        QTRY_VERIFY(page->programsLoaded());
        const ProgramPtr current = page->currentProgram();
        QVERIFY(current);
        QCOMPARE(page->selectedChannel()->programs.size(), 3);

        // The first channel's answer arrives now: nothing changes.
        m_held.at(first).write(guideNow(), "application/json");
        // A fixed wait, since the check below is that nothing happens.
        QTest::qWait(200);
        QCOMPARE(page->currentProgram(), current);
        QCOMPARE(page->selectedChannel()->title, u"Business"_s);
        // The late answer is not stored on the first channel's record either.
        QVERIFY(m_content->state().channels.at(0)->programs.isEmpty());
    }

    void catchUpPopupListsTodayAndChecksArchive()
    {
        // The popup lists today's programmes, and the guide of the fake server is built
        // around the real clock: near midnight some of its programmes are another day's.
        const QDateTime now = QDateTime::currentDateTime();
        // The fake guide spans now-2400 to now+3000, and the popup lists only today's programmes,
        // so the test skips when either end falls on another date.
        if (now.addSecs(-2400).date() != now.date() || now.addSecs(3000).date() != now.date())
            QSKIP("the fake guide runs over midnight");
        loadCatalogue();
        auto page = makePage();
        QTRY_VERIFY(page->programsLoaded());
        QVERIFY(page->showCatchUp());
        const QVariantList rows = page->catchUpPrograms();
        QVERIFY(!rows.isEmpty());
        int current = 0;
        for (const QVariant &row : rows)
            current += row.toMap().value(u"isCurrent"_s).toBool() ? 1 : 0;
        QCOMPARE(current, 1);
        QCOMPARE(rows.first().toMap().value(u"title"_s).toString(), u"News"_s);
        // The popup has one row for each programme the bloc holds.
        QCOMPARE(m_content->state().programs->size(), rows.size());

        // A programme without archive: a toast, nothing opens.
        QSignalSpy opens(page.get(), &ChannelsController::openCatchUpPlayer);
        // The last row is programme 101, which has not ended, so it never has archive with
        // m_serverAhead at 0.
        const int last = int(rows.size()) - 1;
        QVERIFY(!rows.at(last).toMap().value(u"hasArchive"_s).toBool());
        page->playCatchUp(last);
        QCOMPARE(util().toasts().text(), u"Unavailable to play the program"_s);
        // An archived one opens one player page, after the content state took it.
        if (rows.first().toMap().value(u"hasArchive"_s).toBool()) {
            page->playCatchUp(0);
            // The second call must not open a second player.
            page->playCatchUp(0);
            QTRY_COMPARE(opens.size(), 1);
            // A fixed wait to show that no late second signal arrives.
            QTest::qWait(100);
            QCOMPARE(opens.size(), 1);
            QCOMPARE(m_content->state().selectedProgramIndex, 0);
            // While the catch-up player is open the page gives no way back, until catchUpClosed.
            QVERIFY(!page->canGoBack());
            page->catchUpClosed();
            QVERIFY(page->canGoBack());
        }
    }

    // The programme line and the popup follow the clock: at the next programme's start it
    // takes over with no action of the user, the guide is asked for again (at most once a
    // minute) and brings the archive mark of the one that ended, and once the short guide
    // has run out it is asked for again.
    void guideFollowsTheClock()
    {
        const QDateTime wall = QDateTime::currentDateTime();
        // The clock is moved to base+3100 below, so the skip window reaches 3200 seconds ahead.
        if (wall.addSecs(-2400).date() != wall.date() || wall.addSecs(3200).date() != wall.date())
            QSKIP("the fake guide runs over midnight");
        loadCatalogue();
        // Pins the guide to the same instant the page's injected clock starts from.
        m_guideBase = wall.toSecsSinceEpoch();
        qint64 clock = m_guideBase;
        auto page = makePage();
        // The lambda reads clock by reference, so each change below is seen at the next tick. page
        // is declared after clock, so it is destroyed first and never calls into a dead variable.
        page->setClock([&clock] { return clock; });
        // The shared server records every guide request of every test, so the counts below are
        // compared to the value saved in asked, not to absolute numbers.
        const auto guideRequests = [this] {
            return std::count_if(
                m_server.requests().cbegin(), m_server.requests().cend(),
                [](const RecordedRequest &request) { return request.path == u"/player_api.php"; });
        };
        const auto row = [&page](int index) { return page->catchUpPrograms().at(index).toMap(); };
        QTRY_VERIFY(page->programsLoaded());
        // At the base, 100 (base-600..base+1200) is on air and is the second of the rows 99, 100
        // and 101.
        QCOMPARE(page->currentProgram()->id, u"100"_s);
        QVERIFY(page->showCatchUp());
        QCOMPARE(page->catchUpCurrentRow(), 1);
        QVERIFY(!row(1).value(u"hasArchive"_s).toBool());
        const qsizetype asked = guideRequests();
        const int revision = page->programsRevision();
        QSignalSpy progress(page.get(), &ChannelsController::currentProgramChanged);
        // A tick within the same programme only moves the progress bar; the programme list
        // revision stays the same.
        page->tick();
        QCOMPARE(progress.size(), 1); // the bar moves on
        QCOMPARE(page->programsRevision(), revision);

        // At base+1200, programme 100 has just ended and 101 starts. m_serverAhead = 1200 makes
        // the refetched guide mark 100 archived, since its stop base+1200 <= base+1200.
        clock = m_guideBase + 1200; // the next one starts
        m_serverAhead = 1200;
        page->tick();
        QCOMPARE(page->currentProgram()->id, u"101"_s);
        QVERIFY(page->programsRevision() > revision);
        // The progress is exactly 0.0 at the programme's start.
        QCOMPARE(page->currentProgramView().value(u"progress"_s).toDouble(), 0.0);
        QCOMPARE(page->catchUpCurrentRow(), 2);
        QVERIFY(row(2).value(u"isCurrent"_s).toBool());
        QVERIFY(!row(1).value(u"isCurrent"_s).toBool());
        // Exactly one new guide request follows the change of programme.
        QTRY_COMPARE(guideRequests(), asked + 1);
        QTRY_VERIFY(row(1).value(u"hasArchive"_s).toBool());
        QCOMPARE(page->catchUpCurrentRow(), 2);

        // Not asked again within the minute.
        clock += 30;
        // Thirty seconds later is within the minute, so no request is made.
        page->tick();
        QTest::qWait(100);
        QCOMPARE(guideRequests(), asked + 1);

        // Long after, nothing is on air any more: the guide is asked for again.
        clock = m_guideBase + 3100;
        // base+3100 is past 101's stop at base+3000, so nothing is on air; the guide is asked for
        // again, 1900 seconds after the last request.
        page->tick();
        QVERIFY(!page->currentProgram());
        QVERIFY(page->currentProgramView().isEmpty());
        QTRY_COMPARE(guideRequests(), asked + 2);
    }

    void catchUpWithoutGuide()
    {
        loadCatalogue();
        // The first channel's guide is held, so no programmes are loaded when the page opens.
        m_holdIds = {m_content->state().channels.at(0)->id};
        auto page = makePage();
        QVERIFY(!page->showCatchUp());
        QCOMPARE(util().toasts().text(), u"No available programs"_s);
    }

    // The playlist's kind decides, not whether the record carries an address of its own.
    void streamAddress_data()
    {
        // isM3u is the playlist kind; m3uUrl is the address the record carries; program chooses
        // catch-up over live.
        QTest::addColumn<bool>("isM3u");
        QTest::addColumn<QString>("m3uUrl");
        QTest::addColumn<bool>("program");
        QTest::addColumn<QString>("expected");
        const QString live = u"http://h:8080/live/u/p/7.ts"_s;
        // The start and duration match the programme built below: 10:00 local time on that date,
        // and 1800 seconds shown as 30.
        const QString catchUp =
            u"http://h:8080/streaming/timeshift.php?username=u&password=p&stream=7&start=2024-03-05:10-00&duration=30"_s;
        // Live in Xtream mode: host, "live", user, password and the stream id with the extension.
        QTest::addRow("live") << false << QString() << false << live;
        QTest::addRow("catch-up") << false << QString() << true << catchUp;
        // In M3U mode the record's own address is used, live or catch-up.
        QTest::addRow("M3U entry, live")
            << true << u"http://m/7.m3u8"_s << false << u"http://m/7.m3u8"_s;
        QTest::addRow("M3U entry, catch-up")
            << true << u"http://m/7.m3u8"_s << true << u"http://m/7.m3u8"_s;
        // In Xtream mode the record's own address is ignored and the address is built from the
        // server.
        QTest::addRow("Xtream server sends m3u_url, live")
            << false << u"http://x/7.m3u8"_s << false << live;
        QTest::addRow("Xtream server sends m3u_url, catch-up")
            << false << u"http://x/7.m3u8"_s << true << catchUp;
    }
    void streamAddress()
    {
        QFETCH(bool, isM3u);
        QFETCH(QString, m3uUrl);
        QFETCH(bool, program);
        QFETCH(QString, expected);
        appGlobals().isM3u = isM3u;
        appGlobals().xtreamHost = u"http://h:8080"_s;
        appGlobals().xtreamUsername = u"u"_s;
        appGlobals().xtreamPassword = u"p"_s;
        appGlobals().streamExtension = u"ts"_s;
        // Local 10:00, which is what the expected catch-up address carries.
        const qint64 start = QDateTime(QDate(2024, 3, 5), QTime(10, 0)).toSecsSinceEpoch();
        // The namespace qualifier is needed because the QFETCH bool named program shadows the
        // helper.
        m_content->updatePrograms({::program(u"a"_s, start, start + 1800)});
        m_content->selectProgram(0);
        auto record = channel(u"7"_s, u"Seven"_s, u"a"_s);
        record->extension = u"ts"_s;
        record->m3uUrl = m3uUrl.toUtf8();
        ChannelPlayerController controller(*m_content, service<PlayerRepository>(), util());
        // With program true, the controller takes the bloc's selected programme and builds the
        // catch-up address.
        controller.setProgram(program);
        controller.setChannel(QVariant::fromValue(record));
        QCOMPARE(controller.url(), expected);
    }

    // Stepping through the day's programmes: bounded, and an unarchived one is refused.
    void programmeSkip()
    {
        // All three programmes have ended two hours before now; b has no archive.
        const qint64 start = QDateTime::currentSecsSinceEpoch() - 7200;
        m_content->updatePrograms({program(u"a"_s, start, start + 1800),
                                   program(u"b"_s, start + 1800, start + 3600, false),
                                   program(u"c"_s, start + 3600, start + 5400)});
        m_content->selectProgram(0);
        ChannelPlayerController controller(*m_content, service<PlayerRepository>(), util());
        controller.setProgram(true);
        controller.skip(false);
        QCOMPARE(m_content->state().selectedProgramIndex, 0);
        // Next from a would land on b, which has no archive: a toast is shown and the selection
        // stays at 0.
        controller.skip(true);
        QCOMPARE(util().toasts().text(), u"Unavailable to play the program"_s);
        QCOMPARE(m_content->state().selectedProgramIndex, 0);
        m_content->selectProgram(2);
        // From the last programme, next does nothing.
        controller.skip(true);
        QCOMPARE(m_content->state().selectedProgramIndex, 2);
        // A selection past the end of the list (it was longer): nothing either way.
        m_content->selectProgram(9);
        controller.skip(false);
        controller.skip(true);
        QCOMPARE(m_content->state().selectedProgramIndex, 9);
        // Live channels leave stepping to the page.
        QSignalSpy skips(&controller, &ChannelPlayerController::skipRequested);
        // Live mode leaves stepping to the page: skip only emits skipRequested.
        controller.setProgram(false);
        controller.skip(true);
        QCOMPARE(skips.size(), 1);
    }

    void liveMark_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("stop");
        QTest::addColumn<bool>("live");
        // now is 12:00 on this date in every row (see liveMark).
        const QDate today(2026, 3, 5);
        QTest::addRow("on air today")
            << QDateTime(today, QTime(11, 0)) << QDateTime(today, QTime(13, 0)) << true;
        // On air but started the day before, so no "Live" mark: the start must be today.
        QTest::addRow("started yesterday, on air") << QDateTime(today.addDays(-1), QTime(23, 0))
                                                   << QDateTime(today, QTime(13, 0)) << false;
        QTest::addRow("over") << QDateTime(today, QTime(10, 0)) << QDateTime(today, QTime(11, 0))
                              << false;
        // A start equal to now is not yet live; the start must be before now.
        QTest::addRow("starts this very second")
            << QDateTime(today, QTime(12, 0)) << QDateTime(today, QTime(13, 0)) << false;
        QTest::addRow("later today")
            << QDateTime(today, QTime(14, 0)) << QDateTime(today, QTime(15, 0)) << false;
    }
    void liveMark()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, stop);
        QFETCH(bool, live);
        const QDateTime now(QDate(2026, 3, 5), QTime(12, 0));
        // isLive is static and takes epoch seconds plus the current time, so no clock or
        // controller state is involved.
        QCOMPARE(PlayerControlBarController::isLive(start.toSecsSinceEpoch(),
                                                    stop.toSecsSinceEpoch(), now),
                 live);
    }

    // A live channel's bottom panel: the programme on air (the first whose start and stop
    // enclose now, as in the preview) and the one after it in the guide. Real guides start
    // hours before now.
    void overlayProgrammeLines_data()
    {
        // Start and stop times alternate; pair n becomes the programme "Pn".
        QTest::addColumn<QList<QTime>>("times"); // start, stop, start, stop, ...
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("next");
        using T = QTime;
        // Now is 12:00 (see below).
        QTest::addRow("guide starting hours ago")
            << QList<T>{T(8, 0),   T(10, 0),  T(10, 0),  T(11, 50),
                        T(11, 50), T(12, 20), T(12, 20), T(13, 0)}
            << u"P3"_s << true << u"P4"_s;
        // P2 (11:30..12:30) encloses 12:00 and is the last entry, so there is no next line.
        QTest::addRow("on air is the last entry")
            << QList<T>{T(10, 0), T(11, 0), T(11, 30), T(12, 30)} << u"P2"_s << true << QString();
        // Both entries enclose 12:00; the first wins, and next is simply the entry after it in the
        // guide.
        QTest::addRow("the first of two on air")
            << QList<T>{T(11, 0), T(13, 0), T(11, 30), T(12, 30)} << u"P1"_s << true << u"P2"_s;
        // The 13:00 entry does not count as next when nothing is on air.
        QTest::addRow("nothing on air")
            << QList<T>{T(9, 0), T(10, 0), T(13, 0), T(14, 0)} << QString() << false << QString();
        QTest::addRow("no guide") << QList<T>{} << QString() << false << QString();
    }
    void overlayProgrammeLines()
    {
        QFETCH(QList<QTime>, times);
        QFETCH(QString, current);
        QFETCH(bool, live);
        QFETCH(QString, next);
        const QDate today(2026, 3, 5);
        PlayerControlBarController bar(*m_content, nullptr, nullptr, service<PlayerRepository>(),
                                       util());
        // A fixed clock at 12:00 on the same day as the entries.
        bar.setClock([today] { return QDateTime(today, QTime(12, 0)); });
        bar.setType(int(ContentsType::channel));
        auto record = channel(u"7"_s, u"Seven"_s, u"a"_s);
        // i + 1 < size stops at the last full pair, so an odd trailing time would be ignored.
        for (int i = 0; i + 1 < times.size(); i += 2) {
            record->programs.append(program(u"P%1"_s.arg(i / 2 + 1),
                                            QDateTime(today, times.at(i)).toSecsSinceEpoch(),
                                            QDateTime(today, times.at(i + 1)).toSecsSinceEpoch()));
        }
        bar.setContent(QVariant::fromValue(record));
        QCOMPARE(bar.channelTitle(), u"Seven"_s);
        QCOMPARE(bar.currentProgram().value(u"title"_s).toString(), current);
        QCOMPARE(bar.currentProgram().value(u"live"_s).toBool(), live);
        QCOMPARE(bar.nextProgram().value(u"title"_s).toString(), next);
    }

    void overlayTitleAndCatchUpLines()
    {
        PlayerControlBarController bar(*m_content, nullptr, nullptr, service<PlayerRepository>(),
                                       util());
        bar.setType(int(ContentsType::channel));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        auto record = channel(u"7"_s, u"Seven"_s, u"a"_s);
        // The title is overwritten with text that is not valid base64.
        auto broken = program(u"x"_s, now + 1200, now + 3600);
        broken->title = u"not base64 \u00e9!"_s;
        // "Now" is on air and the broken entry follows it, so it becomes the next line.
        record->programs = {program(u"Now"_s, now - 600, now + 1200), broken};
        bar.setContent(QVariant::fromValue(record));
        // A title that does not decode is shown as it came.
        QCOMPARE(bar.nextProgram().value(u"title"_s).toString(), u"not base64 \u00e9!"_s);
        // Catch-up: the selected programme and the one after it.
        bar.setType(int(ContentsType::program));
        // In catch-up mode the lines come from the bloc's selected programme, which is updated
        // asynchronously, hence QTRY_COMPARE below.
        m_content->updatePrograms(
            {program(u"A"_s, now - 7200, now - 5400), program(u"B"_s, now - 5400, now - 3600)});
        // B is the last programme, so there is no next line.
        m_content->selectProgram(1);
        QTRY_COMPARE(bar.currentProgram().value(u"title"_s).toString(), u"B"_s);
        QVERIFY(bar.nextProgram().isEmpty());
    }

    void overlayStatusKeysAndControls()
    {
        // A player with video and audio output off; the test drives its state by emitting its
        // signals directly.
        MpvPlayer player({.video = false, .audio = false});
        PlayerControlBarController bar(*m_content, nullptr, nullptr, service<PlayerRepository>(),
                                       util());
        bar.setType(int(ContentsType::channel));
        bar.setPlayer(&player);
        bar.start();
        QCOMPARE(bar.status(), int(PlayerStatus::none));
        Q_EMIT player.bufferingChanged(true);
        QVERIFY(bar.buffering());
        Q_EMIT player.errorOccurred(u"gone"_s);
        QVERIFY(bar.failed());
        // After an error, playing(false) leaves the failure; only playing(true) clears it.
        Q_EMIT player.playingChanged(false); // ignored: the no-signal picture stays
        QVERIFY(bar.failed());
        Q_EMIT player.playingChanged(true);
        QCOMPARE(bar.status(), int(PlayerStatus::playing));
        // Hidden overlays ignore events.
        bar.setShown(false);
        Q_EMIT player.errorOccurred(u"gone"_s);
        QCOMPARE(bar.status(), int(PlayerStatus::playing));
        bar.setShown(true);

        // Keys: the volume steps have no bound of their own, the engine keeps 0..200.
        player.setVolume(195);
        QVERIFY(bar.handleKey(Qt::Key_Up));
        QCOMPARE(player.volume(), 200.0);
        bar.volumeUpButton(); // at the top: nothing
        QCOMPARE(player.volume(), 200.0);
        QVERIFY(bar.handleKey(Qt::Key_Down));
        QCOMPARE(player.volume(), 190.0);
        player.setVolume(0);
        bar.volumeDownButton();
        QCOMPARE(player.volume(), 0.0);
        // A quarter of the 0..200 range is 50.
        bar.setVolumeFraction(0.25);
        QCOMPARE(player.volume(), 50.0);
        QSignalSpy backs(&bar, &PlayerControlBarController::backRequested);
        // Escape is consumed and asks for back once; Return is not handled and returns false.
        QVERIFY(bar.handleKey(Qt::Key_Escape));
        QCOMPARE(backs.size(), 1);
        QVERIFY(!bar.handleKey(Qt::Key_Return));

        // Controls: up on movement for 7 s at most, down at once when the pointer leaves,
        // never drawn in the narrow preview.
        bar.pointerMoved();
        QVERIFY(bar.controlsDrawn());
        // After kControlsMs-1500 ms a second move does not restart the timer, so the controls must
        // go within about 1500 ms; 2500 ms allows for slack.
        QTest::qWait(PlayerControlBarController::kControlsMs - 1500);
        bar.pointerMoved(); // does not extend
        QTRY_VERIFY_WITH_TIMEOUT(!bar.controlsVisible(), 2500);
        bar.pointerMoved();
        QVERIFY(bar.controlsVisible());
        bar.pointerLeft();
        QVERIFY(!bar.controlsVisible());
        // Narrow preview: movement never draws the controls.
        bar.setNarrow(true);
        bar.pointerMoved();
        QVERIFY(!bar.controlsDrawn());
        // The player is disposed explicitly before it goes out of scope.
        player.dispose();
    }

    // A dropped stream shows "Reconnecting…", not the no-signal picture, until its last try.
    void overlayWaitsWhileReconnecting()
    {
        // A local server that never answers, so opening the stream never completes; the test
        // drives the state through emitted signals.
        FakeHttpServer server;
        server.never(u"/live.ts"_s);
        MpvPlayer player({.video = false, .audio = false});
        // The keeper attaches to the player; its wait per try is cut to 10 ms so all tries fit in
        // the test.
        StreamKeeper *keeper = StreamKeeper::attach(&player);
        keeper->setWait([](int) { return std::chrono::milliseconds(10); });
        PlayerControlBarController bar(*m_content, nullptr, nullptr, service<PlayerRepository>(),
                                       util());
        bar.setType(int(ContentsType::channel));
        bar.setPlayer(&player);
        bar.start();
        auto opening = player.open(server.url(u"/live.ts"_s).toString());
        Q_UNUSED(opening);
        // As if it had played, then ended.
        Q_EMIT player.playingChanged(true);
        Q_EMIT player.bufferingChanged(true);
        // End of file after playing starts reconnecting and clears buffering, instead of showing
        // failure.
        Q_EMIT player.fileEnded(MpvPlayer::EndReason::Eof);
        QVERIFY(bar.reconnecting());
        QVERIFY(!bar.buffering());
        // Each try is failed after its wait by an error; until the last one the overlay keeps
        // reconnecting, and after the last it shows failure.
        for (int attempt = 1; attempt <= StreamKeeper::kTries; ++attempt) {
            QTRY_COMPARE(keeper->attempt(), attempt);
            QTest::qWait(50); // past the wait: the try is under way
            Q_EMIT player.errorOccurred(u"gone"_s);
            if (attempt < StreamKeeper::kTries) {
                QVERIFY(bar.reconnecting());
                QVERIFY(!bar.failed());
            }
        }
        QVERIFY(!bar.reconnecting());
        QVERIFY(bar.failed());
        player.dispose();
    }

    void overlayRecordsWhatItShows()
    {
        loadCatalogue();
        const ChannelPtr first = m_content->state().channels.first();
        PlayerControlBarController bar(*m_content, nullptr, nullptr, service<PlayerRepository>(),
                                       util());
        // A catch-up overlay does not record the channel as watched; the live one below does.
        bar.setType(int(ContentsType::program));
        bar.setContent(QVariant::fromValue(first));
        bar.start();
        QTest::qWait(50);
        QVERIFY(!m_storage->getWatchedContents(ContentsType::channel).contains(first->id));
        PlayerControlBarController live(*m_content, nullptr, nullptr, service<PlayerRepository>(),
                                        util());
        live.setType(int(ContentsType::channel));
        live.setContent(QVariant::fromValue(first));
        live.start();
        QTRY_VERIFY(m_storage->getWatchedContents(ContentsType::channel).contains(first->id));
    }

    void trackChooser_data()
    {
        QTest::addColumn<int>("ticked");
        QTest::addColumn<int>("topRow");
        // Four fixed tracks plus ids 3 to 14 make 15 rows. Ticked row 11 opens with row 8 at the
        // top; row 7 and no tick give -1, no scroll.
        QTest::addRow("row 11 of 15 scrolls to row 8") << 11 << 8;
        QTest::addRow("row 7 does not scroll") << 7 << -1;
        QTest::addRow("nothing ticked") << -1 << -1;
    }
    void trackChooser()
    {
        QFETCH(int, ticked);
        QFETCH(int, topRow);
        // Labels: "no" is OFF, "auto" is AUTO, a title is shown in capitals, an untitled track is
        // "TRACK n", and otherwise the language is shown in capitals.
        QList<PlayerTrack> tracks{
            {u"no"_s, {}, {}}, {u"auto"_s, {}, {}}, {u"1"_s, u"Director"_s, {}}, {u"2"_s, {}, {}}};
        // Ids 3 to 14, each with language "l" plus its id.
        for (int i = 3; i < 15; ++i)
            tracks.append({QString::number(i), {}, u"l%1"_s.arg(i)});
        PlayerTrack chosen;
        int calls = 0;
        TrackChoice choice(tracks, ticked, [&](const PlayerTrack &track) {
            chosen = track;
            ++calls;
        });
        QCOMPARE(choice.initialTopRow(), topRow);
        QCOMPARE(choice.labels().mid(0, 5),
                 (QStringList{u"OFF"_s, u"AUTO"_s, u"DIRECTOR"_s, u"TRACK 2"_s, u"L3"_s}));
        // -1 chooses nothing and the callback is not called.
        choice.select(-1);
        QCOMPARE(calls, 0);
        choice.select(4);
        // Only the first choice reaches the callback; row 4 is the track with id 3.
        choice.select(5); // one choice per dialog
        QCOMPARE(calls, 1);
        QCOMPARE(chosen.id, u"3"_s);
    }

    void chooserWithNothingToChoose()
    {
        MpvPlayer player({.video = false, .audio = false});
        QSignalSpy dialogs(&util().dialogs(), &DialogHost::trackChooserRequested);
        // Only the pseudo tracks "no" and "auto".
        QVERIFY(!service<PlayerRepository>().setSubtitle(player, [](const PlayerTrack &) {}));
        QCOMPARE(util().toasts().text(), u"No Subtitles exists"_s);
        QVERIFY(!service<PlayerRepository>().setAutioTrack(player, [](const PlayerTrack &) {}));
        QCOMPARE(dialogs.size(), 0);
        player.dispose();
    }
};

// QTEST_MAIN creates the application object and runs the private slots in order; the moc include
// is needed because the Q_OBJECT class is defined in this file.
QTEST_MAIN(TestLiveScreens)
#include "tst_live_screens.moc"
