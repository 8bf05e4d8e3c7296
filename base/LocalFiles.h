#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Local file names and files, as the program meets them on Linux.
//
// A name is bytes and need not be valid UTF-8 (old music collections are full of Latin-1
// names). Inside the program a name travels as a QString in which each byte that is not part of
// valid UTF-8 stands for itself as a lone surrogate U+DC80 + (byte - 0x80), so that
// encode(decode(bytes)) gives back exactly the bytes, and every full name, folder change and
// settings value built from such text names the same file. displayText() shows those bytes as
// U+FFFD.
namespace LocalFiles {

QString decode(const QByteArray& bytes);
QByteArray encode(const QString& name);
// The bytes to hand the system for a path: empty (naming nothing) when they hold a NUL, which
// would otherwise cut the path short and name another file.
QByteArray systemName(const QString& path);
// The text to show for a name: each byte that is not UTF-8 as U+FFFD.
QString displayText(const QString& name);

enum class Kind { Missing, RegularFile, Folder, Other };
// What the name is, following links; Other for FIFOs, sockets and devices.
Kind kindOf(const QString& path);
// What the name itself is, not following a link: a link is Other.
Kind kindOfEntry(const QString& path);
inline bool isFolder(const QString& path)
{
    return kindOf(path) == Kind::Folder;
}
inline bool isRegularFile(const QString& path)
{
    return kindOf(path) == Kind::RegularFile;
}

// A relative name is taken relative to the working folder, as the system would; "." and ".."
// are resolved without asking the file system, so the result is always absolute and clean.
QString absolutePath(const QString& path);
// The folder above an absolute, clean path, by its text alone: "/a/b" gives "/a", "/a" gives
// "/", and "/" gives nothing, so that every walk up a path ends.
QString parentFolder(const QString& path);
// The last part of a path ("/a/b" gives "b"; "/" gives "/").
QString fileName(const QString& path);

// The working folder, with the bytes of its name kept.
QString currentFolder();
// Makes the folder and any missing folder above it, for this user only (0700, as a folder of
// one's settings should be); true when it is a folder afterwards.
bool makeFolders(const QString& path);

// The folder that holds the running program, with the bytes of its name kept.
QString programFolder();

// A read-only descriptor of the file, only when it is a regular file: a FIFO, device or socket
// is never opened in a way that could wait for a writer. -1 otherwise. The caller closes it.
int openRegularFile(const QString& path);
// At most `maxBytes` of a regular file; nothing when it is not one or cannot be read.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);
// Reads at most maxBytes from the open file descriptor fd, then closes it; nothing on a read error.
std::optional<QByteArray> readAndClose(int fd, qint64 maxBytes);

} // namespace LocalFiles
