#include "media/SoundOutputFallback.h"

SoundOutputFallback::Step SoundOutputFallback::settled()
{
    // Without a sound device mpv probes every output again for each file (hundreds of
    // milliseconds between two files) before it falls back to none. Decided once the first file
    // plays and video is on: switched while mpv still opens a file's sound, or switches its video
    // track, the output can leave that file stuck on its first frame, or without video.
    if (m_decided || m_output.isEmpty())
        return Step::None;
    m_decided = true;
    return m_output == "null" ? Step::KeepNull : Step::None;
}

SoundOutputFallback::Step SoundOutputFallback::errorLogged(const QByteArray& module)
{
    // Only the output in use: mpv tries others while it chooses, and says so.
    if (!realOutput() || module != "ao/" + m_output)
        return Step::None;
    return drop(Step::DropForNull);
}

SoundOutputFallback::Step SoundOutputFallback::drop(Step how)
{
    if (m_dropped || !realOutput())
        return Step::None;
    m_dropped = true;
    m_watching = false;
    return how;
}

void SoundOutputFallback::clockShouldRun(bool run, qint64 nowMs)
{
    if (run && !m_watching)
        restartWatch(nowMs);
    m_watching = run;
}

void SoundOutputFallback::restartWatch(qint64 nowMs)
{
    m_stillSince = nowMs;
    m_lastPosition.reset();
    m_asks = 0;
    m_answers = 0;
}

void SoundOutputFallback::positionTold(std::optional<double> seconds, qint64 nowMs)
{
    if (!m_watching)
        return;
    // A clock that moves, or none to judge by (mpv cannot tell a position for the file).
    if (!seconds || !m_lastPosition || *seconds != *m_lastPosition) {
        restartWatch(nowMs);
        m_lastPosition = seconds;
        return;
    }
    ++m_answers;
}

SoundOutputFallback::Step SoundOutputFallback::positionAsked(qint64 nowMs)
{
    if (!m_watching)
        return Step::None;
    ++m_asks;
    if (nowMs - m_stillSince < StallMs || m_asks < StallAsks)
        return Step::None;
    // mpv answers with the same position: its clock waits on the output. No answer at all: the
    // core itself waits on it.
    return drop(m_answers > 0 ? Step::DropForNull : Step::ReplaceEngine);
}
