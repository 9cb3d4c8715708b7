/*
 * Registers every service the program uses with the shared locator and waits for the asynchronous
 * ones. AppConfig is the only service given an initialisation step, its config.initialize(); the
 * others are registered with a factory alone.
 */
#include "repositories/register_services.h"

#include "repositories/content/content_repository.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/player/player_repository.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_config.h"
#include "shared/config/service_locator.h"

QCoro::Task<> setUpServices()
{
    auto &locator = ServiceLocator::instance();
    locator.registerSingletonAsync<AppConfig>(
        [] { return new AppConfig; }, [](AppConfig &config) { return config.initialize(); });
    locator.registerLazySingleton<UtilRepository>([] { return new UtilRepository; });
    locator.registerLazySingleton<PlaylistRepository>([] { return new PlaylistRepository; });
    locator.registerLazySingleton<StorageRepository>([] { return new StorageRepository; });
    locator.registerLazySingleton<PlayerRepository>([] { return new PlayerRepository; });
    locator.registerLazySingleton<ContentRepository>([] { return new ContentRepository; });
    locator.registerLazySingleton<DataEncodeRepository>([] { return new DataEncodeRepository; });
    // The task completes only after allReady() resumes it, so code that awaits setUpServices() can
    // count on AppConfig's initialize() having finished.
    co_await locator.allReady();
}
