// The online pages' address as a table, and the page window of the fourth
// mode: made when first shown, filling the view, hidden in the other modes.
#include "compat/commonry/AppDB.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/MediaShelf/online/ProviderPageWnd.h"
#include "modules/Wareshelf/CWareshelfDoc.h"
#include "modules/Wareshelf/online/AppWebPage.h"
#include "modules/Wareshelf/view/CAppMgrViewBase.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace wareshelf;
namespace fs = std::filesystem;

namespace {

TEST(WareshelfOnline, TheStartAddressCarriesTheLastAdapterAndThePhonesModel)
{
    const struct
    {
        const char* name;
        std::u16string start;
        std::vector<std::u16string> adapters;
        std::u16string model;
        std::u16string expected;
    } cases[] = {
        {"two adapters: the second", u"https://apps.example.org/", {u"1-001122AABBCC", u"0-DDEEFF001122"}, u"Pixel 7",
            u"https://apps.example.org/?client=verdigo&version=2.1&uid=DDEEFF001122&model=Pixel%207"},
        {"no adapter", u"https://apps.example.org/", {}, u"X",
            u"https://apps.example.org/?client=verdigo&version=2.1&uid=&model=X"},
        {"phone restarting: no model", u"https://apps.example.org/", {u"1-001122AABBCC"}, u"",
            u"https://apps.example.org/?client=verdigo&version=2.1&uid=001122AABBCC&model="},
        {"a model that would add parameters", u"https://apps.example.org/", {}, u"a&uid=1#x",
            u"https://apps.example.org/?client=verdigo&version=2.1&uid=&model=a%26uid%3D1%23x"},
        {"not https: no page", u"http://apps.example.org/", {}, u"X", u""},
        {"no start page", u"", {}, u"X", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildStartUrl(c.start, c.adapters, c.model), c.expected) << c.name;
}

TEST(WareshelfOnline, TheFourthModeShowsThePageWindowInsteadOfTheList)
{
    g_hSkinInstance = LoadLibraryW(u"Lacquer");
    ASSERT_NE(g_hSkinInstance, nullptr);
    const fs::path root(std::getenv("VERDIGO_ROOT"));
    ASSERT_TRUE(GetAppDB()->Init((root / "appdb-online").u16string().c_str()));
    {
        verdigo::test::FakeMessageBox hint({IDOK});
        CWareshelfDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        CAppMgrViewBase view;
        doc.AddView(&view);
        view.resize(800, 500);
        view.show();
        view.OnInitialUpdate();
        view.SwitchMode(kModeAll);
        EXPECT_EQ(view.webWindow(), nullptr) << "no page window before the pages are shown";
        view.SwitchMode(kModeOnline);
        CProviderPageWnd* web = view.webWindow();
        ASSERT_NE(web, nullptr);
        EXPECT_EQ(web->objectName(), QStringLiteral("CAppWebWnd"));
        EXPECT_TRUE(web->isVisible());
        EXPECT_EQ(web->geometry(), QRect(0, 0, 800, 500));
        EXPECT_FALSE(view.syncButton().IsWindowVisible());
        EXPECT_FALSE(view.list().IsWindowVisible());
        view.SwitchMode(kModeInstalled);
        EXPECT_EQ(view.webWindow(), web) << "made once";
        EXPECT_FALSE(web->isVisible());
        EXPECT_TRUE(view.syncButton().IsWindowVisible());
    }
    GetAppDB()->Cleanup();
}

} // namespace
