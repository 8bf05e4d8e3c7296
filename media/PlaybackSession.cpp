#include "media/PlaybackSession.h"

#include <utility>

PlaybackSession::PlaybackSession(KindOf kindOf)
    : m_kindOf(std::move(kindOf))
{
}

PlaybackSession::Steps PlaybackSession::setFileName(const QString& name)
{
    Steps steps;
    m_fileName = name;
    m_nextFileName.clear(); // the window tells the next name again
    // Raising an end, mpv has gone on to the queued entry already: the same name plays on.
    if (const std::optional<Entry> handover = std::exchange(m_handover, std::nullopt)) {
        if (handover->name == name) {
            continueWith(*handover, steps);
            return steps;
        }
    } else if (m_loaded && m_queued && m_queued->name == name) {
        // The entry opened ahead is the one asked for: mpv goes on to it without a gap. The
        // window may be a step behind mpv here, asking for the queued name just after mpv went
        // on to it by itself; the end of the entry left, when it comes, tells which it was.
        m_leftEntryId = m_currentEntryId;
        continueWith(*std::exchange(m_queued, std::nullopt), steps);
        steps.insert(steps.begin(), Step{Step::SkipToQueued});
        return steps;
    }
    load(name, steps);
    return steps;
}

void PlaybackSession::continueWith(const Entry& entry, Steps& steps)
{
    m_currentEntryId = entry.id;
    m_currentRequest = entry.request;
    m_loaded = true;
    m_begun = false;
    m_seekAwaitingLanding = false;
    m_awaitingHandover = true;
    steps.push_back({Step::Resume});
}

PlaybackSession::Steps PlaybackSession::setNextFileName(const QString& name)
{
    Steps steps;
    m_nextFileName = name;
    queueNext(steps);
    return steps;
}

void PlaybackSession::queueNext(Steps& steps)
{
    // mpv's playlist is changed only once the entry playing has started: between the end of one
    // entry and the start of the next, mpv is still deciding where to go on. (Its id is known
    // from the reply to its loadfile, which comes before its start.)
    if (!m_loaded || m_currentEntryId < 0 || m_startedEntryId != m_currentEntryId)
        return;
    if (m_queued && m_queued->name == m_nextFileName)
        return;
    if (m_queued)
        withdrawQueued(steps);
    else
        steps.push_back({Step::ClearPlaylist}); // nothing to go on to: only played entries go
    // Only a regular file is opened ahead: anything else loads, and fails, when its turn comes.
    if (m_nextFileName.isEmpty() || m_kindOf(m_nextFileName) != LocalFiles::Kind::RegularFile)
        return;
    const uint64_t request = ++m_lastRequest;
    steps.push_back({Step::Append, m_nextFileName, request});
    m_queued = Entry{m_nextFileName, -1, request};
}

void PlaybackSession::withdrawQueued(Steps& steps)
{
    if (!m_queued)
        return;
    // Removed by its position: an entry is queued only once the playlist has been cleared down
    // to the entry playing, so it is second. Should mpv have gone on to it a moment ago (the
    // end of the entry before it still on its way here), it is the entry playing, the removal
    // stops it at once, and the name the window sets at that end loads as usual. Should the
    // entry before it have ended before the queueing reached mpv, it is alone and not playing,
    // and the clear takes it. The entries played before go too.
    m_queued.reset();
    steps.push_back({Step::RemoveQueued});
}

void PlaybackSession::load(const QString& name, Steps& steps)
{
    m_currentEntryId = -1;
    m_currentRequest = 0;
    m_leftEntryId = -1;
    m_loaded = false;
    m_begun = false;
    m_seekAwaitingLanding = false;
    m_awaitingHandover = false;
    m_queued.reset(); // the load replaces the whole playlist
    // An empty name, a folder or a name ending in a separator leaves the player idle and
    // raises nothing: the window hands such names over when a list is empty.
    const LocalFiles::Kind kind = name.isEmpty() ? LocalFiles::Kind::Missing : m_kindOf(name);
    if (name.isEmpty() || name.endsWith(QLatin1Char('/')) || kind == LocalFiles::Kind::Folder) {
        steps.push_back({Step::Stop});
        return;
    }
    // Only regular files are played: a FIFO or a device would keep the engine waiting for data
    // that never ends, and the folder loop with it.
    if (kind != LocalFiles::Kind::RegularFile) {
        steps.push_back({Step::Stop});
        fail(steps, true);
        return;
    }
    m_currentRequest = ++m_lastRequest;
    m_loaded = true;
    steps.push_back({Step::Load, name, m_currentRequest});
    steps.push_back({Step::Resume});
}

PlaybackSession::Steps PlaybackSession::play()
{
    Steps steps;
    if (m_fileName.isEmpty())
        return steps;
    if (m_loaded)
        steps.push_back({Step::Resume});
    else
        load(m_fileName, steps);
    return steps;
}

PlaybackSession::Steps PlaybackSession::stop()
{
    // The name stays: Play starts the file again from its beginning.
    m_currentEntryId = -1;
    m_currentRequest = 0;
    m_leftEntryId = -1;
    m_loaded = false;
    m_seekAwaitingLanding = false;
    m_queued.reset(); // stop empties mpv's playlist
    return {{Step::Stop}};
}

void PlaybackSession::seekAsked()
{
    if (m_loaded && m_begun)
        m_seekAwaitingLanding = true;
}

PlaybackSession::Steps PlaybackSession::handle(const Event& event)
{
    Steps steps;
    switch (event.kind) {
    case Event::StartFile:
        onStart(event.entryId, steps);
        break;
    case Event::Idle:
        onIdle(steps);
        break;
    case Event::PlaybackRestart:
        onRestart(steps);
        break;
    case Event::LoadReply:
        onLoadReply(event, steps);
        break;
    case Event::EndFile:
        onEnd(event, steps);
        break;
    }
    return steps;
}

void PlaybackSession::onStart(qint64 id, Steps& steps)
{
    m_startedEntryId = id;
    if (m_startedEntryId == m_currentEntryId)
        m_awaitingHandover = false;
    queueNext(steps);
}

void PlaybackSession::onIdle(Steps& steps)
{
    // The entry was queued only after the one before it had ended: mpv stopped instead of
    // going on to it, so it is loaded now.
    if (m_loaded && m_awaitingHandover)
        load(m_fileName, steps);
}

void PlaybackSession::onRestart(Steps& steps)
{
    // Only the restart of the entry playing counts, not that of one replaced since.
    if (!m_loaded || m_currentEntryId < 0 || m_startedEntryId != m_currentEntryId)
        return;
    if (m_begun) {
        if (std::exchange(m_seekAwaitingLanding, false))
            steps.push_back({Step::SeekLanded});
        return;
    }
    m_begun = true;
    m_failuresInRow = 0;
    steps.push_back({Step::Began});
}

void PlaybackSession::onLoadReply(const Event& event, Steps& steps)
{
    if (event.request == 0)
        return;
    // (A handover lasts only while an end is raised, when no reply is read.)
    if (m_queued && m_queued->request == event.request) {
        if (event.loaded)
            m_queued->id = *event.loaded;
        else
            m_queued.reset(); // never queued: its name loads as usual when its turn comes
    }
    if (event.request != m_currentRequest)
        return; // a name replaced since
    if (event.loaded) {
        m_currentEntryId = *event.loaded;
        return;
    }
    m_currentRequest = 0;
    m_loaded = false;
    steps.push_back({Step::Stop});
    fail(steps, true);
}

void PlaybackSession::onEnd(const Event& event, Steps& steps)
{
    if (event.entryId >= 0 && event.entryId == m_leftEntryId) {
        m_leftEntryId = -1;
        // It ended by itself before the skip reached mpv, which went on to the queued entry
        // without it: the window heard of neither, and its skip meant the entry after.
        if (event.reason == Event::Eof && m_loaded)
            steps.push_back({Step::RaiseEnd, {}, 0, 0});
        return;
    }
    // Only the end of the entry playing counts: a file replaced by a newer name also ends.
    if (event.entryId != m_currentEntryId)
        return;
    m_currentEntryId = -1;
    m_loaded = false;
    // mpv goes on to the queued entry by itself; it plays on only when the window, told of the
    // end, sets its name.
    m_handover = std::exchange(m_queued, std::nullopt);
    switch (event.reason) {
    case Event::Eof:
        if (m_begun)
            steps.push_back({Step::RaiseEnd, {}, 0, 0});
        else
            fail(steps, false); // "ended" without ever playing: as good as broken
        break;
    case Event::Error:
        fail(steps, false);
        break;
    case Event::Redirect:
        // A playlist or reference inside the file: never followed.
        m_handover.reset();
        steps.push_back({Step::Stop});
        fail(steps, false);
        break;
    case Event::Stop:
        // Stopped, yet not by a new name: a skip to the queued entry came just after mpv had
        // gone on to it by itself. The name set last plays.
        m_handover.reset();
        load(m_fileName, steps);
        break;
    case Event::Other:
        break;
    }
    if (steps.empty() || steps.back().kind != Step::RaiseEnd) {
        const Steps rest = afterEndRaised();
        steps.insert(steps.end(), rest.begin(), rest.end());
    }
}

PlaybackSession::Steps PlaybackSession::afterEndRaised()
{
    if (!m_handover)
        return {};
    // Nobody set the queued entry's name: it must not play.
    m_handover.reset();
    return {{Step::Stop}};
}

bool PlaybackSession::countFailure()
{
    // A broken file counts as one that ended at once, so a folder loop carries on past it; but a
    // folder of broken files must not spin for ever.
    if (m_failuresInRow >= MaxFailuresInRow)
        return false;
    ++m_failuresInRow;
    return true;
}

void PlaybackSession::fail(Steps& steps, bool later)
{
    // Raised later when the failure is found inside the call that set the name.
    if (countFailure())
        steps.push_back({later ? Step::RaiseEndLater : Step::RaiseEnd, {}, 0, 1});
}
