// The rules of the playlist page and its add form: the tiles and the selection mark, the
// loading view around a connection or deletion, selecting the only playlist after an add,
// which website addresses reach the browser, and the form's marks, address and outcome.

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>

#include "blocs/playlist/playlist_bloc.h"
#include "fake_http_server.h"
#include "fake_view_context.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/util/util_repository.h"
#include "test_services.h"
#include "views/playlist/add_playlist_controller.h"
#include "views/playlist/playlist_controller.h"

using namespace Qt::StringLiterals;

namespace {
PlayListPtr playlist(const QString &id)
{
    auto model = std::make_shared<PlayListModel>();
    model->id = id;
    model->url = u"http://127.0.0.1:1/"_s + id;
    model->title = u"List "_s + id;
    return model;
}
} // namespace

// Catches what the program hands to the system's browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Every address handed to QDesktopServices for the schemes registered in initTestCase, in call
    // order; init empties it before each test, so a count here is the number of opens by that test
    // alone.
    QList<QUrl> opened;
public Q_SLOTS:
    // Registered by the slot name "open" in initTestCase, so QDesktopServices calls it by that
    // name; renaming it would leave the handlers without a target.
    void open(const QUrl &url) { opened.append(url); }
};

// Each test gets a fresh storage, fake portal, repository, bloc and page from init, and cleanup
// destroys them again before the next test.
class TestPlaylistController : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestServices> m_services;
    std::unique_ptr<FakeHttpServer> m_portal;
    std::unique_ptr<PlaylistRepository> m_repository;
    // A plain value rather than a pointer: init replaces it by assignment, so the selections,
    // updates, toasts and list it records start empty in each test before the bloc and page are
    // built on it.
    FakeViewContext m_context;
    std::unique_ptr<PlayListBloc> m_bloc;
    std::unique_ptr<PlaylistController> m_page;
    UrlCatcher m_catcher;

    // The list goes both to the fake context and to the bloc, so the page's tiles and anything
    // that asks the context see the same playlists.
    void setPlaylists(const QStringList &ids)
    {
        QList<PlayListPtr> list;
        for (const QString &id : ids)
            list.append(playlist(id));
        m_context.list = list;
        m_bloc->updatePlayList(list);
        // Polls the event loop until the bloc reports the update, because the page only shows the
        // tiles once that state has arrived.
        QTRY_COMPARE(m_bloc->state().status, PlayListProcessStatus::UPDATED);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Every scheme in the website rows gets a handler, not only http(s): an address that
        // wrongly reached the browser is then counted by the catcher rather than opened by the
        // system.
        for (const char *scheme : {"http", "https", "file", "javascript", "ftp", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_catcher, "open");
    }
    void cleanupTestCase()
    {
        // The handlers point at the catcher, so they are removed at the end of the test case.
        for (const char *scheme : {"http", "https", "file", "javascript", "ftp", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_services->openStorage();
        m_portal = std::make_unique<FakeHttpServer>();
        PortalSettings settings;
        settings.limits.inactivityMs = 500;
        m_repository = std::make_unique<PlaylistRepository>(
            service<StorageRepository>(), service<UtilRepository>(),
            service<DataEncodeRepository>(), settings);
        // The portal base ends in "/api/", and the endpoint paths the tests answer
        // ("/api//add_playlist", "/api//remove_playlist") carry a second slash after it.
        appGlobals().apiUrl = m_portal->url(u"/api/"_s).toString();
        m_context = FakeViewContext();
        m_bloc = std::make_unique<PlayListBloc>(*m_repository, m_context);
        m_page = std::make_unique<PlaylistController>(*m_bloc, *m_repository, m_context);
        // Both waits are cut to 50 ms so the QTRY checks that the loading view goes away finish
        // quickly.
        m_page->setProperty("connectWaitMs", 50);
        m_page->setProperty("deleteWaitMs", 50);
        m_catcher.opened.clear();
    }
    void cleanup()
    {
        // The page is built on the bloc and the repository, and the repository on the services, so
        // they go in that order, the page first and the services last.
        m_page.reset();
        m_bloc.reset();
        m_repository.reset();
        m_portal.reset();
        m_services.reset();
    }

    void tilesFollowTheState()
    {
        setPlaylists({u"a"_s, u"b"_s});
        QCOMPARE(m_page->playlists().size(), 2);
        QCOMPARE(m_page->playlists().at(1).toMap().value(u"title"_s), u"List b"_s);
        QSignalSpy changed(m_page.get(), &PlaylistController::changed);
        // The mark moves with the state, the page staying open.
        m_bloc->selectPlayList(u"b"_s, true);
        QCOMPARE(m_page->selectedPlaylistId(), u"b"_s);
        QVERIFY(!changed.isEmpty());
    }

    void connectingToTheSelectedPlaylistDoesNothing()
    {
        // With "a" already selected, connecting to "a" again must neither show the loading view
        // nor ask the context for a selection.
        setPlaylists({u"a"_s, u"b"_s});
        m_bloc->selectPlayList(u"a"_s, true);
        m_page->connectTo(u"a"_s);
        QVERIFY(!m_page->isLoading());
        QVERIFY(m_context.selections.isEmpty());
    }

    void connectingShowsTheLoadingViewForItsWait()
    {
        setPlaylists({u"a"_s, u"b"_s});
        m_bloc->selectPlayList(u"a"_s, true);
        m_page->connectTo(u"b"_s);
        QVERIFY(m_page->isLoading());
        // The connection is handed to the context as one selection of "b", with false as the
        // second value.
        QCOMPARE(m_context.selections, (QList<QPair<QString, bool>>{{u"b"_s, false}}));
        // The loading view stays for connectWaitMs, 50 ms here, then goes.
        QTRY_VERIFY(!m_page->isLoading());
    }

    void deletingShowsTheLoadingViewWhateverTheOutcome()
    {
        setPlaylists({u"a"_s, u"b"_s});
        // The portal answers the removal with a server error, so this checks that the loading view
        // ends on failure too and that no list update reaches the context.
        m_portal->reply(u"/api//remove_playlist"_s, 500, "{}");
        m_page->remove(u"b"_s);
        QVERIFY(m_page->isLoading());
        // Waits until the removal has actually reached the portal before waiting for the loading
        // view to go.
        QTRY_COMPARE(m_portal->requests().size(), 1);
        QTRY_VERIFY(!m_page->isLoading());
        QVERIFY(m_context.updates.isEmpty());
    }

    // After every add attempt the device's only playlist is selected, also when the form
    // was closed while the portal answered.
    void anAddSelectsTheOnlyPlaylist_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("selects");
        // Columns: the device's playlists before the add, whether the form is destroyed before its
        // save finishes, and whether one selection is expected.
        QTest::addRow("first playlist of the device") << QStringList{u"a"_s} << false << true;
        QTest::addRow("the form closed during the save") << QStringList{u"a"_s} << true << true;
        QTest::addRow("a further playlist") << QStringList{u"a"_s, u"b"_s} << false << false;
        QTest::addRow("none") << QStringList{} << false << false;
    }
    void anAddSelectsTheOnlyPlaylist()
    {
        QFETCH(QStringList, ids);
        QFETCH(bool, closed);
        QFETCH(bool, selects);
        setPlaylists(ids);
        // The portal refuses every add here, so the selection comes from the attempt itself, not
        // from a new playlist.
        m_portal->reply(u"/api//add_playlist"_s, 200, "{\"status\":\"error\"}");
        auto form = std::make_unique<AddPlaylistController>(*m_repository, m_context);
        form->setName(u"Mine"_s);
        form->setUrl(u"http://h.example/list.m3u"_s);
        // The task is taken before the form may be destroyed; waitFor then drives it to its end,
        // so the closed row checks that the selection still happens after the form is gone.
        QCoro::Task<> saving = form->saveTask();
        if (closed)
            form.reset();
        QCoro::waitFor(std::move(saving));
        // Exactly one playlist gives one selection of it; with two playlists or none, nothing is
        // selected.
        QCOMPARE(m_context.selections.size(), selects ? 1 : 0);
        if (selects)
            QCOMPARE(m_context.selections.first(), (QPair<QString, bool>{u"a"_s, false}));
    }

    // The website address comes from the portal: only http(s) goes to the browser.
    void website_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        // Rows: the scheme is compared in any letter case, an http(s) address without a host is
        // refused, and a file address that merely contains "http" in its path is refused by its
        // scheme.
        QTest::addRow("https") << u"https://portal.example"_s << true;
        QTest::addRow("http with port and path") << u"http://127.0.0.1:8390/login"_s << true;
        QTest::addRow("scheme in capitals") << u"HTTPS://portal.example"_s << true;
        QTest::addRow("local file") << u"file:///etc/passwd"_s << false;
        QTest::addRow("script") << u"javascript:alert(1)"_s << false;
        QTest::addRow("ftp") << u"ftp://portal.example"_s << false;
        QTest::addRow("mail") << u"mailto:a@portal.example"_s << false;
        QTest::addRow("no host") << u"https://"_s << false;
        QTest::addRow("http inside another scheme") << u"file:///tmp/http/x"_s << false;
        QTest::addRow("empty") << QString() << false;
    }
    void website()
    {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        // openWebsite takes no argument and reads the address from the globals, so the address is
        // set there before both the static check and the real opening.
        appGlobals().mainUrl = address;
        QCOMPARE(PlaylistController::isWebAddress(address), opened);
        m_page->openWebsite();
        // Because the catcher holds every scheme, a refused address would show here as one open
        // instead of none.
        QCOMPARE(m_catcher.opened.size(), opened ? 1 : 0);
    }

    // Which fields Save marks, and whether anything is sent.
    void formValidation_data()
    {
        QTest::addColumn<bool>("general");
        QTest::addColumn<QStringList>("values"); // name, address, user name, password
        QTest::addColumn<QList<bool>>("valid");  // the same four marks after Save
        QTest::addColumn<bool>("sent");
        // The general form asks only for a name and an address, so its empty credentials stay
        // marked valid; the XC form marks all four.
        QTest::addRow("empty general form") << true << QStringList{{}, {}, {}, {}}
                                            << QList<bool>{false, false, true, true} << false;
        QTest::addRow("empty XC form") << false << QStringList{{}, {}, {}, {}}
                                       << QList<bool>{false, false, false, false} << false;
        QTest::addRow("XC without password")
            << false << QStringList{u"n"_s, u"http://h"_s, u"u"_s, {}}
            << QList<bool>{true, true, true, false} << false;
        QTest::addRow("general complete")
            << true << QStringList{u"n"_s, u"http://h/l.m3u"_s, {}, {}}
            << QList<bool>{true, true, true, true} << true;
    }
    void formValidation()
    {
        QFETCH(bool, general);
        QFETCH(QStringList, values);
        QFETCH(QList<bool>, valid);
        QFETCH(bool, sent);
        m_portal->reply(u"/api//add_playlist"_s, 200, "{\"status\":\"error\"}");
        AddPlaylistController form(*m_repository, m_context);
        form.setGeneral(general);
        form.setName(values.at(0));
        form.setUrl(values.at(1));
        form.setUsername(values.at(2));
        form.setPassword(values.at(3));
        // Before Save no field is marked, whatever it holds: marks only appear after a save
        // attempt.
        QVERIFY(form.nameValid() && form.urlValid() && form.usernameValid() &&
                form.passwordValid());
        QCoro::waitFor(form.saveTask());
        QVERIFY(form.isValidated());
        QCOMPARE((QList<bool>{form.nameValid(), form.urlValid(), form.usernameValid(),
                              form.passwordValid()}),
                 valid);
        // The add request reaches the portal only when all four marks are valid after Save.
        QCOMPARE(m_portal->requests().size(), sent ? 1 : 0);
        // A mark goes as soon as the field has text.
        form.setName(u"x"_s);
        QVERIFY(form.nameValid());
    }

    void backToGeneralNoLongerNeedsCredentials()
    {
        AddPlaylistController form(*m_repository, m_context);
        form.setGeneral(false);
        QCoro::waitFor(form.saveTask());
        // A failed XC save marks the empty user name and password.
        QVERIFY(!form.usernameValid() && !form.passwordValid());
        form.setGeneral(true);
        // Switching back to the general form drops those two marks at once, without another save.
        QVERIFY(form.usernameValid() && form.passwordValid());
    }

    void saveOutcome_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("toast");
        // Rows: the portal's answer to the add and the single toast the form must show for it.
        QTest::addRow("accepted") << QByteArray("{\"status\":\"success\",\"id\":\"5\"}")
                                  << u"Success to add playlist"_s;
        QTest::addRow("refused") << QByteArray("{\"status\":\"error\"}")
                                 << u"Failed to add playlist"_s;
    }
    void saveOutcome()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, toast);
        m_portal->reply(u"/api//add_playlist"_s, 200, reply);
        AddPlaylistController form(*m_repository, m_context);
        form.setGeneral(false);
        form.setName(u"Mine"_s);
        form.setUrl(u"http://h.example:8080/"_s);
        form.setUsername(u"j doe"_s);
        form.setPassword(u"a&b"_s);
        QStringList order;
        // Records the order of the two signals: added must come before closeRequested, whether the
        // portal accepts or refuses.
        connect(&form, &AddPlaylistController::added, this, [&] { order.append(u"added"_s); });
        connect(&form, &AddPlaylistController::closeRequested, this,
                [&] { order.append(u"close"_s); });
        QCoro::waitFor(form.saveTask());
        QCOMPARE(order, QStringList({u"added"_s, u"close"_s}));
        QVERIFY(!form.isSaving());
        QCOMPARE(m_context.toasts, QStringList{toast});
        const QByteArray body = m_portal->requests().first().body;
        // The address already ends in a slash, so "/get.php" after it gives a double slash; the
        // space becomes %20 and the ampersand %26, so the password cannot end the query early.
        const QByteArray url =
            "\"url\":\"http://h.example:8080//get.php?username=j%20doe&password=a%26b\"";
        // QVERIFY2 prints the whole request body when the address is missing from it.
        QVERIFY2(body.contains(url), body.constData());
    }
};

QTEST_MAIN(TestPlaylistController)
#include "tst_playlist_controller.moc"
