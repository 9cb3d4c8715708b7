#pragma once

// The C++ types of the views' QML module "Vantri". The views' own classes declare
// themselves (QML_ELEMENT); the classes of the libraries beneath them, which know nothing of
// QML, are declared here. The module is compiled into the program, so its registration is
// called once before the first QML is loaded.

#include <QtQml/qqmlregistration.h>

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "blocs/localization/localization_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "blocs/user/user_bloc.h"
#include "player/mpv_player.h"
#include "player/mpv_video_item.h"
#include "repositories/player/track_choice.h"
#include "repositories/util/dialog_host.h"
#include "repositories/util/pin_prompt.h"
#include "repositories/util/toast_queue.h"
#include "shared/theme/app_fonts.h"
#include "views/app/my_app.h"

class QJSEngine;
class QQmlEngine;

// The root view as the singleton "App": each engine gets the one that exists when it first
// asks, and C++ keeps ownership.
struct AppForeign
{
    Q_GADGET
    QML_FOREIGN(MyApp)
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON

public:
    static MyApp *create(QQmlEngine *, QJSEngine *);
};

// Owned by the application: QML reads them, it never makes one.
struct LocalizationBlocForeign
{
    Q_GADGET
    QML_FOREIGN(LocalizationBloc)
    QML_NAMED_ELEMENT(LocalizationBloc)
    QML_UNCREATABLE("owned by the application")
};

struct ThemeBlocForeign
{
    Q_GADGET
    QML_FOREIGN(ThemeBloc)
    QML_NAMED_ELEMENT(ThemeBloc)
    QML_UNCREATABLE("owned by the application")
};

struct PlayListBlocForeign
{
    Q_GADGET
    QML_FOREIGN(PlayListBloc)
    QML_NAMED_ELEMENT(PlayListBloc)
    QML_UNCREATABLE("owned by the application")
};

struct UserBlocForeign
{
    Q_GADGET
    QML_FOREIGN(UserBloc)
    QML_NAMED_ELEMENT(UserBloc)
    QML_UNCREATABLE("owned by the application")
};

struct ContentBlocForeign
{
    Q_GADGET
    QML_FOREIGN(ContentBloc)
    QML_NAMED_ELEMENT(ContentBloc)
    QML_UNCREATABLE("owned by the application")
};

struct EpisodsBlocForeign
{
    Q_GADGET
    QML_FOREIGN(EpisodsBloc)
    QML_NAMED_ELEMENT(EpisodsBloc)
    QML_UNCREATABLE("owned by the application")
};

struct ToastQueueForeign
{
    Q_GADGET
    QML_FOREIGN(ToastQueue)
    QML_NAMED_ELEMENT(ToastQueue)
    QML_UNCREATABLE("owned by the application")
};

struct DialogHostForeign
{
    Q_GADGET
    QML_FOREIGN(DialogHost)
    QML_NAMED_ELEMENT(DialogHost)
    QML_UNCREATABLE("owned by the application")
};

struct AppFontsForeign
{
    Q_GADGET
    QML_FOREIGN(AppFonts)
    QML_NAMED_ELEMENT(AppFonts)
    QML_UNCREATABLE("owned by the application")
};

struct PinPromptForeign
{
    Q_GADGET
    QML_FOREIGN(PinPrompt)
    QML_NAMED_ELEMENT(PinPrompt)
    QML_UNCREATABLE("owned by the application")
};

struct MpvPlayerForeign
{
    Q_GADGET
    QML_FOREIGN(MpvPlayer)
    QML_NAMED_ELEMENT(MpvPlayer)
    QML_UNCREATABLE("owned by the application")
};

struct TrackChoiceForeign
{
    Q_GADGET
    QML_FOREIGN(TrackChoice)
    QML_NAMED_ELEMENT(TrackChoice)
    QML_UNCREATABLE("owned by the application")
};

struct MpvVideoItemForeign
{
    Q_GADGET
    QML_FOREIGN(MpvVideoItem)
    QML_NAMED_ELEMENT(MpvVideoItem)
};

// Registers the module's types; later calls change nothing.
void registerQmlTypes();
