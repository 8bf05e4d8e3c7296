/*
 * Describes every published MPRIS property as a row of one table (interface, name, how changes are
 * told, and a reader over the window, player and track) and keeps the value last told for each
 * row. The constructor reads every row once; value() answers a lookup by name from that store,
 * reading the position anew; update() rereads the rows told on change and returns those that
 * differ, grouped by interface, for PropertiesChanged. Rows and stored values share indexes.
 */
#include "desktop/MprisProperties.h"

#include "desktop/MprisTrack.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"

#include <cmath>
#include <iterator>

const QString MprisProperties::RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString MprisProperties::PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

namespace {

using Sources = MprisProperties::Sources;

enum class Told {
    WhenChanged, // in PropertiesChanged, whenever its value differs from the one told last
    WhenAsked,   // never told: it changes all the time, and a desktop asks for it
};

// One row; read is a plain function pointer, so only readers without captures, like the lambdas
// below, fit.
struct Property {
    const QString* interface;
    const char* name;
    Told told;
    QVariant (*read)(const Sources&);
};

QVariant playbackStatus(const Sources& s)
{
    // Read on every step of the position: only what the player knows, never the engine.
    if (s.player.isPlaying())
        return QStringLiteral("Playing");
    // Paused before any file has begun playing counts as Stopped.
    if (s.player.isPaused() && s.player.playbackBegun())
        return QStringLiteral("Paused");
    return QStringLiteral("Stopped");
}

// Short names for the two interface strings; the table keeps their addresses, and update() groups
// changes by the string they point to.
const QString& root = MprisProperties::RootInterface;
const QString& player = MprisProperties::PlayerInterface;

// The folder always loops, in the list's own order, at the files' own speed; a request for any
// other order or speed is ignored, as MPRIS allows. Pause and PlayPause act whenever Play would:
// with nothing loaded, PlayPause starts the first entry.
const Property table[] = {
    {&root, "CanQuit", Told::WhenChanged, [](const Sources&) { return QVariant(true); }},
    {&root, "CanRaise", Told::WhenChanged, [](const Sources&) { return QVariant(true); }},
    {&root, "HasTrackList", Told::WhenChanged, [](const Sources&) { return QVariant(false); }},
    {&root, "Identity", Told::WhenChanged,
     [](const Sources&) { return QVariant(QStringLiteral("Tembro Player XP")); }},
    {&root, "DesktopEntry", Told::WhenChanged,
     [](const Sources&) { return QVariant(QStringLiteral("tembro-player")); }},
    // What OpenUri accepts: local files and folders.
    {&root, "SupportedUriSchemes", Told::WhenChanged,
     [](const Sources&) { return QVariant(QStringList{QStringLiteral("file")}); }},
    // The desktop entry's MimeType list (resources/tembro-player.desktop), in its order.
    {&root, "SupportedMimeTypes", Told::WhenChanged,
     [](const Sources&) {
         return QVariant(
             QStringList{QStringLiteral("audio/mpeg"), QStringLiteral("audio/mp2"),
                         QStringLiteral("video/mpeg"), QStringLiteral("video/x-msvideo"),
                         QStringLiteral("audio/x-ms-wma"), QStringLiteral("application/x-riff"),
                         QStringLiteral("x-content/video-vcd")});
     }},
    {&player, "PlaybackStatus", Told::WhenChanged, playbackStatus},
    {&player, "LoopStatus", Told::WhenChanged,
     [](const Sources&) { return QVariant(QStringLiteral("Playlist")); }},
    {&player, "Shuffle", Told::WhenChanged, [](const Sources&) { return QVariant(false); }},
    {&player, "Rate", Told::WhenChanged, [](const Sources&) { return QVariant(1.0); }},
    {&player, "MinimumRate", Told::WhenChanged, [](const Sources&) { return QVariant(1.0); }},
    {&player, "MaximumRate", Told::WhenChanged, [](const Sources&) { return QVariant(1.0); }},
    {&player, "Metadata", Told::WhenChanged,
     [](const Sources& s) { return QVariant(s.track.metadata()); }},
    {&player, "Volume", Told::WhenChanged,
     [](const Sources& s) { return QVariant(s.player.volume() / 100.0); }},
    {&player, "Position", Told::WhenAsked,
     [](const Sources& s) {
         // An unknown position counts as 0 and one slightly below 0 is clamped: -0.02 s gives 0,
         // 1.5 s gives 1500000.
         return QVariant(
             MprisProperties::microseconds(std::max(0.0, s.player.CurrentPosition().value_or(0))));
     }},
    {&player, "CanGoNext", Told::WhenChanged,
     [](const Sources& s) { return QVariant(s.window.wouldAct(RemoteCommand::Next)); }},
    {&player, "CanGoPrevious", Told::WhenChanged,
     [](const Sources& s) { return QVariant(s.window.wouldAct(RemoteCommand::Previous)); }},
    {&player, "CanPlay", Told::WhenChanged,
     [](const Sources& s) { return QVariant(s.window.wouldAct(RemoteCommand::Play)); }},
    {&player, "CanPause", Told::WhenChanged,
     [](const Sources& s) { return QVariant(s.window.wouldAct(RemoteCommand::PlayPause)); }},
    {&player, "CanSeek", Told::WhenChanged,
     [](const Sources& s) { return QVariant(s.window.wouldAct(RemoteCommand::Seek)); }},
    {&player, "CanControl", Told::WhenChanged, [](const Sources&) { return QVariant(true); }},
};

} // namespace

// Reads each row once, in table order, so m_told[row] belongs to table[row]; a WhenAsked row also
// gets a value here that value() never returns.
MprisProperties::MprisProperties(Sources sources)
    : m_sources(sources)
{
    for (const Property& property : table)
        m_told.append(property.read(m_sources));
}

QVariant MprisProperties::value(const QString& name) const
{
    // A linear search by name; m_told has one entry per table row, so one index serves both.
    for (qsizetype row = 0; row < m_told.size(); ++row) {
        const Property& property = table[row];
        if (name == QLatin1String(property.name))
            return property.told == Told::WhenAsked ? property.read(m_sources) : m_told[row];
    }
    return {};
}

QHash<QString, QVariantMap> MprisProperties::update()
{
    QHash<QString, QVariantMap> changed;
    for (qsizetype row = 0; row < m_told.size(); ++row) {
        const Property& property = table[row];
        // WhenAsked rows are never compared or told, whatever they read.
        if (property.told != Told::WhenChanged)
            continue;
        QVariant now = property.read(m_sources);
        // QVariant equality decides a change: a value that reads the same again, such as an
        // unchanged Metadata map, is not told twice.
        if (now != m_told[row]) {
            changed[*property.interface].insert(QLatin1String(property.name), now);
            // Stored only once told, so the next update compares against what the desktop last
            // heard.
            m_told[row] = std::move(now);
        }
    }
    return changed;
}

qlonglong MprisProperties::microseconds(double seconds)
{
    // Rounded to the nearest microsecond rather than cut: 1.2345678 s gives 1234568.
    return static_cast<qlonglong>(std::llround(seconds * 1e6));
}
