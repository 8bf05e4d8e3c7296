#pragma once

#include <QImage>
#include <QString>

// Loads a JPEG, GIF or BMP picture from exactly the file named, which must be a regular file
// (a name beginning ":/" is one of the program's own resources). A file that is missing, not a
// regular file, damaged, not a picture, or whose header claims dimensions past the reader's
// allocation limit gives a null image; nothing larger than that limit is ever allocated.
QImage loadPicture(const QString& path);
