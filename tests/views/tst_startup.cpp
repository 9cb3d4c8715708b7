#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQmlContext>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QTcpServer>
#include <QTest>

#include "fake_portal.h"

#include "app/startup.h"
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
    QString splashLine(QQuickWindow *window, const QString &name)
    {
        auto *item = window->findChild<QQuickItem *>(name);
        return item ? item->property("text").toString() : u"<missing>"_s;
    }

    struct Run
    {
        MyApp root;
        QQmlApplicationEngine engine;
        QQuickWindow *window = nullptr;
        ~Run() { ServiceLocator::instance().reset(); }
    };

    std::unique_ptr<Run> start()
    {
        appGlobals() = AppGlobals{};
        auto prepared = prepareRun();
        if (!prepared)
            qWarning() << prepared.error().message;
        if (!prepared)
            return nullptr;
        auto run = std::make_unique<Run>();
        auto window = showRootView(run->engine);
        if (!window)
            return nullptr;
        run->window = *window;
        return run;
    }

    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
    }

    void firstStartCreatesTheFolderAndShowsTheSplash()
    {
        const QString localData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                  + u"/localData"_s;
        QVERIFY(localData.startsWith(m_home.path()));
        QVERIFY(!QDir(localData).exists());

        auto run = start();
        QVERIFY(run);
        QCOMPARE(appGlobals().localDataPath, localData);
        QVERIFY(QFile::exists(localData + u"/hive-vantri-box.box"_s));
        QCOMPARE(appGlobals().appVersion, QString::fromLatin1(qgetenv("VANTRI_VERSION")));

        QQuickWindow *window = run->window;
        QCOMPARE(window->title(), u"Vantri v"_s + appGlobals().appVersion);
        QCOMPARE(window->size(), QSize(1280, 720));
        QCOMPARE(window->minimumSize(), QSize(1280, 720));
        QCOMPARE(window->maximumSize(), QSize(1280, 720));
        QVERIFY(window->isVisible());
        const QRect screen = window->screen()->geometry();
        const QPoint offCentre = window->geometry().center() - screen.center();
        QVERIFY2(offCentre.manhattanLength() <= 2, "the window is not centred");

        QTRY_COMPARE(splashLine(window, u"macAddressLine"_s), u"Mac Address: "_s);
        QCOMPARE(splashLine(window, u"deviceKeyLine"_s), u"Device Key: "_s);

        // What a portal answer would leave for the next run.
        auto &storage = service<StorageRepository>();
        storage.saveCoreData(StoreKeys::kMacAddress, u"0a:1b:2c:3d:4e:5f"_s);
        storage.saveCoreData(StoreKeys::kDeviceKey, u"654321"_s);
    }

    void secondStartShowsTheStoredIdentity()
    {
        auto run = start();
        QVERIFY(run);
        QTRY_COMPARE(splashLine(run->window, u"macAddressLine"_s), u"Mac Address: 0a:1b:2c:3d:4e:5f"_s);
        QCOMPARE(splashLine(run->window, u"deviceKeyLine"_s), u"Device Key: 654321"_s);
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
                                  {u"urls"_s, QJsonArray{QJsonObject{{u"id"_s, u"p1"_s}, {u"url"_s, playlistUrl}}}}});
        // A start whose stored portal address is the fake one.
        {
            StorageRepository storage;
            storage.initBoxStore(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/localData"_s);
            QVERIFY(storage.initCoreStorage().ok());
            storage.saveCoreData(StoreKeys::kApiUrl, portal.base(u"/api/"_s));
        }
        auto run = start();
        QVERIFY(run);
        auto *pages = run->window->findChild<QObject *>(u"pageStack"_s);
        QVERIFY(pages);
        QTRY_COMPARE(portal.hits().size(), 1);
        // The splash stays for five seconds after activation, then the home screen is the
        // only page.
        QTest::qWait(2000);
        QVERIFY(run->window->findChild<QQuickItem *>(u"homeScreen"_s) == nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(run->window->findChild<QQuickItem *>(u"homeScreen"_s) != nullptr, 8000);
        QCOMPARE(pages->property("depth").toInt(), 1);
        QTRY_VERIFY(run->window->findChild<QQuickItem *>(u"macAddressLine"_s) == nullptr);
        QCOMPARE(service<StorageRepository>().getCoreData(StoreKeys::kRecentPlaylistId), u"p1"_s);
        QCOMPARE(MyApp::instance()->playListBloc()->selectedPlaylistId(), u"p1"_s);
        // Activation loaded the playlist's catalogue.
        const ContentBloc *content = MyApp::instance()->content();
        QTRY_COMPARE(content->state().status, ContentProcessStatus::LOADED);
        QCOMPARE(content->state().channels.size(), 2);
        QCOMPARE(content->state().channels.at(1)->title, u"Two"_s);
    }

    void environmentFileLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("version");
        QTest::addRow("plain") << "APP_VERSION=1.2.3\n"_ba << u"1.2.3"_s;
        QTest::addRow("CRLF and spaces") << "  APP_VERSION = 1.2.3 \r\nOTHER=x\r\n"_ba << u"1.2.3"_s;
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
