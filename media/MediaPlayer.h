#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "media/DiscStreamProtocol.h"
#include "media/EntryFiles.h"
#include "media/PlaybackSession.h"

#include <array>
#include <atomic>
#include <future>
#include <memory>
#include <optional>

class ControlBar;
class QKeyEvent;
class MpvEngine;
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
    static constexpr int PositionTickMs = 250;

    explicit MediaPlayer(QWidget* parent = nullptr);
    ~MediaPlayer() override;

    // Options added to every engine created after the call (tests: ao=null, untimed=yes).
    static void setExtraEngineOptions(QList<QPair<QByteArray, QByteArray>> options);

    // The optical discs mounted now: the files on them are read from their device.
    void setDiscs(QList<MountedDisc> discs) { m_discs.setDiscs(std::move(discs)); }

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
    // the program calls it once its window's first frame is on the screen. A Play before it is
    // ready waits for that engine; without the call the first Play loads it.
    void warmUp();

    // What the control bar and the tests see.
    bool isPlaying() const;
    bool isPaused() const { return m_paused; }
    double duration() const { return m_duration; }
    // The picture's size as shown; empty while there is no video (sound alone, video off).
    QSize videoSize() const { return m_videoSize; }
    // A picture that moves: not the still album cover that music files carry.
    bool showsMovingPicture() const { return !m_videoSize.isEmpty() && !m_stillPicture; }
    QWidget* videoWidget() const;
    // The bar under the picture: it shows the player's state, and the window runs what it asks.
    ControlBar& controlBar() const { return *m_bar; }
    QWidget* videoWindow() const;
    // The GL surface the picture is drawn on; nullptr where there is none (no GL).
    QWindow* videoSurface() const;
    std::optional<double> lastRequestedPosition() const { return m_lastRequestedPosition; }
    int failuresInRow() const { return m_session.failuresInRow(); }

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

private:
    bool ensureEngine();
    void adoptEngine(std::unique_ptr<MpvEngine> engine);
    void ensureVideoOutput();
    void run(const PlaybackSession::Steps& steps);
    void runStep(const PlaybackSession::Step& step);
    void loadFile(const PlaybackSession::Step& step, bool replace);
    void notePlaybackBegan();
    void showVideo(bool on);
    void drainEvents();
    void followPosition();
    void requestPosition();
    void handlePositionReply(const struct mpv_event& event);
    void setVideoTrack(bool on);
    void handleEvent(const struct mpv_event& event);
    void handleProperty(const struct mpv_event_property& property);
    void keepNullAudioIfNoDevice();
    void dropSoundOutput();
    void repaintVideo();
    QRect videoArea() const;

    std::unique_ptr<MpvEngine> m_engine;
    // Goes before the engine: the surface's render context must not outlive the engine.
    std::unique_ptr<VideoPresenter> m_presenter;
    ControlBar* m_bar = nullptr;

    PlaybackSession m_session;
    EntryFiles m_files; // closed after the engine has gone (see the destructor)
    DiscStreamProtocol m_discs; // mpv's until the engine has gone
    uint64_t m_lastSentRequest = 0;
    qint64 m_startedEntryId = -1; // the entry whose start mpv reported last
    QString m_fileName;           // set while there is no engine to play it
    std::future<std::unique_ptr<MpvEngine>> m_warmEngine;
    bool m_videoOutputChecked = false;
    bool m_paused = false;
    bool m_muted = false;
    int m_volume = 100;
    bool m_videoTrackOn = true; // mpv's own default: "auto"
    double m_duration = 0;
    QSize m_videoSize;
    bool m_stillPicture = false; // the video track is an album cover
    std::optional<double> m_lastRequestedPosition;
    double m_position = 0; // as mpv told it last, or as set since (see CurrentPosition)
    bool m_engineFailed = false;
    bool m_audioChecked = false;
    // The latest switch of the video track not yet done (0: none), and whether mpv has replied
    // to it; the playback restart after that reply ends the switch.
    uint64_t m_videoSwitches = 0;
    uint64_t m_pendingVideoSwitch = 0;
    bool m_videoSwitchReplied = false;
    bool videoSwitchPending() const { return m_pendingVideoSwitch != 0; }
    // Video is still to be switched on for the surface, or the switch is not done yet.
    bool videoSettling() const;
    // The entry to queue once the video track is on (see runStep).
    std::optional<PlaybackSession::Step> m_deferredAppend;

    bool m_soundDropped = false;
    QByteArray m_audioOutput; // the sound output mpv opened, as it tells it
    std::atomic<bool> m_drainPending = false;
    // While playing, the position is read a few times a second: mpv reports it by itself only
    // when its whole second changes, where reporting every frame would wake this thread 25 times
    // a second and more.
    QTimer m_positionTicker;
    bool m_positionMoved = false;  // mpv reported a new whole second, or none
    uint64_t m_positionEpoch = 1;  // of the position asked for; a new one at each load and stop
    bool m_pictureChanged = false; // in the batch of events being read

    // Told to the desktop: the name set, the position where a seek really landed, the tags.
public:
    // What mpv tells of the file playing once it has begun, asked anew by requestTrackInfo()
    // and told by trackInfoKnown(): the length, and the tags "title", "artist", "album" (empty
    // when the file has none). duration() and tagsChanged() follow mpv's reports, which at a join
    // without a gap come only after the new file has begun: until then they are the last file's.
    struct TrackInfo {
        std::optional<double> length;
        QHash<QByteArray, QString> tags;
    };
    void requestTrackInfo();
    const TrackInfo& trackInfo() const { return m_trackInfo; }
    int volume() const { return m_volume; }
    // A file is loaded and has begun to play: it has a position, and can be sought.
    bool playbackBegun() const { return m_session.loaded() && m_session.begun(); }
    // Puts the picture back into the player's area from full screen or half screen, as Esc.
    void returnToArea();

Q_SIGNALS:
    // A name was set (also "", and the same name again): another file, or none.
    void fileNameChanged(const QString& name);
    // Playback restarted within the file playing after a seek, at this position (from mpv).
    void seekCompleted(double seconds);
    // mpv told of other tags (see TrackInfo).
    void tagsChanged();
    // The answers to requestTrackInfo() are in.
    void trackInfoKnown();
    // A key typed while the picture has a window of its own (full screen, half screen), other
    // than Esc, which puts it back.
    void keyTypedInOwnWindow(const QKeyEvent& key);

private:
    // Replies that carry this bit tell the position where a seek landed.
    static constexpr uint64_t SeekLandedReply = uint64_t(1) << 63;
    void requestSeekLanding();
    bool handleTagProperty(const struct mpv_event_property& property);
    bool handleTrackInfoReply(const struct mpv_event& event);
    QHash<QByteArray, QString> m_tags;
    // Replies to requestTrackInfo() carry this bit, the request's number and the answer's index.
    static constexpr uint64_t TrackInfoReply = uint64_t(1) << 62;
    uint64_t m_trackInfoRequest = 0;
    // Replies to requestPictureSize() carry this bit, the request's number and which side.
    static constexpr uint64_t PictureSizeReply = uint64_t(1) << 61;
    void requestPictureSize(bool begun);
    bool handlePictureSizeReply(const struct mpv_event& event);
    uint64_t m_pictureSizeRequest = 0;
    // The file's and the output's width and height answered so far (-1: not yet).
    std::array<int, 4> m_pictureSizesComing{};
    bool m_pictureSizeBegun = false; // asked once the file had begun
    int m_trackInfoMissing = 0; // answers to the latest request still to come
    TrackInfo m_trackInfo;
    TrackInfo m_trackInfoComing;
};
