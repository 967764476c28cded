/*
 * Computes the row heights and timer delays of the slide that opens the handset row, leaving their
 * use to the caller. Connect starts or cancels it, and each Tick gives one step.
 */
#include "modules/Dossola/view/HandsetRowSlide.h"

namespace dossola {

HandsetRowSlide::Rows HandsetRowSlide::shut(int parentHeight)
{
    return Rows{parentHeight, parentHeight, 0, 0};
}

HandsetRowSlide::Action HandsetRowSlide::Connect(bool up, int parentHeight)
{
    m_bConnected = up;
    if (!up) {
        // An unfinished slide stops here: the timer is killed.
        m_nStepsLeft = 0;
        return Action{true, shut(parentHeight), 0};
    }
    // For a parent height of 424 the target is 200 and the base 224; the ticks give 324, 274, 249
    // and 236, then a fifth lands on 224 with delay 0.
    m_nTargetOffset = m_nStepOffset = parentHeight / 2 - 12;
    m_nStepInterval = kFirstStepMs;
    m_nStepsLeft = 4;
    return Action{false, {}, kFirstStepMs};
}

HandsetRowSlide::Action HandsetRowSlide::Tick(int parentHeight)
{
    // A tick arriving after the link dropped must not reopen the row.
    if (!m_bConnected)
        return Action{};
    const int base = parentHeight - m_nTargetOffset;
    if (m_nStepsLeft <= 0)
        return Action{true, Rows{base, kMinRow, kMinRow, 0}, 0};
    m_nStepOffset /= 2;
    --m_nStepsLeft;
    return Action{true, Rows{base + m_nStepOffset, kMinRow, kMinRow, 0}, m_nStepInterval + 50};
}

HandsetRowSlide::Action HandsetRowSlide::Resize(int clientHeight, int parentHeight) const
{
    if (m_bConnected)
        return Action{true, Rows{clientHeight / 2, -1, -1, -1}, 0};
    return Action{true, shut(parentHeight), 0};
}

bool HandsetRowSlide::InDragBand(int y, int parentBottom)
{
    return y >= kBandTop && y <= parentBottom - kBandBottomMargin;
}

} // namespace dossola
