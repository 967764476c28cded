/*
 * Keeps a list of delays that the constructor makes all positive, which is what lets frameAt
 * divide by their sum; an empty list is answered separately by each query.
 */
#include "compat/trellis/AnimationFrames.h"

#include <numeric>

namespace compat::trellis {

AnimationFrames::AnimationFrames(std::vector<int> delaysMs)
    : m_delays(std::move(delaysMs))
{
    for (int& delay : m_delays) {
        if (delay <= 0)
            delay = kDefaultDelayMs;
    }
}

int AnimationFrames::wrap(int frame) const
{
    const int n = count();
    if (n == 0)
        return 0;
    // The remainder keeps the sign of frame: with 3 frames, -1 gives -1, then 2.
    const int r = frame % n;
    return r < 0 ? r + n : r;
}

int AnimationFrames::delayOf(int frame) const
{
    return m_delays.empty() ? kDefaultDelayMs : m_delays[static_cast<std::size_t>(wrap(frame))];
}

int AnimationFrames::next(int frame) const
{
    return m_delays.empty() ? 0 : wrap(frame + 1);
}

int AnimationFrames::frameAt(std::int64_t elapsedMs) const
{
    if (m_delays.empty() || elapsedMs < 0)
        return 0;
    // With delays 100, 50 and 200 the cycle is 350: at 470 ms t is 120, less 100 leaves 20, which
    // is under 50, so frame 1.
    const std::int64_t cycle = std::accumulate(m_delays.begin(), m_delays.end(), std::int64_t{0});
    std::int64_t t = elapsedMs % cycle;
    for (int i = 0; i < count(); ++i) {
        if (t < m_delays[static_cast<std::size_t>(i)])
            return i;
        t -= m_delays[static_cast<std::size_t>(i)];
    }
    return 0;
}

} // namespace compat::trellis
