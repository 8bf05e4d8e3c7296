/*
 * Keeps what is known of the current file and turns it into the MPRIS Metadata map. startNew
 * clears everything but the name, and for a non-empty name it bumps the counter that the track id
 * is built from. The setters then fill in length, tags and cover one at a time. Each setter
 * refuses while no file is set and returns false when nothing changed, so a caller can announce
 * only real changes.
 */
#include "desktop/MprisTrack.h"

#include "base/LocalFiles.h"

#include <QFileInfo>
#include <QStringList>

#include <cmath>

namespace {

// Rounded rather than truncated, so 2.9999999 s gives 3000000 µs and not 2999999.
qlonglong lengthInMicroseconds(double seconds)
{
    return static_cast<qlonglong>(std::llround(seconds * 1e6));
}

} // namespace

bool MprisTrack::startNew(const QString& fileName)
{
    // Going from "" to "" is the only case that is no change. The same name again is a new track,
    // with a new number and so a new id: the names a, "", a get ids 1, NoTrack and 2.
    if (fileName.isEmpty() && m_fileName.isEmpty())
        return false;
    m_fileName = fileName;
    if (!fileName.isEmpty())
        ++m_number;
    m_length.reset();
    m_tags = {};
    m_artUrl.clear();
    return true;
}

bool MprisTrack::setLength(std::optional<double> seconds)
{
    // A length that is NaN, infinite, zero or negative counts as unknown, so metadata then leaves
    // mpris:length out.
    if (seconds && (!std::isfinite(*seconds) || *seconds <= 0))
        seconds.reset();
    if (m_fileName.isEmpty() || seconds == m_length)
        return false;
    m_length = seconds;
    return true;
}

bool MprisTrack::setTags(const Tags& tags)
{
    if (m_fileName.isEmpty() || tags == m_tags)
        return false;
    m_tags = tags;
    return true;
}

bool MprisTrack::setArtUrl(const QString& url)
{
    if (m_fileName.isEmpty() || url == m_artUrl)
        return false;
    m_artUrl = url;
    return true;
}

QDBusObjectPath MprisTrack::id() const
{
    if (m_fileName.isEmpty())
        return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    // A path of the program's own: those under /org/mpris are not for players to use.
    return QDBusObjectPath(QStringLiteral("/org/tembro/TembroPlayer/track/%1").arg(m_number));
}

QString MprisTrack::fileUrl(const QString& path)
{
    // QByteArray's own encoding: QUrl's takes text, and would make each stray byte U+FFFD.
    const QByteArray bytes = LocalFiles::encode(LocalFiles::absolutePath(path));
    return QStringLiteral("file://") + QString::fromLatin1(bytes.toPercentEncoding("/"));
}

QVariantMap MprisTrack::metadata() const
{
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(id()));
    if (m_fileName.isEmpty())
        return map;
    if (m_length)
        map.insert(QStringLiteral("mpris:length"), lengthInMicroseconds(*m_length));
    // The tags' title when the file has one, else the bare file name, as the window's title
    // shows it.
    map.insert(QStringLiteral("xesam:title"),
               m_tags.title.isEmpty() ? LocalFiles::displayText(QFileInfo(m_fileName).fileName())
                                      : m_tags.title);
    // MPRIS gives xesam:artist as a list of strings, hence the one-item list.
    if (!m_tags.artist.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{m_tags.artist});
    if (!m_tags.album.isEmpty())
        map.insert(QStringLiteral("xesam:album"), m_tags.album);
    if (!m_artUrl.isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), m_artUrl);
    map.insert(QStringLiteral("xesam:url"), fileUrl(m_fileName));
    return map;
}
