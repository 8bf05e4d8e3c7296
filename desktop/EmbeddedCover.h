#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The album cover a music file carries inside it, in its ID3v2 tag (APIC, or PIC in v2.2). The
// engine shows it as a picture track but hands out no bytes of it, so the tag is read here.
// Tags come from any file the user has: everything is bounds-checked, and a tag or picture
// larger than the limits below is not read at all.
struct EmbeddedCover {
    static constexpr qint64 MaxTagBytes = 16 * 1024 * 1024;
    static constexpr qint64 MaxPictureBytes = 8 * 1024 * 1024;

    QByteArray data;
    QByteArray suffix; // "jpg" or "png", from the picture's own first bytes

    // The front cover, else the first picture; nothing when there is none a viewer can show.
    static std::optional<EmbeddedCover> fromTag(const QByteArray& tag);
    // Reads only the tag at the start of a regular file.
    static std::optional<EmbeddedCover> fromFile(const QString& path);
};
