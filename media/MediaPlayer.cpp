#include "media/MediaPlayer.h"

#include "media/ControlBar.h"
#include "media/MediaPlayerAccessible.h"
#include "media/VideoPresenter.h"

#include <QAccessible>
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
    , m_presenter(std::make_unique<VideoPresenter>(*this))
    , m_pictureSize(
          [this](const QSize& size, bool begun) { m_presenter->pictureSized(size, begun); })
    , m_steps(m_engines, *m_presenter)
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
    , m_position(m_engines)
{
    m_clock.start();
    static const bool accessibleInstalled =
        (QAccessible::installFactory(&MediaPlayerAccessible::create), true);
    Q_UNUSED(accessibleInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    m_bar = new ControlBar(*this, this);
    connect(&m_engines, &EngineHolder::arrived, this, &MediaPlayer::adoptEngine);
    connect(m_presenter.get(), &VideoPresenter::rendererCreated, &m_steps,
            &SessionSteps::rendererCreated);
    connect(m_presenter.get(), &VideoPresenter::mouseDown, this, &MediaPlayer::MouseDown);
    connect(m_presenter.get(), &VideoPresenter::keyTypedInOwnWindow, this,
            &MediaPlayer::keyTypedInOwnWindow);
    connect(&m_steps, &SessionSteps::endOfStream, this, &MediaPlayer::EndOfStream);
    connect(&m_steps, &SessionSteps::loading, &m_told, &PlayerReports::clearDuration);
    connect(&m_steps, &SessionSteps::began, this, &MediaPlayer::notePlaybackBegan);
    connect(&m_steps, &SessionSteps::seekLanded, &m_position, &PositionFollower::seekLanded);
    connect(&m_steps, &SessionSteps::restarted, this, &MediaPlayer::checkSoundOutput);
    connect(&m_told, &PlayerReports::durationChanged, this, &MediaPlayer::durationChanged);
    connect(&m_told, &PlayerReports::pausedChanged, this, &MediaPlayer::pausedChanged);
    connect(&m_told, &PlayerReports::volumeChanged, this, &MediaPlayer::volumeChanged);
    connect(&m_told, &PlayerReports::pictureChanged, this, &MediaPlayer::pictureChanged);
    connect(&m_told, &PlayerReports::secondChanged, &m_position, &PositionFollower::secondChanged);
    connect(&m_told, &PlayerReports::soundOutputChanged, this, [this](const QByteArray& name) {
        m_sound.outputOpened(name);
        checkSoundOutput();
    });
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
    m_told.observe(engine);
    m_steps.adopt(engine, canDrawWithGl());
    connect(&engine, &MpvEngine::videoReconfigured, this, [this, &engine] {
        m_presenter->videoReconfigured();
        m_pictureSize.ask(engine, false);
    });
    connect(&engine, &MpvEngine::errorLogged, this,
            [this](const QByteArray& module) { act(m_sound.errorLogged(module)); });
    connect(&engine, &MpvEngine::eventsRead, this, [this] {
        m_told.endOfBatch();
        followPosition();
    });
    engine.start();
    // Setting up GL (loading its driver) takes longer than the rest of a first Play: it is done
    // with the warm-up. Its libraries are shared with every other GL program of the desktop; an
    // idle window's own memory (PSS) grows by about the engine's cost, its resident size by
    // about twice that.
    if (canDrawWithGl())
        m_presenter->createSurface(engine);
    else
        engine.set("vo", "null"); // the engine was started for video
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
    m_steps.setFileName(name);
    Q_EMIT fileNameChanged(name);
}

QString MediaPlayer::FileName() const
{
    return m_steps.session().fileName();
}

void MediaPlayer::setNextFileName(const QString& name)
{
    qCDebug(lcPlayer) << "next" << name;
    m_steps.setNextFileName(name);
}

QString MediaPlayer::queuedFileName() const
{
    return m_steps.session().queuedFileName();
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
    if (m_steps.session().begun() && !m_steps.videoSettling())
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
    if (step == Step::ReplaceEngine) {
        m_presenter->engineGone();
        m_engines.replace();
        m_steps.startOver();
        return;
    }
    // Switched while stopped: switched during playback, mpv waits for the dead output to play
    // out what it holds.
    const bool wasLoaded = m_steps.session().loaded();
    m_steps.stop();
    m_engines.whenReady(noSound);
    if (wasLoaded)
        m_steps.play();
}

void MediaPlayer::Play()
{
    if (!FileName().isEmpty())
        m_steps.play();
}

bool MediaPlayer::isPlaying() const
{
    return !m_engines.failed() && m_steps.session().loaded() && !m_told.paused();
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
    m_steps.seekAsked();
    m_position.seekTo(seconds, m_told.duration());
    return true;
}

void MediaPlayer::togglePause()
{
    if (!m_steps.session().loaded()) {
        Play();
        return;
    }
    m_engines.whenReady([this](MpvEngine& engine) { engine.set("pause", !m_told.paused()); });
}

void MediaPlayer::stop()
{
    // Without an engine nothing plays: there is nothing to stop, and no engine to start for it.
    if (!m_engines.engine() && !m_steps.session().loaded())
        return;
    m_steps.stop();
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
    m_engines.whenReady([this](MpvEngine& engine) { engine.set("mute", !m_told.muted()); });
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
