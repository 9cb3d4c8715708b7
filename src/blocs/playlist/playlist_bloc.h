#pragma once

// Contract: PlayListBloc holds the device's playlists and the id of the active one for
// every screen. One instance for the whole run, owned by the root view, which also serves
// as the view context for the activations it starts. Handlers run detached and interleave
// at their waits (see Bloc): an update publishes UPDATE, then UPDATED 50 ms later; a
// selection publishes SELECTED once activation has completed.

#include <QAbstractListModel>

#include <qcoro/qcorotask.h>

#include "blocs/common/bloc.h"
#include "blocs/playlist/playlist_state.h"

class PlaylistRepository;
class ViewContext;

class PlayListBloc : public Bloc<PlayListState>
{
    Q_OBJECT
    Q_PROPERTY(int status READ status NOTIFY changed)
    Q_PROPERTY(QString selectedPlaylistId READ selectedPlaylistId NOTIFY changed)

public:
    PlayListBloc(PlaylistRepository &repository, ViewContext &context, QObject *parent = nullptr);

    int status() const { return int(m_state.status); }
    QString selectedPlaylistId() const { return m_state.selectedPlaylistId.value_or(QString()); }

    void updatePlayList(QList<PlayListPtr> list) { onUpdatePlayList({std::move(list)}); }
    Q_INVOKABLE void selectPlayList(const QString &id, bool alreadySelected)
    {
        onSelectPlayList({id, alreadySelected});
    }

private:
    QCoro::Task<> onUpdatePlayList(UpdatePlayList event);
    QCoro::Task<> onSelectPlayList(SelectPlayList event);

    PlaylistRepository &m_repository;
    ViewContext &m_context;
};
