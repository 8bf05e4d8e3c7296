#include "media/MediaPlayer.h"

#include "media/ControlBar.h"
#include "media/EntryFiles.h"
#include "media/MediaPlayerAccessible.h"
#include "media/MpvEngine.h"
#include "media/VideoPresenter.h"

#include "base/LocalFiles.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>

Q_LOGGING_CATEGORY(lcPlayer, "tembro.player", QtWarningMsg)

namespace {

PlaybackSession::Event::EndReason endReason(int reason)
{
    using Event = PlaybackSession::Event;
    switch (reason) {
    case MPV_END_FILE_REASON_EOF:
        return Event::Eof;
    case MPV_END_FILE_REASON_STOP:
        return Event::Stop;
    case MPV_END_FILE_REASON_ERROR:
        return Event::Error;
    case MPV_END_FILE_REASON_REDIRECT:
        return Event::Redirect;
    default:
        return Event::Other;
    }
}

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

// The player's sizes are the presenter's.
static_assert(int(MediaPlayer::HalfSize) == int(VideoPresenter::HalfSize) &&
              int(MediaPlayer::FullScreen) == int(VideoPresenter::FullScreen) &&
              int(MediaPlayer::FitToArea) == int(VideoPresenter::FitToArea) &&
              int(MediaPlayer::HalfScreen) == int(VideoPresenter::HalfScreen));

} // namespace

MediaPlayer::MediaPlayer(QWidget* parent)
    : QWidget(parent)
{
    m_positionTicker.setInterval(PositionTickMs);
    connect(&m_positionTicker, &QTimer::timeout, this, &MediaPlayer::requestPosition);
    static const bool accessibleInstalled =
        (QAccessible::installFactory(&MediaPlayerAccessible::create), true);
    Q_UNUSED(accessibleInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    m_bar = new ControlBar(*this, this);
    m_presenter = std::make_unique<VideoPresenter>(*this);
    connect(m_presenter.get(), &VideoPresenter::rendererCreated, this, [this] {
        // Files start with video off until the render context exists (the surface makes it
        // when first shown); then video is switched on, for the file playing too.
        if (m_engine) {
            m_videoTrackOn = false; // set anew: mpv turned video off without a context
            setVideoTrack(true);
        }
    });
    connect(m_presenter.get(), &VideoPresenter::mouseDown, this, &MediaPlayer::MouseDown);
    connect(m_presenter.get(), &VideoPresenter::keyTypedInOwnWindow, this,
            &MediaPlayer::keyTypedInOwnWindow);
}

MediaPlayer::~MediaPlayer()
{
    // An engine still warming up is awaited, and goes unused.
    if (m_warmEngine.valid())
        m_warmEngine.wait();
    // Teardown order: the render context goes (update callback cleared, freed with its GL
    // context current) with the presenter, before the core; the engine then clears its wakeup
    // callback and terminates the core.
    m_presenter.reset();
    m_engine.reset();
}

void MediaPlayer::setExtraEngineOptions(QList<QPair<QByteArray, QByteArray>> options)
{
    extraOptions() = std::move(options);
}

void MediaPlayer::warmUp()
{
    if (m_engine || m_engineFailed || m_warmEngine.valid())
        return;
    m_warmEngine = MpvEngine::createAsync(isWindowingPlatform(), extraOptions(), [this] {
        // The GL driver loads here too, off the window's thread: this probe makes the first
        // context, and the video surface's own context then finds the driver loaded.
        canDrawWithGl();
        QMetaObject::invokeMethod(
            this, [this] { ensureEngine(); }, Qt::QueuedConnection);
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
    m_discs.registerWith(m_engine->api(), m_engine->handle());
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
        m_presenter->createSurface(*m_engine);
    else
        m_engine->setString("vo", "null"); // a warm engine was started for video
}

QWidget* MediaPlayer::videoWidget() const
{
    return m_presenter->videoWidget();
}

QWidget* MediaPlayer::videoWindow() const
{
    return m_presenter->videoWindow();
}

QWindow* MediaPlayer::videoSurface() const
{
    return m_presenter->videoSurface();
}

void MediaPlayer::setFileName(const QString& name)
{
    // A name is checked and opened only with an engine to hand it to.
    if (ensureEngine())
        run(m_session.setFileName(name));
    else
        m_fileName = name;
    Q_EMIT fileNameChanged(name);
}

QString MediaPlayer::FileName() const
{
    return m_engine ? m_session.fileName() : m_fileName;
}

void MediaPlayer::setNextFileName(const QString& name)
{
    qCDebug(lcPlayer) << "next" << name;
    if (m_engine)
        run(m_session.setNextFileName(name));
}

QString MediaPlayer::queuedFileName() const
{
    return m_session.queuedFileName();
}

void MediaPlayer::run(const PlaybackSession::Steps& steps)
{
    for (const PlaybackSession::Step& step : steps)
        runStep(step);
}

void MediaPlayer::runStep(const PlaybackSession::Step& step)
{
    using Step = PlaybackSession::Step;
    switch (step.kind) {
    case Step::Load:
        ++m_positionEpoch;
        // Another file: the length shown is no longer the one of the file before.
        if (m_duration != 0) {
            m_duration = 0;
            Q_EMIT durationChanged(0);
        }
        m_deferredAppend.reset();
        ensureVideoOutput();
        showVideo(m_presenter->surfaceHasRenderer());
        loadFile(step, true);
        break;
    case Step::Append:
        // mpv opens a queued entry ahead while the file playing still plays; opened while mpv
        // switches the video track on, the switch's seek can go astray and the picture never
        // comes. So the entry is queued once video is on.
        if (videoSettling())
            m_deferredAppend = step;
        else
            loadFile(step, false);
        break;
    case Step::SkipToQueued:
        // Not queued yet, as video is still to come on: mpv has nothing to go on to, so the
        // entry loads in place of the file playing.
        if (const std::optional<PlaybackSession::Step> append =
                std::exchange(m_deferredAppend, std::nullopt)) {
            runStep({Step::Load, append->name, append->request});
            break;
        }
        ++m_positionEpoch;
        m_engine->command({"playlist-next"});
        break;
    case Step::RemoveQueued:
        m_deferredAppend.reset();
        m_files.leftPlaylist(m_lastSentRequest + 1);
        m_engine->command({"playlist-remove", "1"});
        m_engine->command({"playlist-clear"});
        break;
    case Step::ClearPlaylist:
        m_engine->command({"playlist-clear"});
        break;
    case Step::Stop:
        m_deferredAppend.reset();
        ++m_positionEpoch;
        m_files.leftPlaylist(m_lastSentRequest + 1);
        m_engine->command({"stop"});
        break;
    case Step::Resume:
        m_engine->setFlag("pause", false);
        break;
    case Step::RaiseEnd:
        qCDebug(lcPlayer) << "ended" << FileName() << "result" << step.result;
        Q_EMIT EndOfStream(step.result);
        if (m_engine)
            run(m_session.afterEndRaised());
        break;
    case Step::RaiseEndLater:
        // Raised from the event queue, never from inside the call that set the name.
        QMetaObject::invokeMethod(
            this, [this, result = step.result] { Q_EMIT EndOfStream(result); },
            Qt::QueuedConnection);
        break;
    case Step::Began:
        notePlaybackBegan();
        break;
    case Step::SeekLanded:
        requestSeekLanding();
        break;
    }
}

void MediaPlayer::loadFile(const PlaybackSession::Step& step, bool replace)
{
    m_lastSentRequest = step.request;
    std::optional<QByteArray> url = m_discs.urlFor(step.name, step.request);
    if (url) {
        // On a disc: mpv reads it through the player's own protocol, which opens it itself.
        if (replace)
            m_files.leftPlaylist(step.request);
        m_files.addByName(step.request);
    } else if (replace) {
        m_files.leftPlaylist(step.request);
        m_files.addByName(step.request);
        // Checked to be a regular file just now, and opened by mpv at once. Always an absolute
        // path, so that mpv never takes a name for a URL or for "-" (stdin).
        url = LocalFiles::encode(LocalFiles::absolutePath(step.name));
    } else {
        // A queued entry is opened by mpv only when the entry before it ends, and its name may
        // have become a FIFO or a device by then: mpv reads the file opened and checked here.
        url = m_files.open(step.name, step.request);
    }
    const auto mode = replace ? MpvEngine::LoadMode::Replace : MpvEngine::LoadMode::Append;
    if (!url || !m_engine->loadFile(*url, mode, step.request)) {
        m_files.replied(step.request, std::nullopt);
        run(m_session.handle(PlaybackSession::Event::replied(step.request, std::nullopt)));
    }
}

void MediaPlayer::showVideo(bool on)
{
    if (m_presenter->hasSurface())
        setVideoTrack(on);
}

bool MediaPlayer::videoSettling() const
{
    return videoSwitchPending() || (m_presenter->hasSurface() && !m_videoTrackOn);
}

void MediaPlayer::setVideoTrack(bool on)
{
    // Setting the video track, even to the value it has, switches tracks: only on a change.
    if (m_videoTrackOn == on)
        return;
    m_videoTrackOn = on;
    // The sound output waits until the switch is done: mpv does it when it replies, and
    // playback restarts after it.
    m_videoSwitchReplied = false;
    m_pendingVideoSwitch = ++m_videoSwitches;
    m_engine->setString("vid", on ? "auto" : "no", m_pendingVideoSwitch);
}

void MediaPlayer::Play()
{
    if (FileName().isEmpty() || !ensureEngine())
        return;
    run(m_session.play());
}

bool MediaPlayer::isPlaying() const
{
    return m_session.loaded() && !m_paused;
}

std::optional<double> MediaPlayer::CurrentPosition() const
{
    // Until the file has begun, mpv would still tell, and seek, the one before it.
    if (!m_engine || !m_session.loaded() || !m_session.begun())
        return std::nullopt;
    // As mpv told it last, or as set since: asking mpv would wait on its core, which at a change
    // of file may be waiting on this thread's drawing.
    return m_position;
}

bool MediaPlayer::setCurrentPosition(double seconds)
{
    if (!m_engine || !m_session.loaded() || !m_session.begun() || !std::isfinite(seconds))
        return false;
    m_lastRequestedPosition = seconds;
    // Handed over without waiting. Until mpv tells the position again, it is the one set (as
    // mpv will clamp it), so that a second Forward goes on from there; a position asked for
    // before the seek is no longer the position.
    ++m_positionEpoch;
    m_position = qMax(0.0, m_duration > 0 ? qMin(seconds, m_duration) : seconds);
    m_session.seekAsked();
    m_engine->seekTo(seconds);
    Q_EMIT positionChanged(m_position);
    return true;
}

void MediaPlayer::togglePause()
{
    if (!m_session.loaded()) {
        Play();
        return;
    }
    m_engine->setFlag("pause", !m_paused);
}

void MediaPlayer::stop()
{
    if (!m_engine)
        return;
    run(m_session.stop());
    Q_EMIT positionChanged(0);
    followPosition();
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
    Q_EMIT playingChanged(isPlaying());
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
    if (known)
        m_position = *static_cast<const double*>(reply.data);
    if (known && (event.reply_userdata & SeekLandedReply))
        Q_EMIT seekCompleted(m_position);
    Q_EMIT positionChanged(known ? *static_cast<const double*>(reply.data) : 0);
}

void MediaPlayer::handleEvent(const mpv_event& event)
{
    using Event = PlaybackSession::Event;
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        m_presenter->newPictureComing();
        m_startedEntryId = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        run(m_session.handle(Event::started(m_startedEntryId)));
        break;
    case MPV_EVENT_FILE_LOADED:
        m_files.entryOpened(m_startedEntryId);
        break;
    case MPV_EVENT_IDLE:
        run(m_session.handle(Event::idle()));
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        run(m_session.handle(Event::restarted()));
        if (videoSwitchPending() && m_videoSwitchReplied) {
            m_pendingVideoSwitch = 0; // the switch of the video track is done
            keepNullAudioIfNoDevice();
            if (m_videoTrackOn)
                if (const std::optional<PlaybackSession::Step> append =
                        std::exchange(m_deferredAppend, std::nullopt))
                    loadFile(*append, false);
        }
        break;
    case MPV_EVENT_SET_PROPERTY_REPLY:
        if (videoSwitchPending() && event.reply_userdata == m_pendingVideoSwitch) {
            m_videoSwitchReplied = true;
            // Switched on within a file whose data mpv has read to its end already, the video
            // track's own catching-up seek leaves it stuck for good, without a frame and often
            // without sound. A seek of the file where it stands reads it anew.
            // Not a seek of the user's: its landing is not told.
            if (m_videoTrackOn && m_session.loaded())
                m_engine->command({"seek", "0", "relative+exact"});
        }
        break;
    case MPV_EVENT_END_FILE: {
        const auto& end = *static_cast<const mpv_event_end_file*>(event.data);
        m_files.entryOpened(end.playlist_entry_id);
        m_files.entryEnded(end.playlist_entry_id);
        repaintVideo();
        const bool discFailed = m_discs.endedInFailure(end.playlist_entry_id);
        run(m_session.handle(Event::ended(end.playlist_entry_id,
                                          discFailed ? Event::Error : endReason(end.reason))));
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE:
        handleProperty(*static_cast<const mpv_event_property*>(event.data));
        break;
    case MPV_EVENT_VIDEO_RECONFIG:
        requestPictureSize(false);
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        if (!handleTrackInfoReply(event) && !handlePictureSizeReply(event))
            handlePositionReply(event);
        break;
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata != 0) {
            const std::optional<qint64> id = MpvEngine::loadedEntryId(event);
            m_files.replied(event.reply_userdata, id);
            m_discs.replied(event.reply_userdata, id);
            run(m_session.handle(Event::replied(event.reply_userdata, id)));
        }
        break;
    case MPV_EVENT_LOG_MESSAGE: {
        const auto& message = *static_cast<const mpv_event_log_message*>(event.data);
        MpvEngine::log(message);
        if (MpvEngine::isSoundOutputError(message, m_audioOutput))
            dropSoundOutput();
        break;
    }
    default:
        break;
    }
}

void MediaPlayer::notePlaybackBegan()
{
    // A file begins at its start; what mpv still tells of the file before is not its position.
    ++m_positionEpoch;
    m_position = 0;
    requestPosition();
    requestPictureSize(true);
    qCDebug(lcPlayer) << "playing" << FileName();
    repaintVideo();
    Q_EMIT playbackStarted();
    keepNullAudioIfNoDevice();
}

void MediaPlayer::repaintVideo()
{
    // mpv asks for a new picture only while there is video: a file without any, or none at all,
    // must still leave the surface black rather than showing what lay there before.
    m_presenter->repaint();
}

void MediaPlayer::dropSoundOutput()
{
    // A sound output that fails while it plays (a device gone, a command behind it that exited)
    // fails again at every write and every file: mpv then ends each file at once, or waits for
    // ever for the old sound to play out. Without it, files play at their own pace, silent.
    // Once opened, the output is mpv's for the rest of the run; it is dropped only once.
    if (m_soundDropped || m_audioOutput.isEmpty() || m_audioOutput == "null")
        return;
    m_soundDropped = true;
    qCWarning(lcPlayer) << "the sound output" << m_audioOutput << "failed; playing without sound";
    // Switched while stopped: switched during playback, mpv waits for the dead output to play
    // out what it holds. The file then starts again.
    const bool wasLoaded = m_session.loaded();
    run(m_session.stop());
    m_engine->setString("ao", "null");
    if (wasLoaded)
        run(m_session.play());
}

void MediaPlayer::keepNullAudioIfNoDevice()
{
    // Without a sound device mpv probes every audio output again for each file (hundreds of
    // milliseconds between two files) before it falls back to no sound. Once it has fallen back,
    // it stays there for the rest of the run. Decided once the first file plays: switching the
    // output while mpv still opens that file's sound can leave it without any, the file stuck
    // on its first frame. So can switching it just before or while mpv switches the video track
    // on: the video output is then never set up. So it waits until video is on.
    if (m_audioChecked || !m_session.begun() || m_audioOutput.isEmpty() || videoSettling())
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
        // Stopped or ended, the file's length stays shown; a new name's load clears it.
        if (property.format != MPV_FORMAT_DOUBLE)
            return;
        m_duration = number;
        Q_EMIT durationChanged(number);
    } else if (name == "dwidth" || name == "dheight") {
        (name == "dwidth" ? m_videoSize.rwidth() : m_videoSize.rheight()) =
            static_cast<int>(number);
        m_pictureChanged = true;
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

bool MediaPlayer::setDisplaySize(int size)
{
    return m_presenter->setDisplaySize(size);
}

int MediaPlayer::displaySize() const
{
    return m_presenter->displaySize();
}

void MediaPlayer::returnToArea()
{
    m_presenter->returnToArea();
}

QRect MediaPlayer::videoArea() const
{
    return QRect(0, 0, width(), qMax(0, height() - ControlBar::Height));
}

void MediaPlayer::resizeEvent(QResizeEvent* event)
{
    m_bar->setGeometry(0, height() - ControlBar::Height, width(), ControlBar::Height);
    m_presenter->setArea(videoArea());
    QWidget::resizeEvent(event);
}

void MediaPlayer::mousePressEvent(QMouseEvent* event)
{
    m_presenter->reportPress(event);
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
    if (!m_engine || !playbackBegun())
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

// mpv set its video up anew, for another file or none. The output's size as observed can come
// in two reports with a frame drawn in between, or not at all when it is the same as before.
// The file's own picture size is known once its first frame is decoded, while the output may
// still hold, and draw, the last file's frame: the new file's frames come once the output has
// taken the file's size. Both are asked for after each change, until they agree; once the file
// has begun, its frames are on their way and the output's size is the one they are drawn at.
void MediaPlayer::requestPictureSize(bool begun)
{
    const uint64_t request = ++m_pictureSizeRequest;
    m_pictureSizeBegun = begun;
    m_pictureSizesComing.fill(-1);
    static constexpr const char* Names[] = {"video-params/dw", "video-params/dh",
                                            "video-out-params/dw", "video-out-params/dh"};
    for (uint64_t i = 0; i < 4; ++i)
        m_engine->requestDouble(Names[i], PictureSizeReply | request << 2 | i);
}

bool MediaPlayer::handlePictureSizeReply(const mpv_event& event)
{
    if (!(event.reply_userdata & PictureSizeReply))
        return false;
    if (((event.reply_userdata & ~PictureSizeReply) >> 2) != m_pictureSizeRequest)
        return true; // asked again since
    const auto& reply = *static_cast<const mpv_event_property*>(event.data);
    // No video: the side is 0.
    m_pictureSizesComing[event.reply_userdata & 3] =
        event.error >= 0 && reply.format == MPV_FORMAT_DOUBLE
            ? static_cast<int>(*static_cast<const double*>(reply.data))
            : 0;
    const auto& sides = m_pictureSizesComing;
    if (std::find(sides.begin(), sides.end(), -1) != sides.end())
        return true;
    const QSize output(sides[2], sides[3]);
    if (output == QSize(sides[0], sides[1]) || m_pictureSizeBegun)
        m_presenter->pictureSized(output, m_pictureSizeBegun);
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
