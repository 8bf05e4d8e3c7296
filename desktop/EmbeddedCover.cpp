#include "desktop/EmbeddedCover.h"

#include "base/LocalFiles.h"

#include <QFile>

#include <unistd.h>

namespace {

constexpr int HeaderBytes = 10;
constexpr quint8 FrontCover = 3;

quint32 bigEndian(const char* bytes, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | static_cast<quint8>(bytes[i]);
    return value;
}

// 7 bits of each byte; nothing when a byte has its top bit set (not a syncsafe number).
std::optional<quint32> syncsafe(const char* bytes)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<quint8>(bytes[i]);
        if (byte & 0x80)
            return std::nullopt;
        value = (value << 7) | byte;
    }
    return value;
}

// Undoes the unsynchronisation that hides 0xFF 0xE0.. from players: every 0xFF 0x00 was 0xFF.
QByteArray resynchronised(const QByteArray& bytes)
{
    QByteArray plain;
    plain.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        plain.append(bytes[i]);
        if (static_cast<quint8>(bytes[i]) == 0xff && i + 1 < bytes.size() && bytes[i + 1] == 0)
            ++i;
    }
    return plain;
}

// PNG: the signature, then the IHDR chunk with the width and height first.
std::optional<QSize> pngSize(const QByteArray& picture)
{
    if (picture.size() < 24 || picture.mid(12, 4) != "IHDR")
        return std::nullopt;
    return QSize(int(bigEndian(picture.constData() + 16, 4) & 0x7fffffff),
                 int(bigEndian(picture.constData() + 20, 4) & 0x7fffffff));
}

// JPEG: the segments after the start of the image, up to the first frame header (SOF0 to
// SOF15, less the three markers of that range that are no frame), which gives the size.
std::optional<QSize> jpegSize(const QByteArray& picture)
{
    qsizetype at = 2;
    while (at + 1 < picture.size()) {
        if (static_cast<quint8>(picture[at]) != 0xff)
            return std::nullopt;
        const auto marker = static_cast<quint8>(picture[at + 1]);
        at += 2;
        if (marker == 0xff) { // fill
            --at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            continue; // no length
        if (marker == 0xd9 || marker == 0xda || at + 2 > picture.size())
            return std::nullopt; // the picture's data, or its end, before any frame header
        const quint32 length = bigEndian(picture.constData() + at, 2);
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (length < 7 || at + 7 > picture.size())
                return std::nullopt;
            return QSize(int(bigEndian(picture.constData() + at + 5, 2)),
                         int(bigEndian(picture.constData() + at + 3, 2)));
        }
        if (length < 2)
            return std::nullopt;
        at += length;
    }
    return std::nullopt;
}

bool ofSaneSize(const QByteArray& picture)
{
    const std::optional<QSize> size = EmbeddedCover::pictureSize(picture);
    return size && size->width() > 0 && size->height() > 0 &&
           size->width() <= EmbeddedCover::MaxPictureSide &&
           size->height() <= EmbeddedCover::MaxPictureSide &&
           qint64(size->width()) * size->height() <= EmbeddedCover::MaxPicturePixels;
}

QByteArray suffixOf(const QByteArray& picture)
{
    if (picture.startsWith("\xff\xd8\xff"))
        return "jpg";
    if (picture.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    return {};
}

// Where the text that starts at `from` ends, after its terminator; -1 when it does not end.
qsizetype afterText(const QByteArray& body, qsizetype from, quint8 encoding)
{
    if (encoding == 1 || encoding == 2) { // UTF-16: two zero bytes, on a character boundary
        for (qsizetype i = from; i + 1 < body.size(); i += 2) {
            if (body[i] == 0 && body[i + 1] == 0)
                return i + 2;
        }
        return -1;
    }
    const qsizetype end = body.indexOf('\0', from);
    return end < 0 ? -1 : end + 1;
}

struct Picture {
    quint8 type = 0;
    QByteArray data;
};

// APIC: encoding, MIME type, picture type, description, data. PIC (v2.2): encoding, a
// three-letter format, picture type, description, data.
std::optional<Picture> pictureOf(const QByteArray& body, bool threeLetterFormat)
{
    if (body.size() < 2)
        return std::nullopt;
    const auto encoding = static_cast<quint8>(body[0]);
    if (encoding > 3)
        return std::nullopt;
    qsizetype at = threeLetterFormat ? 4 : afterText(body, 1, 0);
    if (at < 0 || at >= body.size())
        return std::nullopt;
    const auto type = static_cast<quint8>(body[at]);
    at = afterText(body, at + 1, encoding);
    if (at < 0 || at > body.size())
        return std::nullopt;
    return Picture{type, body.mid(at)};
}

struct FrameLayout {
    int idBytes;
    int sizeBytes;
    int flagBytes;
    bool syncsafeSize;
};

} // namespace

std::optional<EmbeddedCover> EmbeddedCover::fromTag(const QByteArray& tagBytes)
{
    if (tagBytes.size() < HeaderBytes || !tagBytes.startsWith("ID3"))
        return std::nullopt;
    const auto version = static_cast<quint8>(tagBytes[3]);
    const auto flags = static_cast<quint8>(tagBytes[5]);
    const std::optional<quint32> size = syncsafe(tagBytes.constData() + 6);
    if (version < 2 || version > 4 || !size || *size > MaxTagBytes ||
        tagBytes.size() < HeaderBytes + qsizetype(*size))
        return std::nullopt;
    QByteArray tag = tagBytes.mid(HeaderBytes, *size);
    if ((flags & 0x80) && version < 4) // v2.4 marks it frame by frame
        tag = resynchronised(tag);
    qsizetype at = 0;
    if ((flags & 0x40) && version >= 3) { // an extended header: skipped
        if (tag.size() < 4)
            return std::nullopt;
        const std::optional<quint32> extended =
            version == 4 ? syncsafe(tag.constData()) : bigEndian(tag.constData(), 4) + 4;
        if (!extended || *extended > quint32(tag.size()))
            return std::nullopt;
        at = *extended;
    }
    const FrameLayout layout =
        version == 2 ? FrameLayout{3, 3, 0, false} : FrameLayout{4, 4, 2, version == 4};
    const int frameHeader = layout.idBytes + layout.sizeBytes + layout.flagBytes;
    std::optional<Picture> chosen;
    while (at + frameHeader <= tag.size() && tag[at] != 0) { // zeros: the padding
        const char* header = tag.constData() + at;
        const QByteArray id(header, layout.idBytes);
        const std::optional<quint32> frameSize =
            layout.syncsafeSize ? syncsafe(header + layout.idBytes)
                                : bigEndian(header + layout.idBytes, layout.sizeBytes);
        if (!frameSize || *frameSize > quint32(tag.size() - at - frameHeader))
            break; // runs past the tag: the rest cannot be trusted
        const quint16 frameFlags =
            layout.flagBytes ? bigEndian(header + layout.idBytes + layout.sizeBytes, 2) : 0;
        QByteArray body = tag.mid(at + frameHeader, *frameSize);
        at += frameHeader + *frameSize;
        if (id != "APIC" && id != "PIC")
            continue;
        // Compressed or encrypted pictures are left alone.
        const quint16 unreadable = version == 4 ? 0x000c : 0x00c0;
        if (frameFlags & unreadable)
            continue;
        if (version == 4 && (frameFlags & 0x0001)) { // a data length before the data
            if (body.size() < 4)
                continue;
            body.remove(0, 4);
        }
        if (version == 4 && (frameFlags & 0x0002))
            body = resynchronised(body);
        std::optional<Picture> picture = pictureOf(body, version == 2);
        if (!picture || picture->data.size() > MaxPictureBytes ||
            suffixOf(picture->data).isEmpty() || !ofSaneSize(picture->data))
            continue;
        const bool front = picture->type == FrontCover;
        if (!chosen || front)
            chosen = std::move(picture);
        if (front)
            break;
    }
    if (!chosen)
        return std::nullopt;
    return EmbeddedCover{chosen->data, suffixOf(chosen->data)};
}

std::optional<QSize> EmbeddedCover::pictureSize(const QByteArray& picture)
{
    const QByteArray suffix = suffixOf(picture);
    if (suffix == "png")
        return pngSize(picture);
    if (suffix == "jpg")
        return jpegSize(picture);
    return std::nullopt;
}

std::optional<EmbeddedCover> EmbeddedCover::fromFile(const QString& path)
{
    const int fd = LocalFiles::openRegularFile(path);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    const QByteArray header = file.read(HeaderBytes);
    const std::optional<quint32> size = header.size() == HeaderBytes && header.startsWith("ID3")
                                            ? syncsafe(header.constData() + 6)
                                            : std::nullopt;
    if (!size || *size > MaxTagBytes)
        return std::nullopt;
    return fromTag(header + file.read(*size));
}
