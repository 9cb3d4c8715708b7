// The live TV and catch-up path end to end: the real portal hands this device the sample
// provider's account, the real root view starts in-process, and every stream is played by
// libmpv and drawn into the window.

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>

#include "blocs/content/content_bloc.h"
#include "e2e_world.h"
#include "fake_http_server.h"
#include "views/channels/channel_player_controller.h"
#include "views/channels/channels_controller.h"
#include "views/home_screen/home_controller.h"
#include "views/widgets/player_control_bar_controller.h"

using namespace Qt::StringLiterals;

namespace {

using namespace e2e;

// How far the grab of `item` is from `picture` stretched over it: the mean difference of
// the grey levels of sampled pixels, 0 to 255.
double distanceFrom(QQuickItem *item, const QImage &picture)
{
    // The grab is in device pixels, so scene coordinates are scaled by `ratio`; on a display with
    // ratio 2 a 1280-wide window gives a 2560-wide grab, and scene point (100, 50) is read at
    // pixel (200, 100).
    const QImage frame = item->window()->grabWindow();
    const qreal ratio = frame.width() / double(item->window()->width());
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // The picture is stretched to the item's size with no regard to aspect, so its pixel (x, y)
    // lines up with item point (x, y), which is read from the grab at (area.left() + x, area.top()
    // + y).
    const QImage expected =
        picture.scaled(area.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    int count = 0;
    // Every fourth pixel is sampled, leaving out a 4-pixel border where edges blend with the
    // surroundings; a 400 by 300 item gives 98 by 73 samples.
    for (int y = 4; y < expected.height() - 4; y += 4) {
        for (int x = 4; x < expected.width() - 4; x += 4) {
            const QColor shown =
                frame.pixelColor(int((area.left() + x) * ratio), int((area.top() + y) * ratio));
            // Both colours are turned into grey levels with qGray, so only brightness is compared
            // and a small colour shift from scaling or video output costs little.
            sum += std::abs(qGray(shown.rgb()) - qGray(expected.pixel(x, y)));
            ++count;
        }
    }
    // With no samples, for an item under about 9 pixels on a side, the largest distance is
    // returned, so a check for a small distance fails.
    return count ? sum / count : 255;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and each test goes on from the
// screens and player state the one before it left, such as the channels screen opened by the
// preview test and the channel chosen by the next-channel test.
class TestLiveE2E : public QObject
{
    Q_OBJECT

    World m_world;
    // Copied from the world after it has started; the expected live and 404 addresses are built
    // from it.
    QString m_providerUrl;
    // A local HTTP server of its own that answers only the noise path set up in initTestCase.
    FakeHttpServer m_garbage;

    // Each lookup is made afresh on every call, because the program creates and destroys screens
    // as the user moves between them; a stored pointer could outlive its item.
    QQuickItem *item(const QString &name) const { return m_world.item(name); }
    // Exists only while the live TV page is open; the helpers below pass its null on through
    // findIn, so they give null rather than crash when the page is closed.
    QQuickItem *channelsScreen() const { return item(u"channelsScreen"_s); }
    ChannelsController *channels() const { return findIn<ChannelsController>(channelsScreen()); }
    QQuickItem *previewPlayer() const
    {
        return findIn<QQuickItem>(channelsScreen(), u"channelPlayer"_s);
    }
    MpvVideoItem *previewVideo() const
    {
        return findIn<MpvVideoItem>(previewPlayer(), u"videoItem"_s);
    }
    ChannelPlayerController *previewController() const
    {
        return findIn<ChannelPlayerController>(previewPlayer());
    }

    void saveScreenshot(const QString &name) { m_world.saveScreenshot(name); }

private Q_SLOTS:
    void initTestCase()
    {
        // The portal seeds the new device with this playlist address on the provider, with the
        // demo account in its query.
        m_world.start(u"/get.php?username=demo&password=demo&type=m3u_plus"_s);
        m_providerUrl = m_world.providerUrl;

        // A stream of noise: 200 and bytes that are no media at all.
        m_garbage.handle(u"/garbage.ts"_s,
                         [](const QHttpServerRequest &, QHttpServerResponder &&responder) {
                             // 256 KiB, left uninitialised because every byte is overwritten
                             // below.
                             QByteArray noise(256 * 1024, Qt::Uninitialized);
                             // A fixed seed gives every request the same bytes, so the row behaves
                             // the same on each run.
                             QRandomGenerator generator(7);
                             for (char &byte : noise)
                                 byte = char(generator.generate() & 0xff);
                             // The media type claims a transport stream, so the player has to give
                             // up on the content itself and not on its declared type.
                             responder.write(noise, "video/mp2t");
                         });
    }

    // The world drops the program before it terminates the portal and the provider, so nothing in
    // the window still talks to them.
    void cleanupTestCase() { m_world.stop(); }

    void activationLeadsToTheHomeScreen()
    {
        // The home screen appears only after the portal has activated the device, hence the long
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(item(u"homeScreen"_s) != nullptr, 20'000);
        const ContentBloc *content = MyApp::instance()->content();
        QTRY_COMPARE_WITH_TIMEOUT(content->state().status, ContentProcessStatus::LOADED, 20'000);
        // Later tests select the first channel, skip to the next and back, so the catalogue must
        // have more than a couple of channels.
        QVERIFY(content->state().channels.size() >= 6);
    }

    void liveCategoryPreviewPlays()
    {
        auto *home = findIn<HomeController>(item(u"homeScreen"_s));
        QVERIFY(home);
        // Panel 0 lists the live categories; entries 0 and 1 are "recent" and "favorites", which
        // is why at least three are needed.
        const QVariantList panel = home->panelCategories(0);
        QVERIFY(panel.size() >= 3);
        // The first real category after "recent" and "favorites".
        home->selectCategory(0, panel.at(2).toMap().value(u"position"_s).toInt());
        QTRY_VERIFY(channelsScreen() != nullptr);
        QVERIFY(channels());
        QTRY_VERIFY(!channels()->channels().isEmpty());
        QVERIFY(channels()->hasChannel());
        QVERIFY(previewController());
        // The preview's address follows the provider's live pattern: for channel id 12 it is
        // providerUrl + "/live/demo/demo/12.ts".
        QCOMPARE(previewController()->url(), m_providerUrl + u"/live/demo/demo/"_s +
                                                 channels()->selectedChannel()->id + u".ts"_s);
        verifyPlays(channels()->player(), previewVideo());
        // The preview is the right part of the page, not the whole window.
        QVERIFY(previewPlayer()->width() < m_world.run->window->width() / 2.0);
        saveScreenshot(u"live-tv-preview"_s);
    }

    // Runs on the channels screen left open by the preview test, with the stream already playing.
    void fullWindowAndBackKeepTheStream()
    {
        MpvPlayer *player = channels()->player();
        const QString playing = player->playlist().value(0);
        // Counts each time the preview controller opens a stream; staying at zero proves the full
        // window and back reuse the running player.
        QSignalSpy opens(previewController(), &ChannelPlayerController::opening);

        // A click on the playing row, once it is the selected one, goes full window.
        if (channels()->selectedChannelIndex() != 0) {
            // Selecting a row that is not yet selected only moves the selection, so this first
            // call must leave the player small.
            channels()->selectChannel(0);
            QVERIFY(!channels()->showFullPlayer());
        }
        channels()->selectChannel(0);
        QVERIFY(channels()->showFullPlayer());
        // Waits until the preview item has grown to exactly the window's width.
        QTRY_COMPARE(previewPlayer()->width(), qreal(m_world.run->window->width()));
        verifyPlays(player, previewVideo());
        QCOMPARE(opens.size(), 0);
        QCOMPARE(player->playlist().value(0), playing);
        // The controls, as a pointer movement shows them.
        auto *overlay = findIn<PlayerControlBarController>(previewPlayer());
        QVERIFY(overlay);
        overlay->pointerMoved();
        QVERIFY(overlay->controlsDrawn());
        // Gives the controls time to fade in before the picture is taken.
        QTest::qWait(300);
        saveScreenshot(u"live-tv-full-window"_s);
        // Lets the controls hide again so they do not cover the video for the checks below.
        overlay->pointerLeft();

        // Escape leaves the full window only; a second one would close the page.
        QTRY_VERIFY(findIn<PlayerControlBarController>(previewPlayer()) != nullptr);
        QTest::keyClick(m_world.run->window, Qt::Key_Escape);
        QTRY_VERIFY(!channels()->showFullPlayer());
        QVERIFY(channelsScreen() != nullptr);
        QTRY_VERIFY(previewPlayer()->width() < m_world.run->window->width() / 2.0);
        verifyPlays(player, previewVideo());
        QCOMPARE(opens.size(), 0);
        QCOMPARE(player->playlist().value(0), playing);
    }

    void nextChannelSwitches()
    {
        MpvPlayer *player = channels()->player();
        const QString before = player->playlist().value(0);
        const ChannelPtr first = channels()->selectedChannel();
        // Moves the selection to the following channel in the current category; the player
        // switches asynchronously, hence the polling check below.
        channels()->skip(true);
        QVERIFY(channels()->selectedChannel() != first);
        QTRY_VERIFY(player->playlist().value(0) != before);
        QVERIFY(player->playlist().value(0).endsWith(channels()->selectedChannel()->id + u".ts"_s));
        verifyPlays(player, previewVideo());
        // Recorded as recently viewed.
        QVERIFY(channels()->selectedChannel()->watched ||
                service<StorageRepository>()
                    .getWatchedContents(ContentsType::channel)
                    .contains(channels()->selectedChannel()->id));
    }

    // Depends on the previous test having moved one channel forward from the first of the
    // category.
    void catchUpProgrammePlaysItsTimeshiftAddress()
    {
        // Back to the first channel of the category, which keeps an archive.
        channels()->skip(false);
        QVERIFY(channels()->selectedChannel()->hasArchive);
        QTRY_VERIFY_WITH_TIMEOUT(channels()->programsLoaded(), 10'000);
        QVERIFY(!channels()->programs().isEmpty());
        QVERIFY(channels()->showCatchUp());
        const QVariantList rows = channels()->catchUpPrograms();
        int archived = -1;
        // Stops at the first row whose programme has an archive, that is the earliest ended
        // programme of today.
        for (int i = 0; i < rows.size() && archived < 0; ++i) {
            if (rows.at(i).toMap().value(u"hasArchive"_s).toBool())
                archived = i;
        }
        if (archived < 0)
            QSKIP("no programme of today has ended yet (just after midnight)");
        // Opens a separate player page for the programme; its controller holds the provider's
        // timeshift address.
        channels()->playCatchUp(archived);
        QTRY_VERIFY(item(u"catchUpPlayerPage"_s) != nullptr);
        QQuickItem *page = item(u"catchUpPlayerPage"_s);
        auto *controller = findIn<ChannelPlayerController>(page);
        QVERIFY(controller);
        QVERIFY2(controller->url().contains(u"/streaming/timeshift.php?"_s),
                 qPrintable(controller->url()));
        QVERIFY(controller->url().contains(u"stream="_s + channels()->selectedChannel()->id));
        // The catch-up page has its own player and video item, distinct from the live preview's.
        verifyPlays(controller->active(), findIn<MpvVideoItem>(page, u"videoItem"_s));
        // The live preview waits behind it.
        QTRY_VERIFY(!channels()->player()->isPlaying());

        QTest::keyClick(m_world.run->window, Qt::Key_Escape);
        QTRY_VERIFY(item(u"catchUpPlayerPage"_s) == nullptr);
        // The channels screen is back underneath with a page to return to.
        QVERIFY(channels()->canGoBack());
        // The popup is seen again; the live stream starts afresh.
        auto *popup = m_world.run->window->findChild<QObject *>(u"catchUpPopup"_s);
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        // close is a QML method of the popup, so it is called through the meta-object system.
        QMetaObject::invokeMethod(popup, "close");
        verifyPlays(channels()->player(), previewVideo());
    }

    void brokenStreamsShowNoSignal_data()
    {
        QTest::addColumn<QString>("address");
        QTcpServer closed;
        // Listening on port 0 gets a free port from the system; closing the server right away
        // leaves nothing listening there, so a connection to it is refused.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 refusedPort = closed.serverPort();
        closed.close();
        QTest::addRow("404") << m_providerUrl + u"/live/demo/demo/999999.ts"_s;
        QTest::addRow("connection refused") << u"http://127.0.0.1:%1/live.ts"_s.arg(refusedPort);
        // The row's address is the noise handler registered in initTestCase.
        QTest::addRow("garbage bytes") << m_garbage.url(u"/garbage.ts"_s).toString();
        QTest::addRow("not a stream scheme") << u"file:///etc/passwd"_s;
    }
    void brokenStreamsShowNoSignal()
    {
        QFETCH(QString, address);
        // A channel made only for this row; its address is whatever the data row supplies, set as
        // the raw playlist address.
        auto broken = std::make_shared<ChannelModel>();
        broken->id = u"broken"_s;
        broken->title = u"Broken"_s;
        broken->m3uUrl = address.toUtf8();
        // Kept so the real channel can be put back once the row is done.
        const QVariant working = previewPlayer()->property("channel");
        previewPlayer()->setProperty("channel", QVariant::fromValue(broken));
        auto *noSignal = findIn<QQuickItem>(previewPlayer(), u"noSignal"_s);
        QVERIFY(noSignal);
        // Up to 30 seconds, since the player may retry before giving up on a broken address.
        QTRY_VERIFY_WITH_TIMEOUT(noSignal->isVisible(), 30'000);
        const QImage picture(u":/assets/images/no_signal.jpg"_s);
        QVERIFY(!picture.isNull());
        // A mean grey difference under 12 of 255 shows the no-signal picture itself fills the
        // item, not a black or partly drawn frame.
        QTRY_VERIFY(distanceFrom(noSignal, picture) < 12);

        // A working channel replaces the picture again.
        previewPlayer()->setProperty("channel", working);
        // Putting the working channel back must start playback again in the same preview player.
        verifyPlays(channels()->player(), previewVideo());
        QTRY_VERIFY(!noSignal->isVisible());
    }
};

QTEST_MAIN(TestLiveE2E)
#include "tst_live_e2e.moc"
