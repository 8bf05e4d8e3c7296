/*
 * Follows the position without waiting on mpv. The ticker and each new whole second send one get
 * at a time, and a seek's landing sends its own. Answers reach take, while fileBegan, stopped and
 * seekTo cancel those still pending, so a stale answer cannot overwrite the new position.
 */
#include "media/PositionFollower.h"

#include "media/EngineHolder.h"

#include <QtGlobal>

namespace {
constexpr MpvProperty<double> TimePos{"time-pos"};
} // namespace

PositionFollower::PositionFollower(EngineHolder& engines)
    : m_engines(engines)
{
    m_ticker.setInterval(TickMs);
    connect(&m_ticker, &QTimer::timeout, this, &PositionFollower::tick);
}

void PositionFollower::follow(bool playing)
{
    if (playing)
        m_ticker.start();
    else
        m_ticker.stop();
}

void PositionFollower::tick()
{
    Q_EMIT wanted();
    ask();
}

void PositionFollower::ask()
{
    MpvEngine* engine = m_engines.engine();
    // An ask still pending makes this one a no-op: at most one is in flight.
    if (!engine || engine->awaiting(m_asked))
        return;
    m_asked = engine->get(TimePos, MpvEngine::Lifetime::File,
                          [this](std::optional<double> seconds) { take(seconds, false); });
}

void PositionFollower::take(std::optional<double> seconds, bool landing)
{
    Q_EMIT told(seconds);
    if (seconds)
        m_position = *seconds;
    if (seconds && landing)
        Q_EMIT seekCompleted(*seconds);
    // With no answer this still emits 0, while position() keeps its last known value.
    Q_EMIT positionChanged(seconds.value_or(0));
}

void PositionFollower::cancelAsked()
{
    if (MpvEngine* engine = m_engines.engine()) {
        engine->cancel(m_asked);
        engine->cancel(m_landing);
    }
}

void PositionFollower::fileBegan()
{
    cancelAsked();
    m_position = 0;
    ask();
}

void PositionFollower::stopped()
{
    cancelAsked();
    Q_EMIT positionChanged(0);
}

void PositionFollower::seekTo(double seconds, double length)
{
    m_lastRequested = seconds;
    cancelAsked();
    // Clamped as mpv will: seekTo(90, 60) shows 60, and a negative seek shows 0; with no length
    // known, only the lower bound applies.
    m_position = qMax(0.0, length > 0 ? qMin(seconds, length) : seconds);
    m_engines.engine()->seekTo(seconds);
    Q_EMIT positionChanged(m_position);
}

void PositionFollower::seekLanded()
{
    MpvEngine& engine = *m_engines.engine();
    engine.cancel(m_landing);
    m_landing = engine.get(TimePos, MpvEngine::Lifetime::File,
                           [this](std::optional<double> seconds) { take(seconds, true); });
}
