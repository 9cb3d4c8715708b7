/*
 * Backs the playlist page: tiles are rebuilt from the playlist state on every read, and the state
 * holder's changed signal is passed on as the page's own. Connecting and deleting each start one
 * single-shot timer, whose running state is isLoading, then hand the work to the view context or
 * the repository without waiting for it.
 */
#include "views/playlist/playlist_controller.h"

#include <QDesktopServices>
#include <QUrl>

#include "blocs/playlist/playlist_bloc.h"
#include "repositories/playlist/playlist_repository.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"
#include "views/app/my_app.h"

using namespace Qt::StringLiterals;

PlaylistController::PlaylistController(QObject *parent)
    : PlaylistController(*MyApp::instance()->playListBloc(), service<PlaylistRepository>(),
                         *MyApp::instance(), parent)
{}

PlaylistController::PlaylistController(PlayListBloc &bloc, PlaylistRepository &repository,
                                       ViewContext &context, QObject *parent)
    : QObject(parent)
    , m_bloc(bloc)
    , m_repository(repository)
    , m_context(context)
{
    // One timer serves both waits, and a second start while it runs restarts it with the new
    // length. A delete 7 s after a connect therefore keeps the loading view 5 s more, not the 1 s
    // that was left.
    m_loading.setSingleShot(true);
    connect(&m_loading, &QTimer::timeout, this, &PlaylistController::isLoadingChanged);
    connect(&bloc, &PlayListBloc::changed, this, &PlaylistController::changed);
}

QVariantList PlaylistController::playlists() const
{
    QVariantList tiles;
    for (const PlayListPtr &playlist : m_bloc.state().playlistsOrEmpty())
        tiles.append(QVariantMap{{u"id"_s, playlist->id}, {u"title"_s, playlist->title}});
    return tiles;
}

QString PlaylistController::selectedPlaylistId() const
{
    return m_bloc.selectedPlaylistId();
}

QString PlaylistController::mainUrl()
{
    return appGlobals().mainUrl;
}

QString PlaylistController::macAddress()
{
    return appGlobals().macAddress;
}

QString PlaylistController::deviceKey()
{
    return appGlobals().deviceKey;
}

void PlaylistController::startLoading(int waitMs)
{
    // The wait covers the work without waiting for it.
    m_loading.start(waitMs);
    // isLoading has just turned true; the timeout reports it turning false.
    Q_EMIT isLoadingChanged();
}

void PlaylistController::connectTo(const QString &id)
{
    // Tapping the selected tile shows no loading view and selects nothing again.
    if (id == selectedPlaylistId())
        return;
    startLoading(m_connectWaitMs);
    m_context.selectPlayList(id, false);
}

void PlaylistController::remove(const QString &id)
{
    startLoading(m_deleteWaitMs);
    // Runs on after the page is gone: the repository and the context outlive it.
    [](PlaylistRepository *repository, ViewContext *context, QString id) -> QCoro::Task<> {
        co_await repository->deletePlaylist(context, std::move(id));
    }(&m_repository, &m_context, id);
}

bool PlaylistController::isWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The scheme is lowered first, so an upper-case HTTPS address passes. A malformed address, any
    // other scheme or an http address without a host is refused.
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool PlaylistController::openWebsite() const
{
    const QString address = mainUrl();
    if (!isWebAddress(address))
        return false;
    // A browser that does not start is not the page's concern.
    return QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}
