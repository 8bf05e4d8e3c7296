#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "media/EngineHolder.h"
#include "media/MpvEngine.h"
#include "media/PictureSizeProbe.h"
#include "media/PlaybackSession.h"
#include "media/PlayerReports.h"
#include "media/PositionFollower.h"
#include "media/SessionSteps.h"
#include "media/SoundOutputFallback.h"

#include <memory>
#include <optional>

class ControlBar;
class QKeyEvent;
class QWindow;
class VideoPresenter;

// MediaPlayer1's class: the embedded player with the members and events the windows rely on,
// played by libmpv. Nothing of mpv is visible outside this folder.
class MediaPlayer final : public QWidget {
    Q_OBJECT
public:
    // Picture sizes, as DisplaySize takes them.
    enum DisplaySizeValue { HalfSize = 1, FullScreen = 3, FitToArea = 4, HalfScreen = 7 };
    // After this many names in a row that could not be played, with nothing played in between,
    // the player stops raising EndOfStream for them and stays idle.
    static constexpr int MaxFailuresInRow = PlaybackSession::MaxFailuresInRow;
    // How often the position is told while playing: the control bar's steps.
    static constexpr int PositionTickMs = PositionFollower::TickMs;

    explicit MediaPlayer(QWidget* parent = nullptr);
    ~MediaPlayer() override;

    // Options added to every engine created after the call (tests: ao=null, untimed=yes).
    static void setExtraEngineOptions(QList<QPair<QByteArray, QByteArray>> options);

    // The optical discs mounted now: the files on them are read from their device.
    void setDiscs(QList<MountedDisc> discs) { m_steps.setDiscs(std::move(discs)); }

    // Setting a name opens and plays it at once; "" stops and leaves nothing loaded.
    QString FileName() const;
    void setFileName(const QString& name);
    // Seconds from the start of the loaded file; nothing when no file is loaded, or while a new
    // one is opened and has not begun to play (setting it then is refused too).
    std::optional<double> CurrentPosition() const;
    bool setCurrentPosition(double seconds);
    // 1 half size, 3 full screen, 4 fit to the player's area, 7 half the screen. Other values
    // are refused (false). Full screen chosen before any file with a picture has played waits
    // for one, leaving the desktop uncovered meanwhile.
    bool setDisplaySize(int size);
    int displaySize() const;
    // Resumes the loaded file; replays it from its start when it has already ended.
    void Play();

    // The name the window would hand over next when the file playing ends: it is opened ahead
    // of time and played on without a gap, and when the window then sets that same name nothing
    // is loaded again. Any other name loads as usual; "" withdraws it, and a withdrawn name
    // never plays.
    void setNextFileName(const QString& name);
    QString queuedFileName() const;

    // Loads the engine and starts it on a worker thread, so that the first Play finds it ready;
    // the program calls it once its window's first frame is on the screen. Without the call the
    // first request starts it. Nothing waits for it: what is asked before it is ready (a name,
    // Play, the volume) is kept and done once it is.
    void warmUp();
    bool engineReady() const { return m_engines.engine() != nullptr; }

    // What the control bar and the tests see.
    bool isPlaying() const;
    bool isPaused() const { return m_told.paused(); }
    double duration() const { return m_told.duration(); }
    // The picture's size as shown; empty while there is no video (sound alone, video off).
    QSize videoSize() const { return m_told.videoSize(); }
    // A picture that moves: not the still album cover that music files carry.
    bool showsMovingPicture() const
    {
        return !m_told.videoSize().isEmpty() && !m_told.stillPicture();
    }
    QWidget* videoWidget() const;
    // The bar under the picture: it shows the player's state, and the window runs what it asks.
    ControlBar& controlBar() const { return *m_bar; }
    QWidget* videoWindow() const;
    // The GL surface the picture is drawn on; nullptr where there is none (no GL).
    QWindow* videoSurface() const;
    std::optional<double> lastRequestedPosition() const { return m_position.lastRequested(); }
    int failuresInRow() const { return m_steps.session().failuresInRow(); }

public Q_SLOTS:
    void togglePause();
    void stop();
    void seekTo(double seconds);
    void setVolume(int percent);
    void toggleMute();

Q_SIGNALS:
    // The file has played to its end (result 0), or could not be played (result 1).
    void EndOfStream(int result);
    // A mouse button went down over the player: 1 left, 2 right, 4 middle; shift state
    // 1 Shift, 2 Ctrl, 4 Alt.
    void MouseDown(short button, short shift, float x, float y);
    // Playback of a newly loaded file has begun.
    void playbackStarted();
    void positionChanged(double seconds);
    // The picture's size, or whether it is a still album cover, changed (see videoSize()).
    void pictureChanged();
    void durationChanged(double seconds);
    void pausedChanged(bool paused);
    // isPlaying() changed: a file began or resumed, or it paused, ended or was stopped.
    void playingChanged(bool playing);
    void volumeChanged(int percent, bool muted);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    // Told to the desktop: the name set, the position where a seek really landed, the volume.
public:
    int volume() const { return m_told.volume(); }
    // A file is loaded and has begun to play: it has a position, and can be sought.
    bool playbackBegun() const { return m_steps.session().loaded() && m_steps.session().begun(); }
    // Puts the picture back into the player's area from full screen or half screen, as Esc.
    void returnToArea();
    // Asks what mpv tells of the file playing (TrackProperties), without waiting: `reply` gets it
    // on this thread unless the file changes first, or `context` has gone.
    template <typename T, typename Reply>
    void askAboutFile(MpvProperty<T> property, QObject* context, Reply reply)
    {
        m_engines.whenReady([=, context = QPointer<QObject>(context)](MpvEngine& engine) {
            engine.get(property, MpvEngine::Lifetime::File, [=](std::optional<T> value) {
                if (context)
                    reply(value);
            });
        });
    }

Q_SIGNALS:
    // A name was set (also "", and the same name again): another file, or none.
    void fileNameChanged(const QString& name);
    // Playback restarted within the file playing after a seek, at this position (from mpv).
    void seekCompleted(double seconds);
    // A key typed while the picture has a window of its own (full screen, half screen), other
    // than Esc, which puts it back.
    void keyTypedInOwnWindow(const QKeyEvent& key);

private:
    // The picture: where it is shown and how big. It goes before the engine: the surface's
    // render context must not outlive it (see the destructor).
    std::unique_ptr<VideoPresenter> m_presenter;
    PictureSizeProbe m_pictureSize;

    // What plays: the session's steps run on the engine, and the files handed to mpv, closed
    // only once the engine that reads them has gone (members go in the reverse order).
    SessionSteps m_steps;

    // The engine: made off the window's thread, and set up when it arrives.
    EngineHolder m_engines;
    void adoptEngine(MpvEngine& engine);

    // What mpv told last.
    PlayerReports m_told;

    // The position, and whether the file plays.
    PositionFollower m_position;
    void notePlaybackBegan(MpvEngine& engine);
    void followPosition();

    // The sound output, dropped for none when it dies.
    SoundOutputFallback m_sound;
    QElapsedTimer m_clock; // the watch's time
    void checkSoundOutput();
    void act(SoundOutputFallback::Step step);

    ControlBar* m_bar = nullptr;
    QRect videoArea() const;
};
