#pragma once

#include "desktop/MprisCoverFile.h"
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

    // org.mpris.MediaPlayer2.Player: properties
    QString playbackStatus() const { return m_state.status; }
    QVariantMap metadata() const { return m_track.metadata(); }
    qlonglong position() const;
    double volume() const { return m_state.volume; }
    void setVolume(double volume);
    bool canSeek() const { return m_state.canSeek; }
    bool canGoNext() const { return m_state.canGoNext; }
    bool canGoPrevious() const { return m_state.canGoPrevious; }
    bool canPlay() const { return m_state.canPlay; }
    QDBusObjectPath trackId() const { return m_track.id(); }

Q_SIGNALS:
    void seeked(qlonglong positionUs);

private:
    // The properties besides the metadata, kept as the player and the window tell of changes.
    struct State {
        QString status = QStringLiteral("Stopped");
        double volume = 1.0;
        bool canSeek = false;
        bool canGoNext = false;
        bool canGoPrevious = false;
        bool canPlay = false;
        bool operator==(const State&) const = default;
    };
    State stateNow() const;
    QString statusNow() const;
    void onFileNameChanged(const QString& name);
    void onPlaybackStarted();
    void onDurationChanged(double seconds);
    void onTrackInfoKnown(const TrackInfoQuery::Info& info);
    QString coverUrlNow();
    void onSeekCompleted(double seconds);
    // Tells the desktop, in one PropertiesChanged, what differs from what it was told last.
    void announce(bool metadataChanged = false);

    Form1& m_window;
    MediaPlayer& m_player;
    QDBusConnection m_bus;
    QString m_registeredName;
    State m_state;
    MprisTrack m_track;
    MprisCoverFile m_cover;
    TrackInfoQuery m_trackInfo{m_player};
    bool m_trackBegan = false; // the file named last has begun to play
    bool m_coverRead = false;  // its cover has been looked for
};
