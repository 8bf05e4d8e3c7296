#include "app/AfterFirstFrame.h"
#include "app/CommandLine.h"
#include "app/ExitDeadline.h"
#include "app/ExitSignals.h"
#include "app/Program.h"
#include "app/SettingsLocation.h"
#include "base/LocalFiles.h"
#include "controls/VolumeSource.h"
#include "desktop/DesktopIntegration.h"
#include "desktop/SessionBus.h"
#include "player/Form1.h"

#include <QApplication>
#include <QTimer>

#include <fontconfig/fontconfig.h>
#include <malloc.h>

#include <clocale>
#include <thread>

int main(int argc, char* argv[])
{
    const CommandLine commandLine = CommandLine::parse(argc, argv);
    if (const std::optional<int> status = commandLine.tell())
        return *status;
    // One heap for every thread, which keeps what it was given. By default the C library gives
    // threads heaps of their own, up to eight per core; the engine's threads (a demuxer and
    // decoders for each file, the next file opened ahead) spread their large blocks (pictures,
    // packets, the GL driver's textures) over them, and a loop of files of several picture sizes
    // fragmented each: the resident size grew by some 30 MB a minute and never came back. With
    // one heap, what a file freed serves the next. Large blocks come from that heap too, and
    // freed memory stays for the next file: given back and taken again, its pages were faulted
    // in anew while the next file's first frame was drawn (Next then took 40-50 ms now and then,
    // or every time with large blocks mapped on their own).
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    Program::keepRunningWhenWritesFail();
    SessionBus::announceNoneUnlessRunning();
    // Qt's own options are not the program's (one of them reads a style sheet): Qt is given the
    // program's name alone.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // Once, before any thread of the engine runs: libmpv insists on "C" numbers.
    std::setlocale(LC_NUMERIC, "C");
    // fontconfig reads its configuration and font caches on a worker while the window is made:
    // the window's first text, its lists' items laid out as it shows, then finds them ready.
    std::thread fontconfig([] { FcInit(); });
    QApplication::setApplicationName(QStringLiteral("Tembro Player"));
    QApplication::setApplicationVersion(QStringLiteral(TEMBRO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tembro-player"));

    SystemVolumeSource volumes;
    Program program(SettingsLocation::settingsFolderOfThisRun(LocalFiles::programFolder()), volumes,
                    [] { QCoreApplication::exit(0); });
    // A logout, `systemctl --user stop` or Ctrl+C: Exit, as from its button.
    const ExitSignals exitSignals;
    QObject::connect(&exitSignals, &ExitSignals::received, &program, &Program::exit);
    QApplication::setWindowIcon(program.window().windowIcon());
    fontconfig.join();
    // A path given opens once the window's first frame is on its way, so that the engine never
    // holds up the window; and after the engine's warm-up has begun, which is why it is watched
    // for first (of two watchers of the window, the one that began last sees the frame first).
    std::unique_ptr<AfterFirstFrame> openGivenPath;
    if (const std::optional<QString> path = commandLine.path())
        openGivenPath = std::make_unique<AfterFirstFrame>(program.window(), [&program, path] {
            CommandLine::tellRefusal(
                program.window().runRemoteCommand(RemoteCommand::OpenPath, *path));
        });
    program.warmUpPlayerAfterFirstFrame();
    program.window().show();
    // The desktop's remote control and the screen saver, once the window is up.
    std::unique_ptr<DesktopIntegration> desktop;
    QTimer::singleShot(0, &program.window(),
                       [&] { desktop = std::make_unique<DesktopIntegration>(program.window()); });
    const int status = app.exec();
    // Saved by now. The desktop lets go of the cover, the screen saver and the bus name; the
    // engine's teardown has a deadline.
    const auto letGo = [&] { desktop.reset(); };
    ExitDeadline::begin(program.window(), letGo, status);
    return status;
}
