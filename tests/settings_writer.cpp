// Writes a settings file again and again, as exit does, and reports each write on a line of its
// own, at once: "written" or "failed". A test waits for a number of them before it acts.
//   settings_writer PATH VALUE_SIZE [TIMES]
// Without TIMES it goes on until it is killed. It ends with 1 when a write failed.
#include "app/SettingsFile.h"
#include "base/LocalFiles.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc < 3)
        return 2;
    const QString path = LocalFiles::decode(argv[1]);
    const QByteArray value(std::atoi(argv[2]), 'x');
    const long times = argc > 3 ? std::atol(argv[3]) : -1;
    bool allWritten = true;
    for (long i = 0; times < 0 || i < times; ++i) {
        const bool written = SettingsFile::write(path, {"/new" + value});
        allWritten = allWritten && written;
        std::fputs(written ? "written\n" : "failed\n", stdout);
        std::fflush(stdout);
    }
    return allWritten ? 0 : 1;
}
