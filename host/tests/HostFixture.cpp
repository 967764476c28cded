#include "host/tests/HostFixture.h"

#include "compat/ui/tests/support/GuiTest.h"
#include "compat/win/Modules.h"
#include "host/CHostApp.h"
#include "host/CMainFrame.h"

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

bool runUntilShown(CHostApp& app)
{
    if (!app.InitInstance() || !app.frame())
        return false;
    return verdigo::test::waitUntil([&] { return app.frame()->isVisible(); });
}

} // namespace hosttest
