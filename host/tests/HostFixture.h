// Shared pieces of the host tests: a library loader that maps the names the
// host asks for to the test's libraries (names it does not map do not
// load), a fake panel window that records what the host posts to it, and a
// start-up driver that runs the host until its window shows, and a fixture
// whose test starts with the host's window shown.
#pragma once

#include "compat/ui/CWnd.h"
#include "host/ModuleLoader.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CHostApp;
class CMainFrame;

namespace hosttest {

using NameMap = std::map<std::u16string, std::u16string>;

// Lacquer, the two substitutes and the fake module as Rolodeck.
NameMap standardLibraries();

struct LoaderLog
{
    std::vector<std::u16string> asked;
};

host::LibraryLoader loaderFor(NameMap names, std::shared_ptr<LoaderLog> log = {});

class FakePanel : public CWnd
{
public:
    FakePanel();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::vector<UINT> received;
};

// The host made with the standard libraries and no phone and started, its
// first frame not drawn yet; null when it did not start.
std::unique_ptr<CHostApp> startStandardHost();

// Every module's page is open (those after the first active one open once
// the window is drawn).
bool allModulesOpen(CMainFrame& frame);

// InitInstance, then Qt's loop until the frame shows or the deadline, then
// one idle round as a waiting loop runs it; false when the frame never
// showed.
bool runUntilShown(CHostApp& app);

// The host started with the standard libraries, no phone, its frame shown.
class ShownFrameTest : public ::testing::Test
{
protected:
    ShownFrameTest();
    ~ShownFrameTest() override;
    void SetUp() override;

    std::unique_ptr<CHostApp> app;
    CMainFrame* frame = nullptr;
};

} // namespace hosttest
