// Starts a program and prints two times in milliseconds from exec: the mapping of its window
// with the given title, and the window's first painted frame (its pixels on the screen no longer
// those it showed when mapped); then ends the program.   mapwait TITLE PROGRAM [ARGS...]
#include "BenchSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::titleOf;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The window's pixels as the screen shows them (nothing while it cannot be read).
std::string pixelsOf(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return {};
    XImage* image =
        XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::string pixels(image->data, size_t(image->bytes_per_line) * image->height);
    XDestroyImage(image);
    return pixels;
}

int errorsIgnored(Display*, XErrorEvent*)
{
    return 0; // the window may go while it is read
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: mapwait TITLE PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    XSetErrorHandler(errorsIgnored);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    double mapped = -1;
    double painted = -1;
    Window window = 0;
    std::string unpainted;
    const auto deadline = start + std::chrono::seconds(20);
    while (painted < 0 && Clock::now() < deadline) {
        while (mapped < 0 && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && titleOf(display, event.xmap.window) == argv[1]) {
                mapped = msSince(start);
                window = event.xmap.window;
                unpainted = pixelsOf(display, window);
            }
        }
        if (mapped >= 0) {
            const std::string now = pixelsOf(display, window);
            if (!now.empty() && now != unpainted)
                painted = msSince(start);
        }
        usleep(200);
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    if (painted < 0)
        return 1;
    std::printf("%.2f %.2f\n", mapped, painted);
    return 0;
}
