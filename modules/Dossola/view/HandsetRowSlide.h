// The divider of the file manager's frame: the handset row stays shut while
// the phone is away and slides open in five timer ticks when the engine
// reports it; the drag band keeps the divider off both edges. The frame
// applies the row sizes this works out and runs its timer 1000 as told.
// Host UI thread; no windows.
#pragma once

#include "dossola_export.h"

namespace dossola {

class DOSSOLA_EXPORT HandsetRowSlide
{
public:
    static constexpr int kTimerId = 1000;
    static constexpr int kFirstStepMs = 150;
    static constexpr int kMinRow = 100;
    static constexpr int kBandTop = 212;
    static constexpr int kBandBottomMargin = 150;

    // Ideal and minimum heights of the PC row (top) and the handset row.
    struct Rows
    {
        int topIdeal = 0, topMin = 0, bottomIdeal = 0, bottomMin = 0;
        bool operator==(const Rows&) const = default;
    };

    // What the frame does after a call: apply rows (when set) and run the
    // timer with the interval (0: the timer stays killed).
    struct Action
    {
        bool applyRows = false;
        Rows rows;
        int timerMs = 0;
    };

    // WM_ENGINE_CONNECT; parentHeight is the MDI client's height.
    Action Connect(bool up, int parentHeight);
    // Timer 1000 ticked.
    Action Tick(int parentHeight);
    // WM_SIZE of the frame, once the splitter is ready.
    Action Resize(int clientHeight, int parentHeight) const;
    // Whether a drag may move the divider to y (splitter coordinates).
    static bool InDragBand(int y, int parentBottom);

    bool Connected() const { return m_bConnected; }
    int StepsLeft() const { return m_nStepsLeft; }

private:
    static Rows shut(int parentHeight);

    bool m_bConnected = false;
    int m_nTargetOffset = 0;
    int m_nStepOffset = 0;
    int m_nStepInterval = 0;
    int m_nStepsLeft = 0;
};

} // namespace dossola
