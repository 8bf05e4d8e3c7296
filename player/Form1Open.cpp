// The route that opens a path handed over from outside: the command line, the file manager (the
// desktop entry), a drop on the window, a remote control. Whatever is handed over, the window goes
// to its folder as if the user had browsed there, and plays it; the loop then goes on through
// that folder.
#include "player/Form1.h"

#include "base/FileUri.h"
#include "base/LocalFiles.h"
#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "controls/FileList.h"

#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>

namespace {

const QString KindsPlayed = QStringLiteral(".dat, .mp3, .mp2, .avi, .mpa, .mpe and .wma files");

QString quoted(const QString& path)
{
    return QLatin1Char('"') + LocalFiles::displayText(path) + QLatin1Char('"');
}

// A drop opens what it carries and leaves the source as it was: a drag that offers only to
// move its files away is not taken.
std::optional<Qt::DropAction> harmlessAction(Qt::DropActions possible)
{
    if (possible & Qt::CopyAction)
        return Qt::CopyAction;
    if (possible & Qt::LinkAction)
        return Qt::LinkAction;
    return std::nullopt;
}

} // namespace

QString Form1::openPath(const QString& path)
{
    QString reason;
    // An empty name, or one with a NUL that would cut it short, names nothing.
    if (LocalFiles::systemName(path).isEmpty()) {
        reason = QStringLiteral("No file or folder was named.");
    } else {
        const QString absolute = LocalFiles::absolutePath(path);
        switch (LocalFiles::kindOf(absolute)) {
        case LocalFiles::Kind::Missing:
            reason = QStringLiteral("%1 does not exist.").arg(quoted(absolute));
            break;
        case LocalFiles::Kind::Other:
            reason = QStringLiteral("%1 is a pipe, device or socket, not a file: only files play.")
                         .arg(quoted(absolute));
            break;
        case LocalFiles::Kind::Folder:
            reason = openFolder(absolute);
            break;
        case LocalFiles::Kind::RegularFile:
            reason = openFile(absolute);
            break;
        }
    }
    if (!reason.isEmpty())
        showOpenRefusal(reason);
    return reason;
}

QString Form1::openFolder(const QString& folder)
{
    if (const int drive = videoCdDriveAt(folder); drive >= 0) {
        playVideoCd(drive);
        return File1->count() > 0 ? QString()
                                  : QStringLiteral("The Video CD in %1 holds no stream to play.")
                                        .arg(quoted(folder));
    }
    if (!goToFolder(folder))
        return QStringLiteral("%1 does not exist.").arg(quoted(folder));
    if (!File1->readable())
        return QStringLiteral("The folder %1 cannot be read.").arg(quoted(folder));
    if (File1->count() == 0)
        return QStringLiteral("%1 holds no file the player plays: it plays %2.")
            .arg(quoted(folder), KindsPlayed);
    File1->select(0);
    startEntry();
    return {};
}

QString Form1::openFile(const QString& file)
{
    const QString folder = LocalFiles::parentFolder(file);
    if (!goToFolder(folder))
        return QStringLiteral("%1 does not exist.").arg(quoted(folder));
    if (!File1->readable())
        return QStringLiteral("The folder %1 cannot be read.").arg(quoted(folder));
    const QString name = LocalFiles::fileName(file);
    for (int i = 0; i < File1->count(); ++i) {
        if (File1->entryName(i) == name) {
            File1->select(i);
            startEntry();
            return {};
        }
    }
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("%1 is hidden, and the file list shows no hidden files.")
            .arg(quoted(file));
    return QStringLiteral("%1 is not a file the player plays: it plays %2.")
        .arg(quoted(file), KindsPlayed);
}

// As the start-up goes to the remembered folder: the drive that holds it, then the folder. The
// folder is read again even when it is the one shown, since what was handed over may be new.
bool Form1::goToFolder(const QString& folder)
{
    const QString before = Dir1->path();
    Drive1->setDrive(Drive1->driveForPath(folder));
    if (!Dir1->setPath(folder))
        return false;
    if (Dir1->path() == before)
        onFolderChanged();
    return true;
}

// A desktop hands over the mount folder of a Video CD when one is inserted: the root of one of
// the drives, holding the disc's MPEGAV folder (in lower case as Linux lists a plain ISO 9660
// disc). -1 for any other folder.
int Form1::videoCdDriveAt(const QString& folder) const
{
    const QString root = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (int i = 0; i < Drive1->count(); ++i) {
        if (Drive1->driveAt(i) == root)
            return LocalFiles::isFolder(root + QStringLiteral("MPEGAV")) ||
                           LocalFiles::isFolder(root + QStringLiteral("mpegav"))
                       ? i
                       : -1;
    }
    return -1;
}

void Form1::showOpenRefusal(const QString& reason)
{
    // One box: a refusal while it is up takes the place of the one it shows.
    if (!m_openRefusal) {
        m_openRefusal = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tembro Player"),
                                        QString(), QMessageBox::Ok, this);
        m_openRefusal->setObjectName(QStringLiteral("openRefusal"));
        m_openRefusal->setTextFormat(Qt::PlainText);
        m_openRefusal->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_openRefusal->setText(reason);
    // Not waited for: a remote control's request is answered, and a drop's source told, at once.
    m_openRefusal->open();
}

std::optional<QString> Form1::droppedPath(const QMimeData& data)
{
    // The raw list, not QUrl's reading of it: a name's bytes need not be UTF-8.
    const QList<QByteArray> uris = FileUri::uriList(data.data(QStringLiteral("text/uri-list")));
    if (uris.isEmpty())
        return std::nullopt;
    // The first one counts, as on the command line.
    FileUri::LocalPath local = FileUri::toLocalPath(uris.first());
    if (local.verdict != FileUri::LocalPath::Verdict::Local)
        return std::nullopt;
    return std::move(local.path);
}

// The lists, the picture and the background take no drops of their own: a drag over any of them
// comes here. What the open route does not take is refused, and the cursor says so.
void Form1::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void Form1::dragMoveEvent(QDragMoveEvent* event)
{
    const std::optional<Qt::DropAction> action = harmlessAction(event->possibleActions());
    if (action && droppedPath(*event->mimeData())) {
        event->setDropAction(*action);
        event->accept();
    } else {
        event->ignore();
    }
}

void Form1::dropEvent(QDropEvent* event)
{
    const std::optional<Qt::DropAction> action = harmlessAction(event->possibleActions());
    const std::optional<QString> path = droppedPath(*event->mimeData());
    if (!action || !path) {
        event->ignore();
        return;
    }
    event->setDropAction(*action);
    event->accept();
    runRemoteCommand(RemoteCommand::OpenPath, *path);
}
