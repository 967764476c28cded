/*
 * Drives the host inside the test process. A loader closure turns the names the host asks for into
 * test libraries, and the start-up helpers build a CHostApp on that loader after setting the
 * engine status to kEngineNoPhone. A test can stop right after InitInstance or pump events until
 * the frame is visible and no module page waits to be opened. A failed start comes back as null or
 * false.
 */
#include "host/tests/HostFixture.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/IdleHub.h"
#include "compat/win/Modules.h"
#include "datamodel/CFunDLLInfo.h"
#include "host/CHostApp.h"
#include "host/CMainFrame.h"
#include "host/HostMessages.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <algorithm>

namespace hosttest {

NameMap standardLibraries()
{
    return {
        {u"Lacquer", u"Lacquer"},
        {u"Cloudlet", u"Cloudlet"},
        {u"Rolodeck", u"KeystoneFakeModule"},
        {u"Twinner", u"Twinner"},
    };
}

host::LibraryLoader loaderFor(NameMap names, std::shared_ptr<LoaderLog> log)
{
    return [names = std::move(names), log](const char16_t* name) -> HINSTANCE {
        // Recorded before the lookup, so a name that is not mapped or whose library fails to load
        // is in the log too.
        if (log)
            log->asked.emplace_back(name);
        const auto it = names.find(name);
        return it == names.end() ? nullptr : LoadLibraryW(it->second.c_str());
    };
}

FakePanel::FakePanel()
{
    CreateMessageOnly(u"FakePanel");
}

LRESULT FakePanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    received.push_back(message);
    return CWnd::WindowProc(message, wParam, lParam);
}

std::unique_ptr<CHostApp> startStandardHost()
{
    SetEngineStatus(host::kEngineNoPhone);
    auto app = std::make_unique<CHostApp>(std::vector<std::u16string>{u"1A2B3C4D"}, loaderFor(standardLibraries()));
    if (!app->InitInstance() || !app->frame())
        return nullptr;
    return app;
}

bool allModulesOpen(CMainFrame& frame)
{
    const auto& unopened = frame.modules().unopened;
    // A null entry has nothing left to open; one that is still set waits for its page.
    return std::all_of(unopened.begin(), unopened.end(), [](CFunDLLInfo* info) { return !info; });
}

bool runUntilShown(CHostApp& app)
{
    if (!app.InitInstance() || !app.frame())
        return false;
    if (!verdigo::test::pumpUntil([&] { return app.frame()->isVisible(); }))
        return false;
    // Visibility alone is not enough: the remaining pages open only after the first frame.
    if (!verdigo::test::pumpUntil([&] { return allModulesOpen(*app.frame()); }))
        return false;
    // A shown window has idled before anyone clicks it: its bars have been
    // through the idle update, whatever ran before in this process.
    compat::ui::IdleHub::instance().runIdle();
    return true;
}

ShownFrameTest::ShownFrameTest() = default;
ShownFrameTest::~ShownFrameTest() = default;

void ShownFrameTest::SetUp()
{
    SetEngineStatus(host::kEngineNoPhone);
    app = std::make_unique<CHostApp>(std::vector<std::u16string>{u"1A2B3C4D"}, loaderFor(standardLibraries()));
    // A fatal failure here leaves frame null, and GoogleTest then skips the test body.
    ASSERT_TRUE(runUntilShown(*app));
    frame = app->frame();
}

} // namespace hosttest
