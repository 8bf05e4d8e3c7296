#include "desktop/MprisService.h"

#include "base/LocalFiles.h"

#include "desktop/MprisPlayerAdaptor.h"
#include "desktop/MprisRootAdaptor.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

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
    const auto changed = [this] { announceChanges(); };
    connect(&m_player, &MediaPlayer::playbackStarted, this, changed);
    connect(&m_player, &MediaPlayer::pausedChanged, this, changed);
    connect(&m_player, &MediaPlayer::durationChanged, this, changed);
    connect(&m_player, &MediaPlayer::EndOfStream, this, changed);
    // Also the sign of a stop and of a name handed over: the position drops to 0.
    connect(&m_player, &MediaPlayer::positionChanged, this, changed);
    connect(&m_player, &MediaPlayer::volumeChanged, this, [this](int percent, bool) {
        m_volume = percent / 100.0;
        announceChanges();
    });
    connect(&m_window, &Form1::playlistChanged, this, changed);
    noteTrack();
    m_metadata = metadataOfTrack();
    m_announced = current();
    m_lastSeek = m_player.lastRequestedPosition();
}

MprisService::~MprisService()
{
    if (!m_registeredName.isEmpty()) {
        m_bus.unregisterObject(ObjectPath);
        m_bus.unregisterService(m_registeredName);
    }
}

bool MprisService::registerOnBus()
{
    const QString ownName = ServiceName + QStringLiteral(".instance") +
                            QString::number(QCoreApplication::applicationPid());
    for (const QString& name : {ServiceName, ownName}) {
        if (m_bus.registerService(name)) {
            m_registeredName = name;
            break;
        }
    }
    if (m_registeredName.isEmpty())
        return false;
    if (!m_bus.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors)) {
        m_bus.unregisterService(std::exchange(m_registeredName, QString()));
        return false;
    }
    return true;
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
    if (const auto length = lengthSeconds(); length && target > *length)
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

// Every move of the position asked of the player, ours or the window's (Forward, Rewind), is
// told to the desktop: its position display jumps with it.
void MprisService::noteSeek()
{
    const std::optional<double> requested = m_player.lastRequestedPosition();
    if (!requested || requested == m_lastSeek)
        return;
    m_lastSeek = requested;
    Q_EMIT seeked(toMicroseconds(*requested));
}

std::optional<double> MprisService::lengthSeconds() const
{
    const double length = m_player.duration();
    if (length > 0 && std::isfinite(length))
        return length;
    return std::nullopt;
}

QString MprisService::playbackStatus() const
{
    // Asked on every frame: what the player knows costs nothing, the engine is asked only
    // while nothing plays.
    if (m_player.isPlaying())
        return QStringLiteral("Playing");
    if (m_player.isPaused() && m_player.CurrentPosition())
        return QStringLiteral("Paused");
    return QStringLiteral("Stopped");
}

QDBusObjectPath MprisService::trackId() const
{
    if (m_fileName.isEmpty())
        return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    return QDBusObjectPath(
        QStringLiteral("/org/tembro/TembroPlayer/track/%1").arg(m_trackNumber));
}

QVariantMap MprisService::metadata() const
{
    return m_metadata;
}

// The URL of the file's own bytes, so that a name that is not UTF-8 still names the file.
QString MprisService::fileUrl(const QString& path)
{
    const QByteArray bytes = LocalFiles::encode(LocalFiles::absolutePath(path));
    return QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(bytes, "/"));
}

QVariantMap MprisService::metadataOfTrack() const
{
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId()));
    if (m_fileName.isEmpty())
        return map;
    if (const auto length = lengthSeconds())
        map.insert(QStringLiteral("mpris:length"), toMicroseconds(*length));
    // The bare file name, as the window's title shows it.
    map.insert(QStringLiteral("xesam:title"),
               LocalFiles::displayText(QFileInfo(m_fileName).fileName()));
    map.insert(QStringLiteral("xesam:url"), fileUrl(m_fileName));
    return map;
}

qlonglong MprisService::position() const
{
    return toMicroseconds(m_player.CurrentPosition().value_or(0));
}

double MprisService::volume() const
{
    return m_volume;
}

void MprisService::setVolume(double volume)
{
    m_window.runRemoteCommand(RemoteCommand::Volume, volume);
}

bool MprisService::canSeek() const
{
    return m_player.isPlaying() || m_player.CurrentPosition().has_value();
}

// The metadata is made again only when the track or its length changes, not on every frame.
void MprisService::noteTrack()
{
    const double length = m_player.duration();
    if (m_player.FileName() == m_fileName && length == m_length)
        return;
    if (m_player.FileName() != m_fileName) {
        m_fileName = m_player.FileName();
        ++m_trackNumber;
    }
    m_length = length;
    m_metadata = metadataOfTrack();
}

bool MprisService::canGoNext() const
{
    return m_window.wouldAct(RemoteCommand::Next);
}

bool MprisService::canGoPrevious() const
{
    return m_window.wouldAct(RemoteCommand::Previous);
}

bool MprisService::canPlay() const
{
    return m_window.wouldAct(RemoteCommand::Play);
}

MprisService::Announced MprisService::current() const
{
    return {playbackStatus(), m_metadata, m_volume, canSeek(), canGoNext(), canGoPrevious(),
            canPlay()};
}

void MprisService::announceChanges()
{
    noteTrack();
    noteSeek();
    const Announced now = current();
    QVariantMap changed;
    if (now.status != m_announced.status)
        changed.insert(QStringLiteral("PlaybackStatus"), now.status);
    if (now.metadata != m_announced.metadata)
        changed.insert(QStringLiteral("Metadata"), now.metadata);
    if (now.volume != m_announced.volume)
        changed.insert(QStringLiteral("Volume"), now.volume);
    if (now.canSeek != m_announced.canSeek)
        changed.insert(QStringLiteral("CanSeek"), now.canSeek);
    if (now.canGoNext != m_announced.canGoNext)
        changed.insert(QStringLiteral("CanGoNext"), now.canGoNext);
    if (now.canGoPrevious != m_announced.canGoPrevious)
        changed.insert(QStringLiteral("CanGoPrevious"), now.canGoPrevious);
    if (now.canPlay != m_announced.canPlay)
        changed.insert(QStringLiteral("CanPlay"), now.canPlay);
    m_announced = now;
    if (changed.isEmpty() || m_registeredName.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << PlayerInterface << changed << QStringList();
    m_bus.send(signal);
}
