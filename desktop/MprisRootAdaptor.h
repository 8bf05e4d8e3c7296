/*
 * Exports the MPRIS root interface over D-Bus: each property getter reads one named value through
 * the service's published() and converts it, and Raise and Quit call straight into the service.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>

class MprisService;

// org.mpris.MediaPlayer2: who the player is, and Raise and Quit. Each property reads the
// service's one table of published properties.
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit CONSTANT)
    Q_PROPERTY(bool CanRaise READ canRaise CONSTANT)
    Q_PROPERTY(bool HasTrackList READ hasTrackList CONSTANT)
    Q_PROPERTY(QString Identity READ identity CONSTANT)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry CONSTANT)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes CONSTANT)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes CONSTANT)
public:
    // The service becomes this adaptor's QObject parent, so m_service outlives it.
    explicit MprisRootAdaptor(MprisService* service);

    bool canQuit() const { return published("CanQuit").toBool(); }
    bool canRaise() const { return published("CanRaise").toBool(); }
    bool hasTrackList() const { return published("HasTrackList").toBool(); }
    QString identity() const { return published("Identity").toString(); }
    QString desktopEntry() const { return published("DesktopEntry").toString(); }
    QStringList supportedUriSchemes() const
    {
        return published("SupportedUriSchemes").toStringList();
    }
    QStringList supportedMimeTypes() const
    {
        return published("SupportedMimeTypes").toStringList();
    }

public Q_SLOTS:
    void Raise();
    // The service puts off the exit until the call's reply has gone out.
    void Quit();

private:
    // Takes the name as a C string so each getter can pass a literal.
    QVariant published(const char* name) const;

    MprisService& m_service;
};
