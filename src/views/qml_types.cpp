/*
 * Registers the module's types with QML by hand, once per process. The root view becomes a
 * singleton. The application-owned objects become types QML can use but not create. The page
 * controllers and widgets become types QML creates itself through their default constructors,
 * which take their services from the root view or the service locator.
 */
#include "views/qml_types.h"

#include <QQmlEngine>

#include "blocs/localization/localization_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "repositories/util/dialog_host.h"
#include "repositories/util/pin_prompt.h"
#include "repositories/util/toast_queue.h"
#include "shared/theme/app_fonts.h"
#include "player/mpv_player.h"
#include "player/mpv_video_item.h"
#include "repositories/player/track_choice.h"
#include "views/app/my_app.h"
#include "views/channels/channel_player_controller.h"
#include "views/channels/channels_controller.h"
#include "views/app/util_bridge.h"
#include "views/home_screen/home_controller.h"
#include "views/reply/reply_channel_loader.h"
#include "views/reply/reply_controller.h"
#include "views/reply/reply_program_controller.h"
#include "views/splash_screen/splash_controller.h"
#include "views/widgets/clock_source.h"
#include "views/widgets/after_layout_mixin.h"
#include "views/widgets/player_control_bar_controller.h"

void registerQmlTypes()
{
    // A function-local flag turns every call after the first into a no-op, so no type is
    // registered twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    constexpr auto uri = "Vantri.Core";
    // The reason QML reports when a page tries to create one of the uncreatable types.
    const auto owned = QStringLiteral("owned by the application");
    // Each engine asks for the root view that exists at that time; C++ keeps ownership.
    qmlRegisterSingletonType<MyApp>(uri, 1, 0, "App", [](QQmlEngine *, QJSEngine *) -> QObject * {
        QQmlEngine::setObjectOwnership(MyApp::instance(), QQmlEngine::CppOwnership);
        return MyApp::instance();
    });
    qmlRegisterUncreatableType<LocalizationBloc>(uri, 1, 0, "LocalizationBloc", owned);
    qmlRegisterUncreatableType<ThemeBloc>(uri, 1, 0, "ThemeBloc", owned);
    qmlRegisterUncreatableType<PlayListBloc>(uri, 1, 0, "PlayListBloc", owned);
    qmlRegisterUncreatableType<UserBloc>(uri, 1, 0, "UserBloc", owned);
    qmlRegisterUncreatableType<ContentBloc>(uri, 1, 0, "ContentBloc", owned);
    qmlRegisterUncreatableType<UtilBridge>(uri, 1, 0, "UtilBridge", owned);
    qmlRegisterUncreatableType<ToastQueue>(uri, 1, 0, "ToastQueue", owned);
    qmlRegisterUncreatableType<DialogHost>(uri, 1, 0, "DialogHost", owned);
    qmlRegisterUncreatableType<AppFonts>(uri, 1, 0, "AppFonts", owned);
    qmlRegisterUncreatableType<PinPrompt>(uri, 1, 0, "PinPrompt", owned);
    // QML builds each of these with the default constructor, so the constructor must work without
    // arguments and fetch its own services.
    qmlRegisterType<SplashController>(uri, 1, 0, "SplashController");
    qmlRegisterType<HomeController>(uri, 1, 0, "HomeController");
    qmlRegisterType<ReplyController>(uri, 1, 0, "ReplyController");
    qmlRegisterType<ReplyChannelController>(uri, 1, 0, "ReplyChannelController");
    qmlRegisterType<ReplyChannelLoader>(uri, 1, 0, "ReplyChannelLoader");
    qmlRegisterType<ReplyProgramController>(uri, 1, 0, "ReplyProgramController");
    // The player and its track choice are registered like the state holders: QML reads them but
    // never makes one, unlike the video item just below.
    qmlRegisterUncreatableType<MpvPlayer>(uri, 1, 0, "MpvPlayer", owned);
    qmlRegisterUncreatableType<TrackChoice>(uri, 1, 0, "TrackChoice", owned);
    qmlRegisterType<MpvVideoItem>(uri, 1, 0, "MpvVideoItem");
    qmlRegisterType<PlayerControlBarController>(uri, 1, 0, "PlayerControlBarController");
    qmlRegisterType<ChannelPlayerController>(uri, 1, 0, "ChannelPlayerController");
    qmlRegisterType<ChannelsController>(uri, 1, 0, "ChannelsController");
    qmlRegisterType<ClockSource>(uri, 1, 0, "ClockSource");
    qmlRegisterType<AfterLayoutMixin>(uri, 1, 0, "AfterLayoutMixin");
}
