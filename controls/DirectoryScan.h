#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The names of one folder, read with readdir: no stat per entry unless the file system does not
// tell the entry's type (or the entry is a link). Hidden names (".name") are left out.
struct DirectoryScan {
    std::vector<QByteArray> files;   // regular files, or links to them
    std::vector<QByteArray> folders; // folders, or links to them
    bool readable = false;           // false when the folder could not be opened
};

enum class ScanWhat { Files, Folders };

DirectoryScan scanDirectory(const QString& folder, ScanWhat what);
