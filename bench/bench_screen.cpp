// What the eye sees, timed on the screen of an X server (Xvfb): a player is started, its window
// is read with XShm every few milliseconds, and the times of the colours of two solid-colour
// streams (green, then magenta) give the first frame after Play, the first frame after Next and
// the gap between two files of a folder loop.
//
//   bench_screen ours <tembro-player> <folder with green.dat and magenta.dat> <rounds>
//   bench_screen mpv <green stream> <magenta stream> <rounds>
//   bench_screen first-play <tembro-player> <folder with green.dat> <runs>
//
// "ours" drives the program with typed letters (XTest, the way a user's keys arrive, the clock
// started as the key goes down; timing from the exit of a program like xdotool would leave its
// own milliseconds out); "mpv"
// drives mpv's own idle player through its IPC socket (a local socket file). Prints one line per
// figure: "<figure> <median ms> <min> <max> <samples>". BENCH_SOUND=null|server says where the
// players' sound goes (SoundSetup.h): no sound device, or a sound server of the benchmark's own.
// mpv's Next is timed twice: opening the next file cold (`loadfile replace`, "next"), and like for
// like with ours, whose next entry is already opened ahead: that entry appended to mpv's own
// playlist, fetched ahead, then `playlist-next` ("next_queued").
#include "ScreenSupport.h"
#include "SoundSetup.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace bench;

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

// The largest window on the screen inside `top`: the player's picture, a native child window.
Window largestViewableChild(Display* display, Window top)
{
    Window best = 0;
    long bestArea = 0;
    std::vector<Window> pending = {top};
    while (!pending.empty()) {
        const Window window = pending.back();
        pending.pop_back();
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            continue;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            const long area = long(attributes.width) * attributes.height;
            if (area > bestArea) {
                best = children[i];
                bestArea = area;
            }
            pending.push_back(children[i]);
        }
        if (children)
            XFree(children);
    }
    return best ? best : top;
}

// The first Play of a player started anew, 1.5 s after its window is mapped: milliseconds from
// the key going down to its first frame of green on the screen. Only the picture's own window
// is read, so that reading the screen costs the X server and this program no more than it does
// for mpv's window of the picture's size.
double firstPlayOurs(Display* display, const std::string& program, const std::string& folder)
{
    const pid_t pid = spawn({program}, folder.c_str());
    const Window window = waitForWindow(display, "Tembro Player XP");
    runAndWait({"xdotool", "windowfocus", "--sync", std::to_string(window)});
    sleepMs(1500);
    ScreenReader screen(display, largestViewableChild(display, window));
    const double ms = timeUntil(screen, Colour::Green, typeKey(display, XK_p));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return ms;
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

// Next to an entry already in mpv's playlist: the other colour is appended behind the file
// playing, given the same 400 ms as ours to be opened ahead, then mpv goes on to it.
std::vector<double> queuedNexts(MpvSocket& mpv, ScreenReader& screen, const std::string& green,
                                const std::string& magenta, int rounds)
{
    mpv.send("{\"command\":[\"set_property\",\"prefetch-playlist\",true]}");
    std::vector<double> next;
    for (int i = 0; i < rounds; ++i) {
        const bool isGreen = screen.read() == Colour::Green;
        mpv.send("{\"command\":[\"playlist-clear\"]}"); // all but the file playing
        mpv.send("{\"command\":[\"loadfile\",\"" + (isGreen ? magenta : green) +
                 "\",\"append\"]}");
        sleepMs(400);
        mpv.send("{\"command\":[\"playlist-next\"]}");
        next.push_back(timeUntil(screen, isGreen ? Colour::Magenta : Colour::Green, Clock::now()));
    }
    mpv.send("{\"command\":[\"set_property\",\"prefetch-playlist\",false]}");
    return next;
}

// mpv's idle player with a window of the player's picture size, driven through its IPC socket.
struct MpvReference {
    std::string socketPath = "/tmp/bench-screen-mpv-" + std::to_string(getpid());
    pid_t pid = spawn({"mpv", "--no-config", "--idle=yes", "--force-window=yes",
                       "--title=mpv reference", "--vo=gpu", "--gpu-api=opengl", "--gpu-sw=yes",
                       "--hwdec=no", "--audio-fallback-to-null=yes", "--geometry=352x288+0+0",
                       "--input-ipc-server=" + socketPath});

    // Waits up to 3 s for mpv to end after its quit command, then kills it.
    void waitForEnd() const
    {
        const auto quitting = Clock::now();
        while (waitpid(pid, nullptr, WNOHANG) == 0) {
            if (msSince(quitting) > 3000) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                break;
            }
            sleepMs(10);
        }
        unlink(socketPath.c_str());
    }
};

// mpv's idle player, as below, opening the green stream 1.5 s after its window is mapped.
double firstPlayMpv(Display* display, const std::string& green)
{
    const MpvReference reference;
    const Window window = waitForWindow(display, "mpv reference");
    double ms = -1;
    {
        MpvSocket mpv(reference.socketPath);
        ScreenReader screen(display, window);
        sleepMs(1500);
        const auto asked = Clock::now();
        mpv.send("{\"command\":[\"loadfile\",\"" + green + "\",\"replace\"]}");
        ms = timeUntil(screen, Colour::Green, asked);
        mpv.send("{\"command\":[\"quit\"]}");
    }
    reference.waitForEnd();
    return ms;
}

// First Play alone, `runs` start-ups of each player, taking turns (who goes first changes every
// run, so that a drift of the machine's load falls on both alike): each sample, then the medians.
int benchFirstPlay(Display* display, const std::string& program, const std::string& folder,
                   int runs)
{
    const std::string green = folder + "/green.dat";
    std::vector<double> ours, mpv;
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((run + turn) % 2 == 0) {
                ours.push_back(firstPlayOurs(display, program, folder));
                std::printf("# ours %.1f\n", ours.back());
            } else {
                mpv.push_back(firstPlayMpv(display, green));
                std::printf("# mpv %.1f\n", mpv.back());
            }
            std::fflush(stdout);
        }
    }
    print("first_play_ours", ours);
    print("first_play_mpv", mpv);
    return 0;
}

int benchMpv(Display* display, const std::string& green, const std::string& magenta, int rounds)
{
    const MpvReference reference;
    const Window window = waitForWindow(display, "mpv reference");
    MpvSocket mpv(reference.socketPath);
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
    print("next_queued", queuedNexts(mpv, screen, green, magenta, rounds));
    // Its own playlist, looped.
    load(green, "replace");
    load(magenta, "append");
    mpv.send("{\"command\":[\"set_property\",\"loop-playlist\",\"inf\"]}");
    timeUntil(screen, Colour::Green, Clock::now());
    print("loop_gap", loopGaps(screen, 4));
    // Having fetched ahead, mpv at times spins on SIGTERM and never ends; its quit command, and
    // SIGKILL if that does not end it either.
    mpv.send("{\"command\":[\"quit\"]}");
    reference.waitForEnd();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s ours|mpv|first-play <player|green> <folder|magenta> <rounds>\n",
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
    const SoundSetup sound;
    std::printf("# sound: %s\n", sound.name());
    const int result = mode == "ours"         ? benchOurs(display, argv[2], argv[3], rounds)
                       : mode == "first-play" ? benchFirstPlay(display, argv[2], argv[3], rounds)
                                              : benchMpv(display, argv[2], argv[3], rounds);
    XCloseDisplay(display);
    return result;
}
