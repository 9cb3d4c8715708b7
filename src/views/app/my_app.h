#pragma once

// Contract: MyApp is the root view's C++ side. It owns the state holders of the whole run,
// each built the first time a screen or a service asks for it, and hands screens the
// services they use. One instance, created in main() before the QML is loaded and
// destroyed after it; the locator's services outlive it. UI thread only.

#include <QObject>

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "blocs/localization/localization_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "blocs/user/user_bloc.h"
#include "repositories/view_context.h"
#include "shared/theme/app_fonts.h"
#include "views/app/util_bridge.h"

class MyApp
    : public QObject
    , public ViewContext
{
    Q_OBJECT
    Q_PROPERTY(LocalizationBloc *localization READ localization CONSTANT)
    Q_PROPERTY(ThemeBloc *theme READ theme CONSTANT)
    Q_PROPERTY(PlayListBloc *playlists READ playListBloc CONSTANT)
    Q_PROPERTY(UserBloc *user READ user CONSTANT)
    Q_PROPERTY(ContentBloc *content READ content CONSTANT)
    Q_PROPERTY(EpisodsBloc *episods READ episods CONSTANT)
    Q_PROPERTY(UtilBridge *util READ util CONSTANT)
    Q_PROPERTY(AppFonts *fonts READ fonts CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString startProblem READ startProblem NOTIFY startProblemChanged)

public:
    explicit MyApp(QObject *parent = nullptr);
    ~MyApp() override;

    static MyApp *instance();

    LocalizationBloc *localization();
    ThemeBloc *theme();
    PlayListBloc *playListBloc();
    UserBloc *user();
    ContentBloc *content();
    EpisodsBloc *episods();
    UtilBridge *util();
    AppFonts *fonts();
    QString title() const;
    // Why the start cannot go on; empty while it can.
    QString startProblem() const { return m_startProblem; }

    // ViewContext
    QList<PlayListPtr> playlists() const override;
    void updatePlayList(QList<PlayListPtr> list) override;
    void selectPlayList(const QString &id, bool alreadySelected) override;
    QString selectedPlaylistId() const override;
    void updateExpired(const QString &expDate) override;
    void loadContents(std::optional<QString> m3uUrl) override;
    void clearContents() override;
    void markWatched(ContentsType kind, const QString &id) override;
    void showHomeScreen() override;
    void showToast(const QString &message) override;
    void showStartProblem(const QString &message) override;

Q_SIGNALS:
    // The root window replaces its whole page stack with the home screen.
    void homeScreenRequested();
    void startProblemChanged();

private:
    LocalizationBloc *m_localization = nullptr;
    ThemeBloc *m_theme = nullptr;
    PlayListBloc *m_playlists = nullptr;
    UserBloc *m_user = nullptr;
    ContentBloc *m_content = nullptr;
    EpisodsBloc *m_episods = nullptr;
    UtilBridge *m_util = nullptr;
    AppFonts *m_fonts = nullptr;
    QString m_startProblem;
};
