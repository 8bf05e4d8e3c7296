#include "app/Program.h"
#include "controls/VolumeSource.h"
#include "player/Form1.h"

#include <QApplication>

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
    return app.exec();
}
