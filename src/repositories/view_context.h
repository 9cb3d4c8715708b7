#pragma once

// Contract: what the services may ask of the screens' side: the state holders owned by the
// root view, navigation and the toast. The root view implements it and outlives every
// call; services receive it from the caller and never keep it beyond the call.
// UI thread only.

#include <optional>

#include <QList>
#include <QString>

#include "models/playlist/playlist_model.h"
#include "shared/utils/enums.h"

class ViewContext
{
public:
    virtual ~ViewContext() = default;

    // The playlists of the playlist state holder (empty while it has none).
    virtual QList<PlayListPtr> playlists() const = 0;
    virtual void updatePlayList(QList<PlayListPtr> list) = 0;
    virtual void selectPlayList(const QString &id, bool alreadySelected) = 0;
    // The id of the active playlist; empty while none is selected.
    virtual QString selectedPlaylistId() const = 0;
    virtual void updateExpired(const QString &expDate) = 0;
    // Loads the catalogue: from the Xtream account, or from the M3U file at m3uUrl.
    virtual void loadContents(std::optional<QString> m3uUrl) = 0;
    // Empties the catalogue (the last playlist is gone).
    virtual void clearContents() = 0;
    // Marks an item of the catalogue watched (the series of a first watched episode).
    virtual void markWatched(ContentsType kind, const QString &id) = 0;
    // Shows the home screen as the only page.
    virtual void showHomeScreen() = 0;
    virtual void showToast(const QString &message) = 0;
    // Shows, on the splash screen, why the start cannot go on; the program then waits
    // there until the user closes the window.
    virtual void showStartProblem(const QString &message) = 0;
};
