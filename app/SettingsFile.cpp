#include "app/SettingsFile.h"

#include "base/LocalFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace SettingsFile {

std::optional<QByteArray> Reader::readValue()
{
    while (!atEnd() && (m_data[m_pos] == ' ' || m_data[m_pos] == '\t'))
        ++m_pos;
    if (atEnd())
        return std::nullopt;
    QByteArray value;
    if (m_data[m_pos] == '"') {
        ++m_pos;
        const qsizetype close = m_data.indexOf('"', m_pos);
        const qsizetype end = close < 0 ? m_data.size() : close;
        value = m_data.mid(m_pos, end - m_pos);
        m_pos = close < 0 ? end : end + 1;
        skipPastSeparator();
        return value;
    }
    const qsizetype start = m_pos;
    while (!atEnd() && m_data[m_pos] != ',' && m_data[m_pos] != '\r' && m_data[m_pos] != '\n')
        ++m_pos;
    value = m_data.mid(start, m_pos - start);
    if (!atEnd() && m_data[m_pos] == ',')
        ++m_pos;
    else
        skipLineEnd();
    return value;
}

void Reader::skipLineEnd()
{
    // CR LF, a lone CR or a lone LF.
    if (!atEnd() && m_data[m_pos] == '\r')
        ++m_pos;
    if (!atEnd() && m_data[m_pos] == '\n')
        ++m_pos;
}

void Reader::skipPastSeparator()
{
    while (!atEnd()) {
        const char c = m_data[m_pos];
        if (c == ',') {
            ++m_pos;
            return;
        }
        if (c == '\r' || c == '\n') {
            skipLineEnd();
            return;
        }
        ++m_pos;
    }
}

std::optional<QByteArray> readHead(const QString& path)
{
    return LocalFiles::readRegularFile(path, MaxBytesRead);
}

bool canHold(const QByteArray& value)
{
    return !value.contains('"') && !value.contains('\r') && !value.contains('\n');
}

QByteArray encode(const QList<QByteArray>& values)
{
    QByteArray bytes;
    for (const QByteArray& value : values)
        bytes += '"' + value + "\"\r\n";
    return bytes;
}

namespace {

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

// A new file beside `target`, of a name nobody else uses, for this user alone (0600: settings
// say where one's music is); -1 when the folder cannot be written.
int createBeside(const QByteArray& target, QByteArray& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + '.' + QByteArray::number(::getpid()) + '-' + QByteArray::number(attempt) +
               ".tmp";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Writes the bytes beside `target` and renames them over it, so that the file is either the old
// one or the new one whole. Every write, the flush and the close are checked: on a full disk the
// new bytes are thrown away and the old file stays.
bool replaceAtomically(const QByteArray& target, const QByteArray& bytes)
{
    QByteArray temporary;
    const int fd = createBeside(target, temporary);
    if (fd < 0)
        return false;
    bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.constData(), target.constData()) == 0)
        return true;
    ::unlink(temporary.constData());
    return false;
}

} // namespace

bool write(const QString& path, const QList<QByteArray>& values)
{
    for (const QByteArray& value : values) {
        if (!canHold(value))
            return false;
    }
    // Only a regular file of its own, or none yet, is replaced: a link, FIFO, device or folder of
    // that name is left alone, so nothing is ever written through it.
    const LocalFiles::Kind kind = LocalFiles::kindOfEntry(path);
    if (kind != LocalFiles::Kind::RegularFile && kind != LocalFiles::Kind::Missing)
        return false;
    const QByteArray target = LocalFiles::systemName(path);
    return !target.isEmpty() && replaceAtomically(target, encode(values));
}

} // namespace SettingsFile
