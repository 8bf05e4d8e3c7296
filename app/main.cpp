#include "app/Program.h"
#include "controls/VolumeSource.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tembro Player"));
    QApplication::setApplicationVersion(QStringLiteral(TEMBRO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tembro-player"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tembro/icon.png")));

    SystemVolumeSource volumes;
    Program program(QCoreApplication::applicationDirPath(), volumes,
                    [] { QCoreApplication::exit(0); });
    program.window().show();
    // The engine is loaded once the window is up, so that it never delays the window.
    QTimer::singleShot(0, [] { MediaPlayer::preloadEngine(); });
    return app.exec();
}
