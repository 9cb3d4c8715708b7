/*
 * Handles playlist updates and selections by publishing PlayListState copies. Each handler holds a
 * QPointer to the bloc across its wait, so a bloc destroyed meanwhile publishes nothing
 * afterwards.
 */
#include "blocs/playlist/playlist_bloc.h"

#include <QPointer>

#include <qcoro/qcorotimer.h>

#include "repositories/playlist/playlist_repository.h"

PlayListBloc::PlayListBloc(PlaylistRepository &repository, ViewContext &context, QObject *parent)
    : Bloc(parent)
    , m_repository(repository)
    , m_context(context)
{}

QCoro::Task<> PlayListBloc::onUpdatePlayList(UpdatePlayList event)
{
    // The handler runs detached and can outlive the bloc; the guard reads null once the bloc is
    // destroyed.
    QPointer<PlayListBloc> self(this);
    // The UPDATE step makes every update visible, even one with an equal list.
    publish(m_state.copyWith({.status = PlayListProcessStatus::UPDATE}));
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    if (!self)
        co_return;
    publish(m_state.copyWith({.status = PlayListProcessStatus::UPDATED, .playlists = event.list}));
}

QCoro::Task<> PlayListBloc::onSelectPlayList(SelectPlayList event)
{
    QPointer<PlayListBloc> self(this);
    // When the caller says the playlist is already active, the repository is not called and
    // SELECTED is published at once.
    if (!event.alreadySelected) {
        co_await m_repository.select(&m_context, event.id, false);
        if (!self)
            co_return;
    }
    publish(m_state.copyWith(
        {.status = PlayListProcessStatus::SELECTED, .selectedPlaylistId = event.id}));
}
