/*
 * Parses the arguments after the program's name into an action, a first path and the paths left
 * over, then turns that result into text for standard output, text for standard error and an exit
 * status. tell writes both texts and returns the status, which is empty only when the program is
 * to run.
 */
#include "app/CommandLine.h"

#include "base/LocalFiles.h"

#include <cstdio>

const QByteArray CommandLine::Usage = "Usage: tembro-player [--] [PATH]\n";

namespace {

const QByteArray ProgramName = "tembro-player";

const QByteArray Help = "Plays the media files of a folder as an endless playlist.\n"
                        "PATH opens at once: a file's folder becomes the playlist and the file "
                        "plays;\n"
                        "a folder plays from its first file; a Video CD's mount folder plays the "
                        "disc.\n"
                        "  -h, --help     show this help and exit\n"
                        "      --version  show the version and exit\n"
                        "  --             what follows is a path, even when it starts with '-'\n";

void write(std::FILE* stream, const QByteArray& bytes)
{
    // Flushed at once so the text is out before the program runs on or returns its status.
    if (!bytes.isEmpty()) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
        std::fflush(stream);
    }
}

} // namespace

CommandLine CommandLine::parse(const QList<QByteArray>& arguments)
{
    CommandLine line;
    bool optionsEnded = false;
    QList<QByteArray> paths;
    for (const QByteArray& argument : arguments) {
        // A lone "-" is a name like any other, as it is to most programs.
        const bool isOption = !optionsEnded && argument.startsWith('-') && argument != "-";
        if (!isOption) {
            paths.append(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            // The first help, version or unknown option ends parsing and later arguments are never
            // looked at, so "a.mp4 --help b" shows help and opens nothing.
            line.m_action = Action::ShowHelp;
            return line;
        } else if (argument == "--version") {
            line.m_action = Action::ShowVersion;
            return line;
        } else {
            line.m_action = Action::Misuse;
            line.m_unknownOption = argument;
            return line;
        }
    }
    if (!paths.isEmpty()) {
        // Paths stay raw bytes until here; only the first is decoded, and the rest stay bytes for
        // the warnings in standardError.
        line.m_path = LocalFiles::decode(paths.takeFirst());
        line.m_ignored = paths;
    }
    return line;
}

CommandLine CommandLine::parse(int argc, const char* const argv[])
{
    QList<QByteArray> arguments;
    // argv[0] is the program's name, so counting starts at one.
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return parse(arguments);
}

QByteArray CommandLine::standardOutput() const
{
    switch (m_action) {
    case Action::ShowHelp:
        return Usage + Help;
    case Action::ShowVersion:
        return "Tembro Player " TEMBRO_VERSION "\n";
    case Action::Run:
    case Action::Misuse:
        break;
    }
    return {};
}

QByteArray CommandLine::standardError() const
{
    if (m_action == Action::Misuse)
        return ProgramName + ": unknown option '" + m_unknownOption + "'\n" + Usage;
    QByteArray text;
    for (const QByteArray& path : m_ignored)
        text += ProgramName + ": only the first path opens; ignored: '" + path + "'\n";
    return text;
}

std::optional<int> CommandLine::exitStatus() const
{
    switch (m_action) {
    case Action::ShowHelp:
    case Action::ShowVersion:
        return 0;
    case Action::Misuse:
        return MisuseStatus;
    case Action::Run:
        break;
    }
    return std::nullopt;
}

std::optional<int> CommandLine::tell() const
{
    write(stdout, standardOutput());
    write(stderr, standardError());
    return exitStatus();
}

void CommandLine::tellRefusal(const QString& reason)
{
    // An empty reason writes nothing, not even the program's name.
    if (!reason.isEmpty())
        write(stderr, ProgramName + ": " + reason.toUtf8() + '\n');
}
