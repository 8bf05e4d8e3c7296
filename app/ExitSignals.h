#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGHUP and SIGINT (a logout, `systemctl --user stop`, Ctrl+C in a terminal) as the
// user's Exit. A signal handler may do next to nothing safely, so it only writes a byte into a
// pipe that the event loop watches, and `received` is raised there, where Exit runs as from its
// button: the settings are saved and the desktop let go. A second signal ends the process at
// once from the handler itself, which works even when the window's thread is held up; so does
// any signal once the exit is under way. One at a time; the handlers it replaced come back when
// it goes.
class ExitSignals final : public QObject {
    Q_OBJECT
public:
    ExitSignals();
    ~ExitSignals() override;
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

    // The exit steps have run: from now on each of the signals ends the process at once.
    static void endAtOnceFromNowOn();

    // The status a process ended by the second signal `number` exits with (as a shell tells
    // a command that a signal ended).
    static constexpr int statusAfter(int number) { return 128 + number; }

Q_SIGNALS:
    void received();

private:
    void drain();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};
