#pragma once

#include <QString>

// Where `dir` and `sk` live. The program folder, whenever the user can write there: a copy in a
// folder of one's own keeps its settings beside it. An installed copy, whose folder its users
// cannot write, keeps them per user in `$XDG_CONFIG_HOME/tembro-player/`
// (`$HOME/.config/tembro-player/` when that is unset or not absolute) and writes nothing into
// the program folder. That folder is used only when it is this user's own and nobody else may
// write into it, as ssh does with ~/.ssh: settings planted there by another user would be read,
// and one's own would be written where others read and replace them. Decided once, at start-up.
namespace SettingsLocation {

// The decision itself, from the program folder and the two environment values (as text that
// keeps every byte, see LocalFiles). Empty when an installed copy's folder may not be used: the
// run then has no settings folder.
QString settingsFolder(const QString& programFolder, const QString& xdgConfigHome,
                       const QString& home);

// The same for this run: the environment of the process.
QString settingsFolderOfThisRun(const QString& programFolder);

} // namespace SettingsLocation
