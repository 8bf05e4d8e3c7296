#pragma once

#include "desktop/MprisCoverFile.h"
#include "desktop/MprisProperties.h"
#include "desktop/MprisTrack.h"
#include "desktop/TrackInfoQuery.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

class Form1;
class MediaPlayer;

// The player as the desktop sees it through MPRIS 2 (media keys, shells, lock screens,
// playerctl): the main window's own commands, the player's state, and the signals that tell of
// changes. Its two D-Bus interfaces are thin adaptors that call in here.
class MprisService final : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static const QString ServiceName;
    static const QString ObjectPath;

    MprisService(Form1& window, QDBusConnection bus);
    ~MprisService() override;

    // Takes the well-known name (or, when another player holds it, the name with an
    // ".instance<pid>" suffix) and exports the object. False when neither works.
    bool registerOnBus();
    QString registeredName() const { return m_registeredName; }

    // org.mpris.MediaPlayer2
    void raise();
    void quit();

    // org.mpris.MediaPlayer2.Player: methods
    void next();
    void previous();
    void play();
    void pause();
    void playPause();
    void stop();
    void seek(qlonglong offsetUs);
    void setPosition(const QDBusObjectPath& trackId, qlonglong positionUs);
    void openUri(const QString& uri);

    // A published property of either interface, as Get and GetAll answer (see MprisProperties).
    QVariant published(const QString& name) const { return m_published.value(name); }
    void setVolume(double volume);
    QDBusObjectPath trackId() const { return m_track.id(); }

Q_SIGNALS:
    void seeked(qlonglong positionUs);

private:
    void onFileNameChanged(const QString& name);
    void onPlaybackStarted();
    void onDurationChanged(double seconds);
    void onTrackInfoKnown(const TrackInfoQuery::Info& info);
    void onSeekCompleted(double seconds);
    // Tells the desktop, in one PropertiesChanged, what differs from what it was told last.
    void announce();

    Form1& m_window;
    MediaPlayer& m_player;
    QDBusConnection m_bus;
    QString m_registeredName;
    MprisTrack m_track;
    MprisProperties m_published; // read from the window, the player and the track above
    MprisCoverFile m_cover;
    TrackInfoQuery m_trackInfo{m_player};
    bool m_trackBegan = false; // the file named last has begun to play
    bool m_coverRead = false;  // its cover has been looked for
};
