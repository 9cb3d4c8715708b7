#pragma once

// Contract: a Qt Quick item that shows the picture of one MpvPlayer, fitted and centred on
// black. It draws with libmpv's software render API into an image that becomes a texture,
// which works with every scene graph backend (the OpenGL render API stays black under the
// offscreen platform the tests use). The render context is made once the item has a window
// and a player, before the player loads anything (a file loaded without it would play
// without video), and freed before the player's handle goes.
//
// Frames are rendered on the UI thread as soon as libmpv has one, not at the scene graph's
// next sync: libmpv waits for each render before it goes on, so waiting for Qt's frame
// timer would add its delay to every channel switch. The scene graph only swaps textures.

#include <atomic>

#include <QImage>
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
    void renderFrame();
    QSize targetSize() const;

    QPointer<MpvPlayer> m_player;
    QMutex m_lock; // guards m_context between the UI and the render thread
    mpv_render_context *m_context = nullptr;
    std::atomic_bool m_renderQueued = false;
    // Two images take turns, so that the one a texture may still hold is not drawn over.
    QImage m_buffers[2];
    int m_next = 0;
    QImage m_frame; // rendered, not yet given to the scene graph
    int m_framesDrawn = 0;
};
