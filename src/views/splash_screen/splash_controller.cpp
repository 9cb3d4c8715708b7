/*
 * Fills the app-wide globals and the controller's own fields with the stored MAC address and
 * device key, then runs the start-up steps: fetching the device id, applying the stored theme, and
 * awaiting the playlist load as a coroutine. `problem` is not stored here; it is read live from
 * the root view, so the connection to that view's signal keeps it current.
 */
#include "views/splash_screen/splash_controller.h"

#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"
#include "views/app/my_app.h"

SplashController::SplashController(QObject *parent)
    : QObject(parent)
    , m_storage(service<StorageRepository>())
{}

void SplashController::start()
{
    auto &globals = appGlobals();
    globals.macAddress = m_storage.getCoreData(StoreKeys::kMacAddress);
    globals.deviceKey = m_storage.getCoreData(StoreKeys::kDeviceKey);
    m_macAddress = globals.macAddress;
    m_deviceKey = globals.deviceKey;
    // Connected before the first emit, so a start problem raised while run() is under way still
    // reaches the QML binding through `changed`.
    connect(MyApp::instance(), &MyApp::startProblemChanged, this, &SplashController::changed);
    Q_EMIT changed();
    run();
}

QString SplashController::problem() const
{
    const MyApp *app = MyApp::instance();
    // With no root view instance there is no problem to show, so the text is empty.
    return app ? app->startProblem() : QString();
}

QCoro::Task<> SplashController::run()
{
    MyApp *app = MyApp::instance();
    service<UtilRepository>().getDeviceId();
    app->theme()->selectTheme(m_storage.getCoreData(StoreKeys::kTheme));
    co_await service<PlaylistRepository>().load(app);
}
