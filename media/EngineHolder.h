#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class MpvEngine;

// The engine of the run, made on a worker thread: loading libmpv and starting its core take far
// longer than a window's first frame. What is asked of it before it is ready is kept and run, in
// the order asked, once it is: the window's thread never waits for it. A core that no longer
// answers is left for a new one.
class EngineHolder final : public QObject {
    Q_OBJECT
public:
    // Makes an engine; it runs on the worker. Asked for anew (on this thread) at each start, so
    // that it can say how this engine is to be made.
    using Recipe = std::function<std::unique_ptr<MpvEngine>()>;
    explicit EngineHolder(std::function<Recipe()> recipe);
    // Waits for an engine still being made (at teardown only), and lets it go.
    ~EngineHolder() override;

    // Starts making the engine, unless it is there or on its way.
    void start();
    // Runs `call` with the engine at once when it is ready, or else once it is (starting it);
    // never when no engine can be made.
    void whenReady(std::function<void(MpvEngine&)> call);
    MpvEngine* engine() const { return m_engine.get(); }
    // No engine could be made (no libmpv): nothing asked of it ever runs.
    bool failed() const { return m_failed; }
    // Leaves the engine, which no longer answers, to itself, and makes a new one. What is asked
    // meanwhile is kept for the new one.
    void replace();

Q_SIGNALS:
    // A new engine is ready: it is set up here, before anything kept for it runs.
    void arrived(MpvEngine& engine);

private:
    void arrive();

    std::function<Recipe()> m_recipe;
    std::unique_ptr<MpvEngine> m_engine;
    std::vector<std::function<void(MpvEngine&)>> m_kept;
    std::thread m_worker;
    std::mutex m_madeLock;
    std::unique_ptr<MpvEngine> m_made; // by the worker, not yet taken over; under m_madeLock
    bool m_starting = false;
    bool m_failed = false;
};
