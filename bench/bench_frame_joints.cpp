// The folder loop's joints, frame by frame, as the screen shows them: two solid-colour streams
// (green, then magenta, each 3 s: 75 frames of MPEG-1 352x288 at 25 frames a second, with sound)
// play in a loop, the window is read with XShm every millisecond or two, and each file's time on
// the screen, from its first frame to the next file's first frame, is set against its length.
// A file that starts a frame late shows as one interval a frame long and the next a frame short:
// a frame held at one joint and lost at the next.
//
//   bench_frame_joints ours <tembro-player> [joints]
//   bench_frame_joints mpv [joints] [mpv option...]   mpv's own playlist, --loop-playlist
//
// Makes the streams with ffmpeg. Prints the offsets (a "?" after one whose start or end the
// screen reader saw late: a busy machine; those are left out), then
// "joint_offset <median |offset| ms> <min |offset|> <max |offset|> <joints> <mean offset ms>".
// The mean, signed, is the first start to the last over the joints between them, less the files'
// length: a reader held up in between does not change it, and a joint that is late or early by
// the same amount each time shows in it whole, however busy the machine. BENCH_SOUND=null|server
// says where the players' sound goes (SoundSetup.h).
#include "ScreenSupport.h"
#include "SoundSetup.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace bench;
namespace fs = std::filesystem;

constexpr double FileLengthMs = 3000; // 75 frames at 25 frames a second

void makeStreams(const fs::path& folder)
{
    fs::create_directories(folder);
    for (const auto& [name, colour] : {std::pair{"green.dat", "00ff00"}, {"magenta.dat", "ff00ff"}})
        makeWithFfmpeg({"-f", "lavfi", "-i",
                        "color=c=0x" + std::string(colour) + ":size=352x288:rate=25:duration=3",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3",
                        "-c:v", "mpeg1video", "-b:v", "600k", "-c:a", "mp2", "-b:a", "64k", "-ac",
                        "1", "-f", "vob"},
                       (folder / name).string());
}

// A file's first frame on the screen, and how long before it the screen was read last: the
// frame came somewhere in between (a busy machine leaves the reader waiting now and then).
struct Start {
    double at = 0;
    double uncertainty = 0;
};

// The moments the screen changed from one colour to the other: each file's first frame.
std::vector<Start> fileStarts(ScreenReader& screen, int count)
{
    std::vector<Start> starts;
    Colour last = Colour::Other;
    const auto start = Clock::now();
    double previous = 0;
    while (static_cast<int>(starts.size()) < count && msSince(start) < count * 6000.0) {
        const Colour now = screen.read();
        const double at = msSince(start);
        if (now != Colour::Other && now != last) {
            if (last != Colour::Other)
                starts.push_back({at, at - previous});
            last = now;
        }
        previous = at;
        sleepMs(0.5);
    }
    return starts;
}

// Joints whose two starts were both seen within this long of the frame coming count.
constexpr double MaxUncertaintyMs = 5;

void report(std::vector<Start> starts)
{
    // The first start is left out: the first file may start while the window settles.
    if (!starts.empty())
        starts.erase(starts.begin());
    std::vector<double> sizes;
    int unsure = 0;
    const double mean = starts.size() < 2 ? 0
                                          : (starts.back().at - starts.front().at) /
                                                    static_cast<double>(starts.size() - 1) -
                                                FileLengthMs;
    std::printf("# start-to-start minus %.0f ms:", FileLengthMs);
    for (size_t i = 1; i < starts.size(); ++i) {
        const double offset = starts[i].at - starts[i - 1].at - FileLengthMs;
        const bool sure = starts[i].uncertainty <= MaxUncertaintyMs &&
                          starts[i - 1].uncertainty <= MaxUncertaintyMs;
        std::printf(" %+.1f%s", offset, sure ? "" : "?");
        if (sure)
            sizes.push_back(std::fabs(offset));
        else
            ++unsure;
    }
    std::printf("\n# ? marks the %d joints left out: the screen was not read for over %.0f ms "
                "around them\n",
                unsure, MaxUncertaintyMs);
    if (sizes.empty()) {
        std::printf("joint_offset - - - 0 -\n");
        return;
    }
    std::sort(sizes.begin(), sizes.end());
    const size_t n = sizes.size();
    const double median = n % 2 ? sizes[n / 2] : (sizes[n / 2 - 1] + sizes[n / 2]) / 2;
    std::printf("joint_offset %.1f %.1f %.1f %zu %+.1f\n", median, sizes.front(), sizes.back(), n,
                mean);
}

void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

int benchOurs(Display* display, const fs::path& work, const char* player, int joints)
{
    // A copy of its own, so that no settings lie beside it: it starts in the folder it runs in.
    fs::create_directories(work / "prog");
    const fs::path program = work / "prog" / "tembro-player";
    fs::copy_file(player, program);
    const pid_t pid = spawn({program.string()}, (work / "colours").c_str());
    const Window window = waitForWindow(display, "Tembro Player XP");
    ScreenReader screen(display, window);
    runAndWait({"xdotool", "windowfocus", "--sync", std::to_string(window)});
    sleepMs(1500);
    typeKey(display, XK_p);
    const std::vector<Start> starts = fileStarts(screen, joints + 2);
    stop(pid);
    report(starts);
    return 0;
}

int benchMpv(Display* display, const fs::path& work, int joints,
             const std::vector<std::string>& options)
{
    std::vector<std::string> argv = {"mpv",
                                     "--no-config",
                                     "--title=mpv reference",
                                     "--force-window=yes",
                                     "--vo=gpu",
                                     "--gpu-api=opengl",
                                     "--gpu-sw=yes",
                                     "--hwdec=no",
                                     "--audio-fallback-to-null=yes",
                                     "--loop-playlist=inf",
                                     "--geometry=352x288+0+0"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back((work / "colours" / "green.dat").string());
    argv.push_back((work / "colours" / "magenta.dat").string());
    const pid_t pid = spawn(argv);
    const Window window = waitForWindow(display, "mpv reference");
    ScreenReader screen(display, window);
    const std::vector<Start> starts = fileStarts(screen, joints + 2);
    stop(pid);
    report(starts);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "mpv" && (mode != "ours" || argc < 3)) {
        std::fprintf(stderr, "usage: %s ours <tembro-player> [joints] | mpv [joints] [option...]\n",
                     argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display || !XShmQueryExtension(display)) {
        std::fprintf(stderr, "needs an X display with MIT-SHM\n");
        return 1;
    }
    const SoundSetup sound;
    std::printf("# sound: %s\n", sound.name());
    char pattern[] = "/tmp/bench-joints.XXXXXX";
    const fs::path work = mkdtemp(pattern);
    makeStreams(work / "colours");
    int result = 0;
    if (mode == "ours") {
        result = benchOurs(display, work, argv[2], argc > 3 ? std::atoi(argv[3]) : 12);
    } else {
        const int joints = argc > 2 ? std::atoi(argv[2]) : 12;
        result = benchMpv(display, work, joints, std::vector<std::string>(argv + 3, argv + argc));
    }
    XCloseDisplay(display);
    fs::remove_all(work);
    return result;
}
