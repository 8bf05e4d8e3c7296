// The file list on folders of 1,000, 10,000 and 100,000 names, from setting the folder to the
// list drawn, against the floor: a plain readdir of the same folder and a case-insensitive sort.
#include "Stats.h"

#include "controls/FileList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <dirent.h>
#include <strings.h>

#include <string>
#include <vector>

namespace {

void makeFolder(const QString& path, int count)
{
    // Half of them playable, the rest other files, as a real folder mixes them.
    static const char* endings[] = {".mp3", ".txt", ".dat", ".jpg"};
    for (int i = 0; i < count; ++i) {
        QFile file(path + QStringLiteral("/Track %1 - Song%2").arg(i).arg(endings[i % 4]));
        file.open(QIODevice::WriteOnly);
    }
}

double floorMs(const QByteArray& folder)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<std::string> names;
    DIR* dir = opendir(folder.constData());
    while (const dirent* entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return timer.nsecsElapsed() / 1e6;
}

double listMs(FileList& list, const QString& folder)
{
    list.setPath(QString()); // start from nothing each time
    QElapsedTimer timer;
    timer.start();
    list.setPath(folder);
    list.repaint(); // shown: laid out and drawn
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FileList list;
    list.setPattern(QStringLiteral("*.dat ;*.mp3;*.mp2;*.avi;*.mpa;*.mpe;*.wma"));
    list.resize(153, 162);
    list.show();
    for (int count : {1000, 10000, 100000}) {
        QTemporaryDir dir;
        makeFolder(dir.path(), count);
        std::vector<double> floors, ours;
        for (int run = 0; run < 9; ++run) {
            floors.push_back(floorMs(QFile::encodeName(dir.path())));
            ours.push_back(listMs(list, dir.path()));
        }
        const Stats f = Stats::of(floors), o = Stats::of(ours);
        std::printf("listing %6d names (%d listed)\n", count, list.count());
        f.print("  floor: readdir + case-insensitive sort", "ms");
        o.print("  File1: folder set to list drawn", "ms");
        std::printf("  ratio (median) %.2fx   (goal <= 1.5x at 100,000)\n", o.median / f.median);
    }
    return 0;
}
