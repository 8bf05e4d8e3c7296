#pragma once

#include "desktop/MprisTrack.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class MediaPlayer;

// The length and tags of the file playing, asked of the engine without waiting once it has begun
// (at a join without a gap the player still holds the last file's until then). The four answers
// are told together; a file that changes first drops them.
class TrackInfoQuery final : public QObject {
public:
    struct Info {
        std::optional<double> length; // nothing when the file has none
        MprisTrack::Tags tags;        // empty where the file has none
    };

    explicit TrackInfoQuery(MediaPlayer& player);
    // `known` is told once all the answers are in.
    void ask(std::function<void(const Info&)> known);

private:
    MediaPlayer& m_player;
};
