#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// What the program is asked on its command line: `tembro-player [--] [PATH]`. A path is taken
// as the bytes the system gave (LocalFiles); after "--" every argument is a path, also one that
// starts with '-'. Only the first path counts: a file manager hands over a whole selection.
class CommandLine {
public:
    enum class Action { Run, ShowHelp, ShowVersion, Misuse };

    // The arguments after the program's name.
    static CommandLine parse(const QList<QByteArray>& arguments);
    static CommandLine parse(int argc, const char* const argv[]);

    Action action() const { return m_action; }
    std::optional<QString> path() const { return m_path; }
    const QList<QByteArray>& ignoredPaths() const { return m_ignored; }

    // What the program says before it runs, or instead of running.
    QByteArray standardOutput() const;
    QByteArray standardError() const;
    // The status to end with at once, without a window; nothing when the program runs.
    std::optional<int> exitStatus() const;
    // Writes what the program says, then gives the status to end with, if it ends at once.
    std::optional<int> tell() const;

    // Why a path given did not play, for standard error (the window shows it too).
    static void tellRefusal(const QString& reason);

    static constexpr int MisuseStatus = 2;
    static const QByteArray Usage;

private:
    Action m_action = Action::Run;
    std::optional<QString> m_path;
    QList<QByteArray> m_ignored;
    QByteArray m_unknownOption;
};
