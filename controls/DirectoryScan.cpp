/*
 * Lists the visible names of one kind, files or folders, in one folder. It uses the entry type
 * that readdir reports, and calls fstatat relative to the open folder only for links and for
 * entries whose type the file system leaves unknown. scanDirectory opens the folder, marks the
 * scan readable, and fills only the list that matches the kind asked for; the other list stays
 * empty.
 */
#include "controls/DirectoryScan.h"

#include "base/LocalFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class EntryType { File, Folder, Other };

// fstatat with flags 0 follows symbolic links, so a link is classed by its target. A dangling link
// makes the call fail and counts as Other.
EntryType typeByStat(int folderFd, const char* name)
{
    struct stat st;
    if (fstatat(folderFd, name, &st, 0) != 0)
        return EntryType::Other;
    if (S_ISREG(st.st_mode))
        return EntryType::File;
    if (S_ISDIR(st.st_mode))
        return EntryType::Folder;
    return EntryType::Other;
}

EntryType typeOf(int folderFd, const dirent* entry)
{
    switch (entry->d_type) {
    case DT_REG:
        return EntryType::File;
    case DT_DIR:
        return EntryType::Folder;
    case DT_LNK:
    case DT_UNKNOWN:
        return typeByStat(folderFd, entry->d_name);
    default:
        return EntryType::Other;
    }
}

} // namespace

DirectoryScan scanDirectory(const QString& folder, ScanWhat what)
{
    DirectoryScan scan;
    DIR* dir = opendir(LocalFiles::systemName(folder).constData());
    if (!dir)
        return scan;
    scan.readable = true;
    const int fd = dirfd(dir);
    // Only one kind is kept per scan, so `names` refers to either files or folders, never both.
    const EntryType wanted = what == ScanWhat::Files ? EntryType::File : EntryType::Folder;
    auto& names = what == ScanWhat::Files ? scan.files : scan.folders;
    // Names are kept as raw bytes in readdir order, unsorted.
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue; // hidden, and "." and ".."
        // Cheap early out: a regular file is never a folder and the other way round.
        if (entry->d_type == DT_REG && wanted == EntryType::Folder)
            continue;
        if (entry->d_type == DT_DIR && wanted == EntryType::File)
            continue;
        if (typeOf(fd, entry) == wanted)
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return scan;
}
