#pragma once

#include "media/DiscStreamProtocol.h"
#include "media/EntryFiles.h"
#include "media/PlaybackSession.h"
#include "media/VideoTrackSwitch.h"

#include <QObject>

class EngineHolder;
class MpvEngine;
class VideoPresenter;

// The playback session's steps, run on the engine (kept for it until it is ready), and mpv's
// playlist events handed back to the session. The files handed to mpv are opened here, and an
// entry queued ahead waits for mpv's video track to come on (VideoTrackSwitch).
class SessionSteps final : public QObject {
    Q_OBJECT
public:
    SessionSteps(EngineHolder& engines, VideoPresenter& presenter);

    const PlaybackSession& session() const { return m_session; }
    // The window's requests, as the session takes them.
    void setFileName(const QString& name) { run(m_session.setFileName(name)); }
    void setNextFileName(const QString& name) { run(m_session.setNextFileName(name)); }
    void play() { run(m_session.play()); }
    void stop() { run(m_session.stop()); }
    void seekAsked() { m_session.seekAsked(); }
    // The optical discs mounted now: the files on them are read from their device.
    void setDiscs(QList<MountedDisc> discs) { m_discs.setDiscs(std::move(discs)); }

    // A new engine: its playlist events come here, and its video track is as mpv starts it.
    // `surface`: the picture has a surface to switch the track for.
    void adopt(MpvEngine& engine, bool surface);
    // The surface has made its render context.
    void rendererCreated();
    // The engine was left to itself: what it played, and the files it may still read, go with
    // it. The name set plays again, from its start, on the next one.
    void startOver();
    // mpv switches its video track: no other output may be switched now.
    bool videoSettling() const { return m_videoTrack.settling(); }

Q_SIGNALS:
    // The file has played to its end (0), or could not be played (1).
    void endOfStream(int result);
    // Another file loads.
    void loading();
    // The file set last has begun to play.
    void began(MpvEngine& engine);
    // A seek asked for within the file playing has landed.
    void seekLanded();
    // mpv restarted playback: a switch of the video track may be done.
    void restarted();

private:
    void run(const PlaybackSession::Steps& steps);
    void runStep(MpvEngine& engine, const PlaybackSession::Step& step);
    void loadFile(MpvEngine& engine, const PlaybackSession::Step& step, bool replace);
    void act(MpvEngine& engine, const VideoTrackSwitch::Actions& actions);
    void onPlaylistEvent(MpvEngine& engine, const PlaybackSession::Event& event);

    EngineHolder& m_engines;
    VideoPresenter& m_presenter;
    PlaybackSession m_session;
    VideoTrackSwitch m_videoTrack;
    EntryFiles m_files;
    DiscStreamProtocol m_discs; // registered with each engine, which goes before it
    qint64 m_startedEntryId = -1; // the entry whose start mpv reported last
    uint64_t m_lastSentRequest = 0;
};
