#include "controls/PictureLoader.h"

#include "base/LocalFiles.h"

#include <QFile>
#include <QImageReader>

#include <unistd.h>

namespace {

QImage readPicture(QIODevice* device)
{
    QImageReader reader(device);
    // The format comes from the content alone, never from the name, and QImageReader's default
    // allocation limit (128 MB) refuses huge headers before decoding.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

} // namespace

QImage loadPicture(const QString& path)
{
    if (path.isEmpty())
        return {};
    QFile file;
    if (path.startsWith(QLatin1String(":/"))) {
        file.setFileName(path); // the program's own resources, built into it
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return readPicture(&file);
    }
    // Exactly the file named, and only when it is a regular file: QImageReader given a name
    // would try other suffixes for a missing one, and would wait on a FIFO.
    const int fd = LocalFiles::openRegularFile(path);
    if (fd < 0)
        return {};
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    return readPicture(&file);
}
