#pragma once

#include "base/FolderHandle.h"

#include <QString>

// Where a run keeps `dir` and `sk`.
struct SettingsFolders {
    SettingsFolders() = default;
    // A folder of the user's choosing, taken as it is: a copy's own program folder. Not
    // explicit: a folder alone is the common case, and what every test's run is given.
    SettingsFolders(QString folder)
        : own(std::move(folder))
    {
    }
    // Read at start-up and written at exit; empty, the run saves nothing.
    QString own;
    // What `own` must be each time it is opened; it is made (0700) at exit when it is missing
    // and must be the user's own.
    FolderHandle::Trust ownTrust = FolderHandle::Trust::AsItIs;
    // Read at start-up for a file that `own` does not provide; never written. An installed
    // copy's program folder: files the install put beside the program are its defaults.
    QString defaults;
    bool operator==(const SettingsFolders&) const = default;
};

// Where `dir` and `sk` live. The program folder, whenever the user can write there: a copy in a
// folder of one's own keeps its settings beside it. An installed copy, whose folder its users
// cannot write, keeps them per user in `$XDG_CONFIG_HOME/tembro-player/`
// (`$HOME/.config/tembro-player/` when that is unset or not absolute), writes nothing into the
// program folder, and reads the settings files there (if the install put any) as defaults for
// a user who has none yet. That per-user folder is used only when it is this user's own, not a
// link, and nobody else may write into it, as ssh does with ~/.ssh: settings planted there by
// another user would be read, and one's own would be written where others read and replace them.
// It is judged at start-up and again, on the very folder written, at exit.
namespace SettingsLocation {

// The decision itself, from the program folder and the two environment values (as text that
// keeps every byte, see LocalFiles). An installed copy whose per-user folder may not be used has
// no folder of its own: it starts with its defaults and saves nothing.
SettingsFolders settingsFolder(const QString& programFolder, const QString& xdgConfigHome,
                               const QString& home);

// The same for this run: the environment of the process.
SettingsFolders settingsFolderOfThisRun(const QString& programFolder);

} // namespace SettingsLocation
