#include "media/VideoTrackSwitch.h"

#include <utility>

VideoTrackSwitch::Actions VideoTrackSwitch::fileLoading(bool canDraw)
{
    m_deferred.reset();
    if (!m_surface)
        return {};
    return set(canDraw);
}

VideoTrackSwitch::Actions VideoTrackSwitch::rendererCreated()
{
    if (!m_surface)
        return {};
    m_on = false; // set anew: mpv turned video off without a context
    return set(true);
}

VideoTrackSwitch::Actions VideoTrackSwitch::set(bool on)
{
    // Setting the video track, even to the value it has, switches tracks: only on a change.
    if (m_on == on)
        return {};
    m_on = on;
    m_replied = false;
    m_pending = ++m_switches;
    return {{Action::SetTrack, on, m_pending}};
}

VideoTrackSwitch::Actions VideoTrackSwitch::queue(const PlaybackSession::Step& append)
{
    if (settling()) {
        m_deferred = append;
        return {};
    }
    return {{Action::Append, false, 0, append}};
}

VideoTrackSwitch::Actions VideoTrackSwitch::skipToQueued()
{
    // Not queued yet: mpv has nothing to go on to, so the entry loads in place of the file
    // playing.
    if (const std::optional<PlaybackSession::Step> deferred = std::exchange(m_deferred, {}))
        return {{Action::LoadInstead, false, 0, *deferred}};
    return {};
}

VideoTrackSwitch::Actions VideoTrackSwitch::replied(uint64_t number, bool loaded)
{
    if (m_pending == 0 || number != m_pending)
        return {}; // a switch made again since
    m_replied = true;
    if (m_on && loaded)
        return {{Action::SeekInPlace}};
    return {};
}

VideoTrackSwitch::Actions VideoTrackSwitch::restarted()
{
    // The restart of the file's own start may come before the reply: it ends nothing.
    if (m_pending == 0 || !m_replied)
        return {};
    m_pending = 0;
    if (!m_on)
        return {};
    if (const std::optional<PlaybackSession::Step> deferred = std::exchange(m_deferred, {}))
        return {{Action::Append, false, 0, *deferred}};
    return {};
}
