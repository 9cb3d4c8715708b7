#include "player/mpv_video_item.h"

#include <cstdlib>

#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGImageNode>

#include <mpv/client.h>
#include <mpv/render.h>

#include "player/mpv_player.h"

namespace {

Q_LOGGING_CATEGORY(lcVideo, "vantri.video")

// 64-byte rows and start let libmpv use its fast paths.
constexpr qsizetype kAlign = 64;

QImage alignedImage(QSize size)
{
    const qsizetype stride = (qsizetype(size.width()) * 4 + kAlign - 1) / kAlign * kAlign;
    void *pixels = std::aligned_alloc(kAlign, size_t(stride * size.height()));
    if (!pixels)
        return {};
    return QImage(static_cast<uchar *>(pixels), size.width(), size.height(), stride,
                  QImage::Format_RGBX8888, [](void *data) { std::free(data); },
                  pixels);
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
    if (change == ItemSceneChange)
        createContext();
}

void MpvVideoItem::createContext()
{
    if (!window() || !m_player || !m_player->handle())
        return;
    QMutexLocker locker(&m_lock);
    if (m_context)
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
    // Called on a libmpv thread: only ask for a redraw on ours.
    mpv_render_context_set_update_callback(
        m_context,
        [](void *item) {
            auto *self = static_cast<MpvVideoItem *>(item);
            QMetaObject::invokeMethod(self, &QQuickItem::update, Qt::QueuedConnection);
        },
        this);
    locker.unlock();
    m_player->setVideoReady(true);
}

void MpvVideoItem::freeContext()
{
    QMutexLocker locker(&m_lock);
    if (!m_context)
        return;
    mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
    mpv_render_context_free(m_context);
    m_context = nullptr;
    if (m_player)
        m_player->setVideoReady(false);
}

QSGNode *MpvVideoItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    const QSize size = (boundingRect().size() * window()->effectiveDevicePixelRatio()).toSize();
    if (size.isEmpty()) {
        delete node;
        return nullptr;
    }
    QMutexLocker locker(&m_lock);
    QImage frame;
    if (m_context && (mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME)) {
        frame = alignedImage(size);
        if (!frame.isNull()) {
            int sizeParam[2] = {size.width(), size.height()};
            // The fourth byte is padding: borders stay opaque black, not see-through.
            char format[] = "rgb0";
            size_t stride = size_t(frame.bytesPerLine());
            int block = 0; // never hold up the scene graph for the frame's time
            mpv_render_param params[] = {
                {MPV_RENDER_PARAM_SW_SIZE, sizeParam},
                {MPV_RENDER_PARAM_SW_FORMAT, format},
                {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                {MPV_RENDER_PARAM_SW_POINTER, frame.bits()},
                {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                {MPV_RENDER_PARAM_INVALID, nullptr},
            };
            if (mpv_render_context_render(m_context, params) < 0)
                frame = QImage();
        }
    }
    locker.unlock();

    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        // Black until the first frame: the picture is always fitted on black.
        QImage black(1, 1, QImage::Format_RGBX8888);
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
