/*
 * Turns the three exit signals into the Qt signal received. The handler writes the signal number
 * as one byte into a non-blocking pipe, and the read end's notifier drains it on the event loop's
 * thread and emits. signalsSeen counts the handler's calls, and endAtOnceFromNowOn sets it ahead.
 */
#include "app/ExitSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Handled[] = {SIGTERM, SIGHUP, SIGINT};

// Read by the handler, which may run on any thread: lock-free atomics only.
std::atomic<int> writeEnd{-1};
std::atomic<int> signalsSeen{0};
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction previous[std::size(Handled)];

void onExitSignal(int number)
{
    // fetch_add returns the count from before this call, so only the first signal reaches the
    // pipe; a later SIGTERM (15) exits at once with 143.
    if (signalsSeen.fetch_add(1) > 0)
        ::_exit(ExitSignals::statusAfter(number));
    // write may change errno, which the interrupted code may be reading.
    const int savedErrno = errno;
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const char byte = char(number);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

ExitSignals::ExitSignals()
{
    // Without a pipe no handler is installed, and the destructor then restores nothing.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ExitSignals::drain);
    signalsSeen = 0;
    writeEnd = m_pipe[1];
    struct sigaction action = {};
    action.sa_handler = onExitSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int number : Handled)
        sigaddset(&action.sa_mask, number); // one handler at a time counts them
    for (size_t i = 0; i < std::size(Handled); ++i)
        ::sigaction(Handled[i], &action, &previous[i]);
}

ExitSignals::~ExitSignals()
{
    if (m_pipe[0] < 0)
        return;
    for (size_t i = 0; i < std::size(Handled); ++i)
        ::sigaction(Handled[i], &previous[i], nullptr);
    writeEnd = -1;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void ExitSignals::endAtOnceFromNowOn()
{
    signalsSeen = 1;
}

void ExitSignals::drain()
{
    char bytes[16];
    while (::read(m_pipe[0], bytes, sizeof bytes) > 0) {
    }
    Q_EMIT received();
}
