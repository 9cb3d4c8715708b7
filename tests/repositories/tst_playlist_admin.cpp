/*
 * Drives PlaylistRepository's addPlaylist and deletePlaylist against a FakeHttpServer acting as
 * the portal, blocking on each coroutine with QCoro::waitFor. A FakeViewContext records what the
 * repository reports back: list updates, selections and catalogue clears. The tests check those
 * records together with the exact POST bodies the server received and the state of the storage's
 * data boxes. init points appGlobals().apiUrl at the fake server and fixes the MAC address, and
 * both appear in the requests. The xcAddress rows also check that a built get.php address parses
 * back into the same credentials.
 */
#include <QDir>
#include <QTest>

#include "fake_http_server.h"
#include "fake_view_context.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/util/util_repository.h"
#include "test_services.h"

using namespace Qt::StringLiterals;

namespace {
// The id is also put into the url and the title, so every playlist is told apart by its id alone.
PlayListPtr playlist(const QString &id)
{
    auto model = std::make_shared<PlayListModel>();
    model->id = id;
    model->url = u"http://127.0.0.1:1/"_s + id + u".m3u"_s;
    model->title = u"List "_s + id;
    return model;
}

// Keeps the order of the ids, which deleteSelection needs to find the neighbour of a deleted
// entry.
QList<PlayListPtr> playlists(const QStringList &ids)
{
    QList<PlayListPtr> list;
    for (const QString &id : ids)
        list.append(playlist(id));
    return list;
}

// Reduces a list to its ids in order, so that updates can be compared as QStringList.
QStringList idsOf(const QList<PlayListPtr> &list)
{
    QStringList ids;
    for (const PlayListPtr &item : list)
        ids.append(item->id);
    return ids;
}
} // namespace

// Adding and deleting playlists on the portal, and what that does to the playlist state,
// the data boxes and the catalogue.
class TestPlaylistAdmin : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestServices> m_services;
    StorageRepository *m_storage = nullptr;
    // Recreated in every init so that its recorded requests and replies start empty.
    std::unique_ptr<FakeHttpServer> m_portal;
    std::unique_ptr<PlaylistRepository> m_repository;
    // A single member that is reset in init, so records from an earlier test never show in the
    // next.
    FakeViewContext m_context;

    // Blocks until the coroutine ends and returns its bool; the context then holds whatever the
    // call reported.
    bool add(const QString &name, const QString &url)
    {
        return QCoro::waitFor(m_repository->addPlaylist(&m_context, name, url));
    }
    bool remove(const QString &id)
    {
        return QCoro::waitFor(m_repository->deletePlaylist(&m_context, id));
    }
    // The extra bytes go right after the status member, so `,"id":"43"` gives
    // {"status":"success","id":"43"}.
    void answerSuccess(const QString &path, const QByteArray &extra = {})
    {
        m_portal->reply(path, 200, "{\"status\":\"success\"" + extra + "}");
    }

private Q_SLOTS:
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        m_portal = std::make_unique<FakeHttpServer>();
        PortalSettings settings;
        settings.limits.inactivityMs = 500;
        settings.limits.deadlineMs = 2000;
        m_repository = std::make_unique<PlaylistRepository>(
            *m_storage, service<UtilRepository>(), service<DataEncodeRepository>(), settings);
        // The usual API base ends in "/api/": the endpoints follow a double slash.
        appGlobals().apiUrl = m_portal->url(u"/api/"_s).toString();
        // Sent as "mac_address" at the start of every body, as the head in requestBodies_data
        // expects.
        appGlobals().macAddress = u"0a:1b:2c:3d:4e:5f"_s;
        m_context = FakeViewContext();
    }
    void cleanup()
    {
        // Torn down in the reverse order of init: the repository was built on the storage that
        // m_services owns.
        m_repository.reset();
        m_portal.reset();
        m_services.reset();
    }

    // The portal reads the members in this order, so the bodies are compared as bytes.
    void requestBodies_data()
    {
        QTest::addColumn<bool>("isAdd");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value"); // the address added or the id removed
        QTest::addColumn<QByteArray>("body");
        // Expected bodies are written with ' for " (moc cannot read every raw string).
        const auto json = [](QByteArray text) { return text.replace('\'', '"'); };
        // Every body starts with the device's MAC address and app type, in this order, before the
        // members of the call.
        const QByteArray head = "{'mac_address':'0a:1b:2c:3d:4e:5f','app_type':'windows',";
        QTest::addRow("add")
            << true << u"Sports"_s << u"http://h.example:8080/get.php?username=a&password=b"_s
            << json(head + "'playlist_name':'Sports',"
                           "'url':'http://h.example:8080/get.php?username=a&password=b'}");
        // Quotes and the backslash are escaped as in JSON, while the accented letters and the
        // space in the url are sent as they are.
        QTest::addRow("add, text needing escapes")
            << true << u"Say \"hi\" \\ Télé"_s << u"http://x/a b"_s
            << json(head) + "\"playlist_name\":\"Say \\\"hi\\\" \\\\ Télé\","
                            "\"url\":\"http://x/a b\"}";
        // A removal sends only the id after the head.
        QTest::addRow("remove") << false << QString() << u"42"_s << json(head + "'id':'42'}");
    }
    // Both endpoints are answered so that either call can succeed; exactly one POST must reach the
    // server, on the path with the double slash that follows the "/api/" base.
    void requestBodies()
    {
        QFETCH(bool, isAdd);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QByteArray, body);
        m_context.list = playlists({u"42"_s});
        answerSuccess(u"/api//add_playlist"_s, R"(,"id":"43")");
        answerSuccess(u"/api//remove_playlist"_s);
        QVERIFY(isAdd ? add(name, value) : remove(value));
        QCOMPARE(m_portal->requests().size(), 1);
        const RecordedRequest &request = m_portal->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, isAdd ? u"/api//add_playlist"_s : u"/api//remove_playlist"_s);
        QCOMPARE(request.body, body);
    }

    // The id "9" from the portal's answer becomes the new playlist's id, and the playlist is
    // appended after the ones already in the list, typed "general" and without username or
    // password.
    void addAppendsAGeneralPlaylist()
    {
        m_context.list = playlists({u"1"_s});
        answerSuccess(u"/api//add_playlist"_s, R"(,"id":"9")");
        QVERIFY(add(u"New"_s, u"http://h.example/list.m3u"_s));
        QCOMPARE(m_context.updates.size(), 1);
        QCOMPARE(idsOf(m_context.updates.first()), QStringList({u"1"_s, u"9"_s}));
        // The added playlist is the last entry of the single update.
        const PlayListPtr added = m_context.updates.first().last();
        QCOMPARE(added->title, u"New"_s);
        QCOMPARE(added->url, u"http://h.example/list.m3u"_s);
        QCOMPARE(added->type, u"general"_s);
        QVERIFY(added->username.isEmpty() && added->password.isEmpty());
    }

    void addFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        // Each row must fail: a status other than success, an id that is a number and not text,
        // HTTP 500 even with a successful body, text that is not JSON, and a JSON array.
        QTest::addRow("refused by the portal") << 200 << QByteArray(R"({"status":"error"})");
        QTest::addRow("id not text") << 200 << QByteArray(R"({"status":"success","id":9})");
        QTest::addRow("server error") << 500 << QByteArray(R"({"status":"success","id":"9"})");
        QTest::addRow("not json") << 200 << QByteArray("<html>");
        QTest::addRow("array") << 200 << QByteArray(R"(["success"])");
    }
    void addFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        m_portal->reply(u"/api//add_playlist"_s, status, reply);
        QVERIFY(!add(u"New"_s, u"http://h.example/list.m3u"_s));
        // A failed add reports no list at all.
        QVERIFY(m_context.updates.isEmpty());
    }

    void nothingIsSentWithoutAPortal()
    {
        // With no API base both calls fail before any request is made.
        appGlobals().apiUrl.clear();
        QVERIFY(!add(u"New"_s, u"http://h.example/list.m3u"_s));
        QVERIFY(!remove(u"1"_s));
        QVERIFY(m_portal->requests().isEmpty());
    }

    // Who is selected after a deletion: the one before, or the second when the first goes;
    // the last one empties the catalogue instead.
    void deleteSelection_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("expectedSelection"); // empty: none
        QTest::addColumn<int>("expectedClears");
        const QStringList three{u"a"_s, u"b"_s, u"c"_s};
        // Deleting the first of three selects the second, deleting the middle or the last selects
        // the one before, deleting the only one selects nothing and clears once, and deleting an
        // entry that is not selected changes no selection.
        QTest::addRow("selected first of three") << three << u"a"_s << u"a"_s << u"b"_s << 0;
        QTest::addRow("selected middle") << three << u"b"_s << u"b"_s << u"a"_s << 0;
        QTest::addRow("selected last") << three << u"c"_s << u"c"_s << u"b"_s << 0;
        QTest::addRow("selected only") << QStringList{u"a"_s} << u"a"_s << u"a"_s << QString() << 1;
        QTest::addRow("not selected") << three << u"a"_s << u"c"_s << QString() << 0;
    }
    // Each selection is recorded as an (id, bool) pair, always with false here, and the single
    // update must hold the remaining ids in their old order.
    void deleteSelection()
    {
        QFETCH(QStringList, ids);
        QFETCH(QString, selected);
        QFETCH(QString, deleted);
        QFETCH(QString, expectedSelection);
        QFETCH(int, expectedClears);
        m_context.list = playlists(ids);
        m_context.selected = selected;
        answerSuccess(u"/api//remove_playlist"_s);

        QVERIFY(remove(deleted));
        if (expectedSelection.isEmpty())
            QVERIFY(m_context.selections.isEmpty());
        else
            QCOMPARE(m_context.selections,
                     (QList<QPair<QString, bool>>{{expectedSelection, false}}));
        QCOMPARE(m_context.clears, expectedClears);
        // removeOne keeps the order of the rest, matching the list the repository reports.
        QStringList remaining = ids;
        remaining.removeOne(deleted);
        QCOMPARE(m_context.updates.size(), 1);
        QCOMPARE(idsOf(m_context.updates.first()), remaining);
    }

    // Deleting the selected playlist closes its box and leaves no open box, so its data reads as
    // empty, yet the box's file stays in the folder and reopening it brings back "7,8".
    void deleteClosesTheDataBoxAndKeepsItsFile()
    {
        QVERIFY(m_storage->initDataStroage(u"a"_s));
        m_storage->saveStringData(u"watched-movies"_s, u"7,8"_s);
        m_context.list = playlists({u"a"_s});
        m_context.selected = u"a"_s;
        answerSuccess(u"/api//remove_playlist"_s);

        QVERIFY(remove(u"a"_s));
        // The same box name is used to look the box up in the store and to build the stem of its
        // file name.
        const QString box = StorageRepository::setBoxName(u"a"_s);
        QCOMPARE(m_storage->boxStore()->find(box), nullptr);
        QCOMPARE(m_storage->dataHive(), nullptr);
        QVERIFY(m_storage->getStringData(u"watched-movies"_s).isEmpty());
        QCOMPARE(m_context.clears, 1);
        // The file is still there, with what it held.
        QVERIFY(!QDir(m_services->folder())
                     .entryList({BoxStore::fileStem(box) + u"*"_s}, QDir::Files)
                     .isEmpty());
        // Reopening the box of the deleted playlist reads the file that was left behind.
        QVERIFY(m_storage->initDataStroage(u"a"_s));
        QCOMPARE(m_storage->getStringData(u"watched-movies"_s), u"7,8"_s);
    }

    // Deleting "b" while "a" is selected leaves the open box at the same address and still
    // findable in the store.
    void deletingAnotherPlaylistKeepsTheCurrentBox()
    {
        QVERIFY(m_storage->initDataStroage(u"a"_s));
        Box *current = m_storage->dataHive();
        m_context.list = playlists({u"a"_s, u"b"_s});
        m_context.selected = u"a"_s;
        answerSuccess(u"/api//remove_playlist"_s);
        QVERIFY(remove(u"b"_s));
        QCOMPARE(m_storage->dataHive(), current);
        QVERIFY(m_storage->boxStore()->find(StorageRepository::setBoxName(u"a"_s)));
    }

    void failedDeleteChangesNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addRow("refused") << 200 << QByteArray(R"({"status":"failed"})");
        // An HTTP 503 fails even with a successful body.
        QTest::addRow("server error") << 503 << QByteArray(R"({"status":"success"})");
    }
    // A refused deletion leaves the box open and reports no update, selection or clear.
    void failedDeleteChangesNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QVERIFY(m_storage->initDataStroage(u"a"_s));
        m_context.list = playlists({u"a"_s, u"b"_s});
        m_context.selected = u"a"_s;
        m_portal->reply(u"/api//remove_playlist"_s, status, reply);
        QVERIFY(!remove(u"a"_s));
        QVERIFY(m_storage->dataHive());
        QVERIFY(m_context.updates.isEmpty());
        QVERIFY(m_context.selections.isEmpty());
        QCOMPARE(m_context.clears, 0);
    }

    // The get.php address of an account typed in parts; activation reads the same
    // credentials back from it.
    void xcAddress_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        QTest::addRow("plain credentials")
            << u"http://h.example:8080"_s << u"john"_s << u"secret1"_s
            << u"http://h.example:8080/get.php?username=john&password=secret1"_s;
        // A trailing slash on the host is kept, giving "//get.php".
        QTest::addRow("host with a trailing slash")
            << u"http://h.example/"_s << u"john"_s << u"pw"_s
            << u"http://h.example//get.php?username=john&password=pw"_s;
        // Reserved characters in the credentials are percent-encoded: & to %26, # to %23, ? to
        // %3F, / to %2F, space to %20 and % to %25.
        QTest::addRow("ampersand and hash")
            << u"http://h.example"_s << u"a&b"_s << u"p#w"_s
            << u"http://h.example/get.php?username=a%26b&password=p%23w"_s;
        QTest::addRow("question mark and slash")
            << u"http://h.example"_s << u"who?"_s << u"a/b"_s
            << u"http://h.example/get.php?username=who%3F&password=a%2Fb"_s;
        QTest::addRow("space and percent")
            << u"http://h.example"_s << u"j doe"_s << u"100%"_s
            << u"http://h.example/get.php?username=j%20doe&password=100%25"_s;
    }
    // Checks both ways: the built address must match exactly, and XtreamAccount::fromUrl must
    // decode it back to the typed username and password.
    void xcAddress()
    {
        QFETCH(QString, host);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        const QString address = PlaylistRepository::xcAddress(host, username, password);
        QCOMPARE(address, expected);
        const XtreamAccount account = XtreamAccount::fromUrl(address);
        QCOMPARE(account.username, username);
        QCOMPARE(account.password, password);
    }
};

QTEST_GUILESS_MAIN(TestPlaylistAdmin)
#include "tst_playlist_admin.moc"
