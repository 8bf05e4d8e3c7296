// Rewrites a settings file again and again, as exit does, until it is killed:
//   settings_writer PATH VALUE_SIZE
#include "app/SettingsFile.h"

#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc < 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QByteArray value(std::atoi(argv[2]), 'x');
    for (;;)
        SettingsFile::write(path, {"/new" + value});
}
