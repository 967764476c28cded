// Idle time of a GUI thread: when the event loop is about to block, at most
// every 100 ms, frames update their bars and send WM_IDLEUPDATECMDUI, the
// application's OnIdle runs and temporary window objects are freed. As in
// MFC, where WM_PAINT and the caret's timer bring no idle round, only a
// wake-up that did more than paint, step an animation or blink a text
// cursor does: a loop that only repaints a pulsing picture stays cheap. Callers can also wait for the next idle moment
// ("reply when input is idle"). GUI thread only.
#pragma once

#include "verdigoui_export.h"

#include <functional>
#include <memory>
#include <vector>

class CFrameWnd;
class QObject;

namespace compat::ui {

class VERDIGOUI_EXPORT IdleHub
{
public:
    static IdleHub& instance();
    ~IdleHub();

    void addFrame(CFrameWnd* frame);
    void removeFrame(CFrameWnd* frame);
    // Runs once, the next time the thread's input is idle.
    void whenIdle(std::function<void()> callback);
    // The idle work now, without waiting (tests, and after a modal loop).
    void runIdle();
    // How many times the idle work has run.
    int idleCount() const { return m_idleCount; }
    // The ticks of this timer step an animation: they are no reason for
    // idle work. The mark lives on the timer object.
    static void markAnimationTimer(QObject* timer);

private:
    IdleHub();
    void onAboutToBlock();

    class ReasonFilter;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::vector<CFrameWnd*> m_frames;
    std::vector<std::function<void()>> m_waiting;
    int m_idleCount = 0;
};

} // namespace compat::ui
