// The music view's provider pages in the web engine: the engine is mapped
// only once a page shows, a provider's page comes from a local HTTPS
// service into the view, a deny page shows in the view too, and a page the
// service does not have leaves the blank page. Where the engine cannot
// start, the page goes to the desktop's browser and the view says so.
#include "compat/win/Process.h"
#include "modules/MediaShelf/tests/support/LocalHttpsServer.h"
#include "modules/Tunewick/TunewickModule.h"
#include "modules/Tunewick/online/CMusicWebWnd.h"
#include "modules/Tunewick/online/OnlineContent.h"
#include "modules/Tunewick/tests/ViewFixture.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace tunewick::test {
namespace {

using mediashelf::test::LocalHttpsServer;
using verdigo::test::FakeOpener;

// Chromium starts slowly on a busy machine with sanitizers.
constexpr std::chrono::seconds kEngineLimit{90};

bool engineMapped()
{
    std::ifstream in("/proc/self/maps");
    const std::string maps{std::istreambuf_iterator<char>(in), {}};
    return maps.find("libQt6WebEngineCore") != std::string::npos;
}

// Waits until the window's page holds text; the page hands its text over
// asynchronously, one request at a time.
bool pageShows(const CxWebWnd& window, const QString& text, std::chrono::milliseconds limit = kEngineLimit)
{
    struct Latest
    {
        QString text;
        bool pending = false;
    };
    auto latest = std::make_shared<Latest>();
    return verdigo::test::pumpUntil(
        [&] {
            if (!latest->pending) {
                latest->pending = true;
                window.PageText([latest](const QString& shown) {
                    latest->text = shown;
                    latest->pending = false;
                });
            }
            return latest->text.contains(text);
        },
        limit);
}

// The colour drawn near the window's bottom middle, below any text.
QColor shownColour(QWidget& window)
{
    const QImage shot = window.grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() - 20);
}

// Pixels of one colour in the window's top band, where the page's heading
// is drawn.
int headingPixels(QWidget& window, const QColor& colour)
{
    const QImage shot = window.grab().toImage();
    int count = 0;
    for (int y = 0; y < std::min(shot.height(), 80); ++y) {
        for (int x = 0; x < shot.width() / 2; ++x)
            count += shot.pixelColor(x, y) == colour;
    }
    return count;
}

class WebPageTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // Chromium refuses the root user (as CI runs) while its sandbox is
        // on: the test's environment turns it off (as the test program's
        // environment does), and takes the test service's self-signed
        // certificate.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --ignore-certificate-errors --disable-gpu");
        CxWebWnd::SetEngineLibrary(compat::programFolder() / "libMediaShelfWeb.so");
        for (int i = 0; i < 3; ++i) {
            m_nodes[i] = std::make_unique<CFunItemInfo>(nullptr, nullptr);
            m_nodes[i]->m_nKind = providerKind(i);
            m_nodes[i]->m_pData = &ContentProviders()[static_cast<std::size_t>(i)];
        }
    }
    void TearDown() override
    {
        ContentProviders() = {};
        CxWebWnd::SetEngineLibrary({});
        ViewFixture::TearDown();
    }
    void activate(CFunItemInfo* node)
    {
        descriptor->SetCurItemInfo(node);
        view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_SELECT, reinterpret_cast<LPARAM>(node));
    }

    std::unique_ptr<CFunItemInfo> m_nodes[3];
};

TEST_F(WebPageTest, AProviderPageAndADenyPageShowInTheView)
{
    LocalHttpsServer server(root);
    server.files["/store"] = "<html><head><title>Tunes Shop</title></head>"
                             "<body style=\"background:#2a7a4a;color:white;font:24px sans-serif\">"
                             "<h1>Tunes Shop</h1><p>Songs of the week</p></body></html>";
    const std::string store = server.url("/store");
    ContentProviders()[0] = {u"tunes", u"Tunes Shop", QString::fromStdString(store).toStdU16String(), true, true};
    ContentProviders()[1] = {u"blocked", u"Blocked Shop", u"https://blocked.example", false, true};
    ContentProviders()[2]
        = {u"gone", u"Gone Shop", QString::fromStdString(server.url("/missing")).toStdU16String(), true, true};
    open();
    // The module and its view are up, and the engine is not mapped yet.
    EXPECT_FALSE(engineMapped());
    FakeOpener opener;

    activate(m_nodes[0].get());
    CMusicWebWnd* window = view->WebWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->EngineRuns()) << window->EngineRefusal();
    EXPECT_TRUE(engineMapped());
    ASSERT_TRUE(pageShows(*window, QStringLiteral("Songs of the week")));
    EXPECT_EQ(window->GetLocationURL(), QString::fromStdString(store).toStdU16String());
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(view->m_listLibrary.widget()->isVisible());
    // The page's own colour fills the list area.
    const QColor pageColour(0x2a, 0x7a, 0x4a);
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return shownColour(*window) == pageColour; }, kEngineLimit));
    // The heading is drawn too, not only the page's background.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return headingPixels(*window, Qt::white) > 100; }, kEngineLimit));
    verdigo::test::grab(view.get(), "music-provider-web-page");
    // The menu and drops stay off in the engine too.
    EXPECT_FALSE(window->EngineWidget()->acceptDrops());
    EXPECT_EQ(window->EngineWidget()->contextMenuPolicy(), Qt::NoContextMenu);

    activate(m_nodes[1].get());
    EXPECT_TRUE(window->ShowsDenyPage());
    ASSERT_TRUE(pageShows(*window, QStringLiteral("Connection to this site is prohibited!")));
    // Drawn: the shop's colour is gone.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return shownColour(*window) == QColor(Qt::white); }, kEngineLimit));
    verdigo::test::grab(view.get(), "music-provider-web-denied");

    // A page the service does not have leaves the blank page.
    activate(m_nodes[2].get());
    EXPECT_TRUE(
        verdigo::test::pumpUntil([&] { return window->Address() == CProviderPageWnd::BlankPage(); }, kEngineLimit))
        << QString::fromStdU16String(window->GetLocationURL()).toStdString();
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(WebPageTest, WithoutTheEngineThePageGoesToTheBrowserAndTheViewSaysSo)
{
    // An engine that cannot start, as when its package is missing.
    CxWebWnd::SetEngineLibrary(root / "no-such-engine.so");
    ContentProviders()[0] = {u"tunes", u"Tunes Shop", u"https://tunes.example/store", true, true};
    open();
    FakeOpener opener;
    activate(m_nodes[0].get());
    CMusicWebWnd* window = view->WebWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->EngineRuns());
    EXPECT_NE(window->EngineRefusal().find("could not be loaded"), std::string::npos) << window->EngineRefusal();
    EXPECT_EQ(opener.opened, std::vector<std::u16string>{u"https://tunes.example/store"});
    EXPECT_TRUE(pageShows(*window, QStringLiteral("The page of Tunes Shop has been opened"), std::chrono::seconds(1)));
    verdigo::test::grab(view.get(), "music-provider-web-fallback");
}

TEST(WebEngineStart, TheRootUserGetsTheEngineOnlyWithItsSandboxTurnedOff)
{
    const struct
    {
        bool root;
        const char* disable;
        const char* flags;
        bool starts;
    } cases[] = {
        {false, "", "", true},
        {true, "", "", false},
        {true, "0", "", false},
        {true, "1", "", true},
        {true, "", "--no-sandbox", true},
        {true, "", "--disable-gpu --no-sandbox --lang=en", true},
        // Only the whole switch turns the sandbox off.
        {true, "", "--no-sandboxing", false},
        {true, "", "--x--no-sandbox", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.disable) + " | " + c.flags + (c.root ? " as root" : ""));
        EXPECT_EQ(CxWebWnd::SandboxRefusal(c.root, c.disable, c.flags).empty(), c.starts);
    }
}

} // namespace
} // namespace tunewick::test
