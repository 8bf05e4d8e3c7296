#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

#include <optional>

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
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong position() const;
    double volume() const;
    void setVolume(double volume);
    bool canSeek() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    QDBusObjectPath trackId() const;

Q_SIGNALS:
    void seeked(qlonglong positionUs);

private:
    // What the desktop was last told; a change is announced with PropertiesChanged.
    struct Announced {
        QString status;
        QVariantMap metadata;
        double volume = 1.0;
        bool canSeek = false;
        bool canGoNext = false;
        bool canGoPrevious = false;
        bool canPlay = false;
    };
    Announced current() const;
    void announceChanges();
    void noteTrack();
    static QString fileUrl(const QString& path);
    QVariantMap metadataOfTrack() const;
    void noteSeek();
    std::optional<double> lengthSeconds() const;

    Form1& m_window;
    MediaPlayer& m_player;
    QDBusConnection m_bus;
    QString m_registeredName;
    Announced m_announced;
    QString m_fileName;        // the name the track id stands for
    quint64 m_trackNumber = 0; // counts the names the player has been given
    double m_length = 0;
    std::optional<double> m_lastSeek; // the position last asked for, as last told
    QVariantMap m_metadata;
    double m_volume = 1.0;
};
