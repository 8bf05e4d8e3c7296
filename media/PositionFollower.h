#pragma once

#include "media/MpvEngine.h"

#include <QObject>
#include <QTimer>

#include <optional>

class EngineHolder;

// The position in the file playing, as mpv told it last or as set since. Asking mpv and waiting
// would wait on its core, which at a change of file may be waiting on this thread's drawing: it
// is asked without waiting, a few times a second while the file plays. mpv reports it by itself
// only when its whole second changes; reporting every frame would wake this thread 25 times a
// second and more.
class PositionFollower final : public QObject {
    Q_OBJECT
public:
    // How often the position is asked for while playing: the control bar's steps.
    static constexpr int TickMs = 250;

    explicit PositionFollower(EngineHolder& engines);

    // Asked for while the file plays, not while paused or stopped.
    void follow(bool playing);
    bool following() const { return m_ticker.isActive(); }
    // A file begins at its start: what mpv still tells of the file before is not its position.
    void fileBegan();
    void stopped();
    // mpv told a new whole second: the exact position is asked for.
    void secondChanged() { ask(); }
    // Handed over without waiting. Until mpv tells the position again it is the one set (as mpv
    // will clamp it into the file's `length`), so that a second Forward goes on from there; a
    // position asked for before the seek is no longer the position.
    void seekTo(double seconds, double length);
    // A seek landed: where exactly is asked of mpv, not taken from the request. It lands on a
    // frame or packet, and before the start means 0.
    void seekLanded();

    double position() const { return m_position; }
    std::optional<double> lastRequested() const { return m_lastRequested; }

Q_SIGNALS:
    void positionChanged(double seconds);
    void seekCompleted(double seconds);
    // The position was wanted (each step while playing), and what mpv answered: the sound
    // output's watch goes by them.
    void wanted();
    void told(std::optional<double> seconds);

private:
    void tick();
    void ask();
    void cancelAsked();
    void take(std::optional<double> seconds, bool landing);

    EngineHolder& m_engines;
    QTimer m_ticker;
    MpvEngine::Request m_asked;   // one at a time: its answer is as recent as any
    MpvEngine::Request m_landing; // where the last seek landed
    double m_position = 0;
    std::optional<double> m_lastRequested;
};
