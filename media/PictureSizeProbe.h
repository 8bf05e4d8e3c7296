#pragma once

#include "media/MpvEngine.h"

#include <QSize>

#include <array>
#include <functional>

// The size of the frames mpv draws from now on, asked after mpv set its video up anew (for
// another file or none) and once the file has begun. The output's size as observed can come in
// two reports with a frame drawn in between, or not at all when it is the same as before. The
// file's own picture size is known once its first frame is decoded, while the output may still
// hold, and draw, the last file's frame: the new file's frames come once the output has taken the
// file's size. Both are asked for after each change, until they agree; once the file has begun,
// its frames are on their way and the output's size is the one they are drawn at.
class PictureSizeProbe {
public:
    // `sized`: the output's size (empty: no video), and whether it was asked once the file began.
    explicit PictureSizeProbe(std::function<void(const QSize& output, bool begun)> sized);

    // Asks anew; the answers to an earlier ask no longer count.
    void ask(MpvEngine& engine, bool begun);

private:
    void answer(int side, std::optional<double> value);

    std::function<void(const QSize&, bool)> m_sized;
    std::array<MpvEngine::Request, 4> m_asked;
    std::array<int, 4> m_sides{}; // the file's and the output's width and height (-1: not yet)
    bool m_begun = false;
};
