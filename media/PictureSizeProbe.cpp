/*
 * Asks mpv for four video sizes at once and hands the output's size to the callback once all four
 * replies are in, but only when it matches the file's picture or the file has begun.
 */
#include "media/PictureSizeProbe.h"

#include <algorithm>

namespace {
constexpr std::array<MpvProperty<double>, 4> Sides{
    {{"video-params/dw"}, {"video-params/dh"}, {"video-out-params/dw"}, {"video-out-params/dh"}}};
} // namespace

PictureSizeProbe::PictureSizeProbe(std::function<void(const QSize&, bool)> sized)
    : m_sized(std::move(sized))
{
}

void PictureSizeProbe::ask(MpvEngine& engine, bool begun)
{
    m_begun = begun;
    // -1 marks an unanswered side; a reply of nothing stores 0, so -1 only ever means pending.
    m_sides.fill(-1);
    for (std::size_t side = 0; side < Sides.size(); ++side) {
        // Cancelling the earlier ask keeps its late reply from writing into this round.
        engine.cancel(m_asked[side]);
        m_asked[side] =
            engine.get(Sides[side], MpvEngine::Lifetime::Run,
                       [this, side](std::optional<double> value) { answer(int(side), value); });
    }
}

void PictureSizeProbe::answer(int side, std::optional<double> value)
{
    m_sides[side] = value ? static_cast<int>(*value) : 0; // no video: 0
    if (std::find(m_sides.begin(), m_sides.end(), -1) != m_sides.end())
        return;
    const QSize output(m_sides[2], m_sides[3]);
    // A file of 1920x1080 with the output still at 1280x720, not yet begun, reports nothing.
    if (output == QSize(m_sides[0], m_sides[1]) || m_begun)
        m_sized(output, m_begun);
}
