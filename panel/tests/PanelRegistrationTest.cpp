// Registration with the panel frame over WM_COPYDATA, from client threads
// with windows of their own as the host's UI thread would send it: the
// answer a client with the session key decodes into the engine's queue
// name, and the requests the panel leaves unanswered.
#include "PanelFixture.h"

#include "compat/win/Messages.h"
#include "panel/PanelRegistrar.h"
#include "sdk/NumberText.h"
#include "sdk/QueueNameCodec.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

using namespace panel;
using namespace verdigo::test;

namespace {

struct ClientResult
{
    std::atomic<bool> done{false};
    std::optional<std::u16string> reply;
    HWND replyFrom = nullptr;
};

// A client thread with its own window: sends the request naming its window
// (or the claimed sender) and records what the panel sends back.
std::thread client(HWND panel, std::u16string request, ClientResult& result, HWND claimed = nullptr)
{
    return std::thread([panel, request = std::move(request), &result, claimed] {
        HWND self
            = compat::createWindow(u"RegClient", u"", [&result](HWND, UINT message, WPARAM w, LPARAM l) -> LRESULT {
                  if (message == WM_COPYDATA) {
                      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
                      const auto* text = static_cast<const char16_t*>(data->lpData);
                      result.reply = std::u16string(text, data->cbData / 2 - 1);
                      result.replyFrom = reinterpret_cast<HWND>(w);
                      return 1;
                  }
                  return 0;
              });
        COPYDATASTRUCT data{0, static_cast<DWORD>((request.size() + 1) * 2), const_cast<char16_t*>(request.c_str())};
        DWORD_PTR answer = 0;
        SendMessageTimeout(panel, WM_COPYDATA, reinterpret_cast<WPARAM>(claimed ? claimed : self),
            reinterpret_cast<LPARAM>(&data), 0, 15000, &answer);
        DestroyWindow(self);
        result.done = true;
    });
}

std::string decoded(const std::u16string& reply)
{
    const std::size_t first = reply.find(u'=');
    const std::size_t second = reply.find(u'=', first + 1);
    const std::u16string hex = reply.substr(first + 1, second - first - 1);
    const int count = std::stoi(std::string(reply.begin() + static_cast<std::ptrdiff_t>(second) + 1, reply.end()));
    std::array<BYTE, 260> bytes{};
    StringToHexadecimal(hex.c_str(), bytes.data(), 260);
    std::array<char, 260> plain{};
    const auto decode = reinterpret_cast<DecodeValueProc>(GetDecodeValue());
    const std::string key = RegistrationKey(u"PLATFORM", u"AndroidME");
    if (!decode || !decode(key.c_str(), reinterpret_cast<const char*>(bytes.data()), count, plain.data()))
        return {};
    return plain.data();
}

} // namespace

TEST_F(PanelFrameTest, RegistrationAnswersTheSessionKeyAndNothingElse)
{
    CMainFrame& frame = makeFrame();
    const HWND panel = frame.GetSafeHwnd();
    const std::u16string key = frame.sessionKey();
    std::u16string wrong = key;
    wrong[0] = wrong[0] == u'0' ? u'1' : u'0';

    struct Case
    {
        const char* name;
        std::u16string request;
        bool stranger;
        bool answered;
    };
    const Case cases[] = {
        {"the host's request", u"REG_CLIENT=PLATFORM=" + key, false, true},
        {"a wrong key", u"REG_CLIENT=PLATFORM=" + wrong, false, false},
        {"an empty key", u"REG_CLIENT=PLATFORM=", false, false},
        {"no key", u"REG_CLIENT=PLATFORM", false, false},
        {"the lower-case word", u"reg_client=PLATFORM=" + key, false, false},
        {"a sender window that is not the caller's", u"REG_CLIENT=PLATFORM=" + key, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientResult result;
        std::thread thread = client(panel, c.request, result, c.stranger ? compat::handleFromId(0x7FFFFF00) : nullptr);
        EXPECT_TRUE(pumpUntil([&] { return result.done.load(); }, std::chrono::seconds(20)));
        thread.join();
        EXPECT_EQ(result.reply.has_value(), c.answered);
        if (c.answered) {
            EXPECT_EQ(result.replyFrom, panel);
            EXPECT_EQ(decoded(*result.reply), frame.fullQueueName());
        }
    }
}

TEST_F(PanelFrameTest, AClientThatNeverTakesTheReplyDoesNotHoldThePanel)
{
    CMainFrame& frame = makeFrame();
    // A window whose thread stops serving messages once it exists.
    std::mutex lock;
    std::condition_variable changed;
    HWND deaf = nullptr;
    bool release = false;
    std::thread owner([&] {
        HWND window = compat::createWindow(u"Deaf", u"", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        std::unique_lock guard(lock);
        deaf = window;
        changed.notify_all();
        changed.wait(guard, [&] { return release; });
        DestroyWindow(window);
    });
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return deaf != nullptr; });
    }
    ClientResult result;
    // The claimed sender is in this process, as the sending one, so it passes
    // the sender check; the reply to it expires.
    std::thread sender = client(frame.GetSafeHwnd(), u"REG_CLIENT=PLATFORM=" + frame.sessionKey(), result, deaf);
    EXPECT_TRUE(pumpUntil([&] { return result.done.load(); }, std::chrono::seconds(12)));
    sender.join();
    EXPECT_FALSE(result.reply);
    {
        std::lock_guard guard(lock);
        release = true;
    }
    changed.notify_all();
    owner.join();
    // The panel still serves the next client.
    ClientResult next;
    std::thread again = client(frame.GetSafeHwnd(), u"REG_CLIENT=PLATFORM=" + frame.sessionKey(), next);
    EXPECT_TRUE(pumpUntil([&] { return next.done.load(); }, std::chrono::seconds(20)));
    again.join();
    EXPECT_TRUE(next.reply);
}
