#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A folder opened once and used through its descriptor: the folder whose owner and mode were
// judged is the folder that is read and written, whatever becomes of its path meanwhile (another
// user who may write in the folder above can swap it for a link or a folder of their own). Its
// own name is never followed as a link; files in it are opened without following links and
// never in a way that could wait (a FIFO), created new under a fresh random name, and replaced
// by a rename within it. Nothing outside it is touched.
class FolderHandle {
public:
    enum class Trust {
        // Any folder: one the user chose to keep things in as it is (the program's own folder).
        AsItIs,
        // This user's, and neither group nor others may write in it, as ssh wants ~/.ssh:
        // nobody else can plant a file there or replace one.
        OwnNobodyElseWrites,
        // This user's, and nobody else may even look in (0700).
        OwnPrivate,
    };

    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // The folder at `path` when it is a folder (not a link to one) that meets `trust`; closed
    // otherwise. Whether it was missing is told apart from a refusal.
    static FolderHandle open(const QString& path, Trust trust);
    // The same, made first when it is missing: the folders above it as they are needed (0700),
    // the folder itself 0700, whatever the umask.
    static FolderHandle openOrMake(const QString& path, Trust trust);

    bool isOpen() const { return m_fd >= 0; }
    // The folder was not there (nor a link, nor anything else of its name).
    bool wasMissing() const { return m_missing; }

    // At most `maxBytes` of the regular file `name`; nothing when there is none of that name,
    // when it is anything else (a link, a FIFO, a device, a folder) or cannot be read.
    std::optional<QByteArray> readFile(const QByteArray& name, qint64 maxBytes) const;
    // Replaces `name` with a file of these bytes, for this user alone (0600): written whole
    // under a fresh name, then renamed over it, so that it is either the old file or the new one
    // whole. Only a regular file of that name, or none, is replaced. Every write, the flush and
    // the close are checked; on a failure the new bytes go and the old file stays.
    bool replaceFile(const QByteArray& name, const QByteArray& bytes) const;
    // A new file of these bytes (0600), under a fresh random name `prefix` + random + `suffix`
    // that nothing else had; written whole before it takes that name. Its name, or nothing.
    std::optional<QByteArray> addFile(const QByteArray& prefix, const QByteArray& suffix,
                                      const QByteArray& bytes) const;
    // Removes the entry `name` of this folder (whatever it became: a name is never followed).
    bool removeFile(const QByteArray& name) const;

private:
    explicit FolderHandle(int fd)
        : m_fd(fd)
    {
    }
    static FolderHandle missing();
    // A new file under a fresh name, written and flushed; its name, or nothing.
    std::optional<QByteArray> writeFresh(const QByteArray& prefix, const QByteArray& suffix,
                                         const QByteArray& bytes) const;

    int m_fd = -1;
    bool m_missing = false;
};
