// How long the window's thread is held while a 60 fps stream plays in the player's area: the
// longest gap in its event loop, and how late a key typed meanwhile is handled. On whichever
// platform Qt runs: an X server (Xvfb), or a Wayland compositor (weston's headless backend,
// whose frame clock holds a swap that waits for the screen's refresh). bench_window_stall.sh
// runs both.
//   bench_window_stall [seconds]
#include "Stats.h"

#include "controls/VolumeSource.h"
#include "media/MediaPlayer.h"
#include "media/VideoSurface.h"
#include "player/Form1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <clocale>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point then)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - then).count();
}

// A key press as the platform would deliver it, posted from another thread: it waits in the
// event queue for as long as the window's thread is busy.
class TypedKey final : public QKeyEvent {
public:
    TypedKey()
        : QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"))
    {
    }
    const Clock::time_point typed = Clock::now();
};

// Notes when each typed key reaches the window: the moment it takes effect.
class KeyWatch final : public QObject {
public:
    std::vector<double> lateMs;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (const auto* key = dynamic_cast<const TypedKey*>(event))
            lateMs.push_back(msSince(key->typed));
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    QTemporaryDir work;
    const QString stream = work.filePath(QStringLiteral("fast60.mpe"));
    // 60 pictures a second, each unlike the one before (a moving test card).
    if (QProcess::execute(QStringLiteral("ffmpeg"),
                          {"-loglevel", "error", "-f", "lavfi", "-i",
                           "testsrc=size=352x288:rate=60:duration=4", "-c:v", "mpeg1video", "-b:v",
                           "2000k", "-f", "vob", stream}) != 0) {
        std::printf("ffmpeg made no stream\n");
        return 1;
    }
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}, {"loop-file", "inf"}});
    FixedVolumeSource volumes({{QStringLiteral("/"), QString(), Volume::Kind::Root}});
    Form1 form(volumes);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    MediaPlayer& player = *form.MediaPlayer1;
    player.warmUp();
    player.setFileName(stream);
    if (!QTest::qWaitFor(
            [&] { return player.videoSurface() && player.CurrentPosition().value_or(0) > 1; },
            60000)) {
        std::printf("the stream did not play\n");
        return 1;
    }
    int framesShown = 0;
    QObject::connect(qobject_cast<VideoSurface*>(player.videoSurface()), &VideoSurface::frameShown,
                     [&] { ++framesShown; });

    // The event loop's pulse: a timer due every 2 ms, and the longest wait beyond that.
    std::vector<double> gaps;
    Clock::time_point lastBeat = Clock::now();
    QTimer pulse;
    pulse.setTimerType(Qt::PreciseTimer);
    pulse.setInterval(2);
    QObject::connect(&pulse, &QTimer::timeout, [&] {
        gaps.push_back(msSince(lastBeat));
        lastBeat = Clock::now();
    });
    KeyWatch keys;
    form.installEventFilter(&keys);
    std::atomic<bool> typing = true;
    std::thread typist([&] {
        while (typing) {
            std::this_thread::sleep_for(std::chrono::milliseconds(97));
            QCoreApplication::postEvent(&form, new TypedKey);
        }
    });
    lastBeat = Clock::now();
    pulse.start();
    QElapsedTimer measured;
    measured.start();
    QTest::qWait(seconds * 1000);
    pulse.stop();
    typing = false;
    typist.join();
    QCoreApplication::processEvents();

    std::sort(gaps.begin(), gaps.end());
    const double p99 = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
    std::printf("  platform %s, %d s, %.1f frames a second drawn\n",
                qPrintable(QGuiApplication::platformName()), seconds,
                framesShown * 1000.0 / measured.elapsed());
    std::printf("  window's thread: longest stall %8.2f ms, 99th percentile gap %.2f ms\n",
                gaps.empty() ? 0 : gaps.back(), p99);
    Stats::of(keys.lateMs).print("  a typed key handled after", "ms");
    return 0;
}
