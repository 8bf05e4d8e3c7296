// How long the program takes to end once Exit is chosen while a file plays: the real program is
// started in a folder of media files, its Play key typed (XTest), and after a while its Exit
// reached, by the Esc key or by SIGTERM (as a logout sends it). Printed for each run, in
// milliseconds: from the Exit to the window's closing (its unmapping on the X server), and from
// the window's closing to the process's end (waitpid). The goal is an end close on the window's
// closing, whatever the engine is doing.
//
//   bench_exit <tembro-player> <media folder> [runs]
#include "ScreenSupport.h"

#include <X11/keysym.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace bench;
namespace fs = std::filesystem;

struct Ending {
    double closed = -1; // ms from Exit to the window's unmapping
    double ended = -1;  // ms from Exit to the process's end
};

// Waits for the window to go and the process to end, reading the X server's events as they come.
Ending watchTheEnd(Display* display, Window window, pid_t pid, Clock::time_point exitAt)
{
    Ending ending;
    while (msSince(exitAt) < 20000 && ending.ended < 0) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            const bool gone =
                (event.type == UnmapNotify && event.xunmap.window == window) ||
                (event.type == DestroyNotify && event.xdestroywindow.window == window);
            if (gone && ending.closed < 0)
                ending.closed = msSince(exitAt);
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            ending.ended = msSince(exitAt);
        else
            sleepMs(0.2);
    }
    if (ending.ended < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // An end before the unmapping was seen: the window went with the process.
    if (ending.closed < 0)
        ending.closed = ending.ended;
    return ending;
}

Ending oneRun(Display* display, const fs::path& program, const fs::path& folder, bool bySignal)
{
    const pid_t pid = spawn({program.string()}, folder.c_str());
    const Window window = waitForWindow(display, "Tembro Player XP");
    XSelectInput(display, window, StructureNotifyMask);
    runAndWait({"xdotool", "windowfocus", "--sync", std::to_string(window)});
    sleepMs(1500); // the engine warms up
    typeKey(display, XK_p);
    sleepMs(2000); // playing
    XSync(display, False);
    Clock::time_point exitAt;
    if (bySignal) {
        exitAt = Clock::now();
        kill(pid, SIGTERM);
    } else {
        exitAt = typeKey(display, XK_Escape);
    }
    return watchTheEnd(display, window, pid, exitAt);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? -1 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_exit <tembro-player> <media folder> [runs]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "needs an X display\n");
        return 1;
    }
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    char pattern[] = "/tmp/bench-exit.XXXXXX";
    const fs::path work = mkdtemp(pattern);
    // A copy of its own, so that no settings lie beside it: it starts in the folder it runs in.
    fs::create_directories(work / "prog");
    const fs::path program = work / "prog" / "tembro-player";
    fs::copy_file(argv[1], program);

    std::printf("exit while a file plays, %d runs each: Exit to the window closed, and the window "
                "closed to the process's end (ms)\n",
                runs);
    for (const bool bySignal : {false, true}) {
        std::vector<double> closed, after;
        for (int run = 0; run < runs; ++run) {
            const Ending ending = oneRun(display, program, argv[2], bySignal);
            if (ending.ended < 0) {
                std::printf("  %s: the process did not end within 20 s\n",
                            bySignal ? "SIGTERM" : "Esc");
                continue;
            }
            closed.push_back(ending.closed);
            after.push_back(ending.ended - ending.closed);
        }
        std::printf("  %-8s to closed: median %8.1f   closed to end: median %8.1f  (max %.1f)\n",
                    bySignal ? "SIGTERM" : "Esc", median(closed), median(after),
                    after.empty() ? -1 : *std::max_element(after.begin(), after.end()));
    }
    fs::remove_all(work);
    XCloseDisplay(display);
    return 0;
}
