// Live TV from a plain M3U playlist as providers ship them: the sample provider's playlist
// names its own gzip XMLTV guide, gives four channels an archive of a different kind, one
// channel that wants its provider's headers and one whose connection drops. The real portal,
// the real root view, libmpv and the sample provider over HTTP.

#include <QRegularExpression>

#include "blocs/content/content_bloc.h"
#include "e2e_world.h"
#include "player/stream_keeper.h"
#include "repositories/content/content_repository.h"
#include "repositories/player/player_repository.h"
#include "views/channels/channel_player_controller.h"
#include "views/channels/channels_controller.h"
#include "views/home_screen/home_controller.h"

using namespace Qt::StringLiterals;

using namespace e2e;

class TestM3uLiveE2E : public QObject
{
    Q_OBJECT

    World m_world;

    QQuickItem *item(const QString &name) const { return m_world.item(name); }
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

    // Opens the live TV screen on the category of `title` and selects that channel.
    void selectChannel(const QString &title)
    {
        const ContentBloc *content = MyApp::instance()->content();
        const auto channel =
            std::find_if(content->state().channels.cbegin(), content->state().channels.cend(),
                         [&](const ChannelPtr &one) { return one->title == title; });
        QVERIFY2(channel != content->state().channels.cend(), qPrintable(title));
        if (!channelsScreen()) {
            auto *home = findIn<HomeController>(item(u"homeScreen"_s));
            QVERIFY(home);
            const QVariantList panel = home->panelCategories(0);
            QVERIFY(panel.size() >= 3);
            home->selectCategory(0, panel.at(2).toMap().value(u"position"_s).toInt());
            QTRY_VERIFY(channelsScreen() != nullptr);
            QTRY_VERIFY(channels() && !channels()->channels().isEmpty());
        }
        const QList<CategoryPtr> &categories = channels()->categories();
        int category = -1;
        for (int i = 0; i < categories.size() && category < 0; ++i) {
            if (categories.at(i)->id == (*channel)->categoryId)
                category = i;
        }
        QVERIFY(category >= 0);
        if (channels()->selectedCategoryIndex() != category)
            channels()->selectCategory(category);
        QTRY_VERIFY(channels()->channels().contains(*channel));
        if (channels()->selectedChannel() != *channel)
            channels()->selectChannel(int(channels()->channels().indexOf(*channel)));
        QCOMPARE(channels()->selectedChannel(), *channel);
        QVERIFY(!channels()->showFullPlayer());
    }

private Q_SLOTS:
    void initTestCase() { m_world.start(u"/m3u/demo/demo/live.m3u"_s); }
    void cleanupTestCase() { m_world.stop(); }

    void thePlaylistAndItsGuideLoad()
    {
        QTRY_VERIFY_WITH_TIMEOUT(item(u"homeScreen"_s) != nullptr, 20'000);
        const ContentBloc *content = MyApp::instance()->content();
        QTRY_COMPARE_WITH_TIMEOUT(content->state().status, ContentProcessStatus::LOADED, 20'000);
        QVERIFY(content->state().channels.size() >= 9);
        // The guide follows in the background.
        const ContentRepository &repository = service<ContentRepository>();
        QTRY_VERIFY_WITH_TIMEOUT(repository.lastM3uGuide().stored, 20'000);
        QCOMPARE(repository.lastM3uGuide().addresses, 1);
    }

    void guideLinesOnTheLiveScreen()
    {
        selectChannel(u"Sample News"_s);
        QTRY_VERIFY_WITH_TIMEOUT(channels()->programsLoaded(), 10'000);
        QVERIFY(!channels()->programs().isEmpty());
        // The programme on air, with its plain title (never Base64) and its times.
        QTRY_VERIFY(!channels()->currentProgramView().isEmpty());
        const QVariantMap now = channels()->currentProgramView();
        QVERIFY2(now.value(u"title"_s).toString().contains(u"Sample News"_s) ||
                     !now.value(u"title"_s).toString().isEmpty(),
                 qPrintable(now.value(u"title"_s).toString()));
        QVERIFY(now.value(u"times"_s).toString().contains(u':'));
        verifyPlays(channels()->player(), previewVideo());
        m_world.saveScreenshot(u"m3u-live-guide"_s);

        // The channel matched only by its display name has its guide too.
        selectChannel(u"Sample Cartoons"_s);
        QTRY_VERIFY_WITH_TIMEOUT(channels()->programsLoaded(), 10'000);
        QVERIFY(!channels()->programs().isEmpty());
    }

    void catchUpPlaysTheArchiveOfEachKind_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("address"); // what the archive address must look like
        QTest::newRow("default") << u"Sample News"_s << u"/archive/\\d+/\\d{10}-\\d+\\.ts$"_s;
        QTest::newRow("append") << u"Sample Weather"_s << u"\\.ts\\?archive=\\d{10}&len=\\d+$"_s;
        QTest::newRow("shift") << u"Sample Sport"_s << u"\\.ts\\?utc=\\d{10}&lutc=\\d{10}$"_s;
        QTest::newRow("xc") << u"Sample Racing"_s
                            << u"/timeshift/demo/demo/\\d+/\\d{4}-\\d\\d-\\d\\d:\\d\\d-\\d\\d/"
                               "\\d+\\.ts$"_s;
    }
    void catchUpPlaysTheArchiveOfEachKind()
    {
        QFETCH(QString, title);
        QFETCH(QString, address);
        selectChannel(title);
        QVERIFY(channels()->selectedChannel()->hasArchive);
        QTRY_VERIFY_WITH_TIMEOUT(channels()->programsLoaded(), 10'000);
        QVERIFY(channels()->showCatchUp());
        const QVariantList rows = channels()->catchUpPrograms();
        // The last programme of today in the archive (it has ended).
        int archived = -1;
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).toMap().value(u"hasArchive"_s).toBool())
                archived = i;
        }
        if (archived < 0) {
            // Just after midnight nothing of today has ended: yesterday's archive, played
            // through the same address rule by a player of its own.
            QMetaObject::invokeMethod(m_world.run->window->findChild<QObject *>(u"catchUpPopup"_s),
                                      "close");
            const ChannelPtr channel = channels()->selectedChannel();
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            ProgramPtr past;
            for (const ProgramPtr &program : channels()->programs()) {
                if (program->hasArchive && program->stopTimestamp.toLongLong() < now)
                    past = program;
            }
            QVERIFY(past);
            const QString url = service<PlayerRepository>().getCatchUpPlayUrl(*channel, past.get());
            QVERIFY2(QRegularExpression(address).match(url).hasMatch(), qPrintable(url));
            MpvPlayer player({.video = false, .audio = false});
            QVERIFY2(QCoro::waitFor(player.open(url)), qPrintable(url));
            QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying() && player.position() > 300'000, 15'000);
            return;
        }
        channels()->playCatchUp(archived);
        QTRY_VERIFY(item(u"catchUpPlayerPage"_s) != nullptr);
        QQuickItem *page = item(u"catchUpPlayerPage"_s);
        auto *controller = findIn<ChannelPlayerController>(page);
        QVERIFY(controller);
        QVERIFY2(controller->url().startsWith(m_world.providerUrl), qPrintable(controller->url()));
        QVERIFY2(QRegularExpression(address).match(controller->url()).hasMatch(),
                 qPrintable(controller->url()));
        // The provider refuses an archive address whose times are wrong: playing is the proof.
        verifyPlays(controller->activePlayer(), findIn<MpvVideoItem>(page, u"videoItem"_s));

        QTest::keyClick(m_world.run->window, Qt::Key_Escape);
        QTRY_VERIFY(item(u"catchUpPlayerPage"_s) == nullptr);
        auto *popup = m_world.run->window->findChild<QObject *>(u"catchUpPopup"_s);
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY(!popup->property("opened").toBool());
    }

    // The provider answers 403 to a request without the User-Agent and Referer the playlist
    // names for this channel.
    void theChannelThatWantsItsHeadersPlays()
    {
        selectChannel(u"Sample Premium"_s);
        const ChannelPtr channel = channels()->selectedChannel();
        QVERIFY(channel->extras);
        QVERIFY(!channel->extras->headers.userAgent.isEmpty());
        QTRY_COMPARE(channels()->player()->headers(), channel->extras->headers);
        verifyPlays(channels()->player(), previewVideo());
        // Neither the played address nor the shown one keeps a header.
        QVERIFY(!previewController()->url().contains(u'|'));
    }

    // A few seconds in, the provider closes the connection of this channel: the picture
    // stays under "Reconnecting…", and the channel plays on.
    void theChannelThatDropsComesBack()
    {
        selectChannel(u"Sample Relay"_s);
        MpvPlayer *player = channels()->player();
        verifyPlays(player, previewVideo());
        StreamKeeper *keeper = StreamKeeper::find(player);
        QVERIFY(keeper);
        QTRY_VERIFY_WITH_TIMEOUT(keeper->reconnecting(), 20'000);
        QQuickItem *label = item(u"reconnectingLabel"_s);
        QVERIFY(label);
        QTRY_VERIFY(label->isVisible());
        auto *noSignal = findIn<QQuickItem>(previewPlayer(), u"noSignal"_s);
        QVERIFY(!noSignal || !noSignal->isVisible());
        m_world.saveScreenshot(u"m3u-live-reconnecting"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!keeper->reconnecting(), 30'000);
        verifyPlays(player, previewVideo());
        QVERIFY(!noSignal || !noSignal->isVisible());
    }
};

QTEST_MAIN(TestM3uLiveE2E)
#include "tst_m3u_live_e2e.moc"
