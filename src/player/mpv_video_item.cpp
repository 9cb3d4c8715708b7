#include "player/mpv_video_item.h"

#include <cstdlib>

#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGImageNode>

#include <mpv/client.h>
#include <mpv/render.h>

#include "player/mpv_gl_video_item.h"
#include "player/mpv_player.h"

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
    const QSize size = targetSize();
    m_targetSize = quint64(quint32(size.width())) << 32 | quint32(size.height());
}

void MpvVideoItem::createContext()
{
    if (!window() || m_gl || m_context)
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
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, apiType},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (const int status = mpv_render_context_create(&m_context, m_player->handle(), params);
        status < 0) {
        qCWarning(lcVideo, "render context: %s", mpv_error_string(status));
        m_context = nullptr;
        return;
    }
    storeTargetSize();
    m_quit = false;
    m_renderWanted = true; // a frame may already be waiting
    m_renderer = std::thread([this] { renderLoop(); });
    // Called on a libmpv thread: it may only wake ours.
    mpv_render_context_set_update_callback(
        m_context,
        [](void *item) {
            auto *self = static_cast<MpvVideoItem *>(item);
            {
                std::lock_guard lock(self->m_wakeLock);
                self->m_renderWanted = true;
            }
            self->m_wake.notify_one();
        },
        this);
    m_player->setVideoReady(true);
}

void MpvVideoItem::freeContext()
{
    if (!m_context)
        return;
    mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
    {
        std::lock_guard lock(m_wakeLock);
        m_quit = true;
    }
    m_wake.notify_one();
    if (m_renderer.joinable())
        m_renderer.join();
    mpv_render_context_free(m_context);
    m_context = nullptr;
    if (m_player)
        m_player->setVideoReady(false);
}

QSize MpvVideoItem::targetSize() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return (boundingRect().size() * ratio).toSize();
}

void MpvVideoItem::renderLoop()
{
    for (;;) {
        {
            std::unique_lock lock(m_wakeLock);
            m_wake.wait(lock, [this] { return m_renderWanted || m_quit; });
            if (m_quit)
                return;
            m_renderWanted = false;
        }
        renderFrame();
    }
}

void MpvVideoItem::renderFrame()
{
    if (!(mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME))
        return;
    const quint64 packed = m_targetSize;
    const QSize size(int(packed >> 32), int(packed & 0xffffffffu));
    if (size.isEmpty()) {
        // Nothing to draw into, but libmpv still waits for the frame to be taken.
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
        mpv_render_context_render(m_context, params);
        return;
    }
    QImage &target = m_buffers[m_next];
    // A texture may still share the image from two frames ago: then draw into a new one.
    if (target.size() != size || !target.isDetached())
        target = alignedImage(size);
    if (target.isNull())
        return;
    int sizeParam[2] = {size.width(), size.height()};
    char format[] = "bgr0";
    size_t stride = size_t(target.bytesPerLine());
    int block = 0; // the next frame may already be due
    // constBits(): the image is not shared (checked above), so this does not copy it.
    auto *pixels = const_cast<uchar *>(target.constBits());
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, sizeParam},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(m_context, params) < 0)
        return;
    {
        QMutexLocker locker(&m_frameLock);
        m_frame = target;
    }
    m_next = 1 - m_next;
    // Queued events for an item that is gone are dropped; the item joins this thread first.
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

QSGNode *MpvVideoItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (m_gl || targetSize().isEmpty()) {
        delete node;
        return nullptr;
    }
    QImage frame;
    {
        QMutexLocker locker(&m_frameLock);
        frame = std::exchange(m_frame, QImage());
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
