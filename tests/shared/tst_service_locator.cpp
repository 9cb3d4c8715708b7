/*
 * Tests the process-wide ServiceLocator. Lazy singletons are built only on their first
 * service<T>() lookup. That first lookup also builds the singleton's dependencies, and every later
 * lookup shares those same instances. reset() destroys the entries in reverse order of when their
 * construction finished. The first two tests build a TestServices first, and their checks rely on
 * the entries it registers.
 */
#include <QTest>

#include "repositories/content/content_repository.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/player/player_repository.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_config.h"
#include "test_services.h"

class TestServiceLocator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lazySingletonsAreBuiltOnFirstLookup()
    {
        TestServices services;
        auto &locator = ServiceLocator::instance();
        // The asynchronous entry is built at registration; the lazy ones wait for a lookup.
        QVERIFY(locator.isCreated<AppConfig>());
        // StorageRepository is a dependency of other entries, but none has been looked up yet, so
        // nothing has built it.
        QVERIFY(!locator.isCreated<StorageRepository>());
        QVERIFY(!locator.isCreated<PlayerRepository>());
        QVERIFY(!locator.isCreated<ContentRepository>());
    }

    void firstLookupBuildsDependenciesAndSharesThem()
    {
        TestServices services;
        auto &locator = ServiceLocator::instance();

        auto &playlist = service<PlaylistRepository>();
        QVERIFY(locator.isCreated<StorageRepository>());
        QVERIFY(locator.isCreated<UtilRepository>());
        QVERIFY(locator.isCreated<DataEncodeRepository>());
        // Building PlaylistRepository pulls in only its own dependencies, so PlayerRepository is
        // still unbuilt.
        QVERIFY(!locator.isCreated<PlayerRepository>());

        QCOMPARE(&playlist.storage(), &service<StorageRepository>());
        QCOMPARE(&playlist.util(), &service<UtilRepository>());
        QCOMPARE(&playlist.dataEncode(), &service<DataEncodeRepository>());
        // A dependency of a dependency is the same instance too, not a second StorageRepository.
        QCOMPARE(&playlist.util().storage(), &service<StorageRepository>());

        // Later lookups of every kind meet the same instances.
        QCOMPARE(&service<PlaylistRepository>(), &playlist);
        QCOMPARE(&service<PlayerRepository>().storage(), &playlist.storage());
        QCOMPARE(&service<PlayerRepository>().util(), &playlist.util());
        QCOMPARE(&service<ContentRepository>().storage(), &playlist.storage());
        QCOMPARE(&service<ContentRepository>().util(), &playlist.util());
    }

    void resetDestroysNewestFirst()
    {
        // Each Probe appends its name to the shared log when destroyed, so the log shows the order
        // in which reset() destroys entries.
        struct Probe
        {
            QStringList *log;
            QString name;
            ~Probe() { log->append(name); }
        };
        struct First : Probe
        {};
        struct Second : Probe
        {};
        QStringList log;
        auto &locator = ServiceLocator::instance();
        // The locator outlives each test, so it is cleared first; this test registers its own two
        // entries instead of using TestServices.
        locator.reset();
        locator.registerLazySingleton<First>([&log] {
            return new First{{&log, QStringLiteral("first")}};
        });
        locator.registerLazySingleton<Second>([&log] {
            // Looking up First inside Second's factory makes First finish building before Second
            // does.
            service<First>();
            return new Second{{&log, QStringLiteral("second")}};
        });
        service<Second>();
        locator.reset();
        // Second was finished last, after it had built First, so it goes first.
        QCOMPARE(log, QStringList({QStringLiteral("second"), QStringLiteral("first")}));
    }
};

QTEST_GUILESS_MAIN(TestServiceLocator)
#include "tst_service_locator.moc"
