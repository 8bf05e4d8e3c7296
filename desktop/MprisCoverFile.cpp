#include "desktop/MprisCoverFile.h"

#include "base/LocalFiles.h"
#include "desktop/EmbeddedCover.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

MprisCoverFile::~MprisCoverFile()
{
    remove();
}

QString MprisCoverFile::show(const EmbeddedCover& cover)
{
    remove();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QStringLiteral("/tembro-player");
    if (!LocalFiles::makeFolders(folder))
        return {};
    const QString path = folder + QStringLiteral("/cover-%1-%2.%3")
                                      .arg(QCoreApplication::applicationPid())
                                      .arg(++m_written)
                                      .arg(QString::fromLatin1(cover.suffix));
    // A fresh file of our own: never through a link someone left at that name.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    m_path = path;
    qsizetype written = 0;
    while (written < cover.data.size()) {
        const ssize_t n =
            ::write(fd, cover.data.constData() + written, size_t(cover.data.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    const bool closed = ::close(fd) == 0;
    if (!closed || written != cover.data.size()) {
        remove();
        return {};
    }
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

void MprisCoverFile::remove()
{
    if (m_path.isEmpty())
        return;
    QFile::remove(m_path);
    m_path.clear();
}
