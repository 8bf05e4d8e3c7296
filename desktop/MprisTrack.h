#pragma once

#include <QDBusObjectPath>
#include <QString>
#include <QVariantMap>

#include <optional>

// The file the desktop is told of: its track id, and what is known of it so far. Each name the
// player is given is a new track, with an id of its own, even the same name again.
class MprisTrack {
public:
    struct Tags {
        QString title;
        QString artist;
        QString album;
        bool operator==(const Tags&) const = default;
    };

    // A new name ("" for none): a new id, nothing known of it but its name. False for "" twice.
    bool startNew(const QString& fileName);
    // Each returns whether the metadata changed.
    bool setLength(std::optional<double> seconds);
    bool setTags(const Tags& tags);
    bool setArtUrl(const QString& url);

    QString fileName() const { return m_fileName; }
    QDBusObjectPath id() const;
    std::optional<double> lengthSeconds() const { return m_length; }
    QVariantMap metadata() const;

    // The URL of the file's own bytes, so that a name that is not UTF-8 still names the file.
    static QString fileUrl(const QString& path);

private:
    QString m_fileName;
    quint64 m_number = 0; // counts the names the player has been given
    std::optional<double> m_length;
    Tags m_tags;
    QString m_artUrl;
};
