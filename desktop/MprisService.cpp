#include "desktop/MprisService.h"

#include "base/FileUri.h"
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

} // namespace

MprisService::MprisService(Form1& window, QDBusConnection bus)
    : m_window(window)
    , m_player(*window.MediaPlayer1)
    , m_bus(std::move(bus))
    , m_published({window, m_player, m_track})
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
    // A cover comes when it has been written, off the window's thread; one for a file that is no
    // longer the one playing never does.
    connect(&m_cover, &MprisCoverFile::shown, this, [this](const QString& url) {
        m_track.setArtUrl(url);
        announce();
    });
    m_track.startNew(m_player.FileName());
    m_published.update(); // nothing told yet: the desktop asks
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

// A local file or folder opens as the window's other routes open it: the lists go to its
// folder and it plays. The caller is told why when nothing plays.
void MprisService::openUri(const QString& uri)
{
    const FileUri::LocalPath local = FileUri::toLocalPath(uri.toUtf8());
    QString refusal;
    QDBusError::ErrorType error = QDBusError::Failed;
    switch (local.verdict) {
    case FileUri::LocalPath::Verdict::Local:
        refusal = m_window.runRemoteCommand(RemoteCommand::OpenPath, local.path);
        break;
    case FileUri::LocalPath::Verdict::OtherScheme:
        error = QDBusError::NotSupported;
        refusal =
            QStringLiteral("Tembro Player XP opens local files only (file: URIs), not %1: URIs")
                .arg(QString::fromUtf8(local.scheme));
        break;
    case FileUri::LocalPath::Verdict::OtherHost:
        error = QDBusError::NotSupported;
        refusal = QStringLiteral("Tembro Player XP opens local files only: this file: URI names a "
                                 "file on another machine");
        break;
    case FileUri::LocalPath::Verdict::Malformed:
        error = QDBusError::InvalidArgs;
        refusal =
            QStringLiteral("Not a file: URI of a path (a '?', '#' or '%' in a name is written "
                           "%3F, %23 or %25)");
        break;
    }
    if (!refusal.isEmpty() && calledFromDBus())
        sendErrorReply(error, refusal);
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
    m_track.startNew(name);
    announce();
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
    m_track.setLength(info.length);
    m_track.setTags(info.tags);
    if (!std::exchange(m_coverRead, true))
        m_cover.showCoverOf(m_track.fileName());
    announce();
}

void MprisService::onDurationChanged(double seconds)
{
    // Unknown again once the file is stopped: its length stays what it was, as the bar shows it.
    if (m_trackBegan && seconds > 0) {
        m_track.setLength(seconds);
        announce();
    }
}

// Where the seek really landed, as the engine tells it: a seek past the end goes on to another
// file instead, and the Metadata change tells of that.
void MprisService::onSeekCompleted(double seconds)
{
    announce();
    // An mp3's first samples may lie a little before 0; the desktop knows no such positions.
    if (!m_registeredName.isEmpty())
        Q_EMIT seeked(MprisProperties::microseconds(std::max(0.0, seconds)));
}

void MprisService::announce()
{
    const QHash<QString, QVariantMap> changed = m_published.update();
    if (m_registeredName.isEmpty())
        return;
    for (auto told = changed.cbegin(); told != changed.cend(); ++told) {
        QDBusMessage signal = QDBusMessage::createSignal(
            ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        signal << told.key() << told.value() << QStringList();
        m_bus.send(signal);
    }
}
