/*
 * Implements the root object that QML sees. One instance is recorded in a file-level pointer, and
 * each getter creates its state holder on first call, parented to MyApp so that it is destroyed
 * with it. The ViewContext methods forward to those holders or to services from the locator, so a
 * call such as loadContents() may itself be what builds ContentBloc. A getter that needs another
 * holder calls that holder's getter rather than reading its field, so util() passes localization()
 * and the bridge never receives a null.
 */
#include "views/app/my_app.h"

#include "blocs/localization/localization_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"
#include "shared/theme/app_fonts.h"
#include "views/app/util_bridge.h"

namespace {
// Set by the constructor and cleared by the destructor; instance() returns null outside that span.
MyApp *g_instance = nullptr;
}

MyApp::MyApp(QObject *parent)
    : QObject(parent)
{
    // A second MyApp would overwrite the first one's pointer, so debug builds stop here.
    Q_ASSERT(!g_instance);
    g_instance = this;
}

MyApp::~MyApp()
{
    g_instance = nullptr;
}

MyApp *MyApp::instance()
{
    return g_instance;
}

LocalizationBloc *MyApp::localization()
{
    if (!m_localization)
        m_localization = new LocalizationBloc(service<StorageRepository>(), this);
    return m_localization;
}

ThemeBloc *MyApp::theme()
{
    if (!m_theme)
        m_theme = new ThemeBloc(service<StorageRepository>(), this);
    return m_theme;
}

PlayListBloc *MyApp::playListBloc()
{
    if (!m_playlists)
        m_playlists = new PlayListBloc(service<PlaylistRepository>(), *this, this);
    return m_playlists;
}

UserBloc *MyApp::user()
{
    if (!m_user)
        m_user = new UserBloc(this);
    return m_user;
}

ContentBloc *MyApp::content()
{
    if (!m_content)
        m_content = new ContentBloc(this);
    return m_content;
}

EpisodsBloc *MyApp::episods()
{
    if (!m_episods)
        m_episods = new EpisodsBloc(this);
    return m_episods;
}

QList<PlayListPtr> MyApp::playlists() const
{
    // playListBloc() may construct the bloc, which a const method cannot do, hence the const_cast.
    return const_cast<MyApp *>(this)->playListBloc()->state().playlistsOrEmpty();
}

void MyApp::updatePlayList(QList<PlayListPtr> list)
{
    playListBloc()->updatePlayList(std::move(list));
}

void MyApp::selectPlayList(const QString &id, bool alreadySelected)
{
    playListBloc()->selectPlayList(id, alreadySelected);
}

QString MyApp::selectedPlaylistId() const
{
    return const_cast<MyApp *>(this)->playListBloc()->selectedPlaylistId();
}

void MyApp::clearContents()
{
    content()->clear();
}

void MyApp::updateExpired(const QString &expDate)
{
    user()->updateExpired(expDate);
}

void MyApp::loadContents(std::optional<QString> m3uUrl)
{
    // When no address is given, ContentBloc receives an empty string in its place.
    content()->loadContents(m3uUrl.value_or(QString()));
}

void MyApp::markWatched(ContentsType kind, const QString &id)
{
    content()->watched(kind, id);
}

void MyApp::showHomeScreen()
{
    Q_EMIT homeScreenRequested();
}

void MyApp::showToast(const QString &message)
{
    service<UtilRepository>().showToast(message);
}

void MyApp::showStartProblem(const QString &message)
{
    m_startProblem = message;
    Q_EMIT startProblemChanged();
}

UtilBridge *MyApp::util()
{
    if (!m_util)
        m_util = new UtilBridge(service<UtilRepository>(), localization(), this);
    return m_util;
}

AppFonts *MyApp::fonts()
{
    if (!m_fonts)
        m_fonts = new AppFonts(this);
    return m_fonts;
}

QString MyApp::title() const
{
    return QStringLiteral("Vantri");
}
