#include "media/MediaPlayer.h"

#include "media/ControlBar.h"
#include "media/MpvEngine.h"
#include "media/VideoSurface.h"
#include "media/VideoWindow.h"

#include "base/LocalFiles.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstring>

Q_LOGGING_CATEGORY(lcPlayer, "tembro.player", QtWarningMsg)

namespace {

QList<QPair<QByteArray, QByteArray>>& extraOptions()
{
    static QList<QPair<QByteArray, QByteArray>> options;
    return options;
}

// A GL surface only where a windowing platform can make a GL context current: under the
// offscreen platform QOpenGLWidget crashes inside Qt.
bool isWindowingPlatform()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("wayland");
}

bool canDrawWithGl()
{
    if (!isWindowingPlatform())
        return false;
    static const bool ok = [] {
        QOpenGLContext probe;
        return probe.create();
    }();
    return ok;
}

// A window shown but never painted (where nothing of it can be seen) warms up after this long.
constexpr int WarmUpWithoutPaintMs = 1000;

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
    m_positionTicker.setInterval(PositionTickMs);
    connect(&m_positionTicker, &QTimer::timeout, this, &MediaPlayer::requestPosition);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    m_bar = new ControlBar(*this, this);
    createVideoWidget(false);
    // The engine warms up once the window it lives in has been shown and painted.
    if (parent && isWindowingPlatform())
        parent->window()->installEventFilter(this);
}

MediaPlayer::~MediaPlayer()
{
    // An engine still warming up is awaited, and goes unused.
    if (m_warmEngine.valid())
        m_warmEngine.wait();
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

bool MediaPlayer::eventFilter(QObject* watched, QEvent* event)
{
    // The engine warms up once the window's first frame is painted. Loading libmpv holds the C
    // library's loader lock for a long while, and a thread started meanwhile waits for it: the
    // painting of that first frame starts some.
    if (watched == window() && event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        // Queued: the frame is on its way to the screen before the warm-up begins.
        QMetaObject::invokeMethod(this, &MediaPlayer::warmUpEngine, Qt::QueuedConnection);
    } else if (watched == window() && event->type() == QEvent::Show) {
        // A window shown where nothing of it can be seen is never painted.
        QTimer::singleShot(WarmUpWithoutPaintMs, this, &MediaPlayer::warmUpEngine);
    }
    return QWidget::eventFilter(watched, event);
}

void MediaPlayer::warmUpEngine()
{
    if (m_engine || m_engineFailed || m_warmEngine.valid())
        return;
    // Loading libmpv and its libraries and starting the core take far longer than a first
    // frame: a worker does it, and the engine is handed to this thread when ready.
    m_warmEngine = std::async(std::launch::async, [this, options = extraOptions()] {
        std::unique_ptr<MpvEngine> engine = MpvEngine::create(isWindowingPlatform(), options);
        // The GL driver loads here too, off the window's thread: this probe makes the first
        // context, and the video surface's own context then finds the driver loaded.
        canDrawWithGl();
        QMetaObject::invokeMethod(
            this, [this] { ensureEngine(); }, Qt::QueuedConnection);
        return engine;
    });
}

bool MediaPlayer::ensureEngine()
{
    if (m_engine)
        return true;
    if (m_engineFailed)
        return false;
    // A warm-up under way is waited for: there is only ever one engine.
    adoptEngine(m_warmEngine.valid() ? m_warmEngine.get()
                                     : MpvEngine::create(isWindowingPlatform(), extraOptions()));
    return m_engine != nullptr;
}

void MediaPlayer::adoptEngine(std::unique_ptr<MpvEngine> engine)
{
    if (!engine) {
        m_engineFailed = true;
        return;
    }
    m_engine = std::move(engine);
    // The queued entry is opened while the current one ends, and its sound joins on without a
    // pause.
    m_engine->setString("prefetch-playlist", "yes");
    m_engine->setString("gapless-audio", "yes");
    for (const char* name : {"duration", "dwidth", "dheight"})
        m_engine->observe(name, MPV_FORMAT_DOUBLE);
    // In whole seconds: mpv then reports a jump of the position at once (a seek, another file),
    // and the ticker follows it while it plays.
    m_engine->observe("time-pos", MPV_FORMAT_INT64);
    for (const char* name : {"pause", "mute", "current-tracks/video/albumart"})
        m_engine->observe(name, MPV_FORMAT_FLAG);
    m_engine->observe("volume", MPV_FORMAT_DOUBLE);
    m_engine->observe("current-ao", MPV_FORMAT_STRING);
    for (const char* name :
         {"metadata/by-key/title", "metadata/by-key/artist", "metadata/by-key/album"})
        m_engine->observe(name, MPV_FORMAT_STRING);
    m_engine->setWakeup([this] {
        // On mpv's threads: only post to the GUI thread, and only when no drain is pending
        // already, so a flood of events never floods the event queue.
        if (!m_drainPending.exchange(true))
            QMetaObject::invokeMethod(this, &MediaPlayer::drainEvents, Qt::QueuedConnection);
    });
    // Events that came while the engine started on the worker woke nobody.
    if (!m_drainPending.exchange(true))
        QMetaObject::invokeMethod(this, &MediaPlayer::drainEvents, Qt::QueuedConnection);
    // Setting up GL (loading its driver) takes longer than the rest of a first Play: it is done
    // with the warm-up. Its libraries are shared with every other GL program of the desktop; an
    // idle window's own memory (PSS) grows by about the engine's cost, its resident size by
    // about twice that.
    ensureVideoOutput();
}

void MediaPlayer::ensureVideoOutput()
{
    if (m_videoOutputChecked)
        return;
    m_videoOutputChecked = true;
    if (canDrawWithGl())
        createVideoWidget(true);
    else
        m_engine->setString("vo", "null"); // a warm engine was started for video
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
            if (m_engine) {
                m_videoTrackOn = false; // set anew: mpv turned video off without a context
                setVideoTrack(true);
            }
        });
        connect(m_surface, &VideoSurface::mousePressed, this, &MediaPlayer::pressOnPicture);
        connect(m_surface, &VideoSurface::doubleClicked, this, &MediaPlayer::leaveSeparateWindow);
        connect(m_surface, &VideoSurface::escapePressed, this, &MediaPlayer::leaveSeparateWindow);
        connect(m_surface, &VideoSurface::keyPressed, this, &MediaPlayer::passOwnWindowKey);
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
    m_nextFileName.clear(); // the window tells the next name again
    if (!playQueuedEntry(name))
        load(name);
    Q_EMIT fileNameChanged(name);
}

bool MediaPlayer::playQueuedEntry(const QString& name)
{
    // Raising EndOfStream, mpv has gone on to the queued entry already: the same name plays on.
    if (const std::optional<QueuedEntry> handover = std::exchange(m_handover, std::nullopt)) {
        if (handover->name != name)
            return false;
        continueWithEntry(*handover);
        return true;
    }
    return false;
}

void MediaPlayer::continueWithEntry(const QueuedEntry& entry)
{
    m_currentEntryId = entry.id;
    m_currentRequest = entry.request;
    m_loaded = true;
    m_playedSomething = false;
    m_awaitingHandover = true;
    if (m_paused)
        m_engine->setFlag("pause", false);
}

void MediaPlayer::setNextFileName(const QString& name)
{
    m_nextFileName = name;
    queueNextFile();
}

void MediaPlayer::queueNextFile()
{
    // mpv's playlist is changed only once the entry playing has started: between the end of one
    // entry and the start of the next, mpv is still deciding where to go on. (Its id is known
    // from the reply to its loadfile, which comes before its start.)
    if (!m_engine || !m_loaded || m_currentEntryId < 0 || m_startedEntryId != m_currentEntryId)
        return;
    if (m_queued && m_queued->name == m_nextFileName)
        return;
    if (m_queued)
        withdrawQueuedEntry();
    else
        m_engine->command({"playlist-clear"}); // nothing to go on to: only played entries go
    // Only a regular file is opened ahead: anything else loads, and fails, when its turn comes.
    if (m_nextFileName.isEmpty() ||
        LocalFiles::kindOf(m_nextFileName) != LocalFiles::Kind::RegularFile)
        return;
    const uint64_t request = ++m_lastRequest;
    if (m_engine->loadFile(LocalFiles::encode(LocalFiles::absolutePath(m_nextFileName)),
                           MpvEngine::LoadMode::Append, request))
        m_queued = QueuedEntry{m_nextFileName, -1, request};
}

QString MediaPlayer::queuedFileName() const
{
    return m_queued ? m_queued->name : QString();
}

void MediaPlayer::withdrawQueuedEntry()
{
    if (!m_queued)
        return;
    // Removed by its position: an entry is queued only once the playlist has been cleared down
    // to the entry playing, so it is second. Should mpv have gone on to it a moment ago (the
    // end of the entry before it still on its way here), it is the entry playing, the removal
    // stops it at once, and the name the window sets at that end loads as usual. Should the
    // entry before it have ended before the queueing reached mpv, it is alone and not playing,
    // and the clear takes it. The entries played before go too.
    m_queued.reset();
    m_engine->command({"playlist-remove", "1"});
    m_engine->command({"playlist-clear"});
}

void MediaPlayer::load(const QString& name)
{
    if (!ensureEngine())
        return;
    m_currentEntryId = -1;
    m_currentRequest = 0;
    ++m_positionEpoch;
    m_loaded = false;
    m_playedSomething = false;
    m_awaitingHandover = false;
    m_queued.reset(); // the load replaces the whole playlist
    // An empty name, a folder or a name ending in a separator leaves the player idle and
    // raises nothing: the window hands such names over when a list is empty.
    const LocalFiles::Kind kind =
        name.isEmpty() ? LocalFiles::Kind::Missing : LocalFiles::kindOf(name);
    if (name.isEmpty() || name.endsWith(QLatin1Char('/')) || kind == LocalFiles::Kind::Folder) {
        m_engine->command({"stop"});
        return;
    }
    // Only regular files are played: a FIFO or a device would keep the engine waiting for data
    // that never ends, and the folder loop with it.
    if (kind != LocalFiles::Kind::RegularFile) {
        m_engine->command({"stop"});
        raiseFailure();
        return;
    }
    ensureVideoOutput();
    showVideo(m_surface && m_surface->hasRenderer());
    // Always an absolute path, so that mpv never takes a name for a URL or for "-" (stdin).
    const uint64_t request = ++m_lastRequest;
    if (!m_engine->loadFile(LocalFiles::encode(LocalFiles::absolutePath(name)),
                            MpvEngine::LoadMode::Replace, request)) {
        m_engine->command({"stop"});
        raiseFailure();
        return;
    }
    m_currentRequest = request;
    m_loaded = true;
    m_engine->setFlag("pause", false);
}

void MediaPlayer::showVideo(bool on)
{
    if (m_surface)
        setVideoTrack(on);
}

void MediaPlayer::setVideoTrack(bool on)
{
    // Setting the video track, even to the value it has, switches tracks: only on a change.
    if (m_videoTrackOn == on)
        return;
    m_videoTrackOn = on;
    m_engine->setString("vid", on ? "auto" : "no");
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
    // Until the file has begun, mpv would still tell, and seek, the one before it; and asking it
    // waits on the core, which at a change of file may be waiting on this thread's drawing.
    if (!m_engine || !m_loaded || !m_playedSomething)
        return std::nullopt;
    return m_engine->getDouble("time-pos");
}

bool MediaPlayer::setCurrentPosition(double seconds)
{
    if (!m_engine || !m_loaded || !m_playedSomething)
        return false;
    m_lastRequestedPosition = seconds;
    // Waited for: CurrentPosition asked next (a second Forward) must see this seek.
    return m_engine->setDoubleNow("time-pos", seconds);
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
    m_currentRequest = 0;
    ++m_positionEpoch;
    m_loaded = false;
    m_queued.reset(); // stop empties mpv's playlist
    m_engine->command({"stop"});
    Q_EMIT positionChanged(0);
}

void MediaPlayer::seekTo(double seconds)
{
    setCurrentPosition(seconds);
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
    // Told once the whole batch is in. The position is asked for anew: the exact one, not the
    // whole second that announced it.
    if (std::exchange(m_pictureChanged, false))
        Q_EMIT pictureChanged();
    if (std::exchange(m_positionMoved, false))
        requestPosition();
    followPosition();
}

void MediaPlayer::followPosition()
{
    // Every start, pause, stop and end comes with events of mpv's, so this is decided here.
    if (isPlaying() == m_positionTicker.isActive())
        return;
    if (isPlaying())
        m_positionTicker.start();
    else
        m_positionTicker.stop();
}

void MediaPlayer::requestPosition()
{
    // Asked without waiting: this thread draws mpv's frames, and a read that waits on mpv's core
    // can wait on a frame only this thread would draw (mpv gives up after 200 ms, each time).
    if (m_engine)
        m_engine->requestDouble("time-pos", m_positionEpoch);
}

void MediaPlayer::handlePositionReply(const mpv_event& event)
{
    // A reply asked for before a stop or another file is no longer the position.
    if ((event.reply_userdata & ~SeekLandedReply) != m_positionEpoch)
        return;
    const auto& reply = *static_cast<const mpv_event_property*>(event.data);
    const bool known = event.error >= 0 && reply.format == MPV_FORMAT_DOUBLE;
    if (known && (event.reply_userdata & SeekLandedReply))
        Q_EMIT seekCompleted(*static_cast<const double*>(reply.data));
    Q_EMIT positionChanged(known ? *static_cast<const double*>(reply.data) : 0);
}

void MediaPlayer::handleEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        m_startedEntryId = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        if (m_startedEntryId == m_currentEntryId)
            m_awaitingHandover = false;
        queueNextFile();
        break;
    case MPV_EVENT_IDLE:
        // The entry was queued only after the one before it had ended: mpv stopped
        // instead of going on to it, so it is loaded now.
        if (m_loaded && m_awaitingHandover)
            load(m_fileName);
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        // Only the restart of the entry playing counts, not that of one replaced since.
        if (m_loaded && !m_playedSomething && m_currentEntryId >= 0 &&
            m_startedEntryId == m_currentEntryId)
            notePlaybackBegan();
        else if (m_loaded && m_playedSomething && m_startedEntryId == m_currentEntryId)
            requestSeekLanding();
        break;
    case MPV_EVENT_END_FILE:
        handleEndFile(*static_cast<const mpv_event_end_file*>(event.data));
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        handleProperty(*static_cast<const mpv_event_property*>(event.data));
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        if (!handleTrackInfoReply(event))
            handlePositionReply(event);
        break;
    case MPV_EVENT_COMMAND_REPLY:
        handleLoadReply(event);
        break;
    case MPV_EVENT_LOG_MESSAGE:
        MpvEngine::log(*static_cast<const mpv_event_log_message*>(event.data));
        break;
    default:
        break;
    }
}

void MediaPlayer::handleLoadReply(const mpv_event& event)
{
    const uint64_t request = event.reply_userdata;
    if (request == 0)
        return;
    const std::optional<qint64> id = MpvEngine::loadedEntryId(event);
    // (A handover lasts only while EndOfStream is raised, when no reply is read.)
    if (m_queued && m_queued->request == request) {
        if (id)
            m_queued->id = *id;
        else
            m_queued.reset(); // never queued: its name loads as usual when its turn comes
    }
    if (request != m_currentRequest)
        return; // a name replaced since
    if (id) {
        m_currentEntryId = *id;
        return;
    }
    m_currentRequest = 0;
    m_loaded = false;
    m_engine->command({"stop"});
    raiseFailure();
}

void MediaPlayer::notePlaybackBegan()
{
    m_playedSomething = true;
    m_failuresInRow = 0;
    qCDebug(lcPlayer) << "playing" << m_fileName;
    repaintVideo();
    Q_EMIT playbackStarted();
    keepNullAudioIfNoDevice();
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
    // it stays there for the rest of the run. Decided once the first file plays: switching the
    // output while mpv still opens that file's sound can leave it without any, the file stuck
    // on its first frame.
    if (m_audioChecked || !m_playedSomething || m_audioOutput.isEmpty())
        return;
    m_audioChecked = true;
    if (m_audioOutput == "null")
        m_engine->setString("ao", "null");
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

    if (handleTagProperty(property))
        return;
    const QByteArray name(property.name);
    if (name == "time-pos") {
        m_positionMoved = true;
    } else if (name == "duration") {
        m_duration = number;
        Q_EMIT durationChanged(number);
    } else if (name == "dwidth" || name == "dheight") {
        (name == "dwidth" ? m_videoSize.rwidth() : m_videoSize.rheight()) =
            static_cast<int>(number);
        m_pictureChanged = true;
        placeVideo();
    } else if (name == "pause") {
        m_paused = flag;
        Q_EMIT pausedChanged(flag);
    } else if (name == "current-tracks/video/albumart") {
        m_stillPicture = flag;
        m_pictureChanged = true;
    } else if (name == "mute") {
        m_muted = flag;
        Q_EMIT volumeChanged(m_volume, flag);
    } else if (name == "volume") {
        m_volume = static_cast<int>(number);
        Q_EMIT volumeChanged(m_volume, m_muted);
    } else if (name == "current-ao") {
        m_audioOutput = property.format == MPV_FORMAT_STRING
                            ? QByteArray(*static_cast<const char* const*>(property.data))
                            : QByteArray();
        keepNullAudioIfNoDevice();
    }
}

void MediaPlayer::handleEndFile(const mpv_event_end_file& end)
{
    // Only the end of the entry playing counts: a file replaced by a newer name also ends.
    if (end.playlist_entry_id != m_currentEntryId)
        return;
    m_currentEntryId = -1;
    m_loaded = false;
    qCDebug(lcPlayer) << "ended" << m_fileName << "reason" << end.reason;
    repaintVideo();
    // mpv goes on to the queued entry by itself; it plays on only when the window, told of the
    // end, sets its name.
    m_handover = std::exchange(m_queued, std::nullopt);
    switch (end.reason) {
    case MPV_END_FILE_REASON_EOF:
        if (m_playedSomething)
            Q_EMIT EndOfStream(0);
        else
            failEntry(); // "ended" without ever playing: as good as broken
        break;
    case MPV_END_FILE_REASON_ERROR:
        failEntry();
        break;
    case MPV_END_FILE_REASON_REDIRECT:
        // A playlist or reference inside the file: never followed.
        m_handover.reset();
        m_engine->command({"stop"});
        failEntry();
        break;
    case MPV_END_FILE_REASON_STOP:
        // Stopped, yet not by a new name: a skip to the queued entry came just after mpv had
        // gone on to it by itself. The name set last plays.
        m_handover.reset();
        load(m_fileName);
        break;
    default:
        break;
    }
    if (m_handover) { // nobody set the queued entry's name: it must not play
        m_handover.reset();
        m_engine->command({"stop"});
    }
}

bool MediaPlayer::countFailure()
{
    // A broken file counts as one that ended at once, so a folder loop carries on past it; but a
    // folder of broken files must not spin for ever.
    if (m_failuresInRow >= MaxFailuresInRow)
        return false;
    ++m_failuresInRow;
    qCDebug(lcPlayer) << "cannot play" << m_fileName;
    return true;
}

void MediaPlayer::failEntry()
{
    if (countFailure())
        Q_EMIT EndOfStream(1);
}

void MediaPlayer::raiseFailure()
{
    // Raised from the event queue, never from inside the call that set the name.
    if (countFailure())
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
        connect(m_window, &VideoWindow::keyPressed, this, &MediaPlayer::passOwnWindowKey);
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

namespace {
constexpr char TagPrefix[] = "metadata/by-key/";
// The answers of a track info request, by their index in the reply.
constexpr const char* TrackInfoNames[] = {"duration", "metadata/by-key/title",
                                          "metadata/by-key/artist", "metadata/by-key/album"};
constexpr int TrackInfoCount = 4;
} // namespace

void MediaPlayer::requestTrackInfo()
{
    // Asked without waiting: at a change of file the core may be waiting on this thread's
    // drawing. The answers are the file playing's when mpv reads them.
    if (!m_engine || !m_loaded || !m_playedSomething)
        return;
    const uint64_t request = ++m_trackInfoRequest;
    m_trackInfoMissing = TrackInfoCount;
    m_trackInfoComing = {};
    m_engine->requestDouble(TrackInfoNames[0], TrackInfoReply | request << 2);
    for (int i = 1; i < TrackInfoCount; ++i)
        m_engine->requestString(TrackInfoNames[i], TrackInfoReply | request << 2 | uint64_t(i));
}

bool MediaPlayer::handleTrackInfoReply(const mpv_event& event)
{
    if (!(event.reply_userdata & TrackInfoReply))
        return false;
    const uint64_t request = (event.reply_userdata & ~TrackInfoReply) >> 2;
    const auto index = static_cast<int>(event.reply_userdata & 3);
    if (request != m_trackInfoRequest || m_trackInfoMissing == 0)
        return true; // a request made again since
    // A property the file lacks comes as an error: no length, no such tag.
    const auto& reply = *static_cast<const mpv_event_property*>(event.data);
    if (event.error >= 0 && index == 0 && reply.format == MPV_FORMAT_DOUBLE)
        m_trackInfoComing.length = *static_cast<const double*>(reply.data);
    else if (event.error >= 0 && index > 0 && reply.format == MPV_FORMAT_STRING)
        m_trackInfoComing.tags.insert(
            QByteArray(TrackInfoNames[index] + sizeof TagPrefix - 1),
            QString::fromUtf8(*static_cast<const char* const*>(reply.data)));
    if (--m_trackInfoMissing == 0) {
        m_trackInfo = std::exchange(m_trackInfoComing, {});
        Q_EMIT trackInfoKnown();
    }
    return true;
}

// Playback restarted within the file playing: a seek landed. Where exactly is asked of mpv, not
// taken from the request: a seek lands on a frame or packet, and before the start means 0.
void MediaPlayer::requestSeekLanding()
{
    m_engine->requestDouble("time-pos", m_positionEpoch | SeekLandedReply);
}

bool MediaPlayer::handleTagProperty(const mpv_event_property& property)
{
    if (std::strncmp(property.name, TagPrefix, sizeof TagPrefix - 1) != 0)
        return false;
    const QByteArray key(property.name + sizeof TagPrefix - 1);
    // A file without the tag, or none loaded: no value, not the last file's.
    QString value;
    if (property.format == MPV_FORMAT_STRING)
        value = QString::fromUtf8(*static_cast<const char* const*>(property.data));
    if (m_tags.value(key) != value) {
        m_tags.insert(key, value);
        Q_EMIT tagsChanged();
    }
    return true;
}

void MediaPlayer::passOwnWindowKey(QKeyEvent* event)
{
    // The picture's own window has no commands of its own but Esc: the window the player lives
    // in decides what its keys do there.
    if (m_displaySize == FullScreen || m_displaySize == HalfScreen)
        Q_EMIT keyTypedInOwnWindow(*event);
}
