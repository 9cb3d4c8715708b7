#include "player/mpv_video_item.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include <QImage>
#include <QLoggingCategory>
#include <QMutex>
#include <QQuickWindow>
#include <QSGImageNode>

#include <mpv/client.h>
#include <mpv/render.h>

#include "player/mpv_gl_video_item.h"
#include "player/mpv_player.h"
#include "player/mpv_threads.h"

namespace {

Q_LOGGING_CATEGORY(lcVideo, "vantri.video")

// 64-byte rows and start let libmpv use its fast paths.
constexpr qsizetype kAlign = 64;

// "bgr0" in memory is Format_RGB32 on little-endian machines: opaque, and taken by every
// scene graph backend without a conversion.
QImage alignedImage(QSize size)
{
    const qsizetype stride = (qsizetype(size.width()) * 4 + kAlign - 1) / kAlign * kAlign;
    void *pixels = std::aligned_alloc(kAlign, size_t(stride * size.height()));
    if (!pixels)
        return {};
    return QImage(
        static_cast<uchar *>(pixels), size.width(), size.height(), stride, QImage::Format_RGB32,
        [](void *data) { std::free(data); }, pixels);
}

} // namespace

// The software path's render thread and what it shares with the item. The thread owns its
// render context from creation to free and holds the player's core until the context is
// gone; the item can let go of all of it at any time without waiting.
struct SoftwareRenderer
{
    mpv_render_context *context = nullptr; // the render thread's from start() on
    std::shared_ptr<mpv_handle> core;

    std::mutex wakeLock;
    std::condition_variable wake;
    bool renderWanted = true; // a frame may already be waiting
    bool quit = false;
    std::atomic<quint64> targetSize = 0; // width << 32 | height, in device pixels

    // Render thread only: images drawn into in turn, reused rather than made anew for each
    // frame (a frame's worth of memory, made and freed many times a second, only fragments
    // the heap). Three suffice: one a texture may still hold, one waiting for the scene
    // graph, one to draw into.
    QImage buffers[3];

    // One that neither a texture nor the frame waiting holds, in `size`; null when none is.
    QImage *freeBuffer(QSize size)
    {
        for (QImage &buffer : buffers) {
            if (buffer.size() == size && buffer.isDetached())
                return &buffer;
        }
        for (QImage &buffer : buffers) {
            if (buffer.isNull() || buffer.isDetached()) {
                buffer = alignedImage(size);
                return buffer.isNull() ? nullptr : &buffer;
            }
        }
        return nullptr;
    }

    QMutex frameLock;
    QImage frame; // rendered, not yet given to the scene graph

    std::mutex itemLock;
    MpvVideoItem *item = nullptr; // null once the item has let go

    static void start(std::shared_ptr<SoftwareRenderer> self)
    {
        // Called on a libmpv thread: it may only wake the render thread.
        mpv_render_context_set_update_callback(
            self->context,
            [](void *shared) {
                auto *renderer = static_cast<SoftwareRenderer *>(shared);
                {
                    std::lock_guard lock(renderer->wakeLock);
                    renderer->renderWanted = true;
                }
                renderer->wake.notify_one();
            },
            self.get());
        mpv_threads::start([self = std::move(self)] { self->run(); });
    }

    // From the item: the thread stops, frees the context and lets the core go by itself.
    void stop()
    {
        {
            std::lock_guard lock(itemLock);
            item = nullptr;
        }
        {
            std::lock_guard lock(wakeLock);
            quit = true;
        }
        wake.notify_one();
    }

    void run()
    {
        for (;;) {
            {
                std::unique_lock lock(wakeLock);
                wake.wait(lock, [this] { return renderWanted || quit; });
                if (quit)
                    break;
                renderWanted = false;
            }
            renderFrame();
        }
        // No render call runs any more: the context can go, and the core after it.
        mpv_render_context_set_update_callback(context, nullptr, nullptr);
        mpv_render_context_free(context);
        context = nullptr;
        core.reset();
    }

    void renderFrame()
    {
        if (!(mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME))
            return;
        const quint64 packed = targetSize;
        const QSize size(int(packed >> 32), int(packed & 0xffffffffu));
        QImage *buffer = size.isEmpty() ? nullptr : freeBuffer(size);
        if (!buffer) {
            // Nothing to draw into (no size yet, or the scene graph still holds every
            // image): the frame is dropped, but libmpv still waits for it to be taken.
            int skip = 1;
            int one[2] = {1, 1};
            char format[] = "bgr0";
            size_t stride = 4;
            quint32 pixel = 0;
            mpv_render_param params[] = {
                {MPV_RENDER_PARAM_SW_SIZE, one},          {MPV_RENDER_PARAM_SW_FORMAT, format},
                {MPV_RENDER_PARAM_SW_STRIDE, &stride},    {MPV_RENDER_PARAM_SW_POINTER, &pixel},
                {MPV_RENDER_PARAM_SKIP_RENDERING, &skip}, {MPV_RENDER_PARAM_INVALID, nullptr},
            };
            mpv_render_context_render(context, params);
            return;
        }
        QImage &target = *buffer;
        int sizeParam[2] = {size.width(), size.height()};
        char format[] = "bgr0";
        size_t stride = size_t(target.bytesPerLine());
        int block = 0; // the next frame may already be due
        // constBits(): the image is not shared (freeBuffer), so this does not copy it.
        auto *pixels = const_cast<uchar *>(target.constBits());
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, sizeParam},
            {MPV_RENDER_PARAM_SW_FORMAT, format},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, pixels},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_render(context, params) < 0)
            return;
        {
            QMutexLocker locker(&frameLock);
            frame = target;
        }
        // A queued call for an item that is gone is dropped with it; under the lock, the
        // item cannot go between the check and the post.
        std::lock_guard lock(itemLock);
        if (item)
            QMetaObject::invokeMethod(
                item, [target = item] { target->update(); }, Qt::QueuedConnection);
    }
};

MpvVideoItem::MpvVideoItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

MpvVideoItem::~MpvVideoItem()
{
    freeContext();
}

void MpvVideoItem::setPlayer(MpvPlayer *player)
{
    if (player == m_player)
        return;
    freeContext();
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (m_gl)
        m_gl->setPlayer(player);
    if (m_player) {
        // The context must go before the handle does.
        connect(m_player, &MpvPlayer::aboutToDispose, this, &MpvVideoItem::freeContext,
                Qt::DirectConnection);
        connect(m_player, &QObject::destroyed, this, &MpvVideoItem::freeContext,
                Qt::DirectConnection);
    }
    createContext();
    Q_EMIT playerChanged();
    update();
}

void MpvVideoItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        storeTargetSize();
    if (change == ItemSceneChange)
        createContext();
}

void MpvVideoItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (m_gl)
        m_gl->setSize(newGeometry.size());
    storeTargetSize();
}

void MpvVideoItem::storeTargetSize()
{
    if (!m_software)
        return;
    const QSize size = targetSize();
    m_software->targetSize = quint64(quint32(size.width())) << 32 | quint32(size.height());
}

void MpvVideoItem::createContext()
{
    if (!window() || m_gl || m_software)
        return;
    if (MpvGlVideoItem::usable()) {
        m_gl = new MpvGlVideoItem(this);
        m_gl->setSize(size());
        m_gl->setPlayer(m_player);
        connect(m_gl, &MpvGlVideoItem::frameDrawn, this, [this] {
            ++m_framesDrawn;
            Q_EMIT frameDrawn();
        });
        update();
        return;
    }
    if (!m_player || !m_player->handle())
        return;
    auto software = std::make_shared<SoftwareRenderer>();
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, apiType},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (const int status =
            mpv_render_context_create(&software->context, m_player->handle(), params);
        status < 0) {
        qCWarning(lcVideo, "render context: %s", mpv_error_string(status));
        return;
    }
    software->core = m_player->core();
    software->item = this;
    m_software = software;
    storeTargetSize();
    SoftwareRenderer::start(std::move(software));
    m_player->setVideoReady(true);
}

void MpvVideoItem::freeContext()
{
    if (!m_software)
        return;
    std::exchange(m_software, nullptr)->stop();
    if (m_player)
        m_player->setVideoReady(false);
}

QSize MpvVideoItem::targetSize() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return (boundingRect().size() * ratio).toSize();
}

QSGNode *MpvVideoItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (m_gl || targetSize().isEmpty()) {
        delete node;
        return nullptr;
    }
    QImage frame;
    if (m_software) {
        QMutexLocker locker(&m_software->frameLock);
        frame = std::exchange(m_software->frame, QImage());
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        // Black until the first frame: the picture is always fitted on black.
        QImage black(1, 1, QImage::Format_RGB32);
        black.fill(Qt::black);
        node->setTexture(window()->createTextureFromImage(black));
    }
    if (!frame.isNull()) {
        node->setTexture(window()->createTextureFromImage(frame));
        QMetaObject::invokeMethod(
            this,
            [this] {
                ++m_framesDrawn;
                Q_EMIT frameDrawn();
            },
            Qt::QueuedConnection);
    }
    node->setRect(boundingRect());
    return node;
}
