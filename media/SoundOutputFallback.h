#pragma once

#include <QByteArray>

#include <optional>

// What becomes of mpv's sound output. Without a sound device mpv falls back to none (null), and
// is then kept there. An output that dies while it plays is dropped for none: a device gone or a
// command behind it that exited fails again at every write and every file (mpv then ends each
// file at once, or waits for ever for the old sound to play out), and one that stops reading (a
// network sink gone, a hung device, a command that never reads) holds a write for ever and the
// playing clock with it, without a word in the log. Without it, files play at their own pace,
// silent. Once opened, the output is mpv's for the rest of the run: it is dropped only once.
// It takes mpv's reports, the player's state and the clock as plain data and answers with what to
// do; a table of made-up event sequences tests it.
class SoundOutputFallback {
public:
    // A playing clock that has not moved for this long while the output is fed is a dead output.
    static constexpr qint64 StallMs = 4000;
    // And the position was asked for at least this often meanwhile: the window's thread itself
    // was not held up (a busy machine), it was mpv that did not move.
    static constexpr int StallAsks = 8;

    enum class Step {
        None,
        // Set mpv's output to none for good: there is no device, and mpv would look for one again
        // at every file.
        KeepNull,
        // Stop, set the output to none, and play the file again from its start: switched during
        // playback, mpv waits for the dead output to play out what it holds.
        DropForNull,
        // mpv's core no longer answers (it waits on the write that never ends): leave it, and play
        // the file again from its start on a new core without sound.
        ReplaceEngine,
    };

    // The output mpv opened, as it names it ("" while none is open).
    void outputOpened(const QByteArray& name) { m_output = name; }
    // A file has begun and mpv switches no other output now: the output may be switched.
    Step settled();
    // An error line from mpv's module `module` ("ao/alsa").
    Step errorLogged(const QByteArray& module);
    // The clock should move: a file has begun, it is not paused and not stopped.
    void clockShouldRun(bool run, qint64 nowMs);
    // The position was asked for, and what came back (nothing: mpv has none).
    Step positionAsked(qint64 nowMs);
    void positionTold(std::optional<double> seconds, qint64 nowMs);

    bool dropped() const { return m_dropped; }

private:
    bool realOutput() const { return !m_output.isEmpty() && m_output != "null"; }
    Step drop(Step how);
    void restartWatch(qint64 nowMs);

    QByteArray m_output;
    bool m_decided = false; // whether to keep the null output
    bool m_dropped = false;
    // The clock's watch: since when it has stood still, where, and the asks and answers since.
    bool m_watching = false;
    qint64 m_stillSince = 0;
    std::optional<double> m_lastPosition;
    int m_asks = 0;
    int m_answers = 0;
};
