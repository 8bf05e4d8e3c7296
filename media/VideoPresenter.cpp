#include "media/VideoPresenter.h"

#include "media/VideoSurface.h"
#include "media/VideoWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

namespace {

short buttonValue(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

short shiftValue(Qt::KeyboardModifiers modifiers)
{
    short shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= 1;
    if (modifiers & Qt::ControlModifier)
        shift |= 2;
    if (modifiers & Qt::AltModifier)
        shift |= 4;
    return shift;
}

} // namespace

VideoPresenter::VideoPresenter(QWidget& host)
    : m_host(host)
{
    m_placeholder = new QWidget(&m_host);
    m_placeholder->setObjectName(QStringLiteral("videoPlaceholder"));
    useVideoWidget(m_placeholder);
}

VideoPresenter::~VideoPresenter()
{
    // The render context goes (update callback cleared, freed with its GL context current)
    // before the engine does: the player destroys this first.
    if (m_surface) {
        m_surface->releaseRenderer();
        delete m_surfaceContainer; // and the surface with it
        m_surface = nullptr;
    }
    delete m_placeholder;
    delete m_window;
}

void VideoPresenter::createSurface(MpvEngine& engine)
{
    if (m_surface) {
        m_surface->useEngine(engine);
        return;
    }
    m_surface = new VideoSurface(engine);
    connect(m_surface, &VideoSurface::rendererCreated, this, &VideoPresenter::rendererCreated);
    connect(m_surface, &VideoSurface::mousePressed, this, &VideoPresenter::pressOnPicture);
    connect(m_surface, &VideoSurface::doubleClicked, this, &VideoPresenter::returnToArea);
    connect(m_surface, &VideoSurface::escapePressed, this, &VideoPresenter::returnToArea);
    connect(m_surface, &VideoSurface::keyPressed, this, &VideoPresenter::passOwnWindowKey);
    connect(m_surface, &VideoSurface::videoFrameCame, this, &VideoPresenter::notePicture);
    connect(m_surface, &VideoSurface::newFrameHeld, this, [this] {
        if (m_sizeKnown || !placedBySize())
            moveForNewPicture();
    });
    m_surfaceContainer = QWidget::createWindowContainer(m_surface, &m_host);
    m_surfaceContainer->setObjectName(QStringLiteral("videoSurface"));
    useVideoWidget(m_surfaceContainer);
    m_surface->setUpGl();
}

void VideoPresenter::useVideoWidget(QWidget* video)
{
    QWidget* old = m_placeholder && video != m_placeholder ? m_placeholder.data() : nullptr;
    const bool inSeparateWindow = old && m_window && old->parentWidget() == m_window;
    video->setFocusPolicy(Qt::NoFocus);
    video->setAccessibleName(tr("Picture"));
    if (inSeparateWindow)
        m_window->host(video);
    else
        video->show();
    delete old;
    place();
}

void VideoPresenter::engineGone()
{
    if (m_surface)
        m_surface->abandonRenderer();
}

bool VideoPresenter::surfaceHasRenderer() const
{
    return m_surface && m_surface->hasRenderer();
}

QWidget* VideoPresenter::videoWidget() const
{
    return m_surfaceContainer ? m_surfaceContainer.data() : m_placeholder.data();
}

QWidget* VideoPresenter::videoWindow() const
{
    return m_window;
}

QWindow* VideoPresenter::videoSurface() const
{
    return m_surface;
}

bool VideoPresenter::setDisplaySize(int size)
{
    if (size != HalfSize && size != FullScreen && size != FitToArea && size != HalfScreen)
        return false;
    // A new file's size awaited for half size no longer matters: its frames are drawn once the
    // picture has its new place.
    const bool wasWaiting = m_waitingForSize && size != HalfSize;
    if (wasWaiting)
        m_waitingForSize = false;
    m_displaySize = size;
    if (size == FitToArea || size == HalfSize)
        m_areaSize = size;
    // Full screen before anything with a picture has played would only cover the desktop in
    // black: it waits, in the player's area, for a picture.
    if (size == HalfScreen || (size == FullScreen && m_pictureSeen))
        showInOwnWindow();
    else
        moveVideoIntoArea();
    if (wasWaiting) {
        m_surface->holdFrames(false);
        m_surface->update();
    }
    return true;
}

void VideoPresenter::showInOwnWindow()
{
    ensureWindow();
    QWidget* video = videoWidget();
    if (video->parentWidget() != m_window)
        m_window->host(video);
    QScreen* screen =
        m_host.window()->screen() ? m_host.window()->screen() : QGuiApplication::primaryScreen();
    if (m_displaySize == FullScreen)
        m_window->showFullScreenOn(screen);
    else
        m_window->showHalfScreenOn(screen);
}

void VideoPresenter::ensureWindow()
{
    if (m_window)
        return;
    m_window = new VideoWindow(&m_host);
    connect(m_window, &VideoWindow::leaveRequested, this, &VideoPresenter::returnToArea);
    connect(m_window, &VideoWindow::mousePressed, this, &VideoPresenter::reportPress);
    connect(m_window, &VideoWindow::keyPressed, this, &VideoPresenter::passOwnWindowKey);
}

void VideoPresenter::returnToArea()
{
    // Esc and a double-click on the picture mean something only while it has a window of its own.
    if (!inOwnWindow())
        return;
    m_displaySize = m_areaSize;
    moveVideoIntoArea();
    // The keyboard goes back to the window the player lives in.
    m_host.window()->activateWindow();
}

void VideoPresenter::moveVideoIntoArea()
{
    QWidget* video = videoWidget();
    if (video->parentWidget() != &m_host) {
        video->setParent(&m_host);
        video->show();
        video->lower(); // under the control bar
    }
    if (m_window)
        m_window->hide();
    place();
}

void VideoPresenter::setArea(const QRect& area)
{
    m_area = area;
    place();
}

void VideoPresenter::newPictureComing()
{
    if (!m_surface)
        return;
    m_waitingForSize = true;
    m_sizeKnown = false;
    m_surface->holdFrames(true);
}

void VideoPresenter::pictureSized(const QSize& size, bool begun)
{
    // Without a picture the surface stays where the last one was shown: it is black there, and
    // a file that follows does not find it moved for nothing.
    if (size.isEmpty()) {
        if (m_waitingForSize && begun) {
            // A file without a picture plays: black, as mpv draws it now.
            m_waitingForSize = false;
            m_sizeKnown = false;
            m_surface->holdFrames(false);
            m_surface->update();
        }
        return;
    }
    notePicture();
    m_pictureSize = size;
    if (!m_waitingForSize) {
        place();
        return;
    }
    m_sizeKnown = true;
    // Its first frame may have come already (a still picture has no other): it is drawn now.
    if (m_surface->holdsNewFrame())
        moveForNewPicture();
}

void VideoPresenter::videoReconfigured()
{
    if (m_waitingForSize)
        m_surface->framesOfNewSetUp();
}

void VideoPresenter::notePicture()
{
    if (m_pictureSeen)
        return;
    m_pictureSeen = true;
    // Full screen chosen before there was anything to show comes now; queued, as this may be
    // told from inside the surface's drawing.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_displaySize == FullScreen && videoWidget()->parentWidget() != m_window)
                showInOwnWindow();
        },
        Qt::QueuedConnection);
}

void VideoPresenter::moveForNewPicture()
{
    m_waitingForSize = false;
    m_sizeKnown = false;
    place();
    m_surface->holdFrames(false);
}

void VideoPresenter::place()
{
    QWidget* video = videoWidget();
    if (!video || video->parentWidget() != &m_host)
        return;
    // The GL surface takes the whole area and draws the picture in its place; the placeholder
    // takes the picture's place.
    const QRect picture = halfSizePlace();
    if (m_surface) {
        video->setGeometry(m_area);
        m_surface->showPictureIn(picture.isEmpty() ? QRect()
                                                   : picture.translated(-m_area.topLeft()));
    } else {
        video->setGeometry(picture.isEmpty() ? m_area : picture);
    }
}

bool VideoPresenter::placedBySize() const
{
    return m_areaSize == HalfSize && !inOwnWindow();
}

QRect VideoPresenter::halfSizePlace() const
{
    if (m_areaSize != HalfSize || m_pictureSize.width() <= 0 || m_pictureSize.height() <= 0)
        return {}; // mpv keeps the picture's proportions inside the area
    QRect half(QPoint(0, 0), (m_pictureSize / 2).boundedTo(m_area.size()));
    half.moveCenter(m_area.center());
    return half;
}

void VideoPresenter::repaint()
{
    // While a new file's size is awaited, the surface keeps the last picture.
    if (m_surface && !m_waitingForSize)
        m_surface->update();
}

void VideoPresenter::pressOnPicture(const QMouseEvent* event)
{
    // A click on the picture in the player's area gives the player the keyboard focus, as a
    // click anywhere else on it does; the surface itself never takes the keyboard.
    if (videoWidget()->parentWidget() == &m_host)
        m_host.setFocus(Qt::MouseFocusReason);
    reportPress(event);
}

void VideoPresenter::reportPress(const QMouseEvent* event)
{
    // Coordinates as seen from the player, wherever the picture is shown.
    const QPointF at = m_host.mapFromGlobal(event->globalPosition());
    Q_EMIT mouseDown(buttonValue(event->button()), shiftValue(event->modifiers()),
                     static_cast<float>(at.x()), static_cast<float>(at.y()));
}

void VideoPresenter::passOwnWindowKey(QKeyEvent* event)
{
    // The picture's own window has no commands of its own but Esc: the window the player lives
    // in decides what its keys do there.
    if (inOwnWindow())
        Q_EMIT keyTypedInOwnWindow(*event);
}
