// The rules of the home screen: tile width and information box for both size sets, the
// highlight and panel timings of the arrows and clicks, which categories a panel lists, and
// what choosing one does to the catalogue state and the navigation.

#include <QSignalSpy>
#include <QTest>

#include "blocs/content/content_bloc.h"
#include "fake_http_server.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/dialog_host.h"
#include "repositories/util/pin_prompt.h"
#include "repositories/util/util_repository.h"
#include "test_services.h"
#include "views/home_screen/home_controller.h"

using namespace Qt::StringLiterals;

namespace {
const QByteArray kPlaylist =
    "#EXTM3U\n"
    "#EXTINF:-1 group-title=\"News\",One\nhttp://s/live/1.ts\n"
    "#EXTINF:-1 group-title=\"XXX Night\",Two\nhttp://s/live/2.ts\n"
    "#EXTINF:-1 group-title=\"Sport\",Three\nhttp://s/live/3.ts\n"
    "#EXTINF:-1 group-title=\"Films\",Alpha\nhttp://s/movie/u/p/4.mp4\n"_ba;

// Collects the "title" of each entry. An entry that is not a map, or has no title, adds an empty
// string rather than being skipped, so indexes in the result match panel positions.
QStringList titles(const QVariantList &entries)
{
    QStringList out;
    for (const QVariant &entry : entries)
        out.append(entry.toMap().value(u"title"_s).toString());
    return out;
}
} // namespace

class TestHomeController : public QObject
{
    Q_OBJECT

private:
    // Owns the storage that m_storage points into, so m_services must outlive every use of
    // m_storage.
    std::unique_ptr<TestServices> m_services;
    StorageRepository *m_storage = nullptr;
    std::unique_ptr<ContentBloc> m_content;
    std::unique_ptr<HomeController> m_home;
    // One server for the whole test object; each test registers the playlist reply it needs.
    FakeHttpServer m_server;

private Q_SLOTS:
    // Every test gets fresh services, storage for profile "p1", a new bloc and a new controller.
    // The controller takes references to the bloc and the storage, so both must exist before it is
    // built.
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        QVERIFY(m_storage->initDataStroage(u"p1"_s).ok());
        m_content = std::make_unique<ContentBloc>();
        m_home =
            std::make_unique<HomeController>(*m_content, *m_storage, service<UtilRepository>());
    }
    // Destroys in reverse order of dependency: the controller first, since it refers to the bloc.
    // The 20 ms wait processes pending events before the services that queued work may still touch
    // are destroyed.
    void cleanup()
    {
        m_home.reset();
        m_content.reset();
        QTest::qWait(20);
        m_services.reset();
    }

    void tileWidth_data()
    {
        QTest::addColumn<double>("window");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<double>("tile");
        QTest::addColumn<double>("boxLeft");
        QTest::addColumn<double>("boxLeftOnTile0");
        // (1280 - 340) / 3 = 313.33; box 363.33; left part 1280 - (626.67 + 110).
        QTest::addRow("window") << 1280.0 << false << 940.0 / 3
                                << (1280 - (2 * 940.0 / 3 + 110) - (940.0 / 3 + 50)) / 2
                                << (2 * 940.0 / 3 + 70) +
                                       (1280 - (2 * 940.0 / 3 + 70) - (940.0 / 3 + 50)) / 2;
        // At 1920 in full screen the tile is 1520/3 ≈ 506.67. boxLeft is (1920 − 1153.33 −
        // 556.67)/2 = 105, and boxLeftOnTile0 is 1113.33 + (1920 − 1113.33 − 556.67)/2 = 1238.33.
        // For the 1280 row the values are 90 and 806.67.
        QTest::addRow("full screen")
            << 1920.0 << true << 1520.0 / 3
            << (1920 - (2 * 1520.0 / 3 + 140) - (1520.0 / 3 + 50)) / 2
            << (2 * 1520.0 / 3 + 100) + (1920 - (2 * 1520.0 / 3 + 100) - (1520.0 / 3 + 50)) / 2;
    }
    // Index −1 (nothing highlighted) and index 3 must give the same box position; only tile 0
    // moves the box to the right half. The box is treated as tile + 50 wide.
    void tileWidth()
    {
        QFETCH(double, window);
        QFETCH(bool, fullScreen);
        QFETCH(double, tile);
        QFETCH(double, boxLeft);
        QFETCH(double, boxLeftOnTile0);
        QCOMPARE(HomeController::tileWidthFor(window, fullScreen), tile);
        QCOMPARE(HomeController::infoBoxXFor(window, fullScreen, -1), boxLeft);
        QCOMPARE(HomeController::infoBoxXFor(window, fullScreen, 3), boxLeft);
        QCOMPARE(HomeController::infoBoxXFor(window, fullScreen, 0), boxLeftOnTile0);
        // Over the left part, or the right part while tile 0 is highlighted.
        QVERIFY(boxLeft + tile + 50 <= window / 2 + 1);
        QVERIFY(boxLeftOnTile0 >= window / 2 - 1);
    }

    // Each step: an arrow (">" or "<") or a click ("c3"); then the highlight, the scroll it
    // asked for (-1 none) and, 300 ms later, the opened panel.
    void arrowsAndClicks_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("focused");
        QTest::addColumn<int>("scrolledTo");
        // From no highlight, the right arrow lands on tile 0 without scrolling. The left arrow
        // leaves the highlight at −1.
        QTest::addRow("right arrow from nothing") << QStringList{u">"_s} << 0 << -1;
        QTest::addRow("left arrow from nothing") << QStringList{u"<"_s} << -1 << -1;
        QTest::addRow("middle tile is centred") << QStringList{u">"_s, u">"_s} << 1 << 0;
        // Tile 5 is the last one: moving onto it or past it keeps 5 and asks for no scroll.
        QTest::addRow("tile 4 to 5 does not scroll") << QStringList{u"c4"_s, u">"_s} << 5 << -1;
        QTest::addRow("past the end") << QStringList{u"c5"_s, u">"_s} << 5 << -1;
        // Stepping back from 3 to 2 asks to scroll so that tile 1 comes first.
        QTest::addRow("back from 3") << QStringList{u"c3"_s, u"<"_s} << 2 << 1;
        QTest::addRow("back at 0") << QStringList{u"c0"_s, u"<"_s} << 0 << -1;
    }
    void arrowsAndClicks()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, focused);
        QFETCH(int, scrolledTo);
        HomeController &home = *m_home;
        QSignalSpy scrolls(&home, &HomeController::scrollRequested);
        // Clearing the spy on each step means only the scroll asked for by the last step is
        // compared.
        for (const QString &step : std::as_const(steps)) {
            scrolls.clear();
            if (step == u">")
                home.skip(true);
            else if (step == u"<")
                home.skip(false);
            else
                home.click(step.mid(1).toInt());
        }
        QCOMPARE(home.focusedIndex(), focused);
        // The first argument of scrollRequested is the tile to scroll to.
        QCOMPARE(scrolls.isEmpty() ? -1 : scrolls.last().at(0).toInt(), scrolledTo);
        // The panel opens only after a delay, hence the retrying compare. With nothing highlighted
        // it must stay at −1.
        QTRY_COMPARE(home.openedIndex(), focused);
    }

    // A click highlights at once but opens nothing. After 150 ms the panel is still closed, and it
    // opens later.
    void panelOpensAfterTheDelay()
    {
        HomeController &home = *m_home;
        home.click(2);
        QCOMPARE(home.openedIndex(), -1);
        QTest::qWait(150);
        QCOMPARE(home.openedIndex(), -1);
        QTRY_COMPARE(home.openedIndex(), 2);
    }

    // The replay tile emits openReplay after the same delay instead of at once.
    void replayOpensItsScreen()
    {
        QSignalSpy replay(m_home.get(), &HomeController::openReplay);
        m_home->click(HomeController::kReplayTile);
        QCOMPARE(replay.size(), 0);
        QTRY_COMPARE(replay.size(), 1);
    }

    // A double click, or a key held down, asks for one page.
    void repeatedClicksOpenOnePage()
    {
        QSignalSpy replay(m_home.get(), &HomeController::openReplay);
        for (int i = 0; i < 5; ++i)
            m_home->click(HomeController::kReplayTile);
        QTRY_COMPARE(replay.size(), 1);
        QTest::qWait(2 * HomeController::kPanelDelayMs);
        QCOMPARE(replay.size(), 1);
    }

    void fullScreenKeepsTheHighlightInView_data()
    {
        QTest::addColumn<int>("tile");
        QTest::addColumn<int>("first");
        QTest::addRow("tile 3") << 3 << 2;
        QTest::addRow("tile 0") << 0 << 0;
        QTest::addRow("tile 5") << 5 << 5;
    }
    // The click comes before the spy is created, so only scrolls caused by the size change are
    // counted.
    void fullScreenKeepsTheHighlightInView()
    {
        QFETCH(int, tile);
        QFETCH(int, first);
        m_home->click(tile);
        QSignalSpy scrolls(m_home.get(), &HomeController::scrollRequested);
        m_home->setWindowWidth(1920);
        m_home->setFullScreen(true);
        // Setting the width and then full screen together must ask for exactly one scroll. With
        // the highlight on tile 3, the first shown tile becomes 2.
        QCOMPARE(scrolls.size(), 1);
        QCOMPARE(scrolls.first().at(0).toInt(), first);
        QCOMPARE(scrolls.first().at(1).toBool(), false);
        // Full screen at 1920 gives the same width as tileWidthFor(1920, true).
        QCOMPARE(m_home->tileWidth(), 1520.0 / 3);
    }

    void panelsListShownCategoriesAndChoosingOpens()
    {
        // Each load goes through the fake server, and the test waits for the bloc to reach LOADED
        // before asking for panels.
        m_server.reply(u"/list.m3u"_s, 200, kPlaylist, "audio/x-mpegurl");
        m_content->loadContents(m_server.url(u"/list.m3u"_s).toString());
        QTRY_COMPARE(m_content->state().status, ContentProcessStatus::LOADED);
        const QList<CategoryPtr> channels = m_content->state().channelCategories;
        QVERIFY(channels.size() >= 3);
        const QStringList all = titles(m_home->panelCategories(0));
        QVERIFY(all.contains(u"Sport"_s));

        // A hidden category is not listed at all; positions count the shown ones.
        CategoryPtr sport;
        for (const CategoryPtr &category : channels) {
            if (category->title == u"Sport")
                sport = category;
        }
        QVERIFY(sport);
        // Locked ids are stored comma-separated. The unknown id "zz" hides nothing, so the list
        // loses exactly one entry.
        m_storage->saveStringData(StoreKeys::kLockedChannels, u"zz,"_s + sport->id);
        const QStringList shown = titles(m_home->panelCategories(0));
        QCOMPARE(shown.size(), all.size() - 1);
        QVERIFY(!shown.contains(u"Sport"_s));
        // Panel 3 lists no categories.
        QCOMPARE(titles(m_home->panelCategories(3)), QStringList());

        // Choosing News selects it (and the first channel), then opens live TV.
        QSignalSpy channelsOpened(m_home.get(), &HomeController::openChannels);
        // Positions are taken from the shown list, because with Sport hidden they differ from
        // those in channelCategories.
        const int news = int(shown.indexOf(u"News"_s));
        m_home->selectCategory(0, news);
        QCOMPARE(m_content->state().selectedCategoryIndex, news);
        QCOMPARE(m_content->state().selectedContentIndex, 0);
        // Selection happens at once; opening the screen waits for the delay.
        QCOMPARE(channelsOpened.size(), 0);
        QTRY_COMPARE(channelsOpened.size(), 1);

        QSignalSpy contentsOpened(m_home.get(), &HomeController::openContents);
        // Panel 1 lists the movie categories, and openContents carries the ContentsType as its
        // first argument.
        m_home->selectCategory(1, int(titles(m_home->panelCategories(1)).indexOf(u"Films"_s)));
        QTRY_COMPARE(contentsOpened.size(), 1);
        QCOMPARE(contentsOpened.first().at(0).toInt(), int(ContentsType::movie));

        // An adult title waits for the PIN: nothing is selected or opened yet.
        const int adult = int(shown.indexOf(u"XXX Night"_s));
        channelsOpened.clear();
        m_home->selectCategory(0, adult);
        // After 200 ms neither the open nor the selection has happened, since both wait for the
        // PIN.
        QTest::qWait(200);
        QCOMPARE(channelsOpened.size(), 0);
        QVERIFY(m_content->state().selectedCategoryIndex != adult);
    }

    // The live list changes while the PIN prompt is open; the right PIN then opens the
    // category that was clicked, at its new place, or nothing once it is gone.
    void pinOpensTheClickedCategory_data()
    {
        // An empty value leaves the lock list untouched.
        QTest::addColumn<QString>("hideWhilePrompting"); // title of the category to hide
        QTest::addColumn<bool>("opens");
        QTest::addRow("list unchanged") << QString() << true;
        QTest::addRow("a category before it hidden") << u"News"_s << true;
        QTest::addRow("a category after it hidden") << u"Sport"_s << true;
        // When the clicked category itself is hidden, the right PIN must select and open nothing.
        QTest::addRow("the clicked category hidden") << u"XXX Night"_s << false;
    }
    void pinOpensTheClickedCategory()
    {
        QFETCH(QString, hideWhilePrompting);
        QFETCH(bool, opens);
        m_server.reply(u"/list.m3u"_s, 200, kPlaylist, "audio/x-mpegurl");
        m_content->loadContents(m_server.url(u"/list.m3u"_s).toString());
        QTRY_COMPARE(m_content->state().status, ContentProcessStatus::LOADED);

        // The prompt arrives as a QObject in the dialog signal. The test takes ownership of it
        // with a unique_ptr.
        QSignalSpy prompts(&service<UtilRepository>().dialogs(), &DialogHost::lockAlertRequested);
        QSignalSpy channelsOpened(m_home.get(), &HomeController::openChannels);
        m_home->selectCategory(0, int(titles(m_home->panelCategories(0)).indexOf(u"XXX Night"_s)));
        QCOMPARE(prompts.size(), 1);
        std::unique_ptr<PinPrompt> prompt(
            qobject_cast<PinPrompt *>(prompts.first().at(0).value<QObject *>()));
        QVERIFY(prompt);

        if (!hideWhilePrompting.isEmpty()) {
            for (const CategoryPtr &category : m_content->state().channelCategories) {
                if (category->title == hideWhilePrompting)
                    m_storage->saveStringData(StoreKeys::kLockedChannels, category->id);
            }
        }
        const int selectedBefore = m_content->state().selectedCategoryIndex;
        QVERIFY(prompt->check(u"8362"_s));
        // The compare is done after twice the open delay, so a late open would still be counted.
        QTest::qWait(2 * HomeController::kOpenDelayMs);
        QCOMPARE(channelsOpened.size(), opens ? 1 : 0);
        if (!opens) {
            QCOMPARE(m_content->state().selectedCategoryIndex, selectedBefore);
            return;
        }
        // The position selected is that of the clicked category in the list the live TV
        // screen shows now.
        const int selected = m_content->state().selectedCategoryIndex;
        // The selected index must point at XXX Night in the panel list as it is now, after the
        // hiding.
        QCOMPARE(titles(m_home->panelCategories(0)).value(selected), u"XXX Night"_s);
    }

    void expiryText_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("expireAt");
        QTest::addColumn<QString>("shown"); // empty: the box says "Unlimitted"
        // 1800121315 seconds is 2027-01-16 17:41:55 UTC.
        QTest::addRow("seconds") << "UTC"_ba << u"1800121315"_s << u"2027-01-16"_s;
        // 17:41 UTC is already the next day nine hours east.
        QTest::addRow("local date") << "JST-9"_ba << u"1800121315"_s << u"2027-01-17"_s;
        // Surrounding spaces are trimmed before parsing. 1700000000 is 2023-11-14 22:13:20 UTC.
        QTest::addRow("blanks around") << "UTC"_ba << u" 1700000000 "_s << u"2023-11-14"_s;
        // Empty, "null" and "0" all mean no expiry and give an empty string.
        QTest::addRow("empty") << "UTC"_ba << QString() << QString();
        QTest::addRow("null") << "UTC"_ba << u"null"_s << QString();
        QTest::addRow("zero") << "UTC"_ba << u"0"_s << QString();
        // Anything that is not a positive whole number of seconds is shown unchanged, including
        // dates, words, negatives and fractions.
        QTest::addRow("not a number") << "UTC"_ba << u"2027-01-16"_s << u"2027-01-16"_s;
        QTest::addRow("a word") << "UTC"_ba << u"never"_s << u"never"_s;
        QTest::addRow("negative") << "UTC"_ba << u"-5"_s << u"-5"_s;
        QTest::addRow("fraction") << "UTC"_ba << u"1800121315.5"_s << u"1800121315.5"_s;
    }
    void expiryText()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, expireAt);
        QFETCH(QString, shown);
        // TZ is swapped only around the call. hadZone tells apart an unset TZ from an empty one,
        // so the environment is restored exactly as it was for later rows.
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        const QByteArray previous = qgetenv("TZ");
        qputenv("TZ", zone);
        const QString text = HomeController::expiryText(expireAt);
        if (hadZone)
            qputenv("TZ", previous);
        else
            qunsetenv("TZ");
        QCOMPARE(text, shown);
    }
};

QTEST_MAIN(TestHomeController)
#include "tst_home_controller.moc"
