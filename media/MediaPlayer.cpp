#include "media/MediaPlayer.h"

#include "media/ControlBar.h"
#include "media/VideoPresenter.h"

#include "base/LocalFiles.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QWindow>

#include <cmath>

Q_LOGGING_CATEGORY(lcPlayer, "tembro.player", QtWarningMsg)

namespace {

MpvEngine::Options& extraOptions()
{
    static MpvEngine::Options options;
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
    , m_engines([this] {
        // How this engine is made is decided here, on the window's thread.
        MpvEngine::Options extra = extraOptions();
        if (m_sound.dropped())
            extra.append(qMakePair(QByteArray("ao"), QByteArray("null")));
        return [video = isWindowingPlatform(), extra] {
            std::unique_ptr<MpvEngine> engine = MpvEngine::create(video, extra);
            // The GL driver loads here too, off the window's thread: this probe makes the first
            // context, and the video surface's own context then finds the driver loaded.
            canDrawWithGl();
            return engine;
        };
    })
    , m_pictureSize(
          [this](const QSize& size, bool begun) { m_presenter->pictureSized(size, begun); })
    , m_position(m_engines)
{
    m_clock.start();
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    m_bar = new ControlBar(*this, this);
    m_presenter = std::make_unique<VideoPresenter>(*this);
    connect(&m_engines, &EngineHolder::arrived, this, &MediaPlayer::adoptEngine);
    connect(m_presenter.get(), &VideoPresenter::rendererCreated, this, [this] {
        if (MpvEngine* engine = m_engines.engine())
            act(*engine, m_videoTrack.rendererCreated());
    });
    connect(m_presenter.get(), &VideoPresenter::mouseDown, this, &MediaPlayer::MouseDown);
    connect(m_presenter.get(), &VideoPresenter::keyTypedInOwnWindow, this,
            &MediaPlayer::keyTypedInOwnWindow);
    connect(&m_position, &PositionFollower::positionChanged, this, &MediaPlayer::positionChanged);
    connect(&m_position, &PositionFollower::seekCompleted, this, &MediaPlayer::seekCompleted);
    connect(&m_position, &PositionFollower::wanted, this,
            [this] { act(m_sound.positionAsked(m_clock.elapsed())); });
    connect(&m_position, &PositionFollower::told, this, [this](std::optional<double> seconds) {
        m_sound.positionTold(seconds, m_clock.elapsed());
    });
}

MediaPlayer::~MediaPlayer()
{
    // Teardown order: the render context goes (update callback cleared, freed with its GL
    // context current) with the presenter, before the core; the engine then clears its wakeup
    // callback and terminates the core, and only then are the files it read closed (members in
    // that order). An engine still being made is awaited, and goes unused.
    m_presenter.reset();
}

void MediaPlayer::setExtraEngineOptions(QList<QPair<QByteArray, QByteArray>> options)
{
    extraOptions() = std::move(options);
}

void MediaPlayer::warmUp()
{
    m_engines.start();
}

void MediaPlayer::adoptEngine(MpvEngine& engine)
{
    // The queued entry is opened while the current one ends, and its sound joins on without a
    // pause.
    engine.set("prefetch-playlist", "yes");
    engine.set("gapless-audio", "yes");
    observeProperties(engine);
    connect(&engine, &MpvEngine::playlistEvent, this, &MediaPlayer::onPlaylistEvent);
    connect(&engine, &MpvEngine::fileLoaded, this,
            [this] { m_files.entryOpened(m_startedEntryId); });
    connect(&engine, &MpvEngine::videoReconfigured, this,
            [this, &engine] { m_pictureSize.ask(engine, false); });
    connect(&engine, &MpvEngine::errorLogged, this,
            [this](const QByteArray& module) { act(m_sound.errorLogged(module)); });
    connect(&engine, &MpvEngine::eventsRead, this, &MediaPlayer::endOfBatch);
    engine.start();
    // Setting up GL (loading its driver) takes longer than the rest of a first Play: it is done
    // with the warm-up. Its libraries are shared with every other GL program of the desktop; an
    // idle window's own memory (PSS) grows by about the engine's cost, its resident size by
    // about twice that.
    m_videoTrack = VideoTrackSwitch();
    if (canDrawWithGl()) {
        m_videoTrack.surfaceMade();
        m_presenter->createSurface(engine);
    } else {
        engine.set("vo", "null"); // the engine was started for video
    }
}

void MediaPlayer::observeProperties(MpvEngine& engine)
{
    // What the player follows of mpv's, and what a change of it means here. A property that
    // becomes unavailable reads as 0 / off, never as its old value.
    struct Row {
        const char* name;
        MpvFormat::Kind format;
        void (*changed)(MediaPlayer& player, const MpvValue& value);
    };
    static const Row table[] = {
        // In whole seconds: mpv then reports a jump of the position at once (a seek, another
        // file), and the exact position is asked for once the batch is read.
        {"time-pos", MpvFormat::Int64,
         [](MediaPlayer& p, const MpvValue&) { p.m_told.secondChanged = true; }},
        // Stopped or ended, the file's length stays shown; a new name's load clears it.
        {"duration", MpvFormat::Double,
         [](MediaPlayer& p, const MpvValue& value) {
             if (const std::optional<double> seconds = valueAs<double>(value))
                 Q_EMIT p.durationChanged(p.m_told.duration = *seconds);
         }},
        {"dwidth", MpvFormat::Double,
         [](MediaPlayer& p, const MpvValue& value) {
             p.m_told.videoSize.setWidth(int(valueAs<double>(value).value_or(0)));
             p.m_told.pictureChanged = true;
         }},
        {"dheight", MpvFormat::Double,
         [](MediaPlayer& p, const MpvValue& value) {
             p.m_told.videoSize.setHeight(int(valueAs<double>(value).value_or(0)));
             p.m_told.pictureChanged = true;
         }},
        {"current-tracks/video/albumart", MpvFormat::Flag,
         [](MediaPlayer& p, const MpvValue& value) {
             p.m_told.stillPicture = valueAs<bool>(value).value_or(false);
             p.m_told.pictureChanged = true;
         }},
        {"pause", MpvFormat::Flag,
         [](MediaPlayer& p, const MpvValue& value) {
             Q_EMIT p.pausedChanged(p.m_told.paused = valueAs<bool>(value).value_or(false));
         }},
        {"mute", MpvFormat::Flag,
         [](MediaPlayer& p, const MpvValue& value) {
             p.m_told.muted = valueAs<bool>(value).value_or(false);
             Q_EMIT p.volumeChanged(p.m_told.volume, p.m_told.muted);
         }},
        {"volume", MpvFormat::Double,
         [](MediaPlayer& p, const MpvValue& value) {
             p.m_told.volume = int(valueAs<double>(value).value_or(0));
             Q_EMIT p.volumeChanged(p.m_told.volume, p.m_told.muted);
         }},
        {"current-ao", MpvFormat::String,
         [](MediaPlayer& p, const MpvValue& value) {
             p.m_sound.outputOpened(valueAs<QString>(value).value_or(QString()).toUtf8());
             p.checkSoundOutput();
         }},
    };
    for (const Row& row : table)
        engine.observe(row.name, row.format, [this, changed = row.changed](const MpvValue& value) {
            changed(*this, value);
        });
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
    run(m_session.setFileName(name));
    Q_EMIT fileNameChanged(name);
}

QString MediaPlayer::FileName() const
{
    return m_session.fileName();
}

void MediaPlayer::setNextFileName(const QString& name)
{
    qCDebug(lcPlayer) << "next" << name;
    run(m_session.setNextFileName(name));
}

QString MediaPlayer::queuedFileName() const
{
    return m_session.queuedFileName();
}

void MediaPlayer::run(const PlaybackSession::Steps& steps)
{
    // Steps decided before the engine is ready wait for it, in order.
    for (const PlaybackSession::Step& step : steps)
        m_engines.whenReady([this, step](MpvEngine& engine) { runStep(engine, step); });
}

void MediaPlayer::runStep(MpvEngine& engine, const PlaybackSession::Step& step)
{
    using Step = PlaybackSession::Step;
    switch (step.kind) {
    case Step::Load:
        // Another file: the length shown is no longer the one of the file before.
        if (m_told.duration != 0)
            Q_EMIT durationChanged(m_told.duration = 0);
        act(engine, m_videoTrack.fileLoading(m_presenter->surfaceHasRenderer()));
        loadFile(engine, step, true);
        break;
    case Step::Append:
        act(engine, m_videoTrack.queue(step));
        break;
    case Step::SkipToQueued:
        if (const VideoTrackSwitch::Actions instead = m_videoTrack.skipToQueued(); !instead.empty())
            act(engine, instead);
        else
            engine.playNext();
        break;
    case Step::RemoveQueued:
    case Step::Stop:
        m_videoTrack.dropQueued();
        m_files.leftPlaylist(m_lastSentRequest + 1);
        step.kind == Step::Stop ? engine.stop() : engine.removeQueued();
        break;
    case Step::ClearPlaylist:
        engine.clearPlaylist();
        break;
    case Step::Resume:
        engine.set("pause", false);
        break;
    case Step::RaiseEnd:
        qCDebug(lcPlayer) << "ended" << FileName() << "result" << step.result;
        Q_EMIT EndOfStream(step.result);
        run(m_session.afterEndRaised());
        break;
    case Step::RaiseEndLater:
        // Raised from the event queue, never from inside the call that set the name.
        QMetaObject::invokeMethod(
            this, [this, result = step.result] { Q_EMIT EndOfStream(result); },
            Qt::QueuedConnection);
        break;
    case Step::Began:
        notePlaybackBegan(engine);
        break;
    case Step::SeekLanded:
        m_position.seekLanded();
        break;
    }
}

void MediaPlayer::loadFile(MpvEngine& engine, const PlaybackSession::Step& step, bool replace)
{
    m_lastSentRequest = step.request;
    std::optional<QByteArray> url;
    if (replace) {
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
    const auto replied = [this, request = step.request](std::optional<qint64> id) {
        m_files.replied(request, id);
        run(m_session.handle(PlaybackSession::Event::replied(request, id)));
    };
    const auto mode = replace ? MpvEngine::LoadMode::Replace : MpvEngine::LoadMode::Append;
    if (!url || !engine.loadFile(*url, mode, replied))
        replied(std::nullopt);
}

void MediaPlayer::act(MpvEngine& engine, const VideoTrackSwitch::Actions& actions)
{
    using Action = VideoTrackSwitch::Action;
    for (const Action& action : actions) {
        switch (action.kind) {
        case Action::SetTrack:
            engine.set("vid", action.on ? "auto" : "no", [this, &engine, number = action.number] {
                act(engine, m_videoTrack.replied(number, m_session.loaded()));
            });
            break;
        case Action::SeekInPlace:
            engine.seekInPlace(); // not a seek of the user's: its landing is not told
            break;
        case Action::Append:
            loadFile(engine, action.step, false);
            break;
        case Action::LoadInstead:
            runStep(engine, {PlaybackSession::Step::Load, action.step.name, action.step.request});
            break;
        }
    }
}

void MediaPlayer::onPlaylistEvent(const PlaybackSession::Event& event)
{
    using Event = PlaybackSession::Event;
    if (event.kind == Event::StartFile) {
        m_presenter->newPictureComing();
        m_startedEntryId = event.entryId;
    } else if (event.kind == Event::EndFile) {
        m_files.entryOpened(event.entryId);
        m_files.entryEnded(event.entryId);
        // mpv asks for a new picture only while there is video: a file without any, or none at
        // all, must still leave the surface black rather than showing what lay there before.
        m_presenter->repaint();
    }
    run(m_session.handle(event));
    if (event.kind == Event::PlaybackRestart && m_engines.engine()) {
        act(*m_engines.engine(), m_videoTrack.restarted());
        checkSoundOutput();
    }
}

void MediaPlayer::notePlaybackBegan(MpvEngine& engine)
{
    m_position.fileBegan();
    m_pictureSize.ask(engine, true);
    qCDebug(lcPlayer) << "playing" << FileName();
    m_presenter->repaint();
    Q_EMIT playbackStarted();
    checkSoundOutput();
}

void MediaPlayer::endOfBatch()
{
    // Told once the whole batch is in. The position is asked for anew: the exact one, not the
    // whole second that announced it.
    if (std::exchange(m_told.pictureChanged, false))
        Q_EMIT pictureChanged();
    if (std::exchange(m_told.secondChanged, false))
        m_position.secondChanged();
    followPosition();
}

void MediaPlayer::followPosition()
{
    // Every start, pause, stop and end comes with events of mpv's, so this is decided here.
    m_sound.clockShouldRun(isPlaying(), m_clock.elapsed());
    if (isPlaying() == m_position.following())
        return;
    m_position.follow(isPlaying());
    Q_EMIT playingChanged(isPlaying());
}

void MediaPlayer::checkSoundOutput()
{
    if (m_session.begun() && !m_videoTrack.settling())
        act(m_sound.settled());
}

void MediaPlayer::act(SoundOutputFallback::Step step)
{
    using Step = SoundOutputFallback::Step;
    const auto noSound = [](MpvEngine& engine) { engine.set("ao", "null"); };
    if (step == Step::None)
        return;
    if (step == Step::KeepNull) {
        m_engines.whenReady(noSound);
        return;
    }
    qCWarning(lcPlayer) << "the sound output failed; playing without sound";
    // The file playing starts again, silent.
    const bool wasLoaded = m_session.loaded();
    if (step == Step::DropForNull) {
        // Switched while stopped: switched during playback, mpv waits for the dead output to
        // play out what it holds.
        run(m_session.stop());
        m_engines.whenReady(noSound);
        if (wasLoaded)
            run(m_session.play());
        return;
    }
    // What the old core played, and the files it may still read, go with it.
    const QString name = m_session.fileName();
    m_session = PlaybackSession();
    m_files.abandon();
    m_presenter->engineGone();
    m_engines.replace();
    if (wasLoaded)
        run(m_session.setFileName(name));
}

void MediaPlayer::Play()
{
    if (!FileName().isEmpty())
        run(m_session.play());
}

bool MediaPlayer::isPlaying() const
{
    return !m_engines.failed() && m_session.loaded() && !m_told.paused;
}

std::optional<double> MediaPlayer::CurrentPosition() const
{
    // Until the file has begun, mpv would still tell, and seek, the one before it.
    if (!playbackBegun())
        return std::nullopt;
    return m_position.position();
}

bool MediaPlayer::setCurrentPosition(double seconds)
{
    if (!playbackBegun() || !std::isfinite(seconds))
        return false;
    m_session.seekAsked();
    m_position.seekTo(seconds, m_told.duration);
    return true;
}

void MediaPlayer::togglePause()
{
    if (!m_session.loaded()) {
        Play();
        return;
    }
    m_engines.whenReady([this](MpvEngine& engine) { engine.set("pause", !m_told.paused); });
}

void MediaPlayer::stop()
{
    run(m_session.stop());
    m_position.stopped();
    followPosition();
}

void MediaPlayer::seekTo(double seconds)
{
    setCurrentPosition(seconds);
}

void MediaPlayer::setVolume(int percent)
{
    m_engines.whenReady([percent](MpvEngine& engine) { engine.set("volume", double(percent)); });
}

void MediaPlayer::toggleMute()
{
    m_engines.whenReady([this](MpvEngine& engine) { engine.set("mute", !m_told.muted); });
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
