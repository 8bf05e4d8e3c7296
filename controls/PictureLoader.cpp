#include "controls/PictureLoader.h"

#include <QImageReader>

QImage loadPicture(const QString& path)
{
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // QImageReader's default allocation limit (128 MB) refuses huge headers before decoding.
    return reader.read();
}
