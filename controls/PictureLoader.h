#pragma once

#include <QImage>
#include <QString>

// Loads a JPEG, GIF or BMP picture. A file that is missing, damaged, not a picture, or whose
// header claims dimensions past the reader's allocation limit gives a null image; nothing
// larger than that limit is ever allocated.
QImage loadPicture(const QString& path);
