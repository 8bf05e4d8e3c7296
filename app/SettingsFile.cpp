/*
 * Reads and writes the settings files. Reader walks the bytes with a single position and returns
 * each value in turn, quoted or bare. write refuses any value the quoted form cannot carry, then
 * replaces the whole file through the folder's handle.
 */
#include "app/SettingsFile.h"

#include "base/FolderHandle.h"
#include "base/LocalFiles.h"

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
        // An unclosed quote takes the rest of the data as the value: "ab with no closing quote
        // gives ab and leaves the reader at the end.
        const qsizetype close = m_data.indexOf('"', m_pos);
        const qsizetype end = close < 0 ? m_data.size() : close;
        value = m_data.mid(m_pos, end - m_pos);
        m_pos = close < 0 ? end : end + 1;
        // Anything after the closing quote, up to a comma or line end, is dropped, so "a"x,b reads
        // a and then b.
        skipPastSeparator();
        return value;
    }
    const qsizetype start = m_pos;
    // A bare value stops at a comma or line end; spaces after it are kept, since only leading
    // blanks were skipped.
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

std::optional<QByteArray> readHead(const FolderHandle& folder, const QByteArray& name)
{
    return folder.readFile(name, MaxBytesRead);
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

bool write(const FolderHandle& folder, const QByteArray& name, const QList<QByteArray>& values)
{
    // Every value is checked before anything is written, so a bad second value leaves the file as
    // it was.
    for (const QByteArray& value : values) {
        if (!canHold(value))
            return false;
    }
    return folder.replaceFile(name, encode(values));
}

bool write(const QString& path, const QList<QByteArray>& values)
{
    const QString file = LocalFiles::absolutePath(path);
    const FolderHandle folder =
        FolderHandle::open(LocalFiles::parentFolder(file), FolderHandle::Trust::AsItIs);
    return write(folder, LocalFiles::encode(LocalFiles::fileName(file)), values);
}

} // namespace SettingsFile
