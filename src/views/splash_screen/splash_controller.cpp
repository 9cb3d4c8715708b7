#include "views/splash_screen/splash_controller.h"

#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"

SplashController::SplashController(QObject *parent)
    : SplashController(service<StorageRepository>(), parent)
{
}

SplashController::SplashController(StorageRepository &storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
{
}

void SplashController::start()
{
    auto &globals = appGlobals();
    globals.macAddress = m_storage.getCoreData(StoreKeys::kMacAddress);
    globals.deviceKey = m_storage.getCoreData(StoreKeys::kDeviceKey);
    m_macAddress = globals.macAddress;
    m_deviceKey = globals.deviceKey;
    Q_EMIT changed();
}
