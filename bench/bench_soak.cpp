// A soak of many auto-advances through short fixtures (fast playback): the heap in use and the
// resident memory at the start and at the end must stay flat.
#include "controls/DirList.h"
#include "controls/VolumeSource.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Returns the VmRSS figure of /proc/self/status, which the kernel gives in kB; std::stol skips the
// spaces after "VmRSS:" and stops at " kB". Returns -1 if no such line is found.
long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

double heapKb()
{
    // uordblks counts the bytes malloc has handed out and not yet freed, so this figure is the
    // live heap, not what the process has reserved.
    return mallinfo2().uordblks / 1024.0;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // mpv insists on it, as the program's main() sets it
    const int advances = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    for (const char* name : {"tone.mp3", "tone.mp2", "tone.dat", "tone.wma"})
        QFile::copy(QStringLiteral(TEMBRO_FIXTURES "/") + name, dir.path() + '/' + name);
    // Null audio and untimed playback let each short fixture end as fast as it decodes, so
    // thousands of advances fit in minutes.
    MediaPlayer::setExtraEngineOptions(
        {{"ao", "null"}, {"untimed", "yes"}, {"ao-null-untimed", "yes"}});
    FixedVolumeSource volumes({{dir.path(), QString(), Volume::Kind::Root}});
    Form1 form(volumes);
    form.Dir1->setPath(dir.path());
    int ends = 0;
    QObject::connect(form.MediaPlayer1, &MediaPlayer::EndOfStream, [&] { ++ends; });
    form.Command2->click();
    // The baseline is taken only after the warm-up, so one-time allocations stay out of the growth
    // figure: 10000 advances give a warm-up of 200, and 500 give 50.
    const int warmUp = std::min(200, advances / 10);
    if (!QTest::qWaitFor([&] { return ends >= warmUp; }, 600000))
        std::printf("  (timed out warming up)\n");
    // Handing freed memory back to the system first lets the resident figure follow the memory
    // still in use.
    malloc_trim(0);
    const double heapStart = heapKb();
    const long rssStart = residentKb();
    if (!QTest::qWaitFor([&] { return ends >= advances; }, 3600000))
        std::printf("  (timed out)\n");
    malloc_trim(0);
    const double heapEnd = heapKb();
    const long rssEnd = residentKb();
    std::printf("soak: %d auto-advances\n", ends);
    std::printf(
        "  heap in use  after %5d: %8.0f KB   after %5d: %8.0f KB   growth %.3f KB/advance\n",
        warmUp, heapStart, ends, heapEnd, (heapEnd - heapStart) / (ends - warmUp));
    std::printf("  resident     after %5d: %8ld KB   after %5d: %8ld KB\n", warmUp, rssStart, ends,
                rssEnd);
    return 0;
}
