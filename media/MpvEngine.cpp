#include "media/MpvEngine.h"

#include "media/MpvLibrary.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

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
    //
    // While it opens a file FFmpeg decodes what it needs to know of each stream, the picture a
    // music file carries as its cover among them: a picture that claims 16000 x 16000 pixels in
    // a few hundred kilobytes is a quarter of a gigapixel to decode (seconds, and most of a
    // gigabyte). Only the decoders of sound and moving pictures are allowed there, none of a
    // still picture's (png, mjpeg, bmp, gif...); mpv's own decoders, which play the file, are
    // not bound by that list, and a stream whose decoder is not on it is still played.
    {"demuxer-lavf-o",
     "protocol_whitelist=[file],format_whitelist=[mpeg,mpegts,mpegvideo,mp3,avi,asf],"
     "codec_whitelist=[mp1,mp1float,mp2,mp2float,mp3,mp3float,mp3adu,mp3adufloat,wmav1,wmav2,"
     "wmapro,wmavoice,wmalossless,ac3,ac3_fixed,eac3,dca,aac,aac_fixed,aac_latm,vorbis,flac,"
     "pcm_s16le,pcm_s16be,pcm_u8,pcm_s24le,pcm_s32le,pcm_f32le,pcm_alaw,pcm_mulaw,pcm_dvd,"
     "pcm_bluray,adpcm_ms,adpcm_ima_wav,gsm_ms,truespeech,mpeg1video,mpeg2video,mpegvideo,"
     "mpeg4,msmpeg4v1,msmpeg4v2,msmpeg4,h263,h264,hevc,wmv1,wmv2,wmv3,vc1,cinepak,msvideo1,"
     "msrle,huffyuv,ffvhuff,indeo3,indeo4,indeo5,dvvideo,vp6,vp6f,vp8,theora,svq1,flv]"},
    // And what a decoder that plays the file takes on: no picture larger than 4096 x 4096
    // pixels, a cover's or a film's. Such a cover is not shown; the sound plays.
    {"vd-lavc-o", "max_pixels=16777216"},
    // FFmpeg's demuxers alone: mpv's own (Matroska, playlists, cue sheets, EDL, archives, picture
    // series, raw streams, discs) would open a file whatever the list above says.
    {"demuxer", "lavf"},
};

mpv_format mpvFormat(MpvFormat::Kind kind)
{
    switch (kind) {
    case MpvFormat::Double:
        return MPV_FORMAT_DOUBLE;
    case MpvFormat::Int64:
        return MPV_FORMAT_INT64;
    case MpvFormat::Flag:
        return MPV_FORMAT_FLAG;
    case MpvFormat::String:
        break;
    }
    return MPV_FORMAT_STRING;
}

MpvValue valueOf(const mpv_event_property& property)
{
    switch (property.format) {
    case MPV_FORMAT_DOUBLE:
        return *static_cast<const double*>(property.data);
    case MPV_FORMAT_INT64:
        return qint64(*static_cast<const int64_t*>(property.data));
    case MPV_FORMAT_FLAG:
        return *static_cast<const int*>(property.data) != 0;
    case MPV_FORMAT_STRING:
        return QString::fromUtf8(*static_cast<const char* const*>(property.data));
    default:
        return {}; // unavailable
    }
}

PlaybackSession::Event::EndReason endReason(int reason)
{
    using Event = PlaybackSession::Event;
    switch (reason) {
    case MPV_END_FILE_REASON_EOF:
        return Event::Eof;
    case MPV_END_FILE_REASON_STOP:
        return Event::Stop;
    case MPV_END_FILE_REASON_ERROR:
        return Event::Error;
    case MPV_END_FILE_REASON_REDIRECT:
        return Event::Redirect;
    default:
        return Event::Other;
    }
}

// The playlist entry id in a loadfile's reply; nothing when it failed.
std::optional<qint64> loadedEntryId(const mpv_event& reply)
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

// Hands one of mpv's log messages (warnings and errors; more with debug output on) to the logging
// category tembro.player.mpv.
void log(const mpv_event_log_message& message)
{
    // mpv's text ends in a line feed of its own.
    const QByteArray text = QByteArray(message.text).trimmed();
    const char* prefix = message.prefix;
    if (message.log_level <= MPV_LOG_LEVEL_WARN)
        qCWarning(lcMpv, "[%s] %s: %s", message.level, prefix, text.constData());
    else
        qCDebug(lcMpv, "[%s] %s: %s", message.level, prefix, text.constData());
}

} // namespace

std::unique_ptr<MpvEngine> MpvEngine::create(bool withVideoOutput, const Options& extra)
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
    // Made on a worker, it is used on the GUI thread: its replies are read there.
    engine->moveToThread(QCoreApplication::instance()->thread());
    return engine;
}

std::future<std::unique_ptr<MpvEngine>> MpvEngine::createAsync(bool withVideoOutput, Options extra,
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

MpvEngine::MpvEngine(const MpvLibrary& api, mpv_handle* handle)
    : m_api(api)
    , m_handle(handle)
{
}

MpvEngine::~MpvEngine()
{
    if (m_abandoned)
        return;
    // Clearing the callback waits for one that is running, so none can outlive this object.
    m_api.setWakeupCallback(m_handle, nullptr, nullptr);
    m_api.terminateDestroy(m_handle);
}

void MpvEngine::start()
{
    m_api.setWakeupCallback(m_handle, &MpvEngine::onWakeup, this);
    // Events that came while the engine started woke nobody.
    onWakeup(this);
}

void MpvEngine::abandon()
{
    m_api.setWakeupCallback(m_handle, nullptr, nullptr);
    m_abandoned = true;
    m_pending.clear();
    m_observed.clear();
}

void MpvEngine::onWakeup(void* self)
{
    // On mpv's threads: only post to the GUI thread, and only when no read is pending already,
    // so that a flood of events never floods the event queue.
    auto* engine = static_cast<MpvEngine*>(self);
    if (!engine->m_readPending.exchange(true))
        QMetaObject::invokeMethod(engine, &MpvEngine::readEvents, Qt::QueuedConnection);
}

void MpvEngine::readEvents()
{
    // Cleared first: a wakeup from here on posts the next read.
    m_readPending = false;
    while (!m_abandoned) {
        const mpv_event* event = m_api.waitEvent(m_handle, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        dispatch(*event);
    }
    if (!m_abandoned)
        Q_EMIT eventsRead();
}

void MpvEngine::dispatch(const mpv_event& event)
{
    using Event = PlaybackSession::Event;
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        // What was asked of the file before is not this one's.
        dropFileRequests();
        Q_EMIT playlistEvent(Event::started(
            static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id));
        break;
    case MPV_EVENT_FILE_LOADED:
        Q_EMIT fileLoaded();
        break;
    case MPV_EVENT_END_FILE: {
        const auto& end = *static_cast<const mpv_event_end_file*>(event.data);
        Q_EMIT playlistEvent(Event::ended(end.playlist_entry_id, endReason(end.reason)));
        break;
    }
    case MPV_EVENT_IDLE:
        Q_EMIT playlistEvent(Event::idle());
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        Q_EMIT playlistEvent(Event::restarted());
        break;
    case MPV_EVENT_VIDEO_RECONFIG:
        Q_EMIT videoReconfigured();
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        if (event.reply_userdata > 0 && event.reply_userdata <= m_observed.size()) {
            // A copy: the handler may leave this engine (and its table) to itself.
            const ValueReply changed = m_observed[event.reply_userdata - 1].changed;
            changed(valueOf(*static_cast<const mpv_event_property*>(event.data)));
        }
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_COMMAND_REPLY:
        reply(event);
        break;
    case MPV_EVENT_LOG_MESSAGE: {
        const auto& message = *static_cast<const mpv_event_log_message*>(event.data);
        log(message);
        // mpv tells of a failing output only in its log, from the output's own module.
        if (message.log_level <= MPV_LOG_LEVEL_ERROR)
            Q_EMIT errorLogged(QByteArray(message.prefix));
        break;
    }
    default:
        break;
    }
}

void MpvEngine::reply(const mpv_event& event)
{
    const auto pending = m_pending.find(event.reply_userdata);
    if (pending == m_pending.end())
        return; // none wanted, cancelled or stale
    const EventReply reply = std::move(pending->second.reply);
    m_pending.erase(pending);
    reply(event);
}

uint64_t MpvEngine::expect(Lifetime lifetime, EventReply reply)
{
    const uint64_t id = ++s_lastRequest;
    m_pending.emplace(id, Pending{lifetime, std::move(reply)});
    return id;
}

void MpvEngine::cancel(Request& request)
{
    m_pending.erase(request.m_id);
    request = Request();
}

void MpvEngine::dropFileRequests()
{
    std::erase_if(m_pending,
                  [](const auto& entry) { return entry.second.lifetime == Lifetime::File; });
}

MpvEngine::Request MpvEngine::getValue(const char* name, MpvFormat::Kind format, Lifetime lifetime,
                                       ValueReply reply)
{
    const uint64_t id = expect(lifetime, [reply = std::move(reply)](const mpv_event& event) {
        reply(event.error < 0 ? MpvValue()
                              : valueOf(*static_cast<const mpv_event_property*>(event.data)));
    });
    if (m_api.getPropertyAsync(m_handle, id, name, mpvFormat(format)) < 0) {
        m_pending.erase(id);
        return {};
    }
    return Request(id);
}

void MpvEngine::observe(const char* name, MpvFormat::Kind format, ValueReply changed)
{
    m_observed.push_back({name, format, std::move(changed)});
    m_api.observeProperty(m_handle, m_observed.size(), name, mpvFormat(format));
}

MpvEngine::Request MpvEngine::set(const char* name, const char* value, std::function<void()> done)
{
    const uint64_t id =
        done ? expect(Lifetime::Run, [done = std::move(done)](const mpv_event&) { done(); }) : 0;
    m_api.setPropertyAsync(m_handle, id, name, MPV_FORMAT_STRING, &value);
    return Request(id);
}

void MpvEngine::set(const char* name, double value)
{
    m_api.setPropertyAsync(m_handle, 0, name, MPV_FORMAT_DOUBLE, &value);
}

void MpvEngine::set(const char* name, bool value)
{
    int flag = value ? 1 : 0;
    m_api.setPropertyAsync(m_handle, 0, name, MPV_FORMAT_FLAG, &flag);
}

bool MpvEngine::loadFile(const QByteArray& path, LoadMode mode,
                         std::function<void(std::optional<qint64>)> replied)
{
    if (mode == LoadMode::Replace)
        dropFileRequests();
    const uint64_t id =
        expect(Lifetime::Run, [replied = std::move(replied)](const mpv_event& event) {
            replied(loadedEntryId(event));
        });
    const char* args[] = {"loadfile", path.constData(),
                          mode == LoadMode::Replace ? "replace" : "append", nullptr};
    if (m_api.commandAsync(m_handle, id, args) < 0) {
        m_pending.erase(id);
        return false;
    }
    return true;
}

void MpvEngine::command(std::initializer_list<const char*> args)
{
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    // Refused outright only when the replies pile up unread (a thousand of them).
    if (m_api.commandAsync(m_handle, 0, argv.data()) < 0)
        qCWarning(lcEngine) << "mpv refused the command" << argv.front();
}

void MpvEngine::playNext()
{
    dropFileRequests();
    command({"playlist-next"});
}

void MpvEngine::removeQueued()
{
    command({"playlist-remove", "1"});
    command({"playlist-clear"});
}

void MpvEngine::clearPlaylist()
{
    command({"playlist-clear"});
}

void MpvEngine::stop()
{
    dropFileRequests();
    command({"stop"});
}

void MpvEngine::seekTo(double seconds)
{
    // mpv counts a negative absolute position from the end: before the start is the start.
    const QByteArray target = QByteArray::number(std::max(0.0, seconds), 'f', 6);
    command({"seek", target.constData(), "absolute+exact"});
}

void MpvEngine::seekInPlace()
{
    command({"seek", "0", "relative+exact"});
}
