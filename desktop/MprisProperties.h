#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class Form1;
class MediaPlayer;
class MprisTrack;

// The properties the player publishes on its two MPRIS interfaces, in one table: each is read from
// the window, the player or the track in one place, and that reading answers Get and GetAll and
// tells PropertiesChanged what changed, found by comparing each row with what was told last.
class MprisProperties {
public:
    static const QString RootInterface;
    static const QString PlayerInterface;

    // What the properties are read from.
    struct Sources {
        const Form1& window;
        const MediaPlayer& player;
        const MprisTrack& track;
    };

    explicit MprisProperties(Sources sources);

    // The value as last told, or, for one that is not told when it changes (the position), as
    // it is now. Invalid for a name the table does not hold.
    QVariant value(const QString& name) const;
    // Reads every property anew: those that differ from what was told last, by interface.
    QHash<QString, QVariantMap> update();

    static qlonglong microseconds(double seconds);

private:
    Sources m_sources;
    QList<QVariant> m_told; // one per row of the table
};
