#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class FolderHandle;

// The settings files `dir` and `sk`: one value a line, each as a double quote, the value's
// bytes unchanged, a double quote, CR LF.
namespace SettingsFile {

// Reads values one after another from a file's bytes.
class Reader {
public:
    explicit Reader(QByteArray data)
        : m_data(std::move(data))
    {
    }
    // The next value; nothing when the end of the data comes before any value character.
    std::optional<QByteArray> readValue();

private:
    bool atEnd() const { return m_pos >= m_data.size(); }
    void skipLineEnd();
    void skipPastSeparator();

    QByteArray m_data;
    qsizetype m_pos = 0;
};

// Values are paths: nothing a settings file holds can be longer than this, so a huge file is
// only read this far.
constexpr qint64 MaxBytesRead = 1 << 20;

// The head of the file at `path`; nothing when it is not a regular file or cannot be read. Never
// creates the file and never waits on a FIFO or device.
std::optional<QByteArray> readHead(const QString& path);
// The same for the file `name` of the folder, not through a link.
std::optional<QByteArray> readHead(const FolderHandle& folder, const QByteArray& name);

// Whether the format holds `value` unchanged: it has no quote, CR or LF.
bool canHold(const QByteArray& value);

// The bytes of a file holding these values.
QByteArray encode(const QList<QByteArray>& values);

// Replaces the file `name` of the folder atomically (a temporary file, then a rename, both within
// that folder's descriptor) with one that only this user may read and write (0600), whatever the
// mode of the file it replaces. Nothing is written, and false returned, when a value cannot be
// held unchanged, the folder cannot be written, a write fails (a full disk, the size limit of
// files), or the existing entry of that name is not a regular file.
bool write(const FolderHandle& folder, const QByteArray& name, const QList<QByteArray>& values);
// The same for the file at `path`, in its folder as it is.
bool write(const QString& path, const QList<QByteArray>& values);

} // namespace SettingsFile
