/*
 * Runs the program's real start-up, prepareRun followed by showRootView, inside the test process,
 * with XDG_DATA_HOME pointed at a temporary folder so the app-data location starts empty. The
 * tests run in declaration order and share that folder: the first start creates the core box and
 * saves an identity, and the second start must show it. Run holds the root object and QML engine
 * and resets the service locator when it goes, so every start registers its services anew. The
 * portal is a FakePortal whose address is saved in the core box before a start, and the lock tests
 * keep a BoxStore open so that start-up finds a box in use. The last tests capture stderr, in this
 * process or from a child run of the built program, check that only recovery warnings are printed,
 * and check how environment-file lines are parsed.
 */
#include <cstdio>
#include <functional>
#include <unistd.h>

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include "app/logger_setup.h"
#include "app/startup.h"
#include "box_bytes.h"
#include "box_store/box.h"
#include "box_store/box_log.h"
#include "box_store/frame_codec.h"
#include "fake_portal.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"
#include "views/app/my_app.h"

using namespace Qt::StringLiterals;

// Runs the real start-up twice against an application-support folder of its own.
class TestStartup : public QObject
{
    Q_OBJECT

private:
    // Looks up a splash item by object name and returns its text. A missing item gives
    // "<missing>", so a comparison fails with a readable value instead of crashing.
    QString splashLine(QQuickWindow *window, const QString &name)
    {
        auto *item = window->findChild<QQuickItem *>(name);
        return item ? item->property("text").toString() : u"<missing>"_s;
    }

    // The destructor body runs before the members are destroyed, so the service locator is reset
    // while the engine and root still exist. The engine is declared after the root, so it is
    // destroyed before the root.
    struct Run
    {
        MyApp root;
        QQmlApplicationEngine engine;
        QQuickWindow *window = nullptr;
        ~Run() { ServiceLocator::instance().reset(); }
    };

    std::unique_ptr<Run> start()
    {
        // The globals are cleared so that values from an earlier start cannot carry over into this
        // one.
        appGlobals() = AppGlobals{};
        // On failure the error message is logged and null is returned, and the caller's
        // QVERIFY(run) then fails.
        auto prepared = prepareRun();
        if (!prepared)
            qWarning() << prepared.error().message;
        if (!prepared)
            return nullptr;
        // A Run is created only after prepareRun succeeds. If showRootView then fails, destroying
        // the Run still resets the locator.
        auto run = std::make_unique<Run>();
        auto window = showRootView(run->engine);
        if (!window)
            return nullptr;
        run->window = *window;
        return run;
    }

    // This folder lives as long as the test object, so every test that uses it sees the same
    // application-support folder.
    QTemporaryDir m_home;

    static QString localData()
    {
        // The result depends on XDG_DATA_HOME, so this is only meaningful after initTestCase has
        // set it.
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/localData"_s;
    }

    // Stores the portal address for the next start, as an earlier answer would have.
    static void storePortal(const FakePortal &portal)
    {
        // The storage is a local object, so the core box is released when this function returns.
        // This matters because a start fails when the core box is held open, as
        // lockedCoreBoxMeansAlreadyRunning shows.
        StorageRepository storage;
        storage.initBoxStore(localData());
        QVERIFY(storage.initCoreStorage().ok());
        storage.saveCoreData(StoreKeys::kApiUrl, portal.base(u"/api/"_s));
    }

    static void answerOnePlaylist(FakePortal &portal, const QString &id)
    {
        // Serves a one-channel M3U file and answers playlist_info with a single entry, which
        // points at that file under the given id.
        portal.server.reply(u"/list.m3u"_s, 200, "#EXTM3U\n#EXTINF:-1,One\nhttp://s/1.ts\n"_ba);
        const QString playlistUrl = portal.server.url(u"/list.m3u"_s).toString();
        portal.answer(u"/api/playlist_info"_s,
                      QJsonObject{{u"urls"_s, QJsonArray{QJsonObject{{u"id"_s, id},
                                                                     {u"url"_s, playlistUrl}}}}});
    }

    static QByteArray textFrame(const QByteArray &key, const QString &value)
    {
        QByteArray frame;
        bool lossy = false;
        // Encodes one key and value the way the box format writes a text frame. The lossy flag is
        // ignored.
        boxformat::appendTextFrame(frame, key, value, &lossy);
        return frame;
    }

    // A log whose one frame has a good checksum over a key type that no box writes.
    static QByteArray unreadableLog() { return ::unreadableLog("watched-movies", u"1"_s, 4, 5); }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        // Creates the parent folders and overwrites the file. A failed QVERIFY here returns from
        // this helper only, so the test is marked as failed but goes on.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // What reaches stderr while `emitRecords` runs, with logging set up as the program
    // sets it up.
    static QByteArray console(const std::function<void()> &emitRecords)
    {
        // The default handler is put back so that initRootLogger installs its own from a known
        // state. The previous handler is restored at the end.
        const QtMessageHandler previous = qInstallMessageHandler(nullptr);
        QTemporaryFile capture;
        if (!capture.open())
            return "capture failed";
        // Output already buffered is flushed first, so it cannot land in the capture file.
        std::fflush(stderr);
        // A duplicate of the real stderr is kept so it can be put back after the records are
        // emitted.
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(capture.handle(), STDERR_FILENO);
        initRootLogger();
        emitRecords();
        // Flushing again before stderr is restored makes sure every record has reached the capture
        // file.
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        qInstallMessageHandler(previous);
        // Clears the category filter rules left by the logger set-up, so later tests log as usual.
        QLoggingCategory::setFilterRules(QString());
        // The records were written through the file descriptor, so reading starts again from the
        // beginning.
        capture.seek(0);
        return capture.readAll();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // This must be set before any start, so that all app data goes into the temporary home.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
    }

    void firstStartCreatesTheFolderAndShowsTheSplash()
    {
        const QString localData =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/localData"_s;
        QVERIFY(localData.startsWith(m_home.path()));
        QVERIFY(!QDir(localData).exists());

        auto run = start();
        QVERIFY(run);
        QCOMPARE(appGlobals().localDataPath, localData);
        // The first start creates the core box file inside the new localData folder.
        QVERIFY(QFile::exists(localData + u"/hive-vantri-box.box"_s));
        // The version comes from the VANTRI_VERSION environment variable.
        QCOMPARE(appGlobals().appVersion, QString::fromLatin1(qgetenv("VANTRI_VERSION")));

        QQuickWindow *window = run->window;
        QCOMPARE(window->title(), u"Vantri v"_s + appGlobals().appVersion);
        // The window has a fixed size: its minimum and maximum both equal 1280×720.
        QCOMPARE(window->size(), QSize(1280, 720));
        QCOMPARE(window->minimumSize(), QSize(1280, 720));
        QCOMPARE(window->maximumSize(), QSize(1280, 720));
        QVERIFY(window->isVisible());
        const QRect screen = window->screen()->geometry();
        const QPoint offCentre = window->geometry().center() - screen.center();
        // The window may be off centre by at most 2 pixels, counting horizontal and vertical
        // distance together.
        QVERIFY2(offCentre.manhattanLength() <= 2, "the window is not centred");

        // On a first start the identity is empty, so each line shows only its label. The splash
        // loads asynchronously, so the value is polled.
        QTRY_COMPARE(splashLine(window, u"macAddressLine"_s), u"Mac Address: "_s);
        QCOMPARE(splashLine(window, u"deviceKeyLine"_s), u"Device Key: "_s);

        // What a portal answer would leave for the next run.
        auto &storage = service<StorageRepository>();
        // These values are read by the next test. It depends on this one running first.
        storage.saveCoreData(StoreKeys::kMacAddress, u"0a:1b:2c:3d:4e:5f"_s);
        storage.saveCoreData(StoreKeys::kDeviceKey, u"654321"_s);
    }

    void secondStartShowsTheStoredIdentity()
    {
        auto run = start();
        QVERIFY(run);
        QTRY_COMPARE(splashLine(run->window, u"macAddressLine"_s),
                     u"Mac Address: 0a:1b:2c:3d:4e:5f"_s);
        QCOMPARE(splashLine(run->window, u"deviceKeyLine"_s), u"Device Key: 654321"_s);
        // The stored identity is also loaded into the globals, not only shown on the splash.
        QCOMPARE(appGlobals().macAddress, u"0a:1b:2c:3d:4e:5f"_s);
    }

    void portalAnswerLeadsToTheHomeScreen()
    {
        FakePortal portal;
        portal.server.reply(u"/list.m3u"_s, 200,
                            "#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://s/1.ts\n"
                            "#EXTINF:-1 group-title=\"News\",Two\nhttp://s/2.ts\n"_ba);
        const QString playlistUrl = portal.server.url(u"/list.m3u"_s).toString();
        portal.answer(u"/api/playlist_info"_s,
                      QJsonObject{{u"device_key"_s, u"777777"_s},
                                  {u"mac_address"_s, u"aa:aa:aa:aa:aa:aa"_s},
                                  {u"urls"_s, QJsonArray{QJsonObject{{u"id"_s, u"p1"_s},
                                                                     {u"url"_s, playlistUrl}}}}});
        // A start whose stored portal address is the fake one.
        {
            StorageRepository storage;
            storage.initBoxStore(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                 u"/localData"_s);
            QVERIFY(storage.initCoreStorage().ok());
            storage.saveCoreData(StoreKeys::kApiUrl, portal.base(u"/api/"_s));
        }
        auto run = start();
        QVERIFY(run);
        auto *pages = run->window->findChild<QObject *>(u"pageStack"_s);
        QVERIFY(pages);
        // Exactly one portal request is made.
        QTRY_COMPARE(portal.hits().size(), 1);
        // The splash stays for five seconds after activation, then the home screen is the
        // only page.
        QTest::qWait(2000);
        // After two seconds the splash is still up. The next check then allows up to eight more
        // seconds for the home screen to appear.
        QVERIFY(run->window->findChild<QQuickItem *>(u"homeScreen"_s) == nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(run->window->findChild<QQuickItem *>(u"homeScreen"_s) != nullptr,
                                 8000);
        // A depth of 1 shows that the home screen replaced the splash rather than being pushed on
        // top of it.
        QCOMPARE(pages->property("depth").toInt(), 1);
        QTRY_VERIFY(run->window->findChild<QQuickItem *>(u"macAddressLine"_s) == nullptr);
        QCOMPARE(service<StorageRepository>().getCoreData(StoreKeys::kRecentPlaylistId), u"p1"_s);
        QCOMPARE(MyApp::instance()->playListBloc()->selectedPlaylistId(), u"p1"_s);
        // Activation loaded the playlist's catalogue.
        const ContentBloc *content = MyApp::instance()->content();
        // The catalogue loads asynchronously. Both channels arrive in file order, so "Two" is
        // second.
        QTRY_COMPARE(content->state().status, ContentProcessStatus::LOADED);
        QCOMPARE(content->state().channels.size(), 2);
        QCOMPARE(content->state().channels.at(1)->title, u"Two"_s);
    }

    // Every run holds the core box until it ends: a second start stops at once and says why.
    void lockedCoreBoxMeansAlreadyRunning()
    {
        // Holds the core box open for the whole test, so the start below finds it in use.
        BoxStore running(localData());
        QVERIFY(running.open(QString(StoreKeys::kCoreBoxName)).ok());
        // The globals are cleared the same way start() clears them.
        appGlobals() = AppGlobals{};
        const VoidResult prepared = prepareRun();
        // No Run exists in this test to reset the locator, so it is reset here by hand.
        ServiceLocator::instance().reset();
        QVERIFY(!prepared.ok());
        QCOMPARE(prepared.error().message, u"Vantri is already running."_s);
    }

    // A data box that cannot be opened used to leave the splash screen up for ever, with
    // nothing said.
    void lockedDataBoxIsSaidOnTheSplash()
    {
        FakePortal portal;
        // The data box is named "vantri-" followed by the playlist id, as the recovery test's
        // "vantri-p3.box" file also shows.
        answerOnePlaylist(portal, u"p2"_s);
        storePortal(portal);
        BoxStore holder(localData());
        QVERIFY(holder.open(u"vantri-p2"_s).ok());

        auto run = start();
        QVERIFY(run);
        // A locked data box is reported with the same message as a locked core box.
        QTRY_COMPARE(splashLine(run->window, u"problemLine"_s), u"Vantri is already running."_s);
        QVERIFY(run->window->findChild<QQuickItem *>(u"problemLine"_s)->isVisible());
        // No data box is open after this failure.
        QCOMPARE(service<StorageRepository>().dataHive(), nullptr);
        // Activation stopped before the playlist's server was asked.
        QCOMPARE(portal.hits(), QStringList{u"/api/playlist_info"_s});
    }

    // Logging is off in the running program, except the box store's recovery messages.
    void onlyRecoveryMessagesReachTheConsole()
    {
        // The debug record of the recovery category, the store category's warning, and the default
        // category's warning and critical must all stay silent.
        const QByteArray printed = console([] {
            qCWarning(lcBoxRecovery, "Recovering corrupted box.");
            qCDebug(lcBoxRecovery, "a detail");
            qCWarning(lcBoxStore, "a store problem");
            qWarning("a warning of the default category");
            qCritical("a critical message");
            qCWarning(lcBoxRecovery, "Restoring compacted file.");
        });
        // Each printed record has the form "[LEVEL] category: message".
        QCOMPARE(printed, "[WARNING] vantri.store.recovery: Recovering corrupted box.\n"
                          "[WARNING] vantri.store.recovery: Restoring compacted file.\n"_ba);
    }

    // The program itself, started on a core box with a torn tail and a playlist whose data
    // box cannot be read: both repairs are on its console, and nothing else is logged.
    void recoveryIsOnTheConsoleOfTheProgram()
    {
        // A home folder separate from m_home, so the child program starts with only the two files
        // written below.
        QTemporaryDir home;
        FakePortal portal;
        answerOnePlaylist(portal, u"p3"_s);
        const QString folder = home.filePath(u"vantri/localData"_s);
        // One api-url frame is followed by three bytes that form no whole frame, which gives the
        // torn tail described above.
        writeFile(folder + u"/hive-vantri-box.box"_s,
                  textFrame("api-url", portal.base(u"/api/"_s)) + "\x30\x00\x00"_ba);
        writeFile(folder + u"/vantri-p3.box"_s, unreadableLog());

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_DATA_HOME"_s, home.path());
        // The offscreen platform lets the program run without a display.
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        program.setProcessEnvironment(environment);
        QByteArray printed;
        connect(&program, &QProcess::readyReadStandardError, this,
                [&] { printed += program.readAllStandardError(); });
        program.start(QStringLiteral(VANTRI_PROGRAM), QStringList());
        QVERIFY(program.waitForStarted());
        // Once the playlist's address is asked, activation is past the data box.
        QTRY_VERIFY_WITH_TIMEOUT(portal.hits().contains(u"/list.m3u"_s), 30000);
        // The program does not exit by itself. After the kill, whatever stderr output is left is
        // read.
        program.kill();
        program.waitForFinished();
        printed += program.readAllStandardError();

        QStringList records;
        // Only lines starting with "[" count as log records. Other stderr output is ignored.
        for (const QByteArray &line : printed.split('\n')) {
            if (line.startsWith('['))
                records.append(QString::fromUtf8(line));
        }
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0), u"[WARNING] vantri.store.recovery: Recovering corrupted box."_s);
        QVERIFY2(records.at(1).startsWith(
                     u"[WARNING] vantri.store.recovery: Box vantri-p3 could not be read"_s) &&
                     records.at(1).contains(folder + u"/vantri-p3.box-damaged-"_s),
                 qPrintable(records.at(1)));
        // The unreadable box is set aside as exactly one file with the "-damaged-" suffix, and
        // that path is the one named in the warning.
        QCOMPARE(QDir(folder).entryList({u"vantri-p3.box-damaged-*"_s}).size(), 1);
    }

    void environmentFileLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("version");
        // Keys and values are trimmed, CRLF endings are accepted, and lines starting with "#" as
        // well as blank lines are skipped. A missing key, or an empty file, gives an empty
        // QString.
        QTest::addRow("plain") << "APP_VERSION=1.2.3\n"_ba << u"1.2.3"_s;
        QTest::addRow("CRLF and spaces")
            << "  APP_VERSION = 1.2.3 \r\nOTHER=x\r\n"_ba << u"1.2.3"_s;
        QTest::addRow("comment and blank lines") << "# build\n\nAPP_VERSION=2\n"_ba << u"2"_s;
        QTest::addRow("missing") << "OTHER=1\n"_ba << QString();
        QTest::addRow("empty file") << ""_ba << QString();
    }
    void environmentFileLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, version);
        QCOMPARE(parseEnvironment(text).value(u"APP_VERSION"_s), version);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
