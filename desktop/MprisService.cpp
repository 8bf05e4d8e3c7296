#include "desktop/MprisService.h"

#include "desktop/EmbeddedCover.h"
#include "desktop/MprisPlayerAdaptor.h"
#include "desktop/MprisRootAdaptor.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

#include <cmath>

const QString MprisService::ServiceName = QStringLiteral("org.mpris.MediaPlayer2.tembro_player");
const QString MprisService::ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

namespace {

constexpr double MicrosecondsPerSecond = 1e6;
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

qlonglong toMicroseconds(double seconds)
{
    return static_cast<qlonglong>(std::llround(seconds * MicrosecondsPerSecond));
}

} // namespace

MprisService::MprisService(Form1& window, QDBusConnection bus)
    : m_window(window)
    , m_player(*window.MediaPlayer1)
    , m_bus(std::move(bus))
{
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    connect(&m_player, &MediaPlayer::fileNameChanged, this, &MprisService::onFileNameChanged);
    connect(&m_player, &MediaPlayer::playbackStarted, this, &MprisService::onPlaybackStarted);
    connect(&m_player, &MediaPlayer::durationChanged, this, &MprisService::onDurationChanged);
    connect(&m_player, &MediaPlayer::seekCompleted, this, &MprisService::onSeekCompleted);
    const auto changed = [this] { announce(); };
    connect(&m_player, &MediaPlayer::pausedChanged, this, changed);
    connect(&m_player, &MediaPlayer::EndOfStream, this, changed);
    connect(&m_player, &MediaPlayer::volumeChanged, this, changed);
    // Also the sign of a stop: the position drops to 0.
    connect(&m_player, &MediaPlayer::positionChanged, this, changed);
    connect(&m_window, &Form1::playlistChanged, this, changed);
    m_track.startNew(m_player.FileName());
    m_state = stateNow();
}

MprisService::~MprisService()
{
    if (!m_registeredName.isEmpty()) {
        m_bus.unregisterService(m_registeredName);
        m_bus.unregisterObject(ObjectPath);
    }
}

bool MprisService::registerOnBus()
{
    // The object first: a desktop that sees the name calls it at once.
    if (!m_bus.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors))
        return false;
    const QString ownName = ServiceName + QStringLiteral(".instance") +
                            QString::number(QCoreApplication::applicationPid());
    for (const QString& name : {ServiceName, ownName}) {
        if (m_bus.registerService(name)) {
            m_registeredName = name;
            return true;
        }
    }
    m_bus.unregisterObject(ObjectPath);
    return false;
}

void MprisService::raise()
{
    if (m_window.isMinimized())
        m_window.showNormal();
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void MprisService::quit()
{
    // After the answer to the call has gone out: the exit steps end the program at once.
    QTimer::singleShot(0, &m_window,
                       [window = &m_window] { window->runRemoteCommand(RemoteCommand::Exit); });
}

void MprisService::next()
{
    m_window.runRemoteCommand(RemoteCommand::Next);
}

void MprisService::previous()
{
    m_window.runRemoteCommand(RemoteCommand::Previous);
}

void MprisService::play()
{
    m_window.runRemoteCommand(RemoteCommand::Play);
}

void MprisService::pause()
{
    m_window.runRemoteCommand(RemoteCommand::Pause);
}

void MprisService::playPause()
{
    m_window.runRemoteCommand(RemoteCommand::PlayPause);
}

void MprisService::stop()
{
    m_window.runRemoteCommand(RemoteCommand::Stop);
}

void MprisService::seek(qlonglong offsetUs)
{
    m_window.runRemoteCommand(RemoteCommand::Seek, offsetUs / MicrosecondsPerSecond);
}

void MprisService::setPosition(const QDBusObjectPath& trackId, qlonglong positionUs)
{
    // A position meant for another file, or outside this one, is ignored.
    if (trackId != this->trackId() || positionUs < 0 || !m_player.CurrentPosition())
        return;
    const double target = positionUs / MicrosecondsPerSecond;
    if (const auto length = m_track.lengthSeconds(); length && target > *length)
        return;
    m_window.runRemoteCommand(RemoteCommand::SetPosition, target);
}

void MprisService::openUri(const QString&)
{
    // The program plays what its own lists show, never a name given from outside.
    if (calledFromDBus())
        sendErrorReply(QDBusError::NotSupported,
                       QStringLiteral("Tembro Player XP plays the files its lists show"));
}

QString MprisService::statusNow() const
{
    // Asked on every step of the position: only what the player knows, never the engine.
    if (m_player.isPlaying())
        return QStringLiteral("Playing");
    if (m_player.isPaused() && m_player.playbackBegun())
        return QStringLiteral("Paused");
    return QStringLiteral("Stopped");
}

MprisService::State MprisService::stateNow() const
{
    State state;
    state.status = statusNow();
    state.volume = m_player.volume() / 100.0;
    state.canSeek = m_window.wouldAct(RemoteCommand::Seek);
    state.canGoNext = m_window.wouldAct(RemoteCommand::Next);
    state.canGoPrevious = m_window.wouldAct(RemoteCommand::Previous);
    state.canPlay = m_window.wouldAct(RemoteCommand::Play);
    return state;
}

qlonglong MprisService::position() const
{
    return toMicroseconds(std::max(0.0, m_player.CurrentPosition().value_or(0)));
}

void MprisService::setVolume(double volume)
{
    m_window.runRemoteCommand(RemoteCommand::Volume, volume);
}

// A new name: a new track, whose length and tags are not known until it plays (the player
// still tells the last file's until then).
void MprisService::onFileNameChanged(const QString& name)
{
    m_trackBegan = false;
    m_coverRead = false;
    m_cover.remove(); // the last file's cover is shown no longer
    announce(m_track.startNew(name));
}

// Its length and tags are asked of the engine: at a join without a gap the player still holds
// the last file's.
void MprisService::onPlaybackStarted()
{
    m_trackBegan = true;
    m_trackInfo.ask([this](const TrackInfoQuery::Info& info) { onTrackInfoKnown(info); });
    announce();
}

void MprisService::onTrackInfoKnown(const TrackInfoQuery::Info& info)
{
    if (!m_trackBegan)
        return;
    bool changed = m_track.setLength(info.length);
    changed |= m_track.setTags(info.tags);
    if (!std::exchange(m_coverRead, true))
        changed |= m_track.setArtUrl(coverUrlNow());
    announce(changed);
}

void MprisService::onDurationChanged(double seconds)
{
    // Unknown again once the file is stopped: its length stays what it was, as the bar shows it.
    if (m_trackBegan && seconds > 0)
        announce(m_track.setLength(seconds));
}

QString MprisService::coverUrlNow()
{
    const std::optional<EmbeddedCover> cover = EmbeddedCover::fromFile(m_track.fileName());
    return cover ? m_cover.show(*cover) : QString();
}

// Where the seek really landed, as the engine tells it: a seek past the end goes on to another
// file instead, and the Metadata change tells of that.
void MprisService::onSeekCompleted(double seconds)
{
    announce();
    // An mp3's first samples may lie a little before 0; the desktop knows no such positions.
    if (!m_registeredName.isEmpty())
        Q_EMIT seeked(toMicroseconds(std::max(0.0, seconds)));
}

void MprisService::announce(bool metadataChanged)
{
    const State now = stateNow();
    QVariantMap changed;
    if (metadataChanged)
        changed.insert(QStringLiteral("Metadata"), m_track.metadata());
    const auto compare = [&](const char* name, const QVariant& before, const QVariant& after) {
        if (before != after)
            changed.insert(QLatin1String(name), after);
    };
    compare("PlaybackStatus", m_state.status, now.status);
    compare("Volume", m_state.volume, now.volume);
    compare("CanSeek", m_state.canSeek, now.canSeek);
    compare("CanGoNext", m_state.canGoNext, now.canGoNext);
    compare("CanGoPrevious", m_state.canGoPrevious, now.canGoPrevious);
    compare("CanPlay", m_state.canPlay, now.canPlay);
    m_state = now;
    if (changed.isEmpty() || m_registeredName.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << PlayerInterface << changed << QStringList();
    m_bus.send(signal);
}
