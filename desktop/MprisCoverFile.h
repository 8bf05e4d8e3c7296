#pragma once

#include <QString>

struct EmbeddedCover;

// The cover of the file playing as a file the desktop can show (mpris:artUrl): written under
// $XDG_CACHE_HOME/tembro-player/, readable by this user alone, and removed as soon as it is no
// longer shown (another file, none, the program's end).
class MprisCoverFile {
public:
    MprisCoverFile() = default;
    ~MprisCoverFile();
    MprisCoverFile(const MprisCoverFile&) = delete;
    MprisCoverFile& operator=(const MprisCoverFile&) = delete;

    // Replaces the file shown; its file:// URL, or "" when it could not be written.
    QString show(const EmbeddedCover& cover);
    void remove();
    QString path() const { return m_path; }

private:
    QString m_path;
    quint64 m_written = 0; // a new name for each cover: a desktop may keep the last one cached
};
