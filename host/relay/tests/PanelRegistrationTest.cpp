// Registration with the panel: the reply's decoding with every length
// bounded, and the exchange against a panel window on another thread that
// answers, answers from a stranger window, or never answers.
#include "host/relay/PanelRegistration.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "compat/win/NamedMutex.h"
#include "sdk/NumberText.h"
#include "sdk/QueueNameCodec.h"
#include "sdk/tests/support/MessageWait.h"
#include "sdk/tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace relay;
using namespace std::chrono_literals;

namespace {

// The panel's reply text for a queue name, scrambled with keyText; count
// overrides the byte count it names.
std::u16string panelReply(const std::string& name, const std::string& keyText, int count = -1)
{
    compat::NamedMutex gate = compat::NamedMutex::openOrCreate(CodecGateMutexName(CodecGate::Encode));
    const auto encode = reinterpret_cast<EncodeValueProc>(GetEncodeValue());
    std::vector<char> scrambled(260, 0);
    // The terminator is scrambled and counted too: the 20-character name used in these tests gives
    // n = 21.
    const int n = int(name.size()) + 1;
    encode(keyText.c_str(), name.c_str(), n, scrambled.data());
    // For n = 21 this is 42 + 10 + 1 = 53 units: two digits for each byte, half a unit more per
    // byte, and the terminator.
    std::vector<char16_t> hex(2 * n + n / 2 + 1);
    HexadecimalToString(reinterpret_cast<const BYTE*>(scrambled.data()), n, hex.data(), true);
    // Any negative count means the true one, which leaves 0 free as a deliberate wrong count.
    const std::string number = std::to_string(count < 0 ? n : count);
    return u"R-REG_CLIENT=" + std::u16string(hex.data()) + u"=" + std::u16string(number.begin(), number.end());
}

TEST(PanelRegistration, ReplyDecodingBoundsEveryLength)
{
    compat::NamedMutex gate = compat::NamedMutex::openOrCreate(CodecGateMutexName(CodecGate::Decode));
    const std::string key = RegKeyText(u"PLATFORM", u"VX-Android");
    // The expected key is PL followed by the model text VX-Android reversed. The good row can only
    // decode if both sides build this same key.
    EXPECT_EQ(key, "PLdiordnA-XV");
    const std::string name = "VERDIGO_QUEUEfUl1234";
    // 2000 digits stand for 1000 bytes, well beyond the 260 allowed.
    std::u16string longHex(2000, u'A');
    struct Row
    {
        const char* what;
        std::u16string reply;
        std::optional<std::string> expected;
    };
    // Each bad row breaks one thing. The name sends 21 bytes, so a count of 200 fits a 260-byte
    // buffer yet exceeds what was sent, and 260 tests the same at the buffer's full size. The two
    // wrong-word rows have a well-formed tail, so the word alone must cause the refusal.
    const Row rows[] = {
        {"good", panelReply(name, key), name},
        {"another word", u"R-REG_OTHER=0102=2", std::nullopt},
        {"lower case word", u"r-reg_client=0102=2", std::nullopt},
        {"hex past 260 bytes", u"R-REG_CLIENT=" + longHex + u"=4", std::nullopt},
        {"count past the bytes sent", panelReply(name, key, 200), std::nullopt},
        {"count of the whole buffer", panelReply(name, key, 260), std::nullopt},
        {"count 0", panelReply(name, key, 0), std::nullopt},
        {"count not a number", u"R-REG_CLIENT=0102=x", std::nullopt},
        {"count too long", u"R-REG_CLIENT=0102=123456", std::nullopt},
        {"no count", u"R-REG_CLIENT=0102", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(DecodeRegReply(row.reply, key), row.expected);
    }
}

// A panel window on its own thread: answers a REG_CLIENT request by a send
// of its own (from its own window or from a stranger's), or never.
class FakePanel
{
public:
    // Stranger sends the same reply text as Answer, but names a second window as its sender.
    enum class Mode { Answer, Stranger, Silent };

    FakePanel(Mode mode, std::string keyText)
        : m_thread([this, mode, keyText] { run(mode, keyText); })
    {
        // The window is created on the new thread, so the constructor waits for it; otherwise
        // window() could hand a null handle to the test.
        verdigo::test::waitUntil([this] { return m_window.load() != nullptr; });
    }
    ~FakePanel()
    {
        // Ends both the message loop and a Silent handler that is still holding its sender; the
        // join would wait on either.
        m_stop = true;
        m_thread.join();
    }
    HWND window() const { return m_window; }
    int requests() const { return m_requests; }
    // A silent panel that stopped holding its sender before it ended.
    bool letGo() const { return m_letGo; }
    std::u16string lastRequest() const
    {
        std::lock_guard lock(m_lock);
        return m_lastRequest;
    }

private:
    void run(Mode mode, const std::string& keyText)
    {
        // Both windows belong to this thread, which has to create them, dispatch their messages
        // and destroy them.
        HWND stranger = compat::createWindow(u"", u"stranger", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT(0); });
        HWND own = compat::createWindow(u"", u"panel", [&](HWND self, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message != WM_COPYDATA)
                return LRESULT(0);
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            {
                std::lock_guard lock(m_lock);
                // cbData counts the terminator, which the - 1 drops. The 28-unit request expected
                // below arrives as 58 bytes, and 58 / 2 - 1 = 28.
                m_lastRequest.assign(static_cast<const char16_t*>(data->lpData), data->cbData / 2 - 1);
            }
            ++m_requests;
            if (mode == Mode::Silent) {
                // Holds the sender until the panel ends; past the deadline of
                // every wait it lets go, and says so.
                m_letGo = !verdigo::test::waitUntil([this] { return m_stop.load(); }, verdigo::test::kDeadline, 10ms);
                return LRESULT(0);
            }
            std::u16string reply = panelReply("VERDIGO_QUEUEfUl1234", keyText);
            COPYDATASTRUCT answer{0, DWORD((reply.size() + 1) * 2), reply.data()};
            HWND from = mode == Mode::Stranger ? stranger : self;
            DWORD_PTR result = 0;
            // Sent from inside the handler, while the host is still waiting in its own send, so
            // the host has to take this message during that wait. The request's wParam is the
            // window to answer, and the time-out keeps the panel from hanging on it.
            SendMessageTimeout(reinterpret_cast<HWND>(wParam), WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                reinterpret_cast<LPARAM>(&answer), SMTO_NORMAL, 5000, &result);
            return LRESULT(0);
        });
        // Published last, when both windows exist and the handler can serve a request.
        m_window = own;
        MSG msg;
        // The 20 ms limit lets the loop notice m_stop when no message comes.
        while (!m_stop)
            if (verdigo::test::getMessageWithin(&msg, 20ms) == TRUE)
                DispatchMessage(&msg);
        DestroyWindow(own);
        DestroyWindow(stranger);
    }

    std::atomic<HWND> m_window{nullptr};
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_letGo{false};
    mutable std::mutex m_lock;
    std::u16string m_lastRequest;
    std::thread m_thread;
};

class PanelExchange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The model has to match the one in the tests' key text, or the panel's reply would not
        // decode.
        g_szTL_Model.set(u"VX-Android");
        m_host = compat::createWindow(u"", u"host frame", [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
            // Messages can reach the window before a test has made its registration, hence the
            // null check. The registration to call is looked up per message, so a test may replace
            // it.
            if (message == WM_COPYDATA && m_registration)
                m_registration->onCopyData(
                    reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            return LRESULT(0);
        });
    }
    void TearDown() override { DestroyWindow(m_host); }

    HWND m_host = nullptr;
    std::unique_ptr<PanelRegistration> m_registration;
};

TEST_F(PanelExchange, TheHostTakesTheQueueNameFromThePanelOnly)
{
    const std::string key = RegKeyText(u"PLATFORM", u"VX-Android");
    {
        FakePanel panel(FakePanel::Mode::Answer, key);
        m_registration = std::make_unique<PanelRegistration>(m_host, u"1F2E3D4C");
        EXPECT_TRUE(m_registration->registerWith(panel.window()));
        EXPECT_TRUE(m_registration->queueName() == u"VERDIGO_QUEUEfUl1234");
        EXPECT_TRUE(panel.lastRequest() == u"REG_CLIENT=PLATFORM=1F2E3D4C");
    }
    {
        FakePanel panel(FakePanel::Mode::Stranger, key);
        m_registration = std::make_unique<PanelRegistration>(m_host, u"1F2E3D4C");
        // The reply is well formed and correctly scrambled, so its sender is the only ground for
        // refusal. The request count shows that the panel was really asked.
        EXPECT_FALSE(m_registration->registerWith(panel.window()));
        EXPECT_EQ(panel.requests(), 1);
        EXPECT_TRUE(m_registration->queueName().empty());
    }
}

TEST_F(PanelExchange, APanelThatNeverAnswersMeansNoPanel)
{
    FakePanel panel(FakePanel::Mode::Silent, "");
    m_registration = std::make_unique<PanelRegistration>(m_host, u"1F2E3D4C");
    // The panel is still alive and holding the send here, so a return at all shows that the 300 ms
    // limit works.
    EXPECT_FALSE(m_registration->registerWith(panel.window(), 300ms));
    // Given up at its own time-out, never because the panel let go.
    EXPECT_FALSE(panel.letGo());
    EXPECT_TRUE(m_registration->queueName().empty());
}

TEST_F(PanelExchange, AReplyOutsideTheRequestIsIgnored)
{
    m_registration = std::make_unique<PanelRegistration>(m_host, u"1F2E3D4C");
    std::u16string reply = u"R-REG_CLIENT=0102=2";
    COPYDATASTRUCT data{0, DWORD((reply.size() + 1) * 2), reply.data()};
    // No registerWith is running, so the correct reply word and a count matching its two bytes are
    // not enough to have it accepted.
    EXPECT_FALSE(m_registration->onCopyData(m_host, &data));
}

TEST(PanelWindow, ReadFromThePanelsBlockOrNone)
{
    // Expects that no panel has made its window known where the tests run.
    EXPECT_EQ(ReadPanelWindow(), nullptr);
}

} // namespace
