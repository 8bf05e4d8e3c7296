/*
 * Exports the MPRIS Player interface over D-Bus: each property getter reads one named value
 * through the service's published() and converts it to the D-Bus type, and each method or property
 * write is a one-line call into the service. The adaptor keeps no state of its own beyond a
 * reference to that service.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

class MprisService;

// org.mpris.MediaPlayer2.Player: the playing controls, the state and the Seeked signal. Each
// property reads the service's one table of published properties.
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate CONSTANT)
    Q_PROPERTY(double MaximumRate READ maximumRate CONSTANT)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl CONSTANT)
public:
    explicit MprisPlayerAdaptor(MprisService* service);

    // A name the service holds no value for gives an invalid QVariant, which converts to an empty
    // string, 0 or false.
    QString playbackStatus() const { return published("PlaybackStatus").toString(); }
    double rate() const { return published("Rate").toDouble(); }
    double minimumRate() const { return published("MinimumRate").toDouble(); }
    double maximumRate() const { return published("MaximumRate").toDouble(); }
    QVariantMap metadata() const { return published("Metadata").toMap(); }
    double volume() const { return published("Volume").toDouble(); }
    // Microseconds, as MPRIS counts positions.
    qlonglong position() const { return published("Position").toLongLong(); }
    QString loopStatus() const { return published("LoopStatus").toString(); }
    bool shuffle() const { return published("Shuffle").toBool(); }
    bool canGoNext() const { return published("CanGoNext").toBool(); }
    bool canGoPrevious() const { return published("CanGoPrevious").toBool(); }
    bool canPlay() const { return published("CanPlay").toBool(); }
    bool canPause() const { return published("CanPause").toBool(); }
    bool canSeek() const { return published("CanSeek").toBool(); }
    bool canControl() const { return published("CanControl").toBool(); }

    // Volume arrives as MPRIS's fraction; the service passes it unchanged to the window's Volume
    // command.
    void setVolume(double volume);
    // The player plays at its own speed, and loops the folder in the list's own order: a
    // request for another is ignored, as MPRIS allows.
    void setRate(double) {}
    void setLoopStatus(const QString&) {}
    void setShuffle(bool) {}

public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong Offset);
    // TrackId must name the track playing; the service ignores any other, and positions below 0 or
    // past the known length.
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
    void OpenUri(const QString& Uri);

Q_SIGNALS:
    void Seeked(qlonglong Position);

private:
    // Takes the property's name as a C string so each getter can pass a literal; it is wrapped in
    // QLatin1String for the service.
    QVariant published(const char* name) const;

    // A reference: the service is this adaptor's QObject parent and so outlives it.
    MprisService& m_service;
};
