#pragma once

#include "base/LocalFiles.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// What the player plays and what it asks of the engine, decided without an engine: the names the
// window set, mpv's playlist entries and their ids, the loadfile requests in flight, the entry
// queued to be played on without a gap and its hand-over, and the count of names in a row that
// could not be played. It takes mpv's events as plain data and answers with the steps to run;
// MediaPlayer runs them. No clock, no threads: a table of made-up event sequences tests it.
class PlaybackSession {
public:
    // After this many names in a row that could not be played, with nothing played in between,
    // the session stops raising an end for them and stays idle.
    static constexpr int MaxFailuresInRow = 50;

    // One of mpv's events, as far as the session cares.
    struct Event {
        enum Kind { StartFile, EndFile, PlaybackRestart, Idle, LoadReply };
        enum EndReason { Eof, Stop, Error, Redirect, Other };
        Kind kind = Idle;
        qint64 entryId = -1;          // StartFile, EndFile
        EndReason reason = Other;     // EndFile
        uint64_t request = 0;         // LoadReply: the loadfile's number
        std::optional<qint64> loaded; // LoadReply: the new entry's id; nothing when it failed

        static Event started(qint64 id) { return {StartFile, id, Other, 0, {}}; }
        static Event ended(qint64 id, EndReason why) { return {EndFile, id, why, 0, {}}; }
        static Event restarted() { return {PlaybackRestart, -1, Other, 0, {}}; }
        static Event idle() { return {Idle, -1, Other, 0, {}}; }
        static Event replied(uint64_t request, std::optional<qint64> id)
        {
            return {LoadReply, -1, Other, request, id};
        }
    };

    // A step for the engine or the window, in the order given.
    struct Step {
        enum Kind {
            Load,          // loadfile `name` replacing the playlist, numbered `request`
            Append,        // loadfile `name` after the entry playing, numbered `request`
            SkipToQueued,  // playlist-next: on to the queued entry, opened ahead already
            RemoveQueued,  // playlist-remove 1, then playlist-clear
            ClearPlaylist, // playlist-clear: the entries played before go
            Stop,          // stop: nothing plays, the playlist is empty
            Resume,        // pause off
            RaiseEnd,      // EndOfStream(`result`) now; afterEndRaised() follows it
            RaiseEndLater, // EndOfStream(`result`) from the event queue
            Began,         // the file set last has begun to play
            SeekLanded,    // a seek asked for within the file playing has landed
        };
        Kind kind;
        QString name = {};
        uint64_t request = 0;
        int result = 0;

        bool operator==(const Step&) const = default;
    };
    using Steps = std::vector<Step>;
    using KindOf = std::function<LocalFiles::Kind(const QString&)>;

    explicit PlaybackSession(KindOf kindOf = &LocalFiles::kindOf);

    // The window's requests.
    Steps setFileName(const QString& name);
    Steps setNextFileName(const QString& name);
    Steps play();
    Steps stop();
    // The window asked mpv to seek within the file playing.
    void seekAsked();
    // mpv's events, in the order mpv sent them.
    Steps handle(const Event& event);
    // Once the window has been told of an end (RaiseEnd): a queued entry mpv went on to, whose
    // name the window did not set meanwhile, must not play.
    Steps afterEndRaised();

    QString fileName() const { return m_fileName; }
    QString queuedFileName() const { return m_queued ? m_queued->name : QString(); }
    // A name is loaded (opening, playing or paused) and has not ended.
    bool loaded() const { return m_loaded; }
    // The file loaded has begun to play: its position means something.
    bool begun() const { return m_begun; }
    int failuresInRow() const { return m_failuresInRow; }

private:
    // An entry queued in mpv behind the current one: mpv goes on to it by itself. Its id is -1
    // until the reply to its loadfile (`request`) comes.
    struct Entry {
        QString name;
        qint64 id = -1;
        uint64_t request = 0;
    };

    void load(const QString& name, Steps& steps);
    void continueWith(const Entry& entry, Steps& steps);
    void queueNext(Steps& steps);
    void withdrawQueued(Steps& steps);
    void onStart(qint64 id, Steps& steps);
    void onIdle(Steps& steps);
    void onRestart(Steps& steps);
    void onLoadReply(const Event& event, Steps& steps);
    void onEnd(const Event& event, Steps& steps);
    bool countFailure();
    void fail(Steps& steps, bool later);

    KindOf m_kindOf;
    QString m_fileName;
    QString m_nextFileName; // as the window told it
    // mpv's id of the entry playing; -1 until the reply to its loadfile (m_currentRequest) tells.
    qint64 m_currentEntryId = -1;
    uint64_t m_currentRequest = 0;
    uint64_t m_lastRequest = 0;
    // The entry whose start mpv reported last: its playback restart is the one that counts.
    qint64 m_startedEntryId = -1;
    std::optional<Entry> m_queued;
    // The entry left for the queued one by a skip (the window set the queued name while it
    // played). Should it have ended by itself before the skip reached mpv, mpv went on without
    // the skip, and the end is still the window's to hear: the skip then meant the entry after.
    qint64 m_leftEntryId = -1;
    bool m_awaitingHandover = false; // gone on to a queued entry whose start has not come yet
    // While an end is raised: the entry mpv has gone on to, waiting for its name to be set.
    std::optional<Entry> m_handover;
    bool m_loaded = false;
    bool m_begun = false;
    // mpv restarts playback within a file for its own reasons too (a video track switched on):
    // only a restart after a seek asked for is its landing. Seeks asked in a row land as one.
    bool m_seekAwaitingLanding = false;
    int m_failuresInRow = 0;
};
