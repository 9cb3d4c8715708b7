#pragma once

// Contract: a Qt Quick item that shows the picture of one MpvPlayer, fitted and centred on
// black. It draws with libmpv's software render API into a texture, which works with every
// scene graph backend (the OpenGL render API stays black under the offscreen platform the
// tests use). The render context is made once the item has a window and a player, before
// the player loads anything (a file loaded without it would play without video), and freed
// before the player's handle goes. Rendering may run on the scene graph's thread; the
// context is guarded by a mutex.

#include <QMutex>
#include <QPointer>
#include <QQuickItem>

#include "player/mpv_player.h"

struct mpv_render_context;

class MpvVideoItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(MpvPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(int framesDrawn READ framesDrawn NOTIFY frameDrawn)

public:
    explicit MpvVideoItem(QQuickItem *parent = nullptr);
    ~MpvVideoItem() override;

    MpvPlayer *player() const { return m_player; }
    void setPlayer(MpvPlayer *player);
    int framesDrawn() const { return m_framesDrawn; }

Q_SIGNALS:
    void playerChanged();
    void frameDrawn();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void createContext();
    void freeContext();

    QPointer<MpvPlayer> m_player;
    QMutex m_lock; // guards m_context between the UI and the render thread
    mpv_render_context *m_context = nullptr;
    int m_framesDrawn = 0;
};
