// A run of the program as main() runs it, on Qt's offscreen platform, to see how it ends: the
// settings are kept in SETTINGS, the lists are moved to the folder of MEDIA, MEDIA plays in real
// time through ALSA's default device (the caller's ALSA_CONFIG_PATH says what that is), and the
// run ends as the program's does: by Exit, or by a signal of the session's end, and then within
// the exit's deadline.
//   exit_child SETTINGS MEDIA [hold]
// It prints "playing" once MEDIA plays. A line "exit" on its input clicks the Exit button. With
// "hold" the window's thread is held up from then on (it waits on its input), so that only what
// a signal handler does by itself can end the run.
#include "app/ExitDeadline.h"
#include "app/ExitSignals.h"
#include "app/Program.h"
#include "base/LocalFiles.h"
#include "controls/DirList.h"
#include "controls/VolumeSource.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"

#include <QApplication>
#include <QPushButton>
#include <QSocketNotifier>

#include <clocale>
#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc < 3)
        return 2;
    Program::keepRunningWhenWritesFail();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString media = LocalFiles::decode(argv[2]);
    const bool hold = argc > 3 && std::string(argv[3]) == "hold";
    MediaPlayer::setExtraEngineOptions({{"ao", "alsa"}});
    FixedVolumeSource volumes({{QStringLiteral("/"), QString(), Volume::Kind::Root}});
    Program program(LocalFiles::decode(argv[1]), volumes, [] { QCoreApplication::exit(0); });
    // As main() has it.
    const ExitSignals exitSignals;
    QObject::connect(&exitSignals, &ExitSignals::received, &program, &Program::exit);

    Form1& form = program.window();
    form.show();
    if (!form.Dir1->setPath(LocalFiles::parentFolder(media)))
        return 1;
    QObject::connect(form.MediaPlayer1, &MediaPlayer::playbackStarted, &form, [hold] {
        std::puts("playing");
        std::fflush(stdout);
        char byte;
        while (hold && ::read(STDIN_FILENO, &byte, 1) != 0) {
        }
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &form, [&form, &input] {
        char line[64];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
        if (n <= 0)
            input.setEnabled(false);
        else if (std::string(line, size_t(n)).find("exit") != std::string::npos)
            form.Command7->click();
    });
    form.MediaPlayer1->setFileName(media);

    const int status = app.exec();
    ExitDeadline::begin(form, {}, status);
    return status;
}
