/*
 * Keeps one record per loadfile: its descriptor (or -1 when mpv opens the name itself), its
 * request number and, once mpv replies, the entry id. A record goes, closing any descriptor, when
 * mpv refuses the loadfile, when its entry ends, or when an entry of a later request opens after
 * the record left the playlist. leftPlaylist only marks records; entryOpened sweeps the marked
 * ones.
 */
#include "media/EntryFiles.h"

#include "base/LocalFiles.h"

#include <algorithm>

#include <unistd.h>

EntryFiles::~EntryFiles()
{
    for (const File& file : m_files) {
        if (file.fd >= 0)
            ::close(file.fd);
    }
}

std::optional<QByteArray> EntryFiles::open(const QString& name, uint64_t request)
{
    // Opened without waiting on a FIFO's writer, and only kept when it is a regular file.
    const int fd = LocalFiles::openRegularFile(name);
    if (fd < 0)
        return std::nullopt;
    m_files.push_back({fd, request, -1, std::nullopt});
    return QByteArray("fd://") + QByteArray::number(fd);
}

void EntryFiles::addByName(uint64_t request)
{
    m_files.push_back({-1, request, -1, std::nullopt});
}

void EntryFiles::replied(uint64_t request, std::optional<qint64> id)
{
    const auto file = std::find_if(m_files.begin(), m_files.end(),
                                   [&](const File& f) { return f.request == request; });
    if (file == m_files.end())
        return;
    if (id)
        file->id = *id;
    else
        close(file); // never an entry: mpv never read it
}

void EntryFiles::leftPlaylist(uint64_t keep)
{
    for (File& file : m_files) {
        // Only the first mark counts. A file marked at 5 keeps 5 through a later leftPlaylist(8),
        // so it goes as soon as the entry of request 5 or later opens.
        if (file.request < keep && !file.leftBefore)
            file.leftBefore = keep;
    }
}

void EntryFiles::entryOpened(qint64 id)
{
    const auto opened = std::find_if(m_files.begin(), m_files.end(),
                                     [&](const File& f) { return f.id == id && id >= 0; });
    if (opened == m_files.end())
        return;
    // mpv drops what it read ahead for another entry before it opens this one.
    const uint64_t after = opened->request;
    for (auto file = m_files.begin(); file != m_files.end();) {
        // With keep 5, a file of request 3 goes when the entry of request 7 opens (5 <= 7), but
        // not when the entry of request 4 opens.
        if (file->leftBefore && *file->leftBefore <= after && file->id != id) {
            if (file->fd >= 0)
                ::close(file->fd);
            file = m_files.erase(file);
        } else {
            ++file;
        }
    }
}

void EntryFiles::entryEnded(qint64 id)
{
    const auto file = std::find_if(m_files.begin(), m_files.end(),
                                   [&](const File& f) { return f.id == id && id >= 0; });
    if (file != m_files.end())
        close(file);
}

void EntryFiles::close(std::vector<File>::iterator file)
{
    if (file->fd >= 0)
        ::close(file->fd);
    m_files.erase(file);
}
