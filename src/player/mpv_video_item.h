#pragma once

// Contract: a Qt Quick item that shows the picture of one MpvPlayer, fitted and centred on
// black. On an OpenGL scene graph with a real display it hosts an MpvGlVideoItem, where
// libmpv renders with OpenGL on the GPU. Elsewhere it draws with libmpv's software render
// API into an image that becomes a texture, which works with every scene graph backend
// (the OpenGL render API stays black under the offscreen platform the tests use). The render
// context is made once the item has a window and a player, before the player loads anything (a file
// loaded without it would play without video), and freed before the player's handle goes.
//
// Frames are rendered on a thread of the item's own as soon as libmpv has one: libmpv's
// video output waits for each render before it goes on, and the player core waits for the
// video output while it switches files, so a render that had to wait for Qt's frame timer
// or a busy UI thread would add that wait to every channel switch. The scene graph only
// swaps textures.
//
// Letting go of a player never waits: freeing a render context waits for the core to take
// its video output down, which may wait for a frame or a stream in turn. The render thread
// frees its context itself when told to stop, holding the core until then, and is never
// joined (see mpv_threads.h); the item only stops hearing from it.

#include <memory>

#include <QPointer>
#include <QQuickItem>

#include "player/mpv_player.h"

class MpvGlVideoItem;
struct SoftwareRenderer;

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
    bool usesOpenGl() const { return m_gl != nullptr; }

Q_SIGNALS:
    void playerChanged();
    void frameDrawn();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    friend struct SoftwareRenderer;

    void createContext();
    void freeContext();
    void storeTargetSize();
    QSize targetSize() const;

    QPointer<MpvPlayer> m_player;
    MpvGlVideoItem *m_gl = nullptr; // the OpenGL path, when it is taken
    // The software path: shared with its render thread, which outlives it when it must.
    std::shared_ptr<SoftwareRenderer> m_software;
    int m_framesDrawn = 0;
};
