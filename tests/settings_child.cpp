// A run of the program as main() starts it, without a window on the screen: the settings folder
// is decided from where this binary lies and from the environment, the start-up steps read it,
// the lists are moved to FOLDER and the skin set to SKIN when they are given, and the exit steps
// save.
//   settings_child [--wait] [FOLDER [SKIN]]
// It prints "settings <folder>" and "start <folder shown after start-up>", and gives one warning
// on its error output, as the program may at any time. With --wait it waits for a line on its
// input between the start-up steps and the exit steps, a run's while.
#include "app/Module1.h"
#include "app/Program.h"
#include "app/SettingsLocation.h"
#include "base/LocalFiles.h"
#include "controls/DirList.h"
#include "controls/VolumeSource.h"
#include "player/Form1.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    Program::keepRunningWhenWritesFail();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool wait = argc > 1 && std::strcmp(argv[1], "--wait") == 0;
    if (wait) {
        --argc;
        ++argv;
    }
    qWarning("settings_child: a warning on the error output");
    FixedVolumeSource volumes({{QStringLiteral("/"), QString(), Volume::Kind::Root}});
    const SettingsFolders settingsFolders =
        SettingsLocation::settingsFolderOfThisRun(LocalFiles::programFolder());
    Program program(settingsFolders, volumes, [] {});
    std::printf("settings %s\nstart %s\n", LocalFiles::encode(settingsFolders.own).constData(),
                LocalFiles::encode(program.window().Dir1->path()).constData());
    std::fflush(stdout);
    if (wait) {
        int c;
        while ((c = std::getchar()) != EOF && c != '\n') {
        }
    }
    if (argc > 1 && !program.window().Dir1->setPath(LocalFiles::decode(argv[1])))
        return 1;
    if (argc > 2)
        Module1::SkinPath = LocalFiles::decode(argv[2]);
    program.exit();
    return 0;
}
