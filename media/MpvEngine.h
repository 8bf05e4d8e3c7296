#pragma once

#include "media/MpvProperty.h"
#include "media/PlaybackSession.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct MpvLibrary;
struct mpv_event;
struct mpv_handle;

// Owns the mpv handle for the whole run. Its lifetime ends with the wakeup callback cleared and
// the core terminated; the render context must be gone by then (VideoSurface frees it first).
//
// The window's thread draws mpv's frames, and mpv's video output waits on that drawing while the
// core waits on the video output (at every change of file, for one). A call that waited on the
// core from this thread would then hold both up for mpv's 200 ms timeout, so nothing here waits:
// commands, settings and reads are handed over, and their replies come back as mpv's events,
// read on this thread. The client API keeps the right to reorder such requests; libmpv runs them
// from one queue, in the order they were made, and the player relies on that (a stop, then a
// load; clearing the playlist, then queueing the next entry). That holds for the commands used
// here, which finish inside that queue, not for those mpv runs on a thread of its own
// (subprocess, sub-add, loadlist).
class MpvEngine final : public QObject {
    Q_OBJECT
public:
    using Options = QList<QPair<QByteArray, QByteArray>>;

    // Creates and initialises a locked-down core; nullptr when libmpv is missing or refuses.
    static std::unique_ptr<MpvEngine> create(bool withVideoOutput, const Options& extra);
    // The same on a worker thread: loading libmpv and its libraries and starting the core take
    // far longer than a window's first frame. `thenOnWorker` runs on that worker once the engine
    // is made, before the future is ready (more slow loading, or a post to the GUI thread). The
    // engine belongs to the GUI thread.
    static std::future<std::unique_ptr<MpvEngine>> createAsync(bool withVideoOutput, Options extra,
                                                               std::function<void()> thenOnWorker);
    ~MpvEngine() override;
    MpvEngine(const MpvEngine&) = delete;
    MpvEngine& operator=(const MpvEngine&) = delete;

    // mpv's events are read from now on (the owner has connected to the signals below).
    void start();
    // Leaves a core that no longer answers to itself: its events are read no more, no reply of
    // it comes, and the core is never terminated (that would wait on it for ever).
    void abandon();

    // A request handed to mpv: its reply comes to the callback given with it, on this thread,
    // unless the request was cancelled or has gone stale first.
    class Request {
    public:
        Request() = default;
        explicit operator bool() const { return m_id != 0; }

    private:
        friend class MpvEngine;
        explicit Request(uint64_t id)
            : m_id(id)
        {
        }
        uint64_t m_id = 0;
    };
    // A request about the file playing goes stale when mpv is sent to another file or stopped,
    // and when it starts another file by itself; one for the whole run never does.
    enum class Lifetime { File, Run };

    // Reads a property; the reply gets nothing when mpv has no such value (now).
    template <typename T, typename Reply>
    Request get(MpvProperty<T> property, Lifetime lifetime, Reply reply)
    {
        return getValue(
            property.name, MpvFormat::of<T>(), lifetime,
            [reply = std::move(reply)](const MpvValue& value) { reply(valueAs<T>(value)); });
    }
    // Sets a property; `done`, when given, runs once mpv has done it (or refused).
    Request set(const char* name, const char* value, std::function<void()> done = {});
    void set(const char* name, double value);
    void set(const char* name, bool value);
    // Its reply, if it has not come yet, is not wanted any more.
    void cancel(Request& request);
    // Its reply is still to come (not come, cancelled or gone stale).
    bool awaiting(const Request& request) const { return m_pending.contains(request.m_id); }

    // Each property observed gets a row of one table, in the `format` given: mpv's changes come
    // to the row's handler (std::monostate when the property has become unavailable).
    void observe(const char* name, MpvFormat::Kind format,
                 std::function<void(const MpvValue&)> changed);

    // Replace drops the playlist and plays the file at once; Append queues it after the entry
    // playing, for mpv to go on to without a gap. `replied` gets the new entry's playlist id,
    // nothing when mpv did not take it. False when mpv refused the request outright.
    enum class LoadMode { Replace, Append };
    bool loadFile(const QByteArray& path, LoadMode mode,
                  std::function<void(std::optional<qint64> entryId)> replied);
    void playNext();      // on to the entry queued
    void removeQueued();  // the second entry of the playlist, then what was played before it
    void clearPlaylist(); // the entries played before the one playing
    void stop();
    // An exact seek to `seconds` from the start.
    void seekTo(double seconds);
    // The file read anew from where it stands (not a seek of the user's).
    void seekInPlace();

    // The render API only (the video surface): nothing else calls mpv directly.
    const MpvLibrary& api() const { return m_api; }
    mpv_handle* handle() const { return m_handle; }

Q_SIGNALS:
    // mpv's events that tell how playback goes, as the playback session takes them.
    void playlistEvent(const PlaybackSession::Event& event);
    // The entry started last has been opened.
    void fileLoaded();
    void videoReconfigured();
    // An error line of mpv's, from its module `module` ("ao/alsa").
    void errorLogged(const QByteArray& module);
    // A batch of events has been read (the signals above and the replies came in it).
    void eventsRead();

private:
    MpvEngine(const MpvLibrary& api, mpv_handle* handle);
    using ValueReply = std::function<void(const MpvValue&)>;
    using EventReply = std::function<void(const mpv_event&)>;
    struct Pending {
        Lifetime lifetime;
        EventReply reply;
    };
    struct ObservedRow {
        const char* name;
        MpvFormat::Kind format;
        ValueReply changed;
    };

    Request getValue(const char* name, MpvFormat::Kind format, Lifetime lifetime, ValueReply reply);
    uint64_t expect(Lifetime lifetime, EventReply reply);
    void command(std::initializer_list<const char*> args);
    void dropFileRequests();
    void readEvents();
    void dispatch(const mpv_event& event);
    void reply(const mpv_event& event);
    static void onWakeup(void* self);
    // Numbers requests across engines: an engine's replies never answer another's requests.
    static inline uint64_t s_lastRequest = 0;

    const MpvLibrary& m_api;
    mpv_handle* m_handle;
    std::atomic<bool> m_readPending = false;
    bool m_abandoned = false;
    std::unordered_map<uint64_t, Pending> m_pending;
    std::vector<ObservedRow> m_observed; // a row's index + 1 is mpv's reply_userdata
};
