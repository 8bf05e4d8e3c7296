#include "base/FolderHandle.h"

#include "base/LocalFiles.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool meets(const struct stat& folder, FolderHandle::Trust trust)
{
    if (!S_ISDIR(folder.st_mode))
        return false;
    switch (trust) {
    case FolderHandle::Trust::AsItIs:
        return true;
    case FolderHandle::Trust::OwnNobodyElseWrites:
        return folder.st_uid == ::geteuid() && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    case FolderHandle::Trust::OwnPrivate:
        return folder.st_uid == ::geteuid() && (folder.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    }
    return false;
}

// The folder `name` in the folder `parent` (a descriptor, or AT_FDCWD for an absolute name),
// never through a link; -1 with errno set when it cannot be opened.
int openFolderAt(int parent, const QByteArray& name)
{
    return ::openat(parent, name.constData(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray randomPart()
{
    return QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
}

} // namespace

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_missing(other.m_missing)
{
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_missing = other.m_missing;
    }
    return *this;
}

FolderHandle FolderHandle::missing()
{
    FolderHandle none;
    none.m_missing = true;
    return none;
}

FolderHandle FolderHandle::open(const QString& path, Trust trust)
{
    const QByteArray name = LocalFiles::systemName(LocalFiles::absolutePath(path));
    if (name.isEmpty())
        return {};
    FolderHandle folder(openFolderAt(AT_FDCWD, name));
    if (!folder.isOpen())
        return errno == ENOENT ? missing() : FolderHandle();
    struct stat st;
    if (::fstat(folder.m_fd, &st) != 0 || !meets(st, trust))
        return {};
    return folder;
}

FolderHandle FolderHandle::openOrMake(const QString& path, Trust trust)
{
    const QString folderPath = LocalFiles::absolutePath(path);
    const QString parentPath = LocalFiles::parentFolder(folderPath);
    if (parentPath.isEmpty())
        return open(folderPath, trust); // "/" itself
    // The folders above are not judged, only made when missing: ~/.config may well be a link.
    if (!LocalFiles::makeFolders(parentPath))
        return {};
    const QByteArray parentName = LocalFiles::systemName(parentPath);
    const int parent =
        ::open(parentName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (parent < 0)
        return {};
    const QByteArray name = LocalFiles::encode(LocalFiles::fileName(folderPath));
    const bool made = ::mkdirat(parent, name.constData(), 0700) == 0;
    FolderHandle folder(openFolderAt(parent, name));
    ::close(parent);
    struct stat st;
    if (!folder.isOpen() || ::fstat(folder.m_fd, &st) != 0)
        return {};
    // Made here: 0700 whatever the umask took away or left. Judged like any other all the same,
    // as another may have put theirs in its place since.
    if (made && st.st_uid == ::geteuid() && ::fchmod(folder.m_fd, 0700) == 0)
        st.st_mode = (st.st_mode & ~07777) | 0700;
    return meets(st, trust) ? std::move(folder) : FolderHandle();
}

std::optional<QByteArray> FolderHandle::readFile(const QByteArray& name, qint64 maxBytes) const
{
    if (!isOpen() || name.isEmpty() || name.contains('/') || name.contains('\0'))
        return std::nullopt;
    // O_NONBLOCK: a FIFO of that name must not wait for a writer.
    const int fd =
        ::openat(m_fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return LocalFiles::readAndClose(fd, maxBytes);
}

std::optional<QByteArray> FolderHandle::writeFresh(const QByteArray& prefix,
                                                   const QByteArray& suffix,
                                                   const QByteArray& bytes) const
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray name = prefix + randomPart() + suffix;
        // O_EXCL: a name that anything has (a link, a FIFO, a file) is not this one; nothing
        // is followed or opened that was there before.
        const int fd =
            ::openat(m_fd, name.constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
        written = ::close(fd) == 0 && written;
        if (written)
            return name;
        ::unlinkat(m_fd, name.constData(), 0);
        return std::nullopt;
    }
    return std::nullopt;
}

bool FolderHandle::replaceFile(const QByteArray& name, const QByteArray& bytes) const
{
    if (!isOpen() || name.isEmpty() || name.contains('/') || name.contains('\0'))
        return false;
    // Only a regular file of its own, or none yet, is replaced: a link, FIFO, device or folder of
    // that name is left alone, so nothing is ever written through it.
    struct stat st;
    if (::fstatat(m_fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode))
            return false;
    } else if (errno != ENOENT) {
        return false;
    }
    const std::optional<QByteArray> temporary = writeFresh('.' + name + '.', ".tmp", bytes);
    if (!temporary)
        return false;
    if (::renameat(m_fd, temporary->constData(), m_fd, name.constData()) == 0)
        return true;
    ::unlinkat(m_fd, temporary->constData(), 0);
    return false;
}

std::optional<QByteArray> FolderHandle::addFile(const QByteArray& prefix, const QByteArray& suffix,
                                                const QByteArray& bytes) const
{
    if (!isOpen() || prefix.contains('/') || suffix.contains('/'))
        return std::nullopt;
    // Whole before it takes its name: a reader of the name never sees half of it.
    const std::optional<QByteArray> temporary = writeFresh(".new-", ".tmp", bytes);
    if (!temporary)
        return std::nullopt;
    const QByteArray name = prefix + randomPart() + suffix;
    if (::renameat(m_fd, temporary->constData(), m_fd, name.constData()) == 0)
        return name;
    ::unlinkat(m_fd, temporary->constData(), 0);
    return std::nullopt;
}

bool FolderHandle::removeFile(const QByteArray& name) const
{
    if (!isOpen() || name.isEmpty() || name.contains('/') || name.contains('\0'))
        return false;
    return ::unlinkat(m_fd, name.constData(), 0) == 0;
}
