// What the eye sees, timed on the screen of an X server (Xvfb): a player is started, its window
// is read with XShm every few milliseconds, and the times of the colours of two solid-colour
// streams (green, then magenta) give the first frame after Play, the first frame after Next and
// the gap between two files of a folder loop.
//
//   bench_screen ours <tembro-player> <folder with green.dat and magenta.dat> <rounds>
//   bench_screen mpv <green stream> <magenta stream> <rounds>
//
// "ours" drives the program with typed letters (XTest, the way a user's keys arrive, the clock
// started as the key goes down; timing from the exit of a program like xdotool would leave its
// own milliseconds out); "mpv"
// drives mpv's own idle player through its IPC socket (a local socket file). Prints one line per
// figure: "<figure> <median ms> <min> <max> <samples>".
#include "BenchSupport.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::runAndWait;
using bench::spawn;
using bench::titleOf;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void sleepMs(double ms)
{
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(ms * 1000)));
}

enum class Colour { Other, Green, Magenta };

// Reads a window's area of the screen through shared memory.
class ScreenReader {
public:
    ScreenReader(Display* display, Window window)
        : m_display(display)
        , m_window(window)
    {
        XWindowAttributes attributes;
        XGetWindowAttributes(display, window, &attributes);
        m_width = attributes.width;
        m_height = attributes.height;
        m_image = XShmCreateImage(display, DefaultVisual(display, DefaultScreen(display)),
                                  DefaultDepth(display, DefaultScreen(display)), ZPixmap, nullptr,
                                  &m_shm, m_width, m_height);
        m_shm.shmid =
            shmget(IPC_PRIVATE, m_image->bytes_per_line * m_image->height, IPC_CREAT | 0600);
        m_shm.shmaddr = m_image->data = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
        m_shm.readOnly = False;
        XShmAttach(display, &m_shm);
        shmctl(m_shm.shmid, IPC_RMID, nullptr); // gone once both sides detach
    }
    ~ScreenReader()
    {
        XShmDetach(m_display, &m_shm);
        XDestroyImage(m_image);
        shmdt(m_shm.shmaddr);
    }

    // The colour that covers a good part of the window: a video picture, not a button.
    Colour read()
    {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &x, &y,
                              &child);
        if (!XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, x, y, AllPlanes))
            return Colour::Other;
        long green = 0, magenta = 0;
        for (int row = 0; row < m_height; row += 2) {
            for (int column = 0; column < m_width; column += 2) {
                const unsigned long pixel = XGetPixel(m_image, column, row);
                const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
                if (g > 160 && r < 90 && b < 90)
                    ++green;
                else if (r > 160 && b > 160 && g < 90)
                    ++magenta;
            }
        }
        const long enough = 2000; // sampled pixels, a quarter of the picture at the least
        if (green > enough && green > magenta)
            return Colour::Green;
        if (magenta > enough)
            return Colour::Magenta;
        return Colour::Other;
    }

private:
    Display* m_display;
    Window m_window;
    int m_width = 0;
    int m_height = 0;
    XImage* m_image = nullptr;
    XShmSegmentInfo m_shm{};
};

Window findWindow(Display* display, Window under, const char* title)
{
    XWindowAttributes attributes;
    if (titleOf(display, under) == title && XGetWindowAttributes(display, under, &attributes) &&
        attributes.map_state == IsViewable)
        return under;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i)
            found = findWindow(display, children[i], title);
        if (children)
            XFree(children);
    }
    return found;
}

Window waitForWindow(Display* display, const char* title)
{
    const auto start = Clock::now();
    while (msSince(start) < 20000) {
        if (Window window = findWindow(display, DefaultRootWindow(display), title))
            return window;
        sleepMs(5);
    }
    std::fprintf(stderr, "no window \"%s\"\n", title);
    std::exit(1);
}

// Milliseconds from `start` until the screen shows `colour`; -1 after 10 s.
double timeUntil(ScreenReader& screen, Colour colour, Clock::time_point start)
{
    while (msSince(start) < 10000) {
        if (screen.read() == colour)
            return msSince(start);
        sleepMs(1);
    }
    return -1;
}

// The gaps between the last frame of one colour and the first of the other, over `count`
// changes of file.
std::vector<double> loopGaps(ScreenReader& screen, int count)
{
    std::vector<double> gaps;
    Colour last = Colour::Other;
    double lastSeen = 0;
    const auto start = Clock::now();
    while (static_cast<int>(gaps.size()) < count && msSince(start) < 60000) {
        const Colour now = screen.read();
        const double at = msSince(start);
        if (now != Colour::Other) {
            if (last != Colour::Other && now != last)
                gaps.push_back(at - lastSeen);
            last = now;
            lastSeen = at;
        }
        sleepMs(1);
    }
    return gaps;
}

void print(const char* figure, std::vector<double> samples)
{
    samples.erase(std::remove(samples.begin(), samples.end(), -1.0), samples.end());
    if (samples.empty()) {
        std::printf("%s - - - 0\n", figure);
        return;
    }
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    std::printf("%s %.1f %.1f %.1f %zu\n", figure, median, samples.front(), samples.back(), n);
    std::fflush(stdout);
}

class MpvSocket {
public:
    explicit MpvSocket(const std::string& path)
    {
        const auto start = Clock::now();
        while (msSince(start) < 10000) {
            m_fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                return;
            close(m_fd);
            sleepMs(10);
        }
        std::fprintf(stderr, "no mpv socket\n");
        std::exit(1);
    }
    ~MpvSocket() { close(m_fd); }
    void send(const std::string& command)
    {
        const std::string line = command + "\n";
        if (write(m_fd, line.data(), line.size()) < 0)
            std::fprintf(stderr, "mpv socket write failed\n");
    }

private:
    int m_fd = -1;
};

// Types one letter into the focused window; returns the moment its key went down.
Clock::time_point typeKey(Display* display, KeySym key)
{
    const KeyCode code = XKeysymToKeycode(display, key);
    const auto pressed = Clock::now();
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    return pressed;
}

int benchOurs(Display* display, const std::string& program, const std::string& folder, int rounds)
{
    const auto launched = Clock::now();
    const pid_t pid = spawn({program}, folder.c_str());
    const Window window = waitForWindow(display, "Tembro Player XP");
    std::printf("# window mapped after %.1f ms\n", msSince(launched));
    ScreenReader screen(display, window);
    runAndWait({"xdotool", "windowfocus", "--sync", std::to_string(window)});
    sleepMs(1500);
    // The folder lists green.dat first: Play starts it.
    print("first_play", {timeUntil(screen, Colour::Green, typeKey(display, XK_p))});
    std::vector<double> gaps = loopGaps(screen, 4);
    print("loop_gap", gaps);

    std::vector<double> next;
    for (int i = 0; i < rounds; ++i) {
        sleepMs(400);
        const Colour now = screen.read();
        const Colour other = now == Colour::Green ? Colour::Magenta : Colour::Green;
        next.push_back(timeUntil(screen, other, typeKey(display, XK_n)));
    }
    print("next", next);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 0;
}

int benchMpv(Display* display, const std::string& green, const std::string& magenta, int rounds)
{
    const std::string socketPath = "/tmp/bench-screen-mpv-" + std::to_string(getpid());
    const pid_t pid = spawn({"mpv", "--no-config", "--idle=yes", "--force-window=yes",
                             "--title=mpv reference", "--vo=gpu", "--gpu-api=opengl",
                             "--gpu-sw=yes", "--hwdec=no", "--audio-fallback-to-null=yes",
                             "--geometry=352x288+0+0", "--input-ipc-server=" + socketPath});
    const Window window = waitForWindow(display, "mpv reference");
    MpvSocket mpv(socketPath);
    ScreenReader screen(display, window);
    sleepMs(1500);
    auto load = [&](const std::string& file, const char* how) {
        mpv.send("{\"command\":[\"loadfile\",\"" + file + "\",\"" + how + "\"]}");
    };
    load(green, "replace");
    print("first_play", {timeUntil(screen, Colour::Green, Clock::now())});
    std::vector<double> next;
    for (int i = 0; i < rounds; ++i) {
        sleepMs(400);
        const bool isGreen = screen.read() == Colour::Green;
        load(isGreen ? magenta : green, "replace");
        next.push_back(timeUntil(screen, isGreen ? Colour::Magenta : Colour::Green, Clock::now()));
    }
    print("next", next);
    // Its own playlist, looped.
    load(green, "replace");
    load(magenta, "append");
    mpv.send("{\"command\":[\"set_property\",\"loop-playlist\",\"inf\"]}");
    timeUntil(screen, Colour::Green, Clock::now());
    print("loop_gap", loopGaps(screen, 4));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    unlink(socketPath.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s ours|mpv <player|green> <folder|magenta> <rounds>\n",
                     argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display || !XShmQueryExtension(display)) {
        std::fprintf(stderr, "needs an X display with MIT-SHM\n");
        return 1;
    }
    const std::string mode = argv[1];
    const int rounds = std::atoi(argv[4]);
    const int result = mode == "ours" ? benchOurs(display, argv[2], argv[3], rounds)
                                      : benchMpv(display, argv[2], argv[3], rounds);
    XCloseDisplay(display);
    return result;
}
