#pragma once

#include "media/PlaybackSession.h"

#include <cstdint>
#include <optional>
#include <vector>

// When mpv's video track is on, and what waits for it. Files start with video off until the
// picture's surface can draw (its render context exists; mpv turns video off without one), and
// video is then switched on, for the file playing too. While mpv switches the track:
// - the entry to be played next is not queued: opened ahead meanwhile, the switch's seek could go
//   astray and the picture never come. It is queued once the switch is done, or loads in place
//   of the file playing when Next comes first;
// - nothing else may switch mpv's outputs (settling()): the sound output switched then left the
//   video output never set up.
// A switch is done at the playback restart that follows mpv's reply to it. Switched on within a
// file, the file is read anew from where it stands: mpv may have read a short file to its end
// already, and the track's own catching-up seek then leaves it stuck without a frame.
// It takes the player's steps and mpv's events as plain data and answers with what to do; no
// engine, no clock: a table of made-up event sequences tests it.
class VideoTrackSwitch {
public:
    struct Action {
        enum Kind {
            SetTrack,    // set mpv's video track `on` ("auto") or off; its reply is `number`'s
            SeekInPlace, // read the file anew from where it stands
            Append,      // queue `step`'s entry now
            LoadInstead, // load `step`'s entry in place of the file playing
        };
        Kind kind;
        bool on = false;
        uint64_t number = 0;
        PlaybackSession::Step step = {PlaybackSession::Step::Append};
        bool operator==(const Action&) const = default;
    };
    using Actions = std::vector<Action>;

    // The picture's surface exists (made once, when the engine is); without one there is no
    // video to switch: the track stays as mpv has it.
    void surfaceMade() { m_surface = true; }
    // A file is loaded; `canDraw`: the surface has its render context.
    Actions fileLoading(bool canDraw);
    // The surface has made its render context: mpv had switched video off without one.
    Actions rendererCreated();
    // The session queues an entry (Append).
    Actions queue(const PlaybackSession::Step& append);
    // The session goes on to the entry it queued (SkipToQueued): mpv has it, or it loads.
    Actions skipToQueued();
    // A load, a stop or a withdrawal: an entry not queued yet never will be.
    void dropQueued() { m_deferred.reset(); }
    // mpv replied to the switch numbered `number`; `loaded`: a file is loaded.
    Actions replied(uint64_t number, bool loaded);
    // mpv restarted playback.
    Actions restarted();

    // Video is still to be switched on for the surface, or a switch is not done yet.
    bool settling() const { return m_pending != 0 || (m_surface && !m_on); }
    bool on() const { return m_on; }

private:
    Actions set(bool on);

    bool m_surface = false;
    bool m_on = true; // mpv's own default: "auto"
    uint64_t m_switches = 0;
    uint64_t m_pending = 0; // the latest switch not yet done (0: none)
    bool m_replied = false; // and mpv has replied to it
    std::optional<PlaybackSession::Step> m_deferred;
};
