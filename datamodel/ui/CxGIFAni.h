// Plays an animated GIF for a window without drawing it: all frames are
// decoded once, and a worker thread of the player's own posts one frame
// message per frame to the window, paced by the frame delays. On each message
// the window asks for that frame at the size it wants. The owner's thread
// calls every member; the worker only posts and reads the delays.
#pragma once

#include "sundrixui_export.h"

#include "compat/win/WinGdiTypes.h"
#include "compat/win/WinMessages.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CxGIFAni;
class GifAniClock;

// lParam of a frame message (wParam is 0), an owned post: the receiving
// window takes it with compat::adoptPosted.
struct GIFANI_NOTIFY
{
    long lParam = 0;
    CxGIFAni* pAni = nullptr;
    int nFrame = 0;
};

class SUNDRIXUI_EXPORT CxGIFAni
{
public:
    CxGIFAni();
    virtual ~CxGIFAni();
    CxGIFAni(const CxGIFAni&) = delete;
    CxGIFAni& operator=(const CxGIFAni&) = delete;

    // Decodes every frame of the file; false, changing nothing, for a file
    // without frames. A frame that fails ends the load (those before stay).
    bool LoadResource(const char16_t* file, HWND window, UINT message, long param, COLORREF background = 0xFFFFFF);
    // Plays from frame 0; nothing without a window or frames.
    void Start();
    void Stop();
    bool IsPlaying() const { return m_worker.joinable() && !m_workerDone.load(); }

    // The frame at the set dimension over the background; -1 is the frame
    // last announced, other values wrap. Null without frames. delay gets
    // the frame's delay in milliseconds.
    QImage GetFrameBitmap(int index, int* delay = nullptr);
    // Stops playing first.
    void SetNotifyParam(HWND window, UINT message, long param);
    // A box side of 0 takes the bitmap's.
    void SetDimension(int width, int height, int boxWidth = 0, int boxHeight = 0);
    void GetDimension(int& width, int& height, int& boxWidth, int& boxHeight);
    void SetBKColor(COLORREF colour);
    int GetGIFWidth() const { return m_gifWidth; }
    int GetGIFHeight() const { return m_gifHeight; }
    int GetFrameCount() const { return static_cast<int>(m_frames.size()); }

    // Posts one frame message; 0 when the window does not exist.
    int _NotifyChangeEvent(int frame);

protected:
    void _FreeCacheBmp();
    QImage _GetFrameBmp(int index, int* delay);

private:
    struct Frame
    {
        QImage image;
        int delayMs = 100;
    };

    void PlayAniThread();

    HWND m_window = nullptr;
    UINT m_message = 0;
    long m_param = 0;
    int m_gifWidth = 0;
    int m_gifHeight = 0;
    int m_width = 0;
    int m_height = 0;
    int m_boxWidth = 0;
    int m_boxHeight = 0;
    std::atomic<int> m_current{0};
    COLORREF m_background = 0xFFFFFF;
    std::vector<Frame> m_frames;

    std::mutex m_lock; // sizes, background, frame drawing
    std::mutex m_stopLock;
    std::condition_variable m_stopSignal;
    bool m_stop = false;
    std::thread m_worker;
    std::atomic<bool> m_workerDone{false};
    GifAniClock* m_clock = nullptr;
};
