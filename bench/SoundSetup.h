#pragma once

// Where the players' sound goes, for the benchmarks that time what users see and hear:
//   null    no sound device: every player falls back to mpv's null output, as on a machine
//           without sound (the figures the benchmarks gave so far);
//   server  a sound server of the benchmark's own, as every desktop has: PulseAudio with a null
//           sink, which plays in real time like a card (PipeWire's pulse server behaves the same
//           to mpv). Its sink's monitor can be recorded with parec.
// BENCH_SOUND chooses (null by default). The choice holds for every program started after it,
// through the environment: a private runtime folder (0700) that holds the server's socket or
// nothing, PulseAudio's client told not to start a server of its own, and ALSA given an empty
// configuration, so that a sound card of the machine plays no part either way.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class SoundSetup {
public:
    // Reads BENCH_SOUND; exits when the server does not come up.
    SoundSetup()
    {
        const char* mode = std::getenv("BENCH_SOUND");
        m_server = mode && std::strcmp(mode, "server") == 0;
        if (mode && !m_server && std::strcmp(mode, "null") != 0) {
            std::fprintf(stderr, "BENCH_SOUND is null or server, not %s\n", mode);
            std::exit(2);
        }
        char pattern[] = "/tmp/bench-sound.XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        m_folder = pattern;
        std::ofstream(m_folder + "/client.conf") << "autospawn = no\n";
        std::ofstream(m_folder + "/asound.conf") << "";
        setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
        setenv("PULSE_CLIENTCONFIG", (m_folder + "/client.conf").c_str(), 1);
        setenv("ALSA_CONFIG_PATH", (m_folder + "/asound.conf").c_str(), 1);
        unsetenv("PULSE_SERVER");
        unsetenv("PIPEWIRE_RUNTIME_DIR");
        unsetenv("PIPEWIRE_REMOTE");
        if (m_server)
            startServer();
    }
    ~SoundSetup()
    {
        if (m_serverPid > 0) {
            kill(m_serverPid, SIGTERM);
            waitpid(m_serverPid, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    SoundSetup(const SoundSetup&) = delete;
    SoundSetup& operator=(const SoundSetup&) = delete;

    bool server() const { return m_server; }
    const char* name() const { return m_server ? "server" : "null"; }

    // Records what the server's sink plays, 16-bit mono at `rate`, into `path` until stopped.
    // Returns once the recording runs: the sink plays silence while nothing else plays.
    pid_t startRecording(const std::string& path, int rate) const
    {
        const pid_t recorder =
            run({"parec", "--device=null.monitor", "--format=s16le", "--channels=1",
                 "--rate=" + std::to_string(rate), "--raw", "--latency-msec=20", path});
        const auto start = std::chrono::steady_clock::now();
        std::error_code error;
        while (std::filesystem::file_size(path, error) < std::uintmax_t(rate / 5) || error) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
                std::fprintf(stderr, "parec records nothing (is pulseaudio-utils installed?)\n");
                std::exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return recorder;
    }
    static void stopRecording(pid_t recorder)
    {
        kill(recorder, SIGINT); // parec writes what it holds, then ends
        waitpid(recorder, nullptr, 0);
    }

private:
    static pid_t run(const std::vector<std::string>& argv, const char* home = nullptr)
    {
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            // Ends with the benchmark, also when it exits on an error: the server would otherwise
            // run on for ever.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (home)
                setenv("HOME", home, 1); // its cookie goes here, not to the user's folder
            std::vector<char*> args;
            for (const std::string& arg : argv)
                args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            const int quiet = open("/dev/null", O_RDWR);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execvp(args[0], args.data());
            _exit(127);
        }
        return pid;
    }

    void startServer()
    {
        const std::string socketPath = m_folder + "/pulse/native";
        // No script, no modules but a null sink and its socket: clients of the same user need
        // no cookie, and the socket lies in a folder of this user's alone.
        m_serverPid =
            run({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                 "-L", "module-null-sink", "-L", "module-native-protocol-unix auth-anonymous=1"},
                m_folder.c_str());
        const auto start = std::chrono::steady_clock::now();
        while (!accepts(socketPath)) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10) ||
                waitpid(m_serverPid, nullptr, WNOHANG) != 0) {
                std::fprintf(stderr, "the sound server did not start (is pulseaudio installed?)\n");
                std::exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);
    }

    static bool accepts(const std::string& socketPath)
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return ok;
    }

    bool m_server = false;
    std::string m_folder;
    pid_t m_serverPid = -1;
};

} // namespace bench
