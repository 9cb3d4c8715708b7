/*
 * Holds the playlist bloc's state and its two events. copyWith builds the next state from a patch
 * in which only the set fields replace the current ones.
 */
#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "models/playlist/playlist_model.h"
#include "shared/utils/enums.h"

struct PlayListState
{
    PlayListProcessStatus status = PlayListProcessStatus::INIT;
    std::optional<QList<PlayListPtr>> playlists; // absent until the first update
    std::optional<QString> selectedPlaylistId;

    struct Patch
    {
        std::optional<PlayListProcessStatus> status = {};
        std::optional<QList<PlayListPtr>> playlists = {};
        std::optional<QString> selectedPlaylistId = {};
    };
    [[nodiscard]] PlayListState copyWith(Patch p) const
    {
        PlayListState next = *this;
        if (p.status)
            next.status = *p.status;
        // An absent patch field never clears a value, so once playlists or the selected id is set,
        // copyWith cannot make it absent again.
        if (p.playlists)
            next.playlists = std::move(p.playlists);
        if (p.selectedPlaylistId)
            next.selectedPlaylistId = std::move(p.selectedPlaylistId);
        return next;
    }

    // Gives an empty list both before the first update and after an update that carried an empty
    // list.
    QList<PlayListPtr> playlistsOrEmpty() const { return playlists.value_or(QList<PlayListPtr>()); }

    // Records compare by identity: shared_ptr equality is pointer equality.
    bool operator==(const PlayListState &) const = default;
};

struct UpdatePlayList
{
    QList<PlayListPtr> list;
};

struct SelectPlayList
{
    QString id;
    bool alreadySelected = false;
};
