#include "media/VideoSurface.h"

#include "media/MpvEngine.h"
#include "media/MpvLibrary.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPaintEvent>

Q_LOGGING_CATEGORY(lcSurface, "tembro.player.surface", QtWarningMsg)

namespace {

void* procAddress(void*, const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

} // namespace

VideoSurface::VideoSurface(MpvEngine& engine)
    : m_engine(&engine)
    , m_onWayland(QGuiApplication::platformName() == QLatin1String("wayland"))
{
    // A click on a native child window would otherwise move the X keyboard focus into it, where
    // the window's key handling never sees the keys typed next.
    setFlag(Qt::WindowDoesNotAcceptFocus);
    // A swap never waits for the screen's refresh: with the default interval (1) each swap can
    // hold the window's thread until the next refresh (on Wayland, until the compositor's frame
    // callback, up to 100 ms), and keys, clicks and mpv's next frame wait with it. mpv paces the
    // frames itself, handing each over when it is due.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    setFormat(format);
}

VideoSurface::~VideoSurface()
{
    releaseRenderer();
}

void VideoSurface::initializeGL()
{
    releaseRenderer();
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &VideoSurface::releaseRenderer,
            Qt::DirectConnection);
    // mpv paces frames better when it knows when each one really reached the screen.
    connect(this, &QOpenGLWindow::frameSwapped, this, &VideoSurface::reportSwap,
            Qt::UniqueConnection);
    createRenderer();
}

void VideoSurface::useEngine(MpvEngine& engine)
{
    abandonRenderer();
    m_engine = &engine;
    if (!isValid())
        return; // made with GL, at the first paint
    makeCurrent();
    createRenderer();
    doneCurrent();
}

void VideoSurface::setUpGl()
{
    // Left to the first paint, GL and mpv's render context would be set up at the first Play,
    // which shows the player: the file would load with video off, to be switched on and read
    // anew once the render context came. A paint event sets them up without the surface being
    // seen (it needs its native window, not an exposure); a size of its own until the
    // presenter gives it the area's.
    if (isValid())
        return;
    if (size().isEmpty())
        resize(1, 1);
    create();
    if (!handle())
        return;
    QPaintEvent paint(QRect(QPoint(0, 0), size()));
    QCoreApplication::sendEvent(this, &paint);
}

void VideoSurface::abandonRenderer()
{
    if (!m_renderer)
        return;
    m_engine->api().renderSetUpdateCallback(m_renderer, nullptr, nullptr);
    m_renderer = nullptr;
    m_framePending = false;
}

void VideoSurface::createRenderer()
{
    mpv_opengl_init_params gl{&procAddress, nullptr};
    int advanced = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
        {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (m_engine->api().renderCreate(&m_renderer, m_engine->handle(), params) < 0) {
        qCWarning(lcSurface) << "no render context: the player plays without video";
        m_renderer = nullptr;
        return;
    }
    m_engine->api().renderSetUpdateCallback(m_renderer, &VideoSurface::onUpdate, this);
    Q_EMIT rendererCreated();
}

void VideoSurface::releaseRenderer()
{
    if (!m_renderer)
        return;
    const bool needCurrent = context() && QOpenGLContext::currentContext() != context();
    if (needCurrent)
        makeCurrent();
    // The update callback first: clearing it waits for one that is running.
    m_engine->api().renderSetUpdateCallback(m_renderer, nullptr, nullptr);
    m_engine->api().renderFree(m_renderer);
    m_renderer = nullptr;
    m_placed.reset();
    if (needCurrent)
        doneCurrent();
}

bool VideoSurface::event(QEvent* event)
{
    // A repaint asked for (update()) while held: the frame mpv would draw may not belong where
    // the picture is. The screen keeps what it shows, and the surface is painted once let go.
    if (event->type() == QEvent::UpdateRequest && m_held) {
        m_repaintWaiting = true;
        return true;
    }
    return QOpenGLWindow::event(event);
}

void VideoSurface::holdFrames(bool hold)
{
    // A frame still waiting is the last file's: taken without drawing.
    if (hold && !m_held && m_framePending)
        skipFrame();
    m_held = hold;
    m_newSetUp = false;
    m_newFrameKept = false;
    drawWhatWaited();
}

void VideoSurface::framesOfNewSetUp()
{
    // mpv forgets a frame it handed over when it sets its output up anew.
    m_newSetUp = true;
    m_newFrameKept = false;
}

void VideoSurface::showPictureIn(const QRect& place)
{
    if (m_place == place)
        return;
    m_place = place;
    update();
}

void VideoSurface::drawWhatWaited()
{
    if (m_held)
        return;
    if (m_framePending) {
        m_repaintWaiting = false;
        drawFrame();
    } else if (std::exchange(m_repaintWaiting, false)) {
        update();
    }
}

void VideoSurface::paintGL()
{
    m_framePending = false;
    // Held (an exposure), the frame mpv would draw may not belong where the surface is.
    if (m_held) {
        context()->functions()->glClearColor(0, 0, 0, 1);
        context()->functions()->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    render(false);
}

void VideoSurface::render(bool skip)
{
    if (!m_renderer)
        return;
    if (!skip && !m_place.isEmpty() && QOpenGLFramebufferObject::hasOpenGLFramebufferBlit()) {
        renderInPlace();
        return;
    }
    const qreal ratio = devicePixelRatio();
    mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()),
                       static_cast<int>(width() * ratio), static_cast<int>(height() * ratio), 0};
    int flipY = 1;
    int skipRendering = skip ? 1 : 0;
    // mpv would hold the window's thread here until the frame's display time; it hands frames
    // over at that time instead (video-timing-offset=0), so keys and clicks never wait on it.
    int blockForTargetTime = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                 {MPV_RENDER_PARAM_SKIP_RENDERING, &skipRendering},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    m_engine->api().renderRender(m_renderer, params);
}

void VideoSurface::renderInPlace()
{
    // mpv draws the picture at its place's size into a buffer of its own, which is then copied
    // into the black surface: the size of what mpv draws into changes with the frame it draws.
    const qreal ratio = devicePixelRatio();
    const QRect place(m_place.topLeft() * ratio, m_place.size() * ratio);
    if (!m_placed || m_placed->size() != place.size())
        m_placed = std::make_unique<QOpenGLFramebufferObject>(place.size());
    mpv_opengl_fbo fbo{static_cast<int>(m_placed->handle()), place.width(), place.height(), 0};
    int flipY = 0; // a buffer of GL's, copied as it is
    int blockForTargetTime = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    m_engine->api().renderRender(m_renderer, params);
    QOpenGLFunctions* gl = context()->functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    gl->glViewport(0, 0, int(width() * ratio), int(height() * ratio));
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    // GL counts rows from the bottom.
    const QRect target(place.x(), int(height() * ratio) - place.y() - place.height(),
                       place.width(), place.height());
    QOpenGLFramebufferObject::blitFramebuffer(nullptr, target, m_placed.get(),
                                              QRect(QPoint(0, 0), place.size()));
}

void VideoSurface::reportSwap()
{
    if (!m_renderer)
        return;
    m_engine->api().renderReportSwap(m_renderer);
    Q_EMIT frameShown();
}

void VideoSurface::onUpdate(void* self)
{
    // On mpv's thread: only post to the GUI thread.
    auto* surface = static_cast<VideoSurface*>(self);
    QMetaObject::invokeMethod(surface, &VideoSurface::takeUpdate, Qt::QueuedConnection);
}

void VideoSurface::takeUpdate()
{
    if (!m_renderer || !(m_engine->api().renderUpdate(m_renderer) & MPV_RENDER_UPDATE_FRAME))
        return;
    m_framePending = true;
    Q_EMIT videoFrameCame();
    if (!canBeSeen()) {
        skipFrame();
        return;
    }
    if (m_held) {
        // The first new frame of the new set-up is kept, not drawn, until the surface is where it
        // belongs: let go (by newFrameHeld() or later), it is drawn once the surface has its
        // size. The last file's frames and redraws meanwhile are taken without drawing.
        if (m_newSetUp && !m_newFrameKept && nextFrameIsNew()) {
            m_newFrameKept = true;
            Q_EMIT newFrameHeld();
        } else if (!m_newFrameKept) {
            skipFrame();
        }
        return;
    }
    drawFrame();
}

bool VideoSurface::nextFrameIsNew() const
{
    mpv_render_frame_info info{};
    if (m_engine->api().renderGetInfo(m_renderer, {MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info}) < 0)
        return false;
    return (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) &&
           !(info.flags & MPV_RENDER_FRAME_INFO_REDRAW);
}

void VideoSurface::drawFrame()
{
    // Drawn and shown at once: update() would wait for a timer of its own and then go through a
    // paint event, another wake-up of this thread for every frame, and a frame shown late.
    if (!isValid()) {
        update(); // the first paint sets GL up
        return;
    }
    m_framePending = false;
    makeCurrent();
    render(false);
    context()->swapBuffers(this);
    reportSwap();
}

void VideoSurface::skipFrame()
{
    // Nothing paints a surface that cannot be seen, and mpv waits up to 200 ms for each frame
    // it hands over: take the frame without drawing it, so playback keeps its pace.
    m_framePending = false;
    if (!m_renderer || !isValid())
        return;
    makeCurrent();
    render(true);
    doneCurrent();
}

void VideoSurface::exposeEvent(QExposeEvent* event)
{
    QOpenGLWindow::exposeEvent(event);
    skipPendingIfUnseen();
}

void VideoSurface::hideEvent(QHideEvent* event)
{
    QOpenGLWindow::hideEvent(event);
    skipPendingIfUnseen();
}

void VideoSurface::skipPendingIfUnseen()
{
    // A frame asked for just before the surface went out of sight would never be painted.
    if (m_framePending && !canBeSeen())
        skipFrame();
}

bool VideoSurface::canBeSeen() const
{
    // The surface, and every window it lies in: a minimised main window leaves its child exposed.
    for (const QWindow* window = this; window; window = window->parent()) {
        if (!window->isVisible() || (window->windowStates() & Qt::WindowMinimized))
            return false;
        // On Wayland the surface, a subsurface, counts as exposed only while the compositor
        // answers its frame callbacks; moved into another window, it loses the callback it waited
        // for and would never be exposed again, since only a frame drawn asks for another. Its
        // window's exposure says whether it can be seen.
        if (!window->isExposed() && (window->parent() == nullptr || !m_onWayland))
            return false;
    }
    return true;
}

void VideoSurface::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT mousePressed(event);
}

void VideoSurface::mouseDoubleClickEvent(QMouseEvent*)
{
    Q_EMIT doubleClicked();
}

void VideoSurface::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT escapePressed();
        return;
    }
    Q_EMIT keyPressed(event);
    QOpenGLWindow::keyPressEvent(event);
}
