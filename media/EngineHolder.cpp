#include "media/EngineHolder.h"

#include "media/MpvEngine.h"

EngineHolder::EngineHolder(std::function<Recipe()> recipe)
    : m_recipe(std::move(recipe))
{
}

EngineHolder::~EngineHolder()
{
    if (m_worker.joinable())
        m_worker.join();
    // The posted arrive() goes with this object; an engine made meanwhile goes with m_made.
}

void EngineHolder::start()
{
    if (m_engine || m_starting || m_failed)
        return;
    m_starting = true;
    if (m_worker.joinable())
        m_worker.join(); // the last worker has long finished: it posted its engine
    m_worker = std::thread([this, make = m_recipe()] {
        std::unique_ptr<MpvEngine> engine = make();
        {
            const std::lock_guard lock(m_madeLock);
            m_made = std::move(engine);
        }
        QMetaObject::invokeMethod(this, &EngineHolder::arrive, Qt::QueuedConnection);
    });
}

void EngineHolder::arrive()
{
    m_starting = false;
    {
        const std::lock_guard lock(m_madeLock);
        m_engine = std::move(m_made);
    }
    if (!m_engine) {
        m_failed = true;
        m_kept.clear();
        return;
    }
    Q_EMIT arrived(*m_engine);
    // A kept call may replace the engine: the calls after it are kept for the next one.
    std::vector<std::function<void(MpvEngine&)>> kept = std::exchange(m_kept, {});
    for (auto call = kept.begin(); call != kept.end(); ++call) {
        if (!m_engine) {
            m_kept.insert(m_kept.begin(), std::make_move_iterator(call),
                          std::make_move_iterator(kept.end()));
            break;
        }
        (*call)(*m_engine);
    }
}

void EngineHolder::whenReady(std::function<void(MpvEngine&)> call)
{
    if (m_failed)
        return;
    if (m_engine) {
        call(*m_engine);
        return;
    }
    m_kept.push_back(std::move(call));
    start();
}

void EngineHolder::replace()
{
    if (!m_engine)
        return;
    // The core may be stuck for good: terminating it would wait on it for ever, and so would
    // freeing what it drew with. Its object goes once the event it may be reading is done.
    m_engine->abandon();
    m_engine.release()->deleteLater();
    start();
}
