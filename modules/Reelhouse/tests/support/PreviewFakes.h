// Stand-ins for the preview control's tests: a player that answers at once
// (or starts only when the test says it has loaded) and keeps what it was
// asked, a thumbnail grab in progress (the media lock held on another
// thread for as long as the object lives, within a bound that fails the
// test), and the skin library set as the host sets it.
#pragma once

#include "modules/Reelhouse/preview/CiControlCenter.h"
#include "modules/Reelhouse/preview/PreviewControlCore.h"
#include "modules/Reelhouse/store/VideoThumbnail.h"

#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "sdk/tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace reelhouse::test {

class FakeBackend : public PreviewBackend
{
public:
    bool Available() override { return available; }
    std::int32_t Open(const std::u16string& path) override
    {
        calls.push_back("open");
        opened = path;
        // The library's player starts on its own once it has loaded the
        // file, which the test says by a player message.
        if (openResult == 0)
            status = startsWhenLoaded ? kBackendStopped : kBackendPlaying;
        return openResult;
    }
    std::int32_t Play() override
    {
        calls.push_back("play");
        status = kBackendPlaying;
        return 0;
    }
    std::int32_t Pause() override
    {
        calls.push_back("pause");
        status = kBackendPaused;
        return 0;
    }
    void Stop() override
    {
        calls.push_back("stop");
        status = kBackendStopped;
    }
    int Status() override { return status; }
    std::int32_t Duration(std::int64_t* units) override
    {
        *units = duration;
        return 0;
    }
    std::int32_t Position(std::int64_t* units) override
    {
        *units = position;
        return 0;
    }
    std::int32_t SetPosition(std::int64_t units) override
    {
        calls.push_back("seek " + std::to_string(units / 10'000'000));
        position = units;
        return 0;
    }
    std::int32_t SetVolume(float level) override
    {
        calls.push_back("volume " + std::to_string(static_cast<int>(level * 100 + 0.5f)));
        return 0;
    }

    bool available = true;
    bool startsWhenLoaded = false;
    std::int32_t openResult = 0;
    int status = 0;
    std::int64_t duration = 0;
    std::int64_t position = 0;
    std::u16string opened;
    std::vector<std::string> calls;
};

class HeldMediaLock
{
public:
    HeldMediaLock()
        : m_holder([this] {
            std::lock_guard media(MediaLock());
            std::unique_lock lock(m_step);
            m_held = true;
            m_changed.notify_all();
            // Bounded: a caller that queues behind the lock gets it at last,
            // and the test fails instead of hanging.
            m_ranOut = !m_changed.wait_for(lock, 2 * verdigo::test::kDeadline, [this] { return m_done; });
        })
    {
        std::unique_lock lock(m_step);
        m_changed.wait(lock, [this] { return m_held; });
    }
    ~HeldMediaLock()
    {
        {
            std::lock_guard lock(m_step);
            m_done = true;
        }
        m_changed.notify_all();
        m_holder.join();
        EXPECT_FALSE(m_ranOut) << "the media lock was held until its bound ran out: something waited for it";
    }
    HeldMediaLock(const HeldMediaLock&) = delete;
    HeldMediaLock& operator=(const HeldMediaLock&) = delete;

private:
    std::mutex m_step;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_done = false;
    bool m_ranOut = false;
    std::thread m_holder;
};

// The skin library (Lacquer) as g_hSkinInstance while the object lives:
// the skinned buttons take their pictures from it.
class SkinLibrary
{
public:
    SkinLibrary()
        : m_before(g_hSkinInstance)
    {
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
    }
    ~SkinLibrary() { g_hSkinInstance = m_before; }
    SkinLibrary(const SkinLibrary&) = delete;
    SkinLibrary& operator=(const SkinLibrary&) = delete;

private:
    HINSTANCE m_before;
};

// The preview control's owner standing in for the view: keeps what the
// control tells it.
class PreviewOwner : public CWndT<QWidget>
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_PREVIEW_STATE) {
            states.push_back(*reinterpret_cast<const int*>(wParam));
            // What the view asks the control when it hears.
            if (control)
                playing.push_back(control->IsPlaying());
            return 0;
        }
        if (message == WM_PREVIEW_NEXT) {
            nexts.push_back(static_cast<int>(wParam));
            if (const auto* item = reinterpret_cast<const PreviewItem*>(lParam))
                items.push_back(item->name);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    CiControlCenter* control = nullptr; // asked at each state report when set
    std::vector<int> states;
    std::vector<bool> playing;
    std::vector<int> nexts;
    std::vector<std::u16string> items;
};

} // namespace reelhouse::test
