#pragma once

// What the X benchmarks share: starting a program quietly, and a window's title.
#include <X11/Xlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

// Starts `argv` in `folder` (the current one when none) with its output thrown away; its error
// output goes to the file BENCH_CHILD_STDERR names, when set (to count the engine's warnings).
inline pid_t spawn(const std::vector<std::string>& argv, const char* folder = nullptr)
{
    std::fflush(stdout); // or the child prints what is buffered again
    const pid_t pid = fork();
    if (pid == 0) {
        if (folder && chdir(folder) != 0)
            _exit(127);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const char* errors = std::getenv("BENCH_CHILD_STDERR");
        if (!std::freopen("/dev/null", "w", stdout) ||
            !std::freopen(errors ? errors : "/dev/null", "a", stderr))
            _exit(127);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Runs `argv` to its end.
inline void runAndWait(const std::vector<std::string>& argv)
{
    int status = 0;
    waitpid(spawn(argv), &status, 0);
}

// Makes a test stream with ffmpeg: `args` are its inputs and encoding, `path` the file made.
// Exits when ffmpeg made nothing.
inline void makeWithFfmpeg(const std::vector<std::string>& args, const std::string& path)
{
    std::vector<std::string> argv = {"ffmpeg", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(path);
    runAndWait(argv);
    if (access(path.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "ffmpeg made no %s\n", path.c_str());
        std::exit(1);
    }
}

inline std::string titleOf(Display* display, Window window)
{
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) && name)
        title = name;
    if (name)
        XFree(name);
    return title;
}

} // namespace bench
