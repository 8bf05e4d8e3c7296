#include "base/LocalFiles.h"

#include <QCoreApplication>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LocalFiles {

namespace {

constexpr char16_t EscapeBase = 0xDC00; // U+DC80..U+DCFF stand for the bytes 0x80..0xFF

// The length of the valid UTF-8 sequence starting at bytes[i], or 0 when it is not one.
int validSequenceLength(const unsigned char* bytes, qsizetype i, qsizetype size)
{
    const unsigned char lead = bytes[i];
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // the bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + length > size || bytes[i + 1] < low || bytes[i + 1] > high)
        return 0;
    for (int k = 2; k < length; ++k) {
        if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
            return 0;
    }
    return length;
}

// Whether name[i] stands for a byte: a lone low surrogate of the escape range. The same code
// unit right after a high surrogate is the second half of a character above U+FFFF.
bool isEscapedByte(QStringView name, qsizetype i)
{
    const char16_t c = name[i].unicode();
    if (c < EscapeBase + 0x80 || c > EscapeBase + 0xFF)
        return false;
    return i == 0 || !name[i - 1].isHighSurrogate();
}

bool hasEscapedBytes(QStringView name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isEscapedByte(name, i))
            return true;
    }
    return false;
}

// "." and empty parts dropped, ".." taking away the part before it (and nothing above "/"), by
// the text alone: it never follows links and always ends.
QString cleanAbsolute(const QString& path)
{
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

} // namespace

QString decode(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const int length = validSequenceLength(data, i, size);
        if (length == 0)
            break;
        i += length;
    }
    if (i == size)
        return QString::fromUtf8(bytes); // the common case: all of it is UTF-8

    QString text = QString::fromUtf8(bytes.constData(), i);
    while (i < size) {
        const int length = validSequenceLength(data, i, size);
        if (length == 0) {
            text += QChar(char16_t(EscapeBase + data[i]));
            ++i;
        } else {
            text += QString::fromUtf8(bytes.constData() + i, length);
            i += length;
        }
    }
    return text;
}

QByteArray encode(const QString& name)
{
    if (!hasEscapedBytes(name))
        return name.toUtf8();
    QByteArray bytes;
    bytes.reserve(name.size() * 3);
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isEscapedByte(name, i))
            continue;
        bytes += QStringView(name).mid(start, i - start).toUtf8();
        bytes += char(name[i].unicode() - EscapeBase);
        start = i + 1;
    }
    bytes += QStringView(name).mid(start).toUtf8();
    return bytes;
}

QByteArray systemName(const QString& path)
{
    QByteArray name = encode(path);
    // A NUL would end the name early and make it another file's: such a name names nothing.
    return name.contains('\0') ? QByteArray() : name;
}

QString displayText(const QString& name)
{
    if (!hasEscapedBytes(name))
        return name;
    QString text = name;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isEscapedByte(name, i))
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

namespace {

// What stat (following links) or lstat (the entry itself) says the name is.
Kind kindBy(int (*statFunction)(const char*, struct stat*), const QString& path)
{
    if (path.isEmpty())
        return Kind::Missing;
    struct stat st;
    if (statFunction(systemName(path).constData(), &st) != 0)
        return Kind::Missing;
    if (S_ISREG(st.st_mode))
        return Kind::RegularFile;
    if (S_ISDIR(st.st_mode))
        return Kind::Folder;
    return Kind::Other;
}

} // namespace

Kind kindOf(const QString& path)
{
    return kindBy(&::stat, path);
}

Kind kindOfEntry(const QString& path)
{
    return kindBy(&::lstat, path);
}

QString absolutePath(const QString& path)
{
    if (path.isEmpty())
        return path;
    return cleanAbsolute(
        path.startsWith(QLatin1Char('/')) ? path : currentFolder() + QLatin1Char('/') + path);
}

QString currentFolder()
{
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return QStringLiteral("/");
    const QString folder = decode(QByteArray(cwd));
    ::free(cwd);
    return folder;
}

bool makeFolders(const QString& path)
{
    const QString folder = absolutePath(path);
    if (folder.isEmpty())
        return false;
    if (isFolder(folder))
        return true;
    // Each parent is shorter, so this ends at "/" at the latest.
    const QString parent = parentFolder(folder);
    if (!parent.isEmpty() && !makeFolders(parent))
        return false;
    return ::mkdir(systemName(folder).constData(), 0700) == 0 || isFolder(folder);
}

QString parentFolder(const QString& path)
{
    if (path == QLatin1String("/") || path.isEmpty())
        return {};
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString fileName(const QString& path)
{
    if (path == QLatin1String("/"))
        return path;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString programFolder()
{
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
    if (length <= 0 || length >= target.size())
        return QCoreApplication::applicationDirPath(); // no /proc: Qt's own idea of it
    target.truncate(length);
    return parentFolder(decode(target));
}

int openRegularFile(const QString& path)
{
    const QByteArray name = systemName(path);
    // O_NONBLOCK: a FIFO that became of this name since it was checked must not wait for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return std::nullopt;
    return readAndClose(fd, maxBytes);
}

std::optional<QByteArray> readAndClose(int fd, qint64 maxBytes)
{
    QByteArray bytes;
    char buffer[16384];
    while (bytes.size() < maxBytes) {
        const ssize_t n =
            ::read(fd, buffer, size_t(qMin<qint64>(sizeof buffer, maxBytes - bytes.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

} // namespace LocalFiles
