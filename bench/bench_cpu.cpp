// CPU while a video plays, beside mpv, on one X server (Xvfb, software GL). The two players take
// turns, ours then mpv, for a number of pairs: each plays the same stream in a picture of the
// same size, is left to settle, and its process (all its threads: utime + stime) and the X
// server are measured for a fixed time. Before and after that time the picture must be on the
// screen and moving, or the sample is refused. Prints one line per sample and the medians.
//
//   bench_cpu <tembro-player> <folder holding the stream> <stream> <X server pid> [pairs]
//             [settle s] [measure s]
//
// The player is started in the folder and plays its only entry on the typed letter p; its
// picture is the native child window of its player area. mpv gets a window of that same size.
// BENCH_SOUND=null|server says where their sound goes (SoundSetup.h). Each player's time is also
// shown by thread, to tell where the difference goes.
#include "BenchSupport.h"
#include "SoundSetup.h"
#include "Stats.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::runAndWait;
using bench::spawn;
using bench::titleOf;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void sleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
}

// utime + stime of a whole process, every thread counted, in clock ticks.
std::optional<long long> cpuTicks(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    // The name in parentheses may hold blanks: the fields are counted after its closing one.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14)
            utime = std::stoll(field);
        else if (number == 15)
            stime = std::stoll(field);
    }
    return utime + stime;
}

// Nanoseconds each of a process's threads has been on a CPU (schedstat), summed by the thread's
// name with the digits at its end dropped: the GL driver's llvmpipe-0, llvmpipe-1... count as one.
std::map<std::string, long long> threadNanoseconds(pid_t pid)
{
    std::map<std::string, long long> byName;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (!folder)
        return byName;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = tasks + "/" + entry->d_name;
        std::string name;
        long long ns = 0;
        if (!std::getline(std::ifstream(task + "/comm"), name) ||
            !(std::ifstream(task + "/schedstat") >> ns))
            continue;
        while (!name.empty() && name.back() >= '0' && name.back() <= '9')
            name.pop_back();
        byName[name] += ns;
    }
    closedir(folder);
    return byName;
}

bool isViewable(Display* display, Window window, XWindowAttributes* attributes)
{
    return XGetWindowAttributes(display, window, attributes) && attributes->map_state == IsViewable;
}

std::vector<Window> childrenOf(Display* display, Window window)
{
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> list;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children) {
        list.assign(children, children + count);
        XFree(children);
    }
    return list;
}

Window findViewable(Display* display, Window under, const std::string& title)
{
    XWindowAttributes attributes;
    if (titleOf(display, under) == title && isViewable(display, under, &attributes))
        return under;
    for (Window child : childrenOf(display, under)) {
        if (Window found = findViewable(display, child, title))
            return found;
    }
    return 0;
}

// The largest viewable window inside `top`: the player's picture.
Window largestViewableChild(Display* display, Window top)
{
    Window best = 0;
    long bestArea = 0;
    std::vector<Window> pending = childrenOf(display, top);
    while (!pending.empty()) {
        const Window window = pending.back();
        pending.pop_back();
        XWindowAttributes attributes;
        if (!isViewable(display, window, &attributes))
            continue;
        const long area = static_cast<long>(attributes.width) * attributes.height;
        if (area > bestArea) {
            best = window;
            bestArea = area;
        }
        for (Window child : childrenOf(display, window))
            pending.push_back(child);
    }
    return best;
}

template <typename Found> auto waitFor(double seconds, Found found) -> decltype(found())
{
    const auto start = Clock::now();
    while (secondsSince(start) < seconds) {
        if (auto result = found())
            return result;
        sleepSeconds(0.02);
    }
    return {};
}

// The picture of a window as the screen shows it, every second pixel of every second row.
std::vector<unsigned long> readScreen(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return {};
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, attributes.width,
                              attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<unsigned long> pixels;
    for (int row = 0; row < attributes.height; row += 2) {
        for (int column = 0; column < attributes.width; column += 2)
            pixels.push_back(XGetPixel(image, column, row) & 0xffffff);
    }
    XDestroyImage(image);
    return pixels;
}

// The stream's test picture is on the screen and moving: most of the area is lit, and a
// scrolling part of it changes between two reads.
bool showsMovingPicture(Display* display, Window window)
{
    const std::vector<unsigned long> before = readScreen(display, window);
    sleepSeconds(0.3);
    const std::vector<unsigned long> after = readScreen(display, window);
    if (before.empty() || before.size() != after.size())
        return false;
    size_t lit = 0, changed = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        const unsigned long p = after[i];
        if (((p >> 16) & 0xff) > 40 || ((p >> 8) & 0xff) > 40 || (p & 0xff) > 40)
            ++lit;
        if (p != before[i])
            ++changed;
    }
    return lit > after.size() / 2 && changed > after.size() / 50;
}

void end(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

struct Sample {
    double player = 0; // % of one core
    double server = 0;
    std::map<std::string, double> threads; // % of one core by thread name
};

struct Settings {
    pid_t server = 0;
    double settle = 3;
    double measure = 10;
};

// Lets the picture settle, then measures the player and the X server; nothing when the picture
// was not on the screen and moving both before and after.
std::optional<Sample> measure(Display* display, Window picture, pid_t player,
                              const Settings& settings)
{
    sleepSeconds(settings.settle);
    if (!showsMovingPicture(display, picture))
        return std::nullopt;
    const auto player0 = cpuTicks(player);
    const auto server0 = cpuTicks(settings.server);
    const auto threads0 = threadNanoseconds(player);
    const auto start = Clock::now();
    sleepSeconds(settings.measure);
    const auto player1 = cpuTicks(player);
    const auto server1 = cpuTicks(settings.server);
    const auto threads1 = threadNanoseconds(player);
    const double elapsed = secondsSince(start);
    if (!player0 || !player1 || !server0 || !server1 || !showsMovingPicture(display, picture))
        return std::nullopt;
    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    auto percent = [&](long long ticks) { return 100.0 * ticks / ticksPerSecond / elapsed; };
    Sample sample{percent(*player1 - *player0), percent(*server1 - *server0), {}};
    for (const auto& [name, ns] : threads1) {
        const auto before = threads0.find(name);
        const long long ran = ns - (before == threads0.end() ? 0 : before->second);
        sample.threads[name] = 100.0 * double(ran) / 1e9 / elapsed;
    }
    return sample;
}

struct Picture {
    Window window = 0;
    int width = 0;
    int height = 0;
};

Picture describe(Display* display, Window window)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    return {window, attributes.width, attributes.height};
}

std::optional<Sample> sampleOurs(Display* display, const std::string& program,
                                 const std::string& folder, const Settings& settings,
                                 Picture& picture)
{
    const pid_t pid = spawn({program}, folder.c_str());
    const Window top = waitFor(
        20, [&] { return findViewable(display, DefaultRootWindow(display), "Tembro Player XP"); });
    std::optional<Sample> sample;
    if (top) {
        runAndWait({"xdotool", "windowfocus", "--sync", std::to_string(top)});
        runAndWait({"xdotool", "key", "p"});
        // The picture is shown once the player has begun.
        const Window window = waitFor(20, [&] {
            const Window child = largestViewableChild(display, top);
            return child && showsMovingPicture(display, child) ? child : Window(0);
        });
        if (window) {
            picture = describe(display, window);
            sample = measure(display, window, pid, settings);
        }
    }
    end(pid);
    return sample;
}

std::optional<Sample> sampleMpv(Display* display, const std::string& stream,
                                const Settings& settings, const Picture& size)
{
    // Like the player: software GL, no hardware decoding, no sound device needed.
    const std::string geometry = std::to_string(size.width) + "x" + std::to_string(size.height);
    const pid_t pid =
        spawn({"mpv", "--no-config", "--really-quiet", "--title=mpv reference", "--vo=gpu",
               "--gpu-api=opengl", "--gpu-sw=yes", "--hwdec=no", "--audio-fallback-to-null=yes",
               "--loop-file=inf", "--geometry=" + geometry + "+0+0", stream});
    const Window window = waitFor(20, [&] {
        const Window top = findViewable(display, DefaultRootWindow(display), "mpv reference");
        return top && showsMovingPicture(display, top) ? top : Window(0);
    });
    std::optional<Sample> sample;
    if (window) {
        const Picture shown = describe(display, window);
        if (shown.width == size.width && shown.height == size.height)
            sample = measure(display, window, pid, settings);
        else
            std::printf("# mpv's window is %dx%d, not %dx%d\n", shown.width, shown.height,
                        size.width, size.height);
    }
    end(pid);
    return sample;
}

void printSample(const char* who, int pair, const std::optional<Sample>& sample)
{
    if (sample)
        std::printf("  pair %d  %-18s %6.2f %% of a core   X server %6.2f %%\n", pair, who,
                    sample->player, sample->server);
    else
        std::printf("  pair %d  %-18s refused: the picture was not on the screen and moving\n",
                    pair, who);
    std::fflush(stdout);
}

struct Column {
    std::vector<double> player, server, total;
    std::map<std::string, std::vector<double>> threads;
    void add(const Sample& s)
    {
        player.push_back(s.player);
        server.push_back(s.server);
        total.push_back(s.player + s.server);
        for (const auto& [name, percent] : s.threads)
            threads[name].push_back(percent);
    }
    // Where each player's time goes: the median of each group of threads over the samples (a
    // group missing from a sample counts as 0 there).
    void printThreads(const char* who) const
    {
        std::printf("  %s, by thread (median %% of a core):", who);
        for (const auto& [name, samples] : threads) {
            std::vector<double> all = samples;
            all.resize(player.size(), 0.0);
            const double median = Stats::of(all).median;
            if (median >= 0.05)
                std::printf("  %s %.2f", name.c_str(), median);
        }
        std::printf("\n");
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s <tembro-player> <folder> <stream> <X server pid> [pairs] "
                     "[settle s] [measure s]\n",
                     argv[0]);
        return 2;
    }
    const std::string program = argv[1], folder = argv[2], stream = argv[3];
    Settings settings;
    settings.server = static_cast<pid_t>(std::atoi(argv[4]));
    const int pairs = argc > 5 ? std::atoi(argv[5]) : 7;
    if (argc > 6)
        settings.settle = std::atof(argv[6]);
    if (argc > 7)
        settings.measure = std::atof(argv[7]);
    // BENCH_SOUND=server: both players play to a sound server of this program's own.
    const bench::SoundSetup sound;
    std::printf("  sound: %s\n", sound.server() ? "a sound server (PulseAudio, null sink)"
                                                : "no sound device (mpv's null output)");
    Display* display = XOpenDisplay(nullptr);
    if (!display || !cpuTicks(settings.server)) {
        std::fprintf(stderr, "needs an X display and its server's pid\n");
        return 1;
    }

    Column ours, mpv;
    std::vector<double> pairRatios;
    Picture picture;
    for (int pair = 1; pair <= pairs; ++pair) {
        const std::optional<Sample> a = sampleOurs(display, program, folder, settings, picture);
        if (pair == 1 && a)
            std::printf("  the picture: %dx%d in both players; settle %.0f s, measure %.0f s\n",
                        picture.width, picture.height, settings.settle, settings.measure);
        printSample("Tembro Player XP", pair, a);
        if (picture.width == 0)
            continue;
        const std::optional<Sample> b = sampleMpv(display, stream, settings, picture);
        printSample("mpv", pair, b);
        if (a)
            ours.add(*a);
        if (b)
            mpv.add(*b);
        if (a && b && b->player > 0)
            pairRatios.push_back(a->player / b->player);
    }
    XCloseDisplay(display);
    if (ours.player.empty() || mpv.player.empty()) {
        std::printf("  no figures: a player never showed the picture\n");
        return 1;
    }

    const Stats oursCpu = Stats::of(ours.player), mpvCpu = Stats::of(mpv.player);
    oursCpu.print("  Tembro Player XP, CPU", "% of a core");
    mpvCpu.print("  mpv, same stream and size, CPU", "% of a core");
    ours.printThreads("Tembro Player XP");
    mpv.printThreads("mpv");
    Stats::of(ours.server).print("  X server while ours plays", "%");
    Stats::of(mpv.server).print("  X server while mpv plays", "%");
    const Stats oursTotal = Stats::of(ours.total), mpvTotal = Stats::of(mpv.total);
    std::printf("  CPU ratio %.2fx (medians; median of the %zu pairs' ratios %.2fx), with the X "
                "server %.2fx   (goal <= 1.0x)\n",
                oursCpu.median / mpvCpu.median, pairRatios.size(), Stats::of(pairRatios).median,
                oursTotal.median / mpvTotal.median);
    return 0;
}
