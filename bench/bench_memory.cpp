// Memory while the folder loop plays a mixed folder, beside mpv looping the same folder in the
// same run: a folder of 2 s files of four kinds (.dat 352x288 MPEG-1, .avi 640x480 MPEG-4, .mp3,
// .mpe 320x240 MPEG-1) is made with ffmpeg; the real program is started in it and its Play key
// typed (XTest), mpv is started on the same files with --loop-playlist; the resident size (RSS),
// the proportional size (PSS, shared pages split among the processes that map them) and the
// anonymous memory (heap, buffers, stacks: what a process allocates itself) of both are sampled
// every few seconds. The goal is at most mpv's figure plus a bare Qt window's, which stands open
// beside them and is sampled with them. PSS moves whenever another program that maps the same
// libraries starts or ends (the X server maps GL's driver, other programs Qt or libmpv), and so
// do the pages only one process maps (USS); whether a process grows is read off RSS and the
// anonymous memory, which only its own pages move, and PSS is set against mpv + the bare window
// at each sample, taken at the same moment.
//
//   bench_memory <tembro-player> <bare window program> [seconds] [interval seconds]
//
// BENCH_MEMORY_SECONDS sets the length when no seconds are given (180 by default).
#include "ScreenSupport.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace bench;
namespace fs = std::filesystem;

struct Memory {
    double rssMb = 0;
    double pssMb = 0;
    double anonMb = 0;
};

long fieldKb(const std::string& file, const std::string& field)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, field.size(), field) == 0)
            return std::atol(line.c_str() + field.size());
    }
    return 0;
}

Memory memoryOf(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string rollup = proc + "/smaps_rollup";
    return {fieldKb(proc + "/status", "VmRSS:") / 1024.0, fieldKb(rollup, "Pss:") / 1024.0,
            fieldKb(rollup, "Anonymous:") / 1024.0};
}

// Two seconds of each kind, as a folder of a user's clips would hold them.
void makeFolder(const fs::path& folder)
{
    fs::create_directories(folder);
    const std::string tone = "sine=frequency=440:sample_rate=44100:duration=2";
    auto picture = [](const char* size, int rate) {
        return "testsrc2=size=" + std::string(size) + ":rate=" + std::to_string(rate) +
               ":duration=2";
    };
    auto make = [&](const std::vector<std::string>& args, const char* name) {
        makeWithFfmpeg(args, (folder / name).string());
    };
    make({"-f", "lavfi", "-i", picture("352x288", 25), "-f", "lavfi", "-i", tone, "-c:v",
          "mpeg1video", "-b:v", "1150k", "-c:a", "mp2", "-b:a", "224k", "-f", "vob"},
         "a.dat");
    make({"-f", "lavfi", "-i", picture("640x480", 25), "-f", "lavfi", "-i", tone, "-c:v", "mpeg4",
          "-q:v", "5", "-c:a", "libmp3lame", "-b:a", "128k", "-f", "avi"},
         "b.avi");
    make({"-f", "lavfi", "-i", tone, "-c:a", "libmp3lame", "-b:a", "128k"}, "c.mp3");
    make({"-f", "lavfi", "-i", picture("320x240", 30), "-f", "lavfi", "-i", tone, "-c:v",
          "mpeg1video", "-b:v", "800k", "-c:a", "mp2", "-b:a", "128k", "-f", "mpeg"},
         "d.mpe");
}

// Seconds of CPU the process has used, all its threads.
double cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = stat.rfind(')'); // the name in brackets may hold spaces
    if (end == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) // utime and stime
            ticks += std::atof(field.c_str());
    }
    return ticks / sysconf(_SC_CLK_TCK);
}

void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// A curve's growth after the first passes of the loop: the last samples against those of the
// first minute after warming up (from 15 s to 60 s, or the first third of a shorter run).
struct Growth {
    double settled = 0;
    double last = 0;
    double perMinute = 0;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Growth growthOf(const std::vector<double>& times, const std::vector<double>& values)
{
    const double end = times.back();
    const double settleFrom = 15, settleTo = std::max(30.0, std::min(60.0, end / 3));
    std::vector<double> settled, last;
    double sumT = 0, sumV = 0, sumTT = 0, sumTV = 0;
    int n = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        if (times[i] >= settleFrom && times[i] <= settleTo)
            settled.push_back(values[i]);
        if (times[i] >= end - 20)
            last.push_back(values[i]);
        if (times[i] >= settleFrom) {
            sumT += times[i];
            sumV += values[i];
            sumTT += times[i] * times[i];
            sumTV += times[i] * values[i];
            ++n;
        }
    }
    Growth g;
    g.settled = median(settled);
    g.last = median(last);
    const double denominator = n * sumTT - sumT * sumT;
    g.perMinute = n > 2 && denominator > 0 ? 60 * (n * sumTV - sumT * sumV) / denominator : 0;
    return g;
}

void printGrowth(const char* who, const char* what, const Growth& g, bool judged)
{
    std::printf("  %-18s %s: %6.1f MB settled (15 s on), %6.1f MB at the end, %+5.1f MB, "
                "trend %+5.2f MB/min -> %s\n",
                who, what, g.settled, g.last, g.last - g.settled, g.perMinute,
                !judged                   ? "(moves with other programs)"
                : g.last - g.settled <= 5 ? "flat"
                                          : "GROWS");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <tembro-player> <bare window> [seconds] [interval]\n",
                     argv[0]);
        return 2;
    }
    const char* env = std::getenv("BENCH_MEMORY_SECONDS");
    const double seconds = argc > 3 ? std::atof(argv[3]) : env ? std::atof(env) : 180;
    const double interval = argc > 4 ? std::atof(argv[4]) : 5;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "needs an X display\n");
        return 1;
    }

    char pattern[] = "/tmp/bench-memory.XXXXXX";
    const fs::path work = mkdtemp(pattern);
    const fs::path folder = work / "clips";
    makeFolder(folder);
    // A copy of its own, so that no settings lie beside it: it starts in the folder it runs in.
    fs::create_directories(work / "prog");
    const fs::path program = work / "prog" / "tembro-player";
    fs::copy_file(argv[1], program);

    const pid_t bare = spawn({argv[2]});
    waitForWindow(display, "Bare Reference");
    sleepMs(2000);

    const pid_t ours = spawn({program.string()}, folder.c_str());
    const Window window = waitForWindow(display, "Tembro Player XP");
    runAndWait({"xdotool", "windowfocus", "--sync", std::to_string(window)});
    sleepMs(1500); // the engine warms up
    typeKey(display, XK_p);
    const pid_t mpv = spawn(
        {"mpv", "--no-config", "--title=mpv reference", "--force-window=yes", "--vo=gpu",
         "--gpu-api=opengl", "--gpu-sw=yes", "--hwdec=no", "--audio-fallback-to-null=yes",
         "--loop-playlist=inf", "--geometry=352x288+640+0", (folder / "a.dat").string(),
         (folder / "b.avi").string(), (folder / "c.mp3").string(), (folder / "d.mpe").string()});

    std::printf("memory looping a folder of 2 s files (.dat 352x288 MPEG-1, .avi 640x480 MPEG-4, "
                ".mp3, .mpe 320x240), %.0f s, a sample every %.0f s\n",
                seconds, interval);
    // CPU in each interval too: a loop that stopped would hold its memory flat.
    std::printf("  %6s  %8s %8s %8s %8s  %8s %8s %8s %8s  %8s %8s\n", "s", "ours RSS", "PSS",
                "anon", "CPU", "mpv RSS", "PSS", "anon", "CPU", "bare RSS", "PSS");
    std::vector<double> times;
    std::vector<Memory> oursCurve, mpvCurve, bareCurve;
    int pssMet = 0;
    const auto start = Clock::now();
    const double oursCpuStart = cpuSeconds(ours), mpvCpuStart = cpuSeconds(mpv);
    double oursCpu = 0, mpvCpu = 0;
    for (double at = interval; at <= seconds + 0.01; at += interval) {
        sleepMs(at * 1000 - msSince(start));
        const Memory a = memoryOf(ours), b = memoryOf(mpv), c = memoryOf(bare);
        if (a.rssMb == 0 || b.rssMb == 0 || c.rssMb == 0) {
            std::printf("  (%s ended early)\n", a.rssMb == 0   ? "the player"
                                                : b.rssMb == 0 ? "mpv"
                                                               : "the bare window");
            break;
        }
        const double oursCpuBefore = oursCpu, mpvCpuBefore = mpvCpu;
        oursCpu = cpuSeconds(ours) - oursCpuStart;
        mpvCpu = cpuSeconds(mpv) - mpvCpuStart;
        const double span = at - (times.empty() ? 0 : times.back());
        times.push_back(at);
        oursCurve.push_back(a);
        mpvCurve.push_back(b);
        bareCurve.push_back(c);
        pssMet += a.pssMb <= b.pssMb + c.pssMb;
        std::printf("  %6.0f  %8.1f %8.1f %8.1f %7.1f%%  %8.1f %8.1f %8.1f %7.1f%%  %8.1f %8.1f\n",
                    at, a.rssMb, a.pssMb, a.anonMb, 100 * (oursCpu - oursCpuBefore) / span, b.rssMb,
                    b.pssMb, b.anonMb, 100 * (mpvCpu - mpvCpuBefore) / span, c.rssMb, c.pssMb);
        std::fflush(stdout);
    }
    stop(ours);
    stop(mpv);
    stop(bare);
    XCloseDisplay(display);
    fs::remove_all(work);
    if (times.size() < 4)
        return 1;

    auto curve = [](const std::vector<Memory>& samples, double Memory::*field) {
        std::vector<double> values;
        for (const Memory& m : samples)
            values.push_back(m.*field);
        return values;
    };
    const Growth ourRss = growthOf(times, curve(oursCurve, &Memory::rssMb));
    const Growth ourPss = growthOf(times, curve(oursCurve, &Memory::pssMb));
    const Growth mpvRss = growthOf(times, curve(mpvCurve, &Memory::rssMb));
    const Growth mpvPss = growthOf(times, curve(mpvCurve, &Memory::pssMb));
    const Growth ourAnon = growthOf(times, curve(oursCurve, &Memory::anonMb));
    const Growth mpvAnon = growthOf(times, curve(mpvCurve, &Memory::anonMb));
    const Growth bareRss = growthOf(times, curve(bareCurve, &Memory::rssMb));
    const Growth barePss = growthOf(times, curve(bareCurve, &Memory::pssMb));
    std::printf("CPU over the run: Tembro Player XP %.1f %% of a core, mpv %.1f %%\n",
                100 * oursCpu / times.back(), 100 * mpvCpu / times.back());
    std::printf("growth after the first passes (goal: flat, at most 5 MB above where it "
                "settled)\n");
    printGrowth("Tembro Player XP", "RSS", ourRss, true);
    printGrowth("Tembro Player XP", "anon", ourAnon, true);
    printGrowth("Tembro Player XP", "PSS", ourPss, false);
    printGrowth("mpv", "RSS", mpvRss, true);
    printGrowth("mpv", "anon", mpvAnon, true);
    printGrowth("mpv", "PSS", mpvPss, false);
    std::printf("at the end (last 20 s) against mpv + the bare window (goal: <=)\n");
    std::printf("  RSS %.1f MB against %.1f + %.1f = %.1f MB   %s\n", ourRss.last, mpvRss.last,
                bareRss.last, mpvRss.last + bareRss.last,
                ourRss.last <= mpvRss.last + bareRss.last ? "met" : "NOT MET");
    std::printf("  PSS %.1f MB against %.1f + %.1f = %.1f MB   %s; met at %d of %zu samples\n",
                ourPss.last, mpvPss.last, barePss.last, mpvPss.last + barePss.last,
                ourPss.last <= mpvPss.last + barePss.last ? "met" : "NOT MET", pssMet,
                times.size());
    return 0;
}
