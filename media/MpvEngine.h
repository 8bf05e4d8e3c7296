#pragma once

#include "media/MpvLibrary.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

// Owns the mpv handle for the whole run. Its lifetime ends with the wakeup callback cleared and
// the core terminated; the render context must be gone by then (VideoSurface frees it first).
class MpvEngine {
public:
    // Creates and initialises a locked-down core; nullptr when libmpv is missing or refuses.
    static std::unique_ptr<MpvEngine> create(bool withVideoOutput,
                                             const QList<QPair<QByteArray, QByteArray>>& extra);
    ~MpvEngine();
    MpvEngine(const MpvEngine&) = delete;
    MpvEngine& operator=(const MpvEngine&) = delete;

    const MpvLibrary& api() const { return m_api; }
    mpv_handle* handle() const { return m_handle; }

    // The wakeup callback runs on mpv's threads; it must only post to the GUI thread.
    void setWakeup(std::function<void()> wakeup);

    // Replace drops the playlist and plays the file at once; Append queues it after the entry
    // playing, for mpv to go on to without a gap.
    enum class LoadMode { Replace, Append };
    // loadfile; returns the playlist entry id of the new entry, or nothing on failure.
    std::optional<qint64> loadFile(const QByteArray& path, LoadMode mode = LoadMode::Replace);
    bool command(std::initializer_list<const char*> args);
    bool setString(const char* name, const char* value);
    bool setDouble(const char* name, double value);
    bool setFlag(const char* name, bool value);
    std::optional<double> getDouble(const char* name) const;
    // Asks without waiting: the value comes as MPV_EVENT_GET_PROPERTY_REPLY carrying `reply`.
    void requestDouble(const char* name, uint64_t reply) const;
    std::optional<qint64> getInt64(const char* name) const;
    void observe(const char* name, mpv_format format);
    // Hands one of mpv's log messages (warnings and errors; more with debug output on) to the
    // logging category tembro.player.mpv.
    static void log(const mpv_event_log_message& message);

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
