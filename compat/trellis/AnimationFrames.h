// The timing of a frame animation: each frame's delay in milliseconds and
// which frame shows after a given time. Pure arithmetic, any thread.
#pragma once

#include "trellisu_export.h"

#include <cstdint>
#include <vector>

namespace compat::trellis {

class TRELLISU_EXPORT AnimationFrames
{
public:
    // A delay of 0 or less plays as 100 ms, as the GIF player does.
    static constexpr int kDefaultDelayMs = 100;

    AnimationFrames() = default;
    explicit AnimationFrames(std::vector<int> delaysMs);

    int count() const { return static_cast<int>(m_delays.size()); }
    // The delay of a frame; the index wraps past the end, and a negative
    // index counts back from it.
    int delayOf(int frame) const;
    // The frame after this one, wrapping to 0 after the last.
    int next(int frame) const;
    // The frame that shows elapsedMs after frame 0 started (looping).
    int frameAt(std::int64_t elapsedMs) const;

private:
    int wrap(int frame) const;

    std::vector<int> m_delays;
};

} // namespace compat::trellis
