/*
 * Draws libmpv video into a Qt Quick item through an OpenGL framebuffer object. The item owns a
 * shared MpvGlItemLink that the render-thread renderer and libmpv's callbacks also hold. The item
 * clears its pointer under the link's lock when destroyed, so later posts are dropped. synchronize
 * runs while the UI thread waits: it notes which mpv core the item's player has and frees the
 * render context when that core changes. render then creates a context lazily on the render
 * thread, draws into the item's framebuffer, and reports frames and readiness back to the item
 * through queued calls.
 */
#include "player/mpv_gl_video_item.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickWindow>

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

namespace {

Q_LOGGING_CATEGORY(lcGlVideo, "vantri.video.gl")

void *procAddress(void *, const char *name)
{
    // libmpv resolves GL functions through this while its render context is created; with no
    // current context it gets null.
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

} // namespace

struct MpvGlItemLink
{
    // Guards item, which the item's destructor clears while render or libmpv threads may still be
    // posting.
    std::mutex lock;
    MpvGlVideoItem *item = nullptr;

    // From any thread: runs `call` on the item's thread if the item is still there.
    template<typename Call>
    void post(Call call)
    {
        std::lock_guard guard(lock);
        // Queued, so the call runs later on the item's thread, never inside the render or libmpv
        // thread that posted it.
        if (item)
            QMetaObject::invokeMethod(item, std::move(call), Qt::QueuedConnection);
    }
};

class MpvGlRenderer : public QQuickFramebufferObject::Renderer
{
public:
    explicit MpvGlRenderer(std::shared_ptr<MpvGlItemLink> link)
        : m_link(std::move(link))
    {}

    ~MpvGlRenderer() override
    {
        // On the render thread, with the scene graph's GL context current.
        if (m_context) {
            // The update callback is cleared first so libmpv stops posting updates for a context
            // that is being freed.
            mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
            mpv_render_context_free(m_context);
        }
        m_core.reset(); // may be the core's last owner
    }

    // The UI thread is blocked here: the item may be read.
    void synchronize(QQuickFramebufferObject *object) override
    {
        auto *item = static_cast<MpvGlVideoItem *>(object);
        std::shared_ptr<mpv_handle> core = item->player() ? item->player()->core() : nullptr;
        // The same core, including none after none, keeps the current context; only a change
        // rebuilds it.
        if (core == m_core)
            return;
        // Another player (or none): the next render makes a context for it.
        if (m_context) {
            mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
            mpv_render_context_free(m_context);
            m_context = nullptr;
        }
        m_core = std::move(core);
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
    {
        return new QOpenGLFramebufferObject(size);
    }

    void render() override
    {
        if (!m_context && !createContext())
            return;
        QOpenGLFramebufferObject *target = framebufferObject();
        mpv_opengl_fbo fbo{int(target->handle()), target->width(), target->height(), 0};
        // The frame is drawn unflipped, matching setMirrorVertically(false) in the item's
        // constructor.
        int flipY = 0;
        int block = 0; // never hold up the scene graph for a frame's display time
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        // A negative status is a failed render; only a success tells the item a frame was drawn.
        if (mpv_render_context_render(m_context, params) >= 0)
            m_link->post([link = m_link] {
                if (link->item)
                    Q_EMIT link->item->frameDrawn();
            });
    }

private:
    bool createContext()
    {
        // Without a player core there is nothing to draw; render retries on each frame while the
        // context is missing.
        if (!m_core)
            return false;
        char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
        mpv_opengl_init_params gl{procAddress, nullptr};
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, apiType},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        // On failure the core is dropped too, so render does nothing until the next synchronize
        // hands the core back and a new attempt is made.
        if (const int status = mpv_render_context_create(&m_context, m_core.get(), params);
            status < 0) {
            qCWarning(lcGlVideo, "render context: %s", mpv_error_string(status));
            m_context = nullptr;
            m_core.reset();
            return false;
        }
        // Called on a libmpv thread: only ask the item, on its thread, for a new render.
        mpv_render_context_set_update_callback(
            m_context,
            [](void *link) {
                // The raw link stays alive while the callback is set: the renderer holds m_link
                // and clears the callback before freeing the context.
                static_cast<MpvGlItemLink *>(link)->post([link] {
                    if (auto *item = static_cast<MpvGlItemLink *>(link)->item)
                        item->update();
                });
            },
            m_link.get());
        // Tells the player that video can now be shown, once for each context created.
        m_link->post([link = m_link] {
            if (link->item && link->item->player())
                link->item->player()->setVideoReady(true);
        });
        return true;
    }

    std::shared_ptr<MpvGlItemLink> m_link;
    std::shared_ptr<mpv_handle> m_core;
    mpv_render_context *m_context = nullptr;
};

MpvGlVideoItem::MpvGlVideoItem(QQuickItem *parent)
    : QQuickFramebufferObject(parent)
    , m_link(std::make_shared<MpvGlItemLink>())
{
    // The link holds a raw pointer to the item; the destructor clears it under the lock.
    m_link->item = this;
    setMirrorVertically(false);
}

MpvGlVideoItem::~MpvGlVideoItem()
{
    std::lock_guard guard(m_link->lock);
    m_link->item = nullptr;
}

void MpvGlVideoItem::setPlayer(MpvPlayer *player)
{
    m_player = player;
    // update() schedules a frame, so the next synchronize picks up the new player's core.
    update();
}

QQuickFramebufferObject::Renderer *MpvGlVideoItem::createRenderer() const
{
    // Each renderer shares the item's link rather than the item, so posts made after the item is
    // gone are dropped.
    return new MpvGlRenderer(m_link);
}

bool MpvGlVideoItem::usable()
{
    // Decided once per process: the environment variable can force software, or OpenGL when the
    // scene graph uses OpenGL; otherwise the GL renderer's name is probed.
    static const bool usable = [] {
        const QString choice = qEnvironmentVariable("VANTRI_VIDEO_RENDER");
        if (choice == u"software")
            return false;
        if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL ||
            QGuiApplication::platformName() == u"offscreen")
            return false;
        if (choice == u"opengl")
            return true;
        // On a software rasteriser (no GPU, or Xvfb) mpv's shaders cost more CPU than its
        // software renderer does.
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext context;
        // Without a current GL context there is no GPU path to use.
        if (!context.create() || !context.makeCurrent(&surface))
            return false;
        const auto *renderer =
            reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
        // Lower-cased so the checks below ignore case; a null renderer string becomes empty, which
        // counts as unusable.
        const QByteArray name = QByteArray(renderer ? renderer : "").toLower();
        context.doneCurrent();
        qCInfo(lcGlVideo, "OpenGL renderer: %s", name.constData());
        return !name.isEmpty() && !name.contains("llvmpipe") && !name.contains("softpipe") &&
               !name.contains("swrast");
    }();
    return usable;
}
