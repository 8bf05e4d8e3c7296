#include "app/SettingsLocation.h"

#include "base/LocalFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsLocation {

namespace {

// Whether this user can create and replace files in the folder (a read-only mount counts as
// not writable, as it should).
bool canWriteInto(const QString& folder)
{
    return LocalFiles::isFolder(folder) &&
           ::faccessat(AT_FDCWD, LocalFiles::systemName(folder).constData(), W_OK | X_OK,
                       AT_EACCESS) == 0;
}

bool isAbsolute(const QString& path)
{
    return path.startsWith(QLatin1Char('/'));
}

// Whether the folder is missing (it is made at exit, for this user only), or is a folder of this
// user's that neither group nor others may write. A link counts only when it is this user's and
// leads to such a folder.
bool isMissingOrPrivate(const QString& folder)
{
    const QByteArray name = LocalFiles::systemName(folder);
    struct stat entry, target;
    if (::lstat(name.constData(), &entry) != 0)
        return errno == ENOENT;
    const uid_t user = ::geteuid();
    return entry.st_uid == user && ::stat(name.constData(), &target) == 0 &&
           S_ISDIR(target.st_mode) && target.st_uid == user &&
           (target.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString perUserFolder(const QString& xdgConfigHome, const QString& home)
{
    // A relative XDG_CONFIG_HOME is to be ignored, as the desktop's base directory rules say.
    if (isAbsolute(xdgConfigHome))
        return LocalFiles::absolutePath(xdgConfigHome) + QStringLiteral("/tembro-player");
    if (isAbsolute(home))
        return LocalFiles::absolutePath(home) + QStringLiteral("/.config/tembro-player");
    return {};
}

QString environmentValue(const char* name)
{
    return LocalFiles::decode(qgetenv(name));
}

} // namespace

QString settingsFolder(const QString& programFolder, const QString& xdgConfigHome,
                       const QString& home)
{
    if (canWriteInto(programFolder))
        return programFolder;
    const QString perUser = perUserFolder(xdgConfigHome, home);
    // Nowhere of the user's own: the program folder, where nothing can be saved.
    if (perUser.isEmpty())
        return programFolder;
    return isMissingOrPrivate(perUser) ? perUser : QString();
}

QString settingsFolderOfThisRun(const QString& programFolder)
{
    return settingsFolder(programFolder, environmentValue("XDG_CONFIG_HOME"),
                          environmentValue("HOME"));
}

} // namespace SettingsLocation
