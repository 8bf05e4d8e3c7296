#include "media/MediaPlayer.h"

#include "media/ControlBar.h"
#include "media/MpvEngine.h"
#include "media/VideoSurface.h"
#include "media/VideoWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QScreen>
#include <QWindow>

Q_LOGGING_CATEGORY(lcPlayer, "tembro.player", QtWarningMsg)

namespace {

QList<QPair<QByteArray, QByteArray>>& extraOptions()
{
    static QList<QPair<QByteArray, QByteArray>> options;
    return options;
}

// A GL surface only where a windowing platform can make a GL context current: under the
// offscreen platform QOpenGLWidget crashes inside Qt.
bool canDrawWithGl()
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland"))
        return false;
    static const bool ok = [] {
        QOpenGLContext probe;
        return probe.create();
    }();
    return ok;
}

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

MediaPlayer::MediaPlayer(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    m_bar = new ControlBar(*this, this);
    createVideoWidget(false);
}

MediaPlayer::~MediaPlayer()
{
    // Teardown order: the render context goes (update callback cleared, freed with its GL
    // context current) before the core; the engine then clears its wakeup callback and
    // terminates the core.
    if (m_surface) {
        m_surface->releaseRenderer();
        delete m_surfaceContainer; // and the surface with it
        m_surface = nullptr;
    }
    delete m_window;
    m_engine.reset();
}

void MediaPlayer::setExtraEngineOptions(QList<QPair<QByteArray, QByteArray>> options)
{
    extraOptions() = std::move(options);
}

bool MediaPlayer::ensureEngine()
{
    if (m_engine)
        return true;
    if (m_engineFailed)
        return false;
    const bool withGl = canDrawWithGl();
    m_engine = MpvEngine::create(withGl, extraOptions());
    if (!m_engine) {
        m_engineFailed = true;
        return false;
    }
    for (const char* name : {"time-pos", "duration", "dwidth", "dheight"})
        m_engine->observe(name, MPV_FORMAT_DOUBLE);
    for (const char* name : {"pause", "mute"})
        m_engine->observe(name, MPV_FORMAT_FLAG);
    m_engine->observe("volume", MPV_FORMAT_DOUBLE);
    m_engine->setWakeup([this] {
        // On mpv's threads: only post to the GUI thread, and only when no drain is pending
        // already, so a flood of events never floods the event queue.
        if (!m_drainPending.exchange(true))
            QMetaObject::invokeMethod(this, &MediaPlayer::drainEvents, Qt::QueuedConnection);
    });
    if (withGl)
        createVideoWidget(true);
    return true;
}

void MediaPlayer::createVideoWidget(bool withSurface)
{
    QWidget* old = videoWidget();
    const bool inSeparateWindow = old && m_window && old->parentWidget() == m_window;
    if (withSurface) {
        m_surface = new VideoSurface(*m_engine);
        // Files start with video off until the render context exists (the surface makes it
        // when first shown); then video is switched on, for the file playing too.
        connect(m_surface, &VideoSurface::rendererCreated, this, [this] {
            if (m_engine)
                m_engine->setString("vid", "auto");
        });
        connect(m_surface, &VideoSurface::mousePressed, this, &MediaPlayer::pressOnPicture);
        connect(m_surface, &VideoSurface::doubleClicked, this, &MediaPlayer::leaveSeparateWindow);
        connect(m_surface, &VideoSurface::escapePressed, this, &MediaPlayer::leaveSeparateWindow);
        m_surfaceContainer = QWidget::createWindowContainer(m_surface, this);
        m_surfaceContainer->setObjectName(QStringLiteral("videoSurface"));
    } else {
        m_placeholder = new QWidget(this);
        m_placeholder->setObjectName(QStringLiteral("videoPlaceholder"));
    }
    QWidget* video = videoWidget();
    video->setFocusPolicy(Qt::NoFocus);
    if (inSeparateWindow)
        m_window->host(video);
    else
        video->show();
    if (old != video)
        delete old;
    placeVideo();
}

QWidget* MediaPlayer::videoWidget() const
{
    return m_surfaceContainer ? m_surfaceContainer.data() : m_placeholder.data();
}

QWidget* MediaPlayer::videoWindow() const
{
    return m_window;
}

QWindow* MediaPlayer::videoSurface() const
{
    return m_surface;
}

void MediaPlayer::setFileName(const QString& name)
{
    m_fileName = name;
    load(name);
}

void MediaPlayer::load(const QString& name)
{
    if (!ensureEngine())
        return;
    m_currentEntryId = -1;
    m_loaded = false;
    m_playedSomething = false;
    // An empty name, a folder or a name ending in a separator leaves the player idle and
    // raises nothing: the window hands such names over when a list is empty.
    const QFileInfo file(name);
    if (name.isEmpty() || name.endsWith(QLatin1Char('/')) || file.isDir()) {
        m_engine->command({"stop"});
        return;
    }
    if (m_surface)
        m_engine->setString("vid", m_surface->hasRenderer() ? "auto" : "no");
    // Always an absolute path, so that mpv never takes a name for a URL or for "-" (stdin).
    const QString path = file.isAbsolute() ? name : file.absoluteFilePath();
    const std::optional<qint64> id = m_engine->loadFile(QFile::encodeName(path));
    if (!id) {
        m_engine->command({"stop"});
        raiseFailure();
        return;
    }
    m_currentEntryId = *id;
    m_loaded = true;
    m_engine->setFlag("pause", false);
}

void MediaPlayer::Play()
{
    if (m_fileName.isEmpty() || !ensureEngine())
        return;
    if (m_loaded)
        m_engine->setFlag("pause", false);
    else
        load(m_fileName);
}

bool MediaPlayer::isPlaying() const
{
    return m_loaded && !m_paused;
}

std::optional<double> MediaPlayer::CurrentPosition() const
{
    if (!m_engine || !m_loaded)
        return std::nullopt;
    return m_engine->getDouble("time-pos");
}

bool MediaPlayer::setCurrentPosition(double seconds)
{
    if (!m_engine || !m_loaded)
        return false;
    m_lastRequestedPosition = seconds;
    return m_engine->setDouble("time-pos", seconds);
}

void MediaPlayer::togglePause()
{
    if (!m_loaded) {
        Play();
        return;
    }
    m_engine->setFlag("pause", !m_paused);
}

void MediaPlayer::stop()
{
    if (!m_engine)
        return;
    // The name stays: Play starts the file again from its beginning.
    m_currentEntryId = -1;
    m_loaded = false;
    m_engine->command({"stop"});
    Q_EMIT positionChanged(0);
}

void MediaPlayer::seekTo(double seconds)
{
    if (m_engine && m_loaded)
        m_engine->setDouble("time-pos", seconds);
}

void MediaPlayer::setVolume(int percent)
{
    if (ensureEngine())
        m_engine->setDouble("volume", percent);
}

void MediaPlayer::toggleMute()
{
    if (ensureEngine())
        m_engine->setFlag("mute", !m_muted);
}

void MediaPlayer::drainEvents()
{
    // Cleared first: a wakeup from here on posts the next drain.
    m_drainPending = false;
    if (!m_engine)
        return;
    while (true) {
        const mpv_event* event = m_engine->api().waitEvent(m_engine->handle(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
        if (!m_engine)
            break;
    }
}

void MediaPlayer::handleEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_PLAYBACK_RESTART:
        if (m_loaded && !m_playedSomething) {
            m_playedSomething = true;
            m_failuresInRow = 0;
            qCDebug(lcPlayer) << "playing" << m_fileName;
            repaintVideo();
            keepNullAudioIfNoDevice();
            Q_EMIT playbackStarted();
        }
        break;
    case MPV_EVENT_END_FILE:
        handleEndFile(*static_cast<const mpv_event_end_file*>(event.data));
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        handleProperty(*static_cast<const mpv_event_property*>(event.data));
        break;
    case MPV_EVENT_LOG_MESSAGE:
        MpvEngine::log(*static_cast<const mpv_event_log_message*>(event.data));
        break;
    default:
        break;
    }
}

void MediaPlayer::repaintVideo()
{
    // mpv asks for a new picture only while there is video: a file without any, or none at all,
    // must still leave the surface black rather than showing what lay there before.
    if (m_surface)
        m_surface->update();
}

void MediaPlayer::keepNullAudioIfNoDevice()
{
    // Without a sound device mpv probes every audio output again for each file (hundreds of
    // milliseconds between two files) before it falls back to no sound. Once it has fallen back,
    // it stays there for the rest of the run.
    if (m_audioChecked)
        return;
    const MpvLibrary& api = m_engine->api();
    if (char* current = api.getPropertyString(m_engine->handle(), "current-ao")) {
        m_audioChecked = true;
        if (qstrcmp(current, "null") == 0)
            m_engine->setString("ao", "null");
        api.free(current);
    }
}

void MediaPlayer::handleProperty(const mpv_event_property& property)
{
    // A property that becomes unavailable reads as 0 / off, never as its old value.
    double number = 0;
    bool flag = false;
    if (property.format == MPV_FORMAT_DOUBLE)
        number = *static_cast<const double*>(property.data);
    else if (property.format == MPV_FORMAT_FLAG)
        flag = *static_cast<const int*>(property.data) != 0;

    const QByteArray name(property.name);
    if (name == "time-pos") {
        Q_EMIT positionChanged(number);
    } else if (name == "duration") {
        m_duration = number;
        Q_EMIT durationChanged(number);
    } else if (name == "dwidth" || name == "dheight") {
        (name == "dwidth" ? m_videoSize.rwidth() : m_videoSize.rheight()) =
            static_cast<int>(number);
        placeVideo();
    } else if (name == "pause") {
        m_paused = flag;
        Q_EMIT pausedChanged(flag);
    } else if (name == "mute") {
        m_muted = flag;
        Q_EMIT volumeChanged(static_cast<int>(m_engine->getDouble("volume").value_or(100)), flag);
    } else if (name == "volume") {
        Q_EMIT volumeChanged(static_cast<int>(number), m_muted);
    }
}

void MediaPlayer::handleEndFile(const mpv_event_end_file& end)
{
    // Only the end of the entry loaded last counts: a file replaced by a newer name also ends.
    if (end.playlist_entry_id != m_currentEntryId)
        return;
    m_currentEntryId = -1;
    m_loaded = false;
    qCDebug(lcPlayer) << "ended" << m_fileName << "reason" << end.reason;
    repaintVideo();
    switch (end.reason) {
    case MPV_END_FILE_REASON_EOF:
        if (m_playedSomething)
            Q_EMIT EndOfStream(0);
        else
            raiseFailure(); // "ended" without ever playing: as good as broken
        break;
    case MPV_END_FILE_REASON_ERROR:
        raiseFailure();
        break;
    case MPV_END_FILE_REASON_REDIRECT:
        // A playlist or reference inside the file: never followed.
        m_engine->command({"stop"});
        raiseFailure();
        break;
    default:
        break;
    }
}

void MediaPlayer::raiseFailure()
{
    // A broken file counts as one that ended at once, so a folder loop carries on past it; but a
    // folder of broken files must not spin for ever.
    if (m_failuresInRow >= MaxFailuresInRow)
        return;
    ++m_failuresInRow;
    qCDebug(lcPlayer) << "cannot play" << m_fileName;
    // Raised from the event queue, never from inside the call that set the name.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT EndOfStream(1); }, Qt::QueuedConnection);
}

bool MediaPlayer::setDisplaySize(int size)
{
    if (size != HalfSize && size != FullScreen && size != FitToArea && size != HalfScreen)
        return false;
    m_displaySize = size;
    if (size == FitToArea || size == HalfSize) {
        m_areaSize = size;
        moveVideoIntoArea();
        return true;
    }
    if (!m_window) {
        m_window = new VideoWindow(this);
        connect(m_window, &VideoWindow::leaveRequested, this, &MediaPlayer::leaveSeparateWindow);
        connect(m_window, &VideoWindow::mousePressed, this, &MediaPlayer::emitMouseDown);
    }
    QWidget* video = videoWidget();
    if (video->parentWidget() != m_window)
        m_window->host(video);
    QScreen* screen = window()->screen() ? window()->screen() : QGuiApplication::primaryScreen();
    if (size == FullScreen)
        m_window->showFullScreenOn(screen);
    else
        m_window->showHalfScreenOn(screen);
    return true;
}

void MediaPlayer::leaveSeparateWindow()
{
    // Esc and a double-click on the picture mean something only while it has a window of its own.
    if (m_displaySize != FullScreen && m_displaySize != HalfScreen)
        return;
    m_displaySize = m_areaSize;
    moveVideoIntoArea();
    // The keyboard goes back to the window the player lives in.
    window()->activateWindow();
}

void MediaPlayer::moveVideoIntoArea()
{
    QWidget* video = videoWidget();
    if (video->parentWidget() != this) {
        video->setParent(this);
        video->show();
        m_bar->raise();
    }
    if (m_window)
        m_window->hide();
    placeVideo();
}

QRect MediaPlayer::videoArea() const
{
    return QRect(0, 0, width(), qMax(0, height() - ControlBar::Height));
}

void MediaPlayer::placeVideo()
{
    QWidget* video = videoWidget();
    if (!video || video->parentWidget() != this)
        return;
    const QRect area = videoArea();
    if (m_displaySize == HalfSize && m_videoSize.width() > 0 && m_videoSize.height() > 0) {
        QRect half(QPoint(0, 0), (m_videoSize / 2).boundedTo(area.size()));
        half.moveCenter(area.center());
        video->setGeometry(half);
    } else {
        video->setGeometry(area); // mpv keeps the picture's proportions inside it
    }
}

void MediaPlayer::resizeEvent(QResizeEvent* event)
{
    m_bar->setGeometry(0, height() - ControlBar::Height, width(), ControlBar::Height);
    placeVideo();
    QWidget::resizeEvent(event);
}

void MediaPlayer::mousePressEvent(QMouseEvent* event)
{
    emitMouseDown(event);
}

void MediaPlayer::pressOnPicture(const QMouseEvent* event)
{
    // A click on the picture in the player's area gives the player the keyboard focus, as a
    // click anywhere else on it does; the surface itself never takes the keyboard.
    if (videoWidget()->parentWidget() == this)
        setFocus(Qt::MouseFocusReason);
    emitMouseDown(event);
}

void MediaPlayer::emitMouseDown(const QMouseEvent* event)
{
    // Coordinates as seen from the player, wherever the picture is shown.
    const QPointF at = mapFromGlobal(event->globalPosition());
    Q_EMIT MouseDown(buttonValue(event->button()), shiftValue(event->modifiers()),
                     static_cast<float>(at.x()), static_cast<float>(at.y()));
}
