#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

// The album cover a music file carries inside it, in its ID3v2 tag (APIC, or PIC in v2.2). The
// engine shows it as a picture track but hands out no bytes of it, so the tag is read here.
// Tags come from any file the user has: everything is bounds-checked, and a tag or picture
// larger than the limits below is not read at all. The picture itself is never decoded: its
// size is read from its header, and a picture that would cost whoever shows it dearly (a few
// hundred kilobytes of PNG can hold 16000 x 16000 pixels, a gigabyte once decoded) is no cover.
struct EmbeddedCover {
    static constexpr qint64 MaxTagBytes = 16 * 1024 * 1024;
    static constexpr qint64 MaxPictureBytes = 8 * 1024 * 1024;
    // At most 8192 pixels wide or high, and 4096 x 4096 pixels in all (64 MB decoded): covers
    // are a few thousand pixels at the very most.
    static constexpr int MaxPictureSide = 8192;
    static constexpr qint64 MaxPicturePixels = 4096LL * 4096;

    QByteArray data;
    QByteArray suffix; // "jpg" or "png", from the picture's own first bytes

    // The front cover, else the first picture; nothing when there is none a viewer can show.
    static std::optional<EmbeddedCover> fromTag(const QByteArray& tag);
    // Reads only the tag at the start of a regular file.
    static std::optional<EmbeddedCover> fromFile(const QString& path);
    // The size a JPEG's or PNG's header gives, read from the header alone; nothing when it
    // gives none.
    static std::optional<QSize> pictureSize(const QByteArray& picture);
};
