// The switch to full screen as the user sees it: from the Full Screen command to the playing
// picture on the screen outside the main window, and from Esc to the picture back in the
// player's area. Runs on an X server (Xvfb) with the real GL surface.
#include "Stats.h"

#include "controls/VolumeSource.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>

#include <clocale>

namespace {

// Whether the screen shows more than black around a point.
bool pictureAt(QPoint point)
{
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, point.x() - 4, point.y() - 4, 8, 8)
                            .toImage();
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (qGray(shot.pixel(x, y)) > 40)
                return true;
        }
    }
    return false;
}

// Milliseconds until the condition holds, sampling the screen as fast as it answers.
double msUntil(const QElapsedTimer& clock, const std::function<bool()>& condition)
{
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (clock.elapsed() > 10000)
            return -1;
    }
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}, {"loop-file", "inf"}});
    FixedVolumeSource volumes({{QStringLiteral("/"), QString(), Volume::Kind::Root}});
    Form1 form(volumes);
    form.move(0, 0);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    MediaPlayer& player = *form.MediaPlayer1;
    player.setFileName(QStringLiteral(TEMBRO_FIXTURES "/tone.dat"));
    const QPoint inArea = player.mapToGlobal(player.rect().center() - QPoint(0, 20));
    const QPoint outside = QGuiApplication::primaryScreen()->geometry().center() + QPoint(0, 150);
    if (!QTest::qWaitFor([&] { return pictureAt(inArea); }, 10000)) {
        std::printf("no picture on the screen\n");
        return 1;
    }

    std::vector<double> enter, leave;
    double first = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        form.full->trigger();
        const double in = msUntil(clock, [&] { return pictureAt(outside); });
        QTest::qWait(100);
        clock.restart();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(player.videoWindow(), &escape);
        const double out = msUntil(clock, [&] { return !pictureAt(outside) && pictureAt(inArea); });
        QTest::qWait(100);
        if (i == 0)
            first = in;
        else
            enter.push_back(in);
        leave.push_back(out);
    }
    std::printf("  first switch to full screen, command to picture on screen  %8.2f ms\n", first);
    Stats::of(enter).print("  later switches to full screen", "ms");
    Stats::of(leave).print("  back into the player's area (Esc)", "ms");
    return 0;
}
