// Settings end to end: playlists added, switched and deleted from the player and seen on
// the portal's website and at the next start, the PIN changed on the portal, a category
// hidden, the watch lists cleared and the language switched, against the real portal and
// the sample provider.

#include <QQuickItem>
#include <QSignalSpy>

#include "blocs/content/content_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "e2e_world.h"
#include "repositories/util/dialog_host.h"
#include "repositories/util/pin_prompt.h"
#include "repositories/util/util_repository.h"
#include "test_http.h"
#include "views/channels/channels_controller.h"
#include "views/home_screen/home_controller.h"
#include "views/playlist/add_playlist_controller.h"
#include "views/playlist/playlist_controller.h"
#include "views/settings/setting_lock_controller.h"
#include "views/settings/settings_controller.h"
#include "web_session.h"

using namespace Qt::StringLiterals;
using namespace e2e;

// Qt Test runs the private slots in declaration order, and they share one world: the playlists
// added in the first test are connected to and deleted in the next, and later tests start from the
// home screen the earlier ones return to.
class TestSettingsE2E : public QObject
{
    Q_OBJECT

    World m_world;
    // The playlist selected at the first start, the one the portal seeded.
    QString m_firstId;

    QQuickItem *item(const QString &name) const { return m_world.item(name); }
    QQuickWindow *window() const { return m_world.run->window; }
    ContentBloc *content() const { return MyApp::instance()->content(); }
    PlayListBloc *playlistState() const { return MyApp::instance()->playListBloc(); }
    HomeController *home() const { return findIn<HomeController>(item(u"homeScreen"_s)); }
    QQuickItem *pages() const { return item(u"pageStack"_s); }
    // Polls until the page stack's busy property is false, so the next step acts on the page that
    // ends up current.
    void settle() const { QTRY_VERIFY(!pages()->property("busy").toBool()); }

    // The playlist list is optional in the state; before it is known the value_or fallback gives
    // an empty list and so no names.
    QStringList playlistNames() const
    {
        QStringList names;
        for (const PlayListPtr &playlist :
             playlistState()->state().playlists.value_or(QList<PlayListPtr>()))
            names.append(playlist->title);
        return names;
    }
    // The id of the first playlist with this exact title, or an empty string if there is none.
    QString idOf(const QString &name) const
    {
        for (const PlayListPtr &playlist :
             playlistState()->state().playlists.value_or(QList<PlayListPtr>())) {
            if (playlist->title == name)
                return playlist->id;
        }
        return {};
    }

    // The home screen once the catalogue is there.
    void waitForHome()
    {
        // Both waits are longer than the usual ones because the catalogue is fetched from the
        // provider on each start.
        QTRY_VERIFY_WITH_TIMEOUT(item(u"homeScreen"_s) != nullptr, 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(content()->state().status, ContentProcessStatus::LOADED, 30'000);
        settle();
    }

    // The settings list in the home screen's settings panel.
    SettingsController *settings()
    {
        // Home item 3 is the settings panel; clicking it makes the settings list appear.
        home()->click(3);
        // QTRY_VERIFY returns from the function it is in when it fails, which only works in a
        // function returning void, so it runs inside a lambda; after a failure the lookup below
        // gives null.
        [&] { QTRY_VERIFY(findIn<SettingsController>(item(u"settingScreen"_s)) != nullptr); }();
        return findIn<SettingsController>(item(u"settingScreen"_s));
    }

    PlaylistController *openPlaylists()
    {
        // Settings entry 0 opens the playlist page.
        settings()->activate(0);
        [&] {
            QTRY_VERIFY(item(u"playlistScreen"_s) != nullptr);
            settle();
        }();
        return findIn<PlaylistController>(item(u"playlistScreen"_s));
    }

    // The add tile of the playlist page, and its form filled in and saved.
    void addPlaylist(bool general, const QString &name, const QString &url,
                     const QString &user = {}, const QString &password = {})
    {
        auto *playlists = findIn<PlaylistController>(item(u"playlistScreen"_s));
        QVERIFY(playlists);
        // The add tile follows the existing playlists, so its index equals their count: with one
        // playlist the tile is index 1.
        const qsizetype before = playlists->playlists().size();
        QMetaObject::invokeMethod(item(u"playlistScreen"_s), "openTile", Q_ARG(int, int(before)));
        // Searched from the scene's top item because the form is shown in a dialog, outside the
        // page's own items.
        QTRY_VERIFY(m_world.anywhere<AddPlaylistController>() != nullptr);
        auto *form = m_world.anywhere<AddPlaylistController>();
        // True gives the address-only form, false the one with username and password, as the calls
        // in this file use it.
        form->setGeneral(general);
        // Typed into the form's fields, as a user would.
        QTest::qWait(300);
        const QList<std::pair<QString, QString>> fields{{u"nameInput"_s, name},
                                                        {u"urlInput"_s, url},
                                                        {u"usernameInput"_s, user},
                                                        {u"passwordInput"_s, password}};
        for (const auto &[field, text] : fields) {
            // An empty value leaves its field untouched, so the form compares equal to the empty
            // default below.
            if (text.isEmpty())
                continue;
            QQuickItem *input = item(field);
            QVERIFY2(input, qPrintable(field));
            // Focus on the field makes the key clicks sent to the window land in it.
            input->forceActiveFocus();
            for (const QChar c : text)
                QTest::keyClick(window(), c.toLatin1());
        }
        // The form's values must match what was typed, which shows the keystrokes reached the
        // right fields.
        QCOMPARE(form->name(), name);
        QCOMPARE(form->url(), url);
        QCOMPARE(form->username(), user);
        QCOMPARE(form->password(), password);
        if (!general)
            m_world.saveScreenshot(u"add-playlist-xc"_s);
        form->save();
        // Saving goes through the portal before the list grows, hence the long wait.
        QTRY_COMPARE_WITH_TIMEOUT(playlists->playlists().size(), before + 1, 20'000);
        // The dialog closes and its form goes; the next one starts afresh.
        QTRY_VERIFY(m_world.anywhere<AddPlaylistController>() == nullptr);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_world.start(u"/get.php?username=demo&password=demo&type=m3u_plus"_s);
        waitForHome();
        // Empty here would mean the portal's seeded playlist was never selected.
        m_firstId = playlistState()->state().selectedPlaylistId.value_or(QString());
        QVERIFY(!m_firstId.isEmpty());
    }

    void cleanupTestCase() { m_world.stop(); }

    void playlistsAddedFromThePlayerReachThePortal()
    {
        openPlaylists();
        addPlaylist(true, u"Extra M3U"_s, m_world.providerUrl + u"/m3u/demo/demo.m3u"_s);
        addPlaylist(false, u"Extra XC"_s, m_world.providerUrl, u"demo"_s, u"demo"_s);
        m_world.saveScreenshot(u"playlist-screen"_s);

        // The device's page on the portal's website lists both.
        TestHttp http;
        WebSession session(http, m_world.portalUrl);
        // The session logs in as this device with its MAC address and key; the portal answers 303
        // and the session keeps the page it lands on.
        QCOMPARE(session.login(appGlobals().macAddress, appGlobals().deviceKey).status, 303);
        const QByteArray page = session.lastPage().body;
        QVERIFY2(page.contains("Extra M3U") && page.contains("Extra XC"), page.constData());

        // And the next start has them.
        m_world.startProgram();
        waitForHome();
        QVERIFY(playlistNames().contains(u"Extra M3U"_s));
        QVERIFY(playlistNames().contains(u"Extra XC"_s));
    }

    void connectAndDelete()
    {
        PlaylistController *playlists = openPlaylists();
        const QString xc = idOf(u"Extra XC"_s);
        QVERIFY(!xc.isEmpty());
        // Shortens the page's pauses around connecting and deleting to 100 ms so the test does not
        // wait on them.
        playlists->setProperty("connectWaitMs", 100);
        playlists->setProperty("deleteWaitMs", 100);
        playlists->connectTo(xc);
        QTRY_COMPARE_WITH_TIMEOUT(playlistState()->state().selectedPlaylistId.value_or(QString()),
                                  xc, 20'000);
        waitForHome();
        // A fixed movie count shows the XC playlist's catalogue is the one loaded, not the seeded
        // playlist's.
        QCOMPARE(content()->state().movies.size(), 36);

        // The selected one goes: a neighbour takes its place.
        playlists = openPlaylists();
        playlists->setProperty("deleteWaitMs", 100);
        playlists->remove(xc);
        QTRY_VERIFY_WITH_TIMEOUT(!playlistNames().contains(u"Extra XC"_s), 20'000);
        const QString now = playlistState()->state().selectedPlaylistId.value_or(QString());
        QVERIFY(!now.isEmpty());
        QVERIFY(now != xc);
        waitForHome();
    }

    void pinChangedOnThePortal()
    {
        const QString old = service<StorageRepository>().getCoreData(StoreKeys::kLockCode);
        QVERIFY(!old.isEmpty());
        // The new PIN always differs from the current one: 4321 becomes 1234, anything else
        // becomes 4321.
        const QString next = old == u"4321"_s ? u"1234"_s : u"4321"_s;
        settings()->activate(1);
        QTRY_VERIFY(m_world.anywhere<SettingLockController>() != nullptr);
        // Current PIN, then the new one twice as its confirmation.
        QVERIFY(m_world.anywhere<SettingLockController>()->submit(old, next, next));

        // The portal answers the new PIN at the next start; the prompt refuses the old one.
        QTest::qWait(500);
        m_world.startProgram();
        waitForHome();
        QCOMPARE(service<StorageRepository>().getCoreData(StoreKeys::kLockCode), next);
        // The lock prompt is handed out through this signal, so the spy captures the prompt
        // object.
        QSignalSpy prompts(&service<UtilRepository>().dialogs(), &DialogHost::lockAlertRequested);
        service<UtilRepository>().showLockAlert([] {});
        QCOMPARE(prompts.size(), 1);
        // The signal's first argument is the prompt.
        auto *prompt = qobject_cast<PinPrompt *>(prompts.at(0).at(0).value<QObject *>());
        QVERIFY(prompt);
        QVERIFY(!prompt->check(old));
        QVERIFY(prompt->check(next));
        // Releases the prompt without running the empty callback's action.
        prompt->release();
    }

    void hiddenCategoryLeavesTheLists()
    {
        // Reread on every call, so polling sees the panel as it changes.
        const auto titles = [this] {
            QStringList list;
            for (const QVariant &entry : home()->panelCategories(0))
                list.append(entry.toMap().value(u"title"_s).toString());
            return list;
        };
        QVERIFY(titles().contains(u"News"_s));
        settings()->activate(2);
        QTRY_VERIFY(m_world.anywhere<LockCategoryController>() != nullptr);
        auto *hide = m_world.anywhere<LockCategoryController>();
        QAbstractItemModel *rows = hide->categoriesModel();
        // The role number for "title" is looked up by name, as the model defines its own roles.
        const int title = rows->roleNames().key("title");
        int news = -1;
        for (int row = 0; row < rows->rowCount(); ++row) {
            if (rows->index(row, 0).data(title).toString() == u"News"_s)
                news = row;
        }
        QVERIFY(news >= 0);
        // The change is applied only by save; toggle alone marks the row.
        hide->toggle(news);
        hide->save();
        QTRY_VERIFY(!titles().contains(u"News"_s));

        // Nor does the live TV page list it.
        const QVariantList panel = home()->panelCategories(0);
        QVERIFY(!panel.isEmpty());
        // The third panel entry, which skips "recent" and "favorites", or the first entry when
        // there are fewer than three.
        home()->selectCategory(0, panel.value(2, panel.at(0)).toMap().value(u"position"_s).toInt());
        QTRY_VERIFY(item(u"channelsScreen"_s) != nullptr);
        settle();
        auto *live = findIn<ChannelsController>(item(u"channelsScreen"_s));
        QVERIFY(live);
        QTRY_VERIFY(!live->categories().isEmpty());
        for (const CategoryPtr &category : live->categories())
            QVERIFY(category->title != u"News"_s);
        // Escape closes the live TV page so the next test starts from home.
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(item(u"channelsScreen"_s) == nullptr);
        settle();
    }

    void clearingMovieWatchListsKeepsFavourites()
    {
        // value(0) gives a null pointer on an empty list, which the check below catches.
        const ContentPtr film = content()->state().movies.value(0);
        QVERIFY(film);
        content()->liked(ContentsType::movie, film->id, true);
        content()->watched(ContentsType::movie, film->id);
        auto &storage = service<StorageRepository>();
        QTRY_VERIFY(storage.getStringData(StoreKeys::kWatchedMovies).contains(film->id));
        // Settings action 10 clears the movie watch lists.
        settings()->clear(10);
        QTRY_VERIFY(!storage.getStringData(StoreKeys::kWatchedMovies).contains(film->id));
        // Favourites are stored under their own key and must survive the clearing.
        QVERIFY(storage.getStringData(StoreKeys::kFavoriteMovies).contains(film->id));
    }

    void languageSwitchRenamesTheSettings()
    {
        SettingsController *list = settings();
        // Before the switch the first setting has its English title.
        QCOMPARE(list->titles().value(0), u"Change Playlist"_s);
        list->selectLanguage(u"de"_s);
        QTRY_COMPARE(list->titles().value(0), u"Playlist wechseln"_s);
        // Switched back so the program is left in English.
        list->selectLanguage(u"en"_s);
        QTRY_COMPARE(list->titles().value(0), u"Change Playlist"_s);
    }
};

QTEST_MAIN(TestSettingsE2E)
#include "tst_settings_e2e.moc"
