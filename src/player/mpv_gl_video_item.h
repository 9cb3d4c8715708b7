#pragma once

// Contract: the OpenGL path of MpvVideoItem, for scene graphs on OpenGL with a real display
// (or Xvfb): libmpv renders straight into a framebuffer object on the scene graph's render
// thread, scaled on the GPU. It makes its render context on that thread at its first
// render and frees it there, with the GL context current; it holds the player's core
// (MpvPlayer::core()) until then, so a player disposed meanwhile is only stopped.

#include <memory>
#include <mutex>

#include <QPointer>
#include <QQuickFramebufferObject>

#include "player/mpv_player.h"

// What libmpv's threads and the render thread may reach of the item: cleared when the item
// goes, under its lock.
struct MpvGlItemLink;

class MpvGlVideoItem : public QQuickFramebufferObject
{
    Q_OBJECT

public:
    explicit MpvGlVideoItem(QQuickItem *parent = nullptr);
    ~MpvGlVideoItem() override;

    MpvPlayer *player() const { return m_player; }
    void setPlayer(MpvPlayer *player);
    Renderer *createRenderer() const override;

    // Whether this path is taken: an OpenGL scene graph on a platform that shows it (under
    // "offscreen" GL renders stay black) and a GPU behind it. VANTRI_VIDEO_RENDER=software
    // or =opengl decides instead.
    static bool usable();

Q_SIGNALS:
    void frameDrawn();

private:
    friend class MpvGlRenderer;
    QPointer<MpvPlayer> m_player;
    std::shared_ptr<MpvGlItemLink> m_link;
};
