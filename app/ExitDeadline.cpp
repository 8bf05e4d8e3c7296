#include "app/ExitDeadline.h"

#include "app/ExitSignals.h"

#include <QGuiApplication>
#include <QWidget>

#include <thread>
#include <unistd.h>

void ExitDeadline::begin(QWidget& window, const std::function<void()>& letGo, int exitCode,
                         std::chrono::milliseconds teardown)
{
    // A logout's signal that comes now has nothing left to save: it ends the process at once.
    ExitSignals::endAtOnceFromNowOn();
    window.hide();
    // Off the screen now, not when the window is destroyed at the end of the teardown.
    QGuiApplication::sync();
    // The count starts before anything is let go: each step may wait on something outside (the
    // bus, a disk), and none of it may hold the process. Nothing is saved past this point, so
    // ending the process at once loses nothing.
    std::thread([teardown, exitCode] {
        std::this_thread::sleep_for(teardown);
        ::_exit(exitCode);
    }).detach();
    if (letGo)
        letGo();
}
