#include "media/MpvEngine.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcEngine, "tembro.player.engine")
// mpv's own warnings and errors; quiet unless asked for
// (QT_LOGGING_RULES="tembro.player.mpv.warning=true"). With debug output on, mpv's verbose messages
// come too.
Q_LOGGING_CATEGORY(lcMpv, "tembro.player.mpv", QtCriticalMsg)

namespace {

// The player is locked down: no user configuration, no scripts, no network helpers, no keyboard
// or mouse bindings of its own, and a media file can make it open no other file.
const QList<QPair<QByteArray, QByteArray>> lockedDownOptions = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-cursor", "no"},
    {"input-terminal", "no"},
    {"terminal", "no"},
    {"load-unsafe-playlists", "no"},
    {"access-references", "no"},
    {"ordered-chapters", "no"},
    {"sub-auto", "no"},
    {"audio-file-auto", "no"},
    {"cover-art-auto", "no"},
    {"resume-playback", "no"},
    {"save-position-on-quit", "no"},
    {"idle", "yes"},
    {"keep-open", "no"},
    {"osd-level", "0"},
    // No hardware decoding.
    {"hwdec", "no"},
    // Nor the graphics drivers' decoders, which mpv would otherwise probe for the picture.
    {"gpu-hwdec-interop", "no"},
    // Frames come to the picture's surface when they are due, not 50 ms early for it to wait
    // on: that wait would block the window's thread.
    {"video-timing-offset", "0"},
    // Forward and Rewind move by exactly 15 s, not to the nearest key frame.
    {"hr-seek", "yes"},
    // Without a sound device mpv would end files with an error instead of playing them.
    {"audio-fallback-to-null", "yes"},
    // Without one, the null output plays in real time through a pretend device buffer of 0.2 s
    // that mpv's sound thread tops up every quarter of it. A file's sound is found to have ended
    // only at one of those wake-ups, up to 50 ms late, and with pictures mpv starts the next
    // file only then: the loop held each file's last frame some 30 ms too long. A quarter of
    // 30 ms finds the end within 7.5 ms and still leaves the thread over 20 ms to be late.
    {"ao-null-buffer", "0.03"},
    // Local files only, read by the demuxers the playlist's formats need: FFmpeg would otherwise
    // take a stream description (SDP) named as media and listen on UDP ports for what it names.
    // mpeg, mpegts and mpegvideo: .dat, .mpe and other MPEG streams; mp3: .mp3, .mp2, .mpa;
    // avi; asf: .wma.
    {"demuxer-lavf-o",
     "protocol_whitelist=[file],format_whitelist=[mpeg,mpegts,mpegvideo,mp3,avi,asf]"},
    // FFmpeg's demuxers alone: mpv's own (Matroska, playlists, cue sheets, EDL, archives, picture
    // series, raw streams, discs) would open a file whatever the list above says.
    {"demuxer", "lavf"},
};

} // namespace

std::unique_ptr<MpvEngine> MpvEngine::create(bool withVideoOutput,
                                             const QList<QPair<QByteArray, QByteArray>>& extra)
{
    const MpvLibrary* api = MpvLibrary::get();
    if (!api)
        return nullptr;
    // mpv insists on the C numeric locale, which main() sets once before any thread runs.
    mpv_handle* handle = api->create();
    if (!handle) {
        qCWarning(lcEngine) << "mpv refused to be created (is LC_NUMERIC \"C\"?)";
        return nullptr;
    }
    std::unique_ptr<MpvEngine> engine(new MpvEngine(*api, handle));
    auto set = [&](const QByteArray& name, const QByteArray& value) {
        if (api->setOptionString(handle, name.constData(), value.constData()) < 0)
            qCWarning(lcEngine) << "option refused:" << name << value;
    };
    for (const auto& [name, value] : lockedDownOptions)
        set(name, value);
    set("vo", withVideoOutput ? "libmpv" : "null");
    for (const auto& [name, value] : extra)
        set(name, value);
    if (api->initialize(handle) < 0) {
        qCWarning(lcEngine) << "mpv refused to start";
        return nullptr;
    }
    api->requestLogMessages(handle, lcMpv().isDebugEnabled() ? "v" : "warn");
    return engine;
}

std::future<std::unique_ptr<MpvEngine>>
MpvEngine::createAsync(bool withVideoOutput, QList<QPair<QByteArray, QByteArray>> extra,
                       std::function<void()> thenOnWorker)
{
    return std::async(std::launch::async,
                      [withVideoOutput, extra = std::move(extra), then = std::move(thenOnWorker)] {
                          std::unique_ptr<MpvEngine> engine = create(withVideoOutput, extra);
                          if (then)
                              then();
                          return engine;
                      });
}

MpvEngine::~MpvEngine()
{
    // Clearing the callback waits for one that is running, so none can outlive this object.
    m_api.setWakeupCallback(m_handle, nullptr, nullptr);
    m_api.terminateDestroy(m_handle);
}

void MpvEngine::setWakeup(std::function<void()> wakeup)
{
    m_wakeup = std::move(wakeup);
    m_api.setWakeupCallback(m_handle, &MpvEngine::onWakeup, this);
}

void MpvEngine::onWakeup(void* self)
{
    static_cast<MpvEngine*>(self)->m_wakeup();
}

bool MpvEngine::loadFile(const QByteArray& path, LoadMode mode, uint64_t reply)
{
    const char* args[] = {"loadfile", path.constData(),
                          mode == LoadMode::Replace ? "replace" : "append", nullptr};
    return m_api.commandAsync(m_handle, reply, args) >= 0;
}

std::optional<qint64> MpvEngine::loadedEntryId(const mpv_event& reply)
{
    if (reply.event_id != MPV_EVENT_COMMAND_REPLY || reply.error < 0)
        return std::nullopt;
    const mpv_node& result = static_cast<const mpv_event_command*>(reply.data)->result;
    if (result.format != MPV_FORMAT_NODE_MAP)
        return std::nullopt;
    const mpv_node_list* map = result.u.list;
    for (int i = 0; i < map->num; ++i) {
        if (std::strcmp(map->keys[i], "playlist_entry_id") == 0 &&
            map->values[i].format == MPV_FORMAT_INT64)
            return map->values[i].u.int64;
    }
    return std::nullopt;
}

void MpvEngine::command(std::initializer_list<const char*> args)
{
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    // Refused outright only when the replies pile up unread (a thousand of them).
    if (m_api.commandAsync(m_handle, 0, argv.data()) < 0)
        qCWarning(lcEngine) << "mpv refused the command" << argv.front();
}

void MpvEngine::setString(const char* name, const char* value, uint64_t reply)
{
    m_api.setPropertyAsync(m_handle, reply, name, MPV_FORMAT_STRING, &value);
}

void MpvEngine::setDouble(const char* name, double value)
{
    m_api.setPropertyAsync(m_handle, 0, name, MPV_FORMAT_DOUBLE, &value);
}

void MpvEngine::setFlag(const char* name, bool value)
{
    int flag = value ? 1 : 0;
    m_api.setPropertyAsync(m_handle, 0, name, MPV_FORMAT_FLAG, &flag);
}

void MpvEngine::seekTo(double seconds)
{
    // mpv counts a negative absolute position from the end: before the start is the start.
    const QByteArray target = QByteArray::number(std::max(0.0, seconds), 'f', 6);
    command({"seek", target.constData(), "absolute+exact"});
}

void MpvEngine::requestDouble(const char* name, uint64_t reply) const
{
    m_api.getPropertyAsync(m_handle, reply, name, MPV_FORMAT_DOUBLE);
}

void MpvEngine::requestString(const char* name, uint64_t reply) const
{
    m_api.getPropertyAsync(m_handle, reply, name, MPV_FORMAT_STRING);
}

void MpvEngine::log(const mpv_event_log_message& message)
{
    // mpv's text ends in a line feed of its own.
    const QByteArray text = QByteArray(message.text).trimmed();
    const char* prefix = message.prefix;
    if (message.log_level <= MPV_LOG_LEVEL_WARN)
        qCWarning(lcMpv, "[%s] %s: %s", message.level, prefix, text.constData());
    else
        qCDebug(lcMpv, "[%s] %s: %s", message.level, prefix, text.constData());
}

bool MpvEngine::isSoundOutputError(const mpv_event_log_message& message, const QByteArray& output)
{
    // mpv tells of a failing output only in its log, from the output's own module ("ao/alsa").
    return message.log_level <= MPV_LOG_LEVEL_ERROR && !output.isEmpty() &&
           QByteArray(message.prefix) == "ao/" + output;
}

void MpvEngine::observe(const char* name, mpv_format format)
{
    m_api.observeProperty(m_handle, 0, name, format);
}
