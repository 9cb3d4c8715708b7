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

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QQuickItem>

#include "player/mpv_player.h"

class MpvGlVideoItem;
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
    bool usesOpenGl() const { return m_gl != nullptr; }

Q_SIGNALS:
    void playerChanged();
    void frameDrawn();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void createContext();
    void freeContext();
    void renderLoop();
    void renderFrame();
    void storeTargetSize();
    QSize targetSize() const;

    QPointer<MpvPlayer> m_player;
    MpvGlVideoItem *m_gl = nullptr;          // the OpenGL path, when it is taken
    mpv_render_context *m_context = nullptr; // software path; made and freed on the UI thread

    // The render thread, woken by libmpv's update callback.
    std::thread m_renderer;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_renderWanted = false;
    bool m_quit = false;
    std::atomic<quint64> m_targetSize = 0; // width << 32 | height, in device pixels

    // Render thread only: two images take turns, so that the one a texture may still hold
    // is not drawn over.
    QImage m_buffers[2];
    int m_next = 0;

    QMutex m_frameLock;
    QImage m_frame; // rendered, not yet given to the scene graph
    int m_framesDrawn = 0;
};
