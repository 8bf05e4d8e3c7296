#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The files handed to mpv, opened here: what was checked to be a regular file is what plays,
// even when its name has become a FIFO or a device since the entry was queued (mpv would open
// the name itself later, and wait on a FIFO for ever). mpv reads each by its descriptor
// (fd://N) and never closes it; it is closed here once mpv is certainly done with it.
class EntryFiles {
public:
    EntryFiles() = default;
    ~EntryFiles(); // only once the engine is gone
    EntryFiles(const EntryFiles&) = delete;
    EntryFiles& operator=(const EntryFiles&) = delete;

    // The file opened for the loadfile numbered `request`, as mpv reads it; nothing when it is
    // not a regular file (or cannot be opened).
    std::optional<QByteArray> open(const QString& name, uint64_t request);
    // A loadfile of a name that mpv opens itself: no descriptor, but its opening tells when
    // what mpv read ahead for entries gone before it is freed.
    void addByName(uint64_t request);
    // The loadfile's reply: the entry's id, or nothing when mpv did not take it.
    void replied(uint64_t request, std::optional<qint64> id);
    // The entries left in mpv's playlist are those of `keep` and later requests; the others may
    // still be read ahead by mpv until it has opened the next entry.
    void leftPlaylist(uint64_t keep);
    // mpv has opened, or failed to open, entry `id`: what it read ahead for another is freed.
    void entryOpened(qint64 id);
    // Entry `id` has ended: mpv has closed its demuxer.
    void entryEnded(qint64 id);
    int openCount() const { return int(m_files.size()); }
    // The engine that reads the files is left to itself (it no longer answers) and may still
    // read them: they stay open for the rest of the run, and the list starts empty.
    void abandon() { m_files.clear(); }

private:
    struct File {
        int fd = -1; // -1: mpv opens the file by its name
        uint64_t request = 0;
        qint64 id = -1;
        // Left mpv's playlist while the entries up to this request were sent: closed once an
        // entry of a later request has been opened.
        std::optional<uint64_t> leftBefore;
    };
    void close(std::vector<File>::iterator file);

    std::vector<File> m_files;
};
