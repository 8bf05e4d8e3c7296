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
    // A relative XDG_CONFIG_HOME is to be ignored, as the desktop's base directory rules say.
    if (isAbsolute(xdgConfigHome))
        return LocalFiles::absolutePath(xdgConfigHome) + QStringLiteral("/tembro-player");
    if (isAbsolute(home))
        return LocalFiles::absolutePath(home) + QStringLiteral("/.config/tembro-player");
    // Nowhere of the user's own: the program folder, where nothing can be saved.
    return programFolder;
}

QString settingsFolderOfThisRun(const QString& programFolder)
{
    return settingsFolder(programFolder, environmentValue("XDG_CONFIG_HOME"),
                          environmentValue("HOME"));
}

} // namespace SettingsLocation
