// Films, shows and search end to end: the real portal hands this device the sample
// provider's playlist, the real root view runs in-process, and films and episodes are played
// by libmpv. The same binary runs twice: with the provider's Xtream account, and (with
// VANTRI_E2E_M3U set) with its plain M3U export, where only the show path is walked.

#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "e2e_world.h"
#include "repositories/util/dialog_host.h"
#include "repositories/util/util_repository.h"
#include "views/channels/channels_controller.h"
#include "views/content/content_list_controller.h"
#include "views/detail/content_detail_controller.h"
#include "views/home_screen/home_controller.h"
#include "views/player_screen/player_screen_controller.h"
#include "views/search/search_controller.h"
#include "views/series/series_season_controller.h"
#include "views/widgets/player_control_bar_controller.h"

using namespace Qt::StringLiterals;
using namespace e2e;

class TestVodE2E : public QObject
{
    Q_OBJECT

    World m_world;
    const bool m_m3u = qEnvironmentVariableIsSet("VANTRI_E2E_M3U");

    QQuickItem *item(const QString &name) const { return m_world.item(name); }
    QQuickWindow *window() const { return m_world.run->window; }
    ContentBloc *content() const { return MyApp::instance()->content(); }
    EpisodsBloc *episods() const { return MyApp::instance()->episods(); }
    HomeController *home() const { return findIn<HomeController>(item(u"homeScreen"_s)); }
    int depth() const { return item(u"pageStack"_s)->property("depth").toInt(); }

    ContentListController *list() const
    {
        return findIn<ContentListController>(item(u"contentScreen"_s));
    }
    ContentDetailController *detail() const
    {
        return findIn<ContentDetailController>(item(u"contentDetailScreen"_s));
    }
    SeriesSeasonController *seasons() const
    {
        return findIn<SeriesSeasonController>(item(u"seriesSeasonScreen"_s));
    }
    PlayerScreenController *player() const
    {
        return findIn<PlayerScreenController>(item(u"playerScreen"_s));
    }
    PlayerControlBarController *overlay() const
    {
        return findIn<PlayerControlBarController>(item(u"playerScreen"_s));
    }
    MpvVideoItem *video() const
    {
        return findIn<MpvVideoItem>(item(u"playerScreen"_s), u"videoItem"_s);
    }

    static QString firstHit(const SearchController *search)
    {
        const ContentPtr hit = search->record(0).value<ContentPtr>();
        return hit ? hit->title : QString();
    }

    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }

    // The items named `name` under `root` in the scene (delegates of views have no
    // QObject parent to be found by).
    static void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &found)
    {
        if (!root)
            return;
        if (root->objectName() == name)
            found.append(root);
        for (QQuickItem *child : root->childItems())
            collect(child, name, found);
    }

    // Until no page is on its way in or out: keys and clicks reach a page once it is on top.
    void settle() const { QTRY_VERIFY(!item(u"pageStack"_s)->property("busy").toBool()); }

    // Escape until only the home screen is left.
    void backHome()
    {
        for (int i = 0; i < 6 && depth() > 1; ++i) {
            settle();
            const int before = depth();
            if (player())
                overlay()->goBack();
            else
                QTest::keyClick(window(), Qt::Key_Escape);
            QTRY_VERIFY(depth() < before);
        }
        QCOMPARE(depth(), 1);
        settle();
    }

    // Opens the list page of `tile` (1 films, 2 shows) on the panel entry titled `title`.
    void openList(int tile, const QString &title)
    {
        const QVariantList panel = home()->panelCategories(tile);
        int position = -1;
        for (const QVariant &entry : panel) {
            if (entry.toMap().value(u"title"_s).toString() == title)
                position = entry.toMap().value(u"position"_s).toInt();
        }
        QVERIFY2(position >= 0, qPrintable(title));
        home()->selectCategory(tile, position);
        QTRY_VERIFY(list() != nullptr);
        QTRY_VERIFY(!list()->loading());
        settle();
        QCOMPARE(list()->categoryTitle(), title);
    }

    // The row of the list page showing `title`.
    int rowOf(const QString &title) const
    {
        QAbstractListModel *rows = list()->contentModel();
        for (int row = 0; row < rows->rowCount(); ++row) {
            if (list()->contentAt(row).value<ContentPtr>()->title.trimmed() == title)
                return row;
        }
        return -1;
    }

    // A click on row `row` of the list page.
    void clickRow(int row)
    {
        QMetaObject::invokeMethod(item(u"contentScreen"_s), "openDetail", Q_ARG(QVariant, row));
    }

    // Seeks to the middle and waits until the position is there.
    void seekToMiddle()
    {
        MpvPlayer *engine = player()->player();
        QTRY_VERIFY_WITH_TIMEOUT(engine->duration() > 60'000'000, 20'000);
        const qint64 middle = engine->duration() / 2;
        engine->seek(middle);
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() >= middle - 1'000'000, 20'000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_world.start(m_m3u ? u"/m3u/demo/demo.m3u"_s
                            : u"/get.php?username=demo&password=demo&type=m3u_plus"_s);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"homeScreen"_s) != nullptr, 20'000);
        QTRY_COMPARE_WITH_TIMEOUT(content()->state().status, ContentProcessStatus::LOADED, 30'000);
        QCOMPARE(content()->state().movies.size(), 36);
        QCOMPARE(content()->state().series.size(), 3);
    }

    void cleanupTestCase() { m_world.stop(); }

    // Each walk starts from the home screen, also after one that failed half-way.
    void init() { backHome(); }

    void filmPlaysAndKeepsItsResumePoint()
    {
        if (m_m3u)
            QSKIP("the film path is walked with the Xtream account");
        openList(1, u"ALL"_s);
        QCOMPARE(list()->contentModel()->rowCount(), 36);

        // To the first shelf with the keys.
        QTest::keyClick(window(), Qt::Key_Right);
        QTRY_COMPARE(list()->categoryTitle(), u"Action"_s);
        QTRY_COMPARE(list()->contentModel()->rowCount(), 7);

        // The side view follows the pointer, with the details the provider sends.
        list()->hoverEntered(1);
        QTRY_VERIFY_WITH_TIMEOUT(list()->hasDetailInfo(), 10'000);
        QVERIFY(!list()->detailDirector().isEmpty());
        QTest::qWait(500); // the poster
        m_world.saveScreenshot(u"movie-list"_s);

        // Into the item column, one down, and open it.
        const int row = rowOf(u"Night Runner"_s);
        QCOMPARE(row, 1);
        const ContentPtr film = list()->contentAt(row).value<ContentPtr>();
        QTest::keyClick(window(), Qt::Key_Tab);
        QTest::keyClick(window(), Qt::Key_Right);
        QTRY_COMPARE(list()->contentIndex(), row);
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(detail() != nullptr);
        settle();
        QCOMPARE(depth(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(!detail()->isLoading(), 10'000);
        QVERIFY(!detail()->description().isEmpty());
        QTest::qWait(500); // the cover
        m_world.saveScreenshot(u"movie-detail"_s);

        // Watch Movie.
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(player() != nullptr);
        QTRY_COMPARE(depth(), 4);
        QCOMPARE(player()->url(), m_world.providerUrl + u"/movie/demo/demo/"_s + film->id + u"."_s +
                                      film->extension);
        verifyPlays(player()->player(), video());

        // Half-way, then the overlay's back: the fraction is kept with two decimals.
        seekToMiddle();
        overlay()->goBack();
        QTRY_VERIFY(player() == nullptr);
        settle();
        const QString saved =
            service<StorageRepository>().getStringData(StoreKeys::kContinueWatchMovies);
        QVERIFY2(QRegularExpression(u"(^|,)%1-0\\.(49|50|51)(,|$)"_s.arg(film->id))
                     .match(saved)
                     .hasMatch(),
                 qPrintable(saved));
        QTRY_VERIFY(film->progress > 0.45);

        // Again: the prompt offers that point, and Ok goes there.
        QTRY_VERIFY(detail() && detail()->canNavigate());
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(player() != nullptr);
        QSignalSpy prompts(player(), &PlayerScreenController::resumeRequested);
        QTRY_VERIFY_WITH_TIMEOUT(prompts.size() == 1, kPlayTimeoutMs);
        const qint64 point = player()->resumePoint();
        QVERIFY(point > 30);
        QCOMPARE(player()->resumeText(), PlayerScreenController::timeText(point));
        auto *dialog = window()->findChild<QObject *>(u"resumeDialog"_s);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        m_world.saveScreenshot(u"player-resume"_s);
        QTest::keyClick(window(), Qt::Key_Return); // Ok has the focus
        QTRY_VERIFY_WITH_TIMEOUT(player()->player()->position() >= (point - 1) * 1'000'000, 20'000);
        QCOMPARE(prompts.size(), 1);

        // The next film of the shelf.
        const QList<ContentPtr> &films = content()->state().movies;
        QList<ContentPtr> shelf;
        for (const ContentPtr &each : films) {
            if (each->categoryId == film->categoryId)
                shelf.append(each);
        }
        const ContentPtr next = shelf.at(shelf.indexOf(film) + 1);
        overlay()->skip(true);
        QTRY_COMPARE(player()->url(), m_world.providerUrl + u"/movie/demo/demo/"_s + next->id +
                                          u"."_s + next->extension);
        verifyPlays(player()->player(), video());
        backHome();
    }

    void episodePlaysFromTheSeasonsPage()
    {
        openList(2,
                 m_m3u ? content()->state().seriesCategories.value(2)->title : u"Drama Series"_s);
        // A double click opens one page.
        const int row = rowOf(u"Sample Show"_s);
        QVERIFY(row >= 0);
        clickRow(row);
        clickRow(row);
        QTRY_VERIFY(detail() != nullptr);
        settle();
        QTest::qWait(300);
        QCOMPARE(depth(), 3);
        if (m_m3u)
            QVERIFY(!detail()->isLoading()); // nothing to ask an M3U playlist
        QTRY_VERIFY_WITH_TIMEOUT(!detail()->isLoading(), 10'000);

        // Episods.
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(seasons() != nullptr);
        settle();
        QTRY_COMPARE(seasons()->seasonModel()->rowCount(), 2);
        QTRY_COMPARE(seasons()->episodeModel()->rowCount(), 4);

        // The second season with the keys, then its first episode.
        QTest::keyClick(window(), Qt::Key_Right);
        QTRY_COMPARE(seasons()->seasonIndex(), 1);
        seasons()->selectEpisod(0);
        QTRY_VERIFY(player() != nullptr);
        QVERIFY2(player()->url().contains(u"/series/demo/demo/"_s), qPrintable(player()->url()));
        verifyPlays(player()->player(), video());

        // Another episode from the strip.
        const QString first = player()->url();
        player()->openEpisodList();
        QTRY_VERIFY(item(u"playerEpisodList"_s) && item(u"playerEpisodList"_s)->isVisible());
        // Each card with its title and, once fetched, its still.
        QList<QQuickItem *> titles;
        collect(item(u"playerEpisodList"_s), u"episodTitle"_s, titles);
        QCOMPARE(titles.size(), 4);
        for (QQuickItem *title : titles)
            QVERIFY(!title->property("text").toString().isEmpty());
        QList<QQuickItem *> stills;
        collect(item(u"playerEpisodList"_s), u"picture"_s, stills);
        QCOMPARE(stills.size(), 4);
        for (QQuickItem *still : stills)
            QTRY_COMPARE_WITH_TIMEOUT(still->property("status").toInt(), 1, 10'000); // Ready
        m_world.saveScreenshot(u"episode-strip"_s);
        QTest::keyClick(window(), Qt::Key_Right);
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(player()->url() != first);
        QVERIFY(!player()->showEpisodList());
        verifyPlays(player()->player(), video());
        const EpisodPtr playing = player()->content().value<EpisodPtr>();
        QVERIFY(playing);

        // Half-way and back: its progress bar on the seasons page.
        seekToMiddle();
        overlay()->goBack();
        QTRY_VERIFY(player() == nullptr);
        settle();
        QTRY_VERIFY(playing->progress > 0.4);
        QTest::qWait(500);
        m_world.saveScreenshot(u"series-seasons"_s);
        QList<QQuickItem *> bars;
        collect(item(u"episodeGrid"_s), u"progressBar"_s, bars);
        QVERIFY(std::any_of(bars.begin(), bars.end(),
                            [](const QQuickItem *bar) { return bar->width() > 0; }));
        backHome();
    }

    void channelFoundBySearch()
    {
        if (m_m3u)
            QSKIP("searched with the Xtream account");
        home()->search(0);
        QTRY_VERIFY(item(u"searchScreen"_s) != nullptr);
        settle();
        auto *search = findIn<SearchController>(item(u"searchScreen"_s));
        QVERIFY(search);
        type(u"weath"_s);
        QTRY_COMPARE(search->count(), 1);
        QTest::keyClick(window(), Qt::Key_Down); // into the grid
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(item(u"channelsScreen"_s) != nullptr);
        auto *channels = findIn<ChannelsController>(item(u"channelsScreen"_s));
        QTRY_VERIFY(channels->selectedChannel() != nullptr);
        QCOMPARE(channels->selectedChannel()->title, u"Sample Weather"_s);
        backHome();
    }

    void filmFoundBySearch()
    {
        if (m_m3u)
            QSKIP("searched with the Xtream account");
        home()->search(1);
        QTRY_VERIFY(item(u"searchScreen"_s) != nullptr);
        settle();
        auto *search = findIn<SearchController>(item(u"searchScreen"_s));
        type(u"the "_s);
        QTRY_VERIFY(search->count() > 3);
        QTest::qWait(500); // the posters
        m_world.saveScreenshot(u"search"_s);

        // An adult title asks for the PIN first.
        QSignalSpy pins(&service<UtilRepository>().dialogs(), &DialogHost::lockAlertRequested);
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(window(), Qt::Key_Backspace);
        type(u"adult night"_s);
        QTRY_COMPARE(firstHit(search), u"Adult Night Stories"_s);
        QCOMPARE(search->count(), 1);
        QTest::keyClick(window(), Qt::Key_Down);
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_COMPARE(pins.size(), 1);
        QTest::qWait(200);
        QVERIFY(item(u"contentDetailScreen"_s) == nullptr);
        QTest::keyClick(window(), Qt::Key_Escape); // closes the PIN dialog only
        QTest::qWait(200);
        QVERIFY(item(u"searchScreen"_s) != nullptr);

        // Any other opens its detail page, once.
        QTest::keyClick(window(), Qt::Key_Up); // back to the box
        for (int i = 0; i < 11; ++i)
            QTest::keyClick(window(), Qt::Key_Backspace);
        type(u"robot"_s);
        QTRY_COMPARE(firstHit(search), u"Robot Friends"_s);
        QCOMPARE(search->count(), 1);
        QTest::keyClick(window(), Qt::Key_Down);
        QTest::keyClick(window(), Qt::Key_Return);
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(detail() != nullptr);
        settle();
        QTest::qWait(300);
        QCOMPARE(depth(), 3);
        QCOMPARE(detail()->title(), u"Robot Friends"_s);
        backHome();
    }
};

QTEST_MAIN(TestVodE2E)
#include "tst_vod_e2e.moc"
