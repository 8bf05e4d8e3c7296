#include "app/SettingsLocation.h"

#include "base/LocalFiles.h"

#include <fcntl.h>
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
// user's, not a link, that neither group nor others may write.
bool isMissingOrPrivate(const QString& folder)
{
    const FolderHandle handle =
        FolderHandle::open(folder, FolderHandle::Trust::OwnNobodyElseWrites);
    return handle.isOpen() || handle.wasMissing();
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

SettingsFolders settingsFolder(const QString& programFolder, const QString& xdgConfigHome,
                               const QString& home)
{
    if (canWriteInto(programFolder))
        return SettingsFolders(programFolder);
    SettingsFolders folders;
    folders.defaults = programFolder;
    const QString perUser = perUserFolder(xdgConfigHome, home);
    // Nowhere of the user's own: the defaults alone, and nothing is saved.
    if (!perUser.isEmpty() && isMissingOrPrivate(perUser)) {
        folders.own = perUser;
        folders.ownTrust = FolderHandle::Trust::OwnNobodyElseWrites;
    }
    return folders;
}

SettingsFolders settingsFolderOfThisRun(const QString& programFolder)
{
    return settingsFolder(programFolder, environmentValue("XDG_CONFIG_HOME"),
                          environmentValue("HOME"));
}

} // namespace SettingsLocation
