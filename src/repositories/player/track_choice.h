#pragma once

// Contract: one open track chooser (subtitles or audio). The view lists `labels`, ticks
// `selectedIndex` at first, and on OK calls select() with the ticked row; the chosen track
// then goes to the callback, once. The dialog host owns it until the view releases it.
// UI thread only.

#include <functional>

#include <QObject>
#include <QStringList>

#include "player/mpv_player.h"

class TrackChoice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList labels READ labels CONSTANT)
    Q_PROPERTY(int selectedIndex READ selectedIndex CONSTANT)
    Q_PROPERTY(int initialTopRow READ initialTopRow CONSTANT)

public:
    TrackChoice(QList<PlayerTrack> tracks, int selectedIndex,
                std::function<void(const PlayerTrack &)> onSelected, QObject *parent = nullptr);

    // "OFF", "AUTO" or the language, upper-cased; a track without a language shows its
    // title, or "TRACK" and its number.
    static QString labelOf(const PlayerTrack &track);

    QStringList labels() const;
    int selectedIndex() const { return m_selectedIndex; }
    // The row the list starts scrolled to (its first visible row), -1 for none: a ticked
    // row below the eighth is brought up to the fourth place.
    int initialTopRow() const { return m_selectedIndex > 7 ? m_selectedIndex - 3 : -1; }
    const QList<PlayerTrack> &tracks() const { return m_tracks; }

    // OK with `index` ticked (-1: nothing ticked, nothing chosen).
    Q_INVOKABLE void select(int index);
    Q_INVOKABLE void release() { deleteLater(); }

private:
    QList<PlayerTrack> m_tracks;
    int m_selectedIndex;
    std::function<void(const PlayerTrack &)> m_onSelected;
};
