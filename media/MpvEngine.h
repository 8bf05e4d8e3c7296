#pragma once

#include "media/MpvLibrary.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <future>
#include <memory>
#include <optional>

// Owns the mpv handle for the whole run. Its lifetime ends with the wakeup callback cleared and
// the core terminated; the render context must be gone by then (VideoSurface frees it first).
class MpvEngine {
public:
    // Creates and initialises a locked-down core; nullptr when libmpv is missing or refuses.
    static std::unique_ptr<MpvEngine> create(bool withVideoOutput,
                                             const QList<QPair<QByteArray, QByteArray>>& extra);
    // The same on a worker thread: loading libmpv and its libraries and starting the core take
    // far longer than a window's first frame. `thenOnWorker` runs on that worker once the engine
    // is made, before the future is ready (more slow loading, or a post to the GUI thread).
    static std::future<std::unique_ptr<MpvEngine>>
    createAsync(bool withVideoOutput, QList<QPair<QByteArray, QByteArray>> extra,
                std::function<void()> thenOnWorker);
    ~MpvEngine();
    MpvEngine(const MpvEngine&) = delete;
    MpvEngine& operator=(const MpvEngine&) = delete;

    const MpvLibrary& api() const { return m_api; }
    mpv_handle* handle() const { return m_handle; }

    // The wakeup callback runs on mpv's threads; it must only post to the GUI thread.
    void setWakeup(std::function<void()> wakeup);

    // The window's thread draws mpv's frames, and mpv's video output waits on that drawing while
    // the core waits on the video output (at every change of file, for one). A call that waited
    // on the core from this thread would then hold both up for mpv's 200 ms timeout, so commands
    // and settings are handed over without waiting; their results come as reply events carrying
    // `reply` (0: none wanted). The client API keeps the right to reorder such requests; libmpv
    // runs them from one queue, in the order they were made, and the player relies on that (a
    // stop, then a load; clearing the playlist, then queueing the next entry). That holds for
    // the commands used here, which finish inside that queue, not for those mpv runs on a thread
    // of their own (subprocess, sub-add, loadlist).

    // Replace drops the playlist and plays the file at once; Append queues it after the entry
    // playing, for mpv to go on to without a gap.
    enum class LoadMode { Replace, Append };
    // loadfile; the new entry's playlist id comes with the reply (see loadedEntryId). False when
    // mpv refused the request outright.
    bool loadFile(const QByteArray& path, LoadMode mode, uint64_t reply);
    // The playlist entry id in a loadfile's MPV_EVENT_COMMAND_REPLY; nothing when it failed.
    static std::optional<qint64> loadedEntryId(const mpv_event& reply);
    void command(std::initializer_list<const char*> args);
    // `reply`, when not 0, comes back with mpv's MPV_EVENT_SET_PROPERTY_REPLY once it is set.
    void setString(const char* name, const char* value, uint64_t reply = 0);
    void setDouble(const char* name, double value);
    void setFlag(const char* name, bool value);

    // An exact seek to `seconds` from the start, without waiting.
    void seekTo(double seconds);
    // Asks without waiting: the value comes as MPV_EVENT_GET_PROPERTY_REPLY carrying `reply`.
    void requestDouble(const char* name, uint64_t reply) const;
    void requestString(const char* name, uint64_t reply) const;
    void observe(const char* name, mpv_format format);
    // Hands one of mpv's log messages (warnings and errors; more with debug output on) to the
    // logging category tembro.player.mpv.
    static void log(const mpv_event_log_message& message);
    // An error of the sound output `output` (as current-ao names it), not of another one that
    // mpv only tries while it chooses.
    static bool isSoundOutputError(const mpv_event_log_message& message, const QByteArray& output);

private:
    MpvEngine(const MpvLibrary& api, mpv_handle* handle)
        : m_api(api)
        , m_handle(handle)
    {
    }
    static void onWakeup(void* self);

    const MpvLibrary& m_api;
    mpv_handle* m_handle;
    std::function<void()> m_wakeup;
};
