// The online pages: their address as a table, the page window of the
// fourth mode (made when first shown, filling the view, hidden in the other
// modes), the detail query and its answers, screenshots and the "vxvd-app"
// hand-over, against a local HTTPS stand-in for the content service.
#include "compat/commonry/AppDB.h"
#include "compat/commonry/CommonryState.h"
#include "compat/commonry/HostServices.h"
#include "compat/win/Messages.h"
#include "compat/win/Modules.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/MediaShelf/online/HttpsFetch.h"
#include "modules/MediaShelf/online/ProviderPageWnd.h"
#include "modules/MediaShelf/tests/support/LocalHttpsServer.h"
#include "modules/Wareshelf/CWareshelfDoc.h"
#include "modules/Wareshelf/dialogs/AskUser.h"
#include "modules/Wareshelf/online/AppDetails.h"
#include "modules/Wareshelf/online/AppWebPage.h"
#include "modules/Wareshelf/online/ContentClient.h"
#include "modules/Wareshelf/tests/support/ApkMaker.h"
#include "modules/Wareshelf/view/CAppMgrViewBase.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/MessageWait.h"
#include "sdk/tests/support/WaitUntil.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QProgressDialog>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace wareshelf;
namespace fs = std::filesystem;
using mediashelf::test::LocalHttpsServer;
using verdigo::test::FakeMessageBox;

namespace {

// Drives the online pages and the application details from pure functions up to a whole view. The
// first tests check addresses, queries, answers and links as tables; the later ones run a document
// and view against a local HTTPS server and count its requests to prove what was asked and what
// was not. Data goes from the settings into a request, from the answer into the row, the stored
// record and the preview files. The settings, the database, the skin, the fetch options and the
// pending web link belong to the process, so they must be set before a view opens and are partly
// reset afterwards.
std::string pictureOf(int width, int height, const char* format)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(0x14, 0x87, 0x7C));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes.toStdString();
}

QSize sizeOf(const fs::path& file)
{
    return QImage(QString::fromStdString(file.string())).size();
}

// A missing file reads as an empty string, so comparing with known content also proves that the
// file exists.
std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The uid is the part of the last adapter's text after its dash: "0-DDEEFF001122" gives
// "DDEEFF001122". Values are percent-encoded, so "a&uid=1#x" becomes "a%26uid%3D1%23x" and cannot
// add a second uid. An address that is not https gives an empty result, which stands for no page.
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

// The page window is made on the first switch to the online mode and afterwards only shown or
// hidden. Its pointer is compared again later because a second window would lose the page the user
// had open.
TEST(WareshelfOnline, TheFourthModeShowsThePageWindowInsteadOfTheList)
{
    g_hSkinInstance = LoadLibraryW(u"Lacquer");
    ASSERT_NE(g_hSkinInstance, nullptr);
    const fs::path root(std::getenv("VERDIGO_ROOT"));
    // The inner block ends the view and the document before the database they use is cleaned up.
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
        // The window takes the full 800 x 500 of the view, so the list and the sync button must be
        // hidden while it shows.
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

TEST(WareshelfOnline, ThePagesOpenOnceAndAPageTheUserWentOnToStays)
{
    g_hSkinInstance = LoadLibraryW(u"Lacquer");
    ASSERT_NE(g_hSkinInstance, nullptr);
    const fs::path root(std::getenv("VERDIGO_ROOT"));
    ASSERT_TRUE(GetAppDB()->Init((root / "appdb-pages").u16string().c_str()));
    // The address has to be in the settings before the first switch to the online mode, which
    // reads it.
    AppMgrSettings().WriteProfileStringW(u"", u"OnlineStartPage", u"https://apps.example.org/");
    // Without the web engine the pages go to the desktop's browser.
    CxWebWnd::SetEngineLibrary({});
    {
        FakeMessageBox hint({IDOK});
        verdigo::test::FakeOpener opener;
        CWareshelfDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        CAppMgrViewBase view;
        doc.AddView(&view);
        view.resize(800, 500);
        view.show();
        view.OnInitialUpdate();
        view.SwitchMode(kModeOnline);
        ASSERT_EQ(opener.opened.size(), 1u);
        // A search that may only match at position 0 is a test for a prefix. The rest is not
        // compared, because the uid depends on the network adapters of the machine.
        EXPECT_EQ(opener.opened[0].rfind(u"https://apps.example.org/?client=verdigo&version=2.1&uid=", 0), 0u);
        view.SwitchMode(kModeAll);
        view.SwitchMode(kModeOnline);
        // The count would rise to two if switching back loaded the start page again.
        EXPECT_EQ(opener.opened.size(), 1u) << "the page shown stays";
        view.webWindow()->Navigate(u"https://apps.example.org/app/notes");
        view.SwitchMode(kModeInstalled);
        view.SwitchMode(kModeOnline);
        EXPECT_EQ(view.webWindow()->Address(), u"https://apps.example.org/app/notes");
        // The second opening comes from the Navigate call above; returning to the mode added none.
        EXPECT_EQ(opener.opened.size(), 2u);
    }
    GetAppDB()->Cleanup();
}

// A page that does not come whole leaves the blank page instead of an error
// page; a page that came (status 200) stays.
TEST(WareshelfOnline, AFailedPageLeavesTheBlankPage)
{
    // The using lines take over the constructors and make OnNavigateError callable from the test,
    // so a failure can be reported without a web engine.
    struct PageWindow : CProviderPageWnd
    {
        using CProviderPageWnd::CProviderPageWnd;
        using CProviderPageWnd::OnNavigateError;
    };
    CxWebWnd::SetEngineLibrary({});
    verdigo::test::FakeOpener opener;
    QWidget parent;
    // The page is declared after its parent and so is destroyed first. In the other order the
    // parent would delete a child that lives on the stack.
    PageWindow page(kAppWebWndClass, &parent);
    const std::u16string address = u"https://apps.example.org/app/notes";
    for (int status : {404, 500, 302}) {
        // Every round navigates again, because the round before ended on the blank page. Even the
        // redirect status 302 counts as a page that did not come.
        page.Navigate(address);
        ASSERT_EQ(page.Address(), address);
        page.OnNavigateError(address, 200);
        EXPECT_EQ(page.Address(), address) << "200 is no error";
        page.OnNavigateError(address, status);
        EXPECT_EQ(page.Address(), CProviderPageWnd::BlankPage()) << status;
    }
}

// The platform text is a lookup, not a formula: 5 gives "2.2", 6 gives "2.01" and 7 gives "2.1",
// while 8 and 33 give "2.2" again. Level 0 gives the same "1.6" as level 4.
TEST(WareshelfDetails, TheQueryNamesTheRecordAndThePhonesPlatform)
{
    const struct
    {
        std::uint32_t level;
        const char16_t* text;
    } levels[] = {{0, u"1.6"}, {4, u"1.6"}, {5, u"2.2"}, {6, u"2.01"}, {7, u"2.1"}, {8, u"2.2"}, {33, u"2.2"}};
    for (const auto& l : levels)
        EXPECT_EQ(PlatformText(l.level), l.text) << l.level;

    CAppRecord record;
    record.m_strPackage = u"com.example.notes";
    record.m_nVersionCode = 42;
    // The id is the time's low 32 bits, signed.
    EXPECT_EQ(BuildDetailQuery(record, u"cp.example", u"2.1", 0x1'8000'0001),
        "<iq to=\"cp.example\" id=\"-2147483647\" type=\"get\"><query xmlns=\"cp:provider\"><method "
        "name=\"get:detail\"><application package=\"com.example.notes\" version=\"42\"><platform name=\"android\" "
        "version=\"2.1\"/></application></method></query></iq>");
    // A provider text cannot add markup.
    EXPECT_NE(BuildDetailQuery(record, u"a\"><x", u"2.2", 1).find("to=\"a&quot;&gt;&lt;x\""), std::string::npos);
}

// A usable answer is a well-formed result of the method "get:detail" that names a package. The iq
// element may sit inside another one, unknown elements are passed over, and blanks around a
// screenshot address are trimmed.
TEST(WareshelfDetails, AnswersAreReadOnlyWhenTheyAreADetailResult)
{
    const std::string good = "<reply><iq type=\"result\"><query><method name=\"get:detail\"><application "
                             "package=\"com.example.notes\"><description>Notes &amp; lists</description><icon/>"
                             "<author>A</author><screenshot><url>https://s.example/1.png</url><url> "
                             "https://s.example/2.png </url><other>x</other></screenshot><update version=\"43\" "
                             "url=\"https://s.example/notes.apk\"/></application></method></query></iq></reply>";
    const auto answer = ReadDetailAnswer(good);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->package, u"com.example.notes");
    EXPECT_EQ(answer->description, std::optional<std::u16string>(u"Notes & lists"));
    EXPECT_EQ(
        answer->screenshots, (std::vector<std::u16string>{u"https://s.example/1.png", u"https://s.example/2.png"}));
    EXPECT_EQ(answer->onlineVersion, std::optional<std::int32_t>(43));
    EXPECT_EQ(answer->updateAddress, std::optional<std::u16string>(u"https://s.example/notes.apk"));

    const struct
    {
        const char* name;
        std::string body;
    } refused[] = {
        {"not well formed", "<iq type=\"result\"><method name=\"get:detail\">"},
        {"an error", "<iq type=\"error\"><method name=\"get:detail\"><application package=\"a.b\"/></method></iq>"},
        {"the provider list", "<iq type=\"result\"><method name=\"get:mainlist\"><music/></method></iq>"},
        {"no package", "<iq type=\"result\"><method name=\"get:detail\"><application/></method></iq>"},
        {"an entity from outside",
            "<!DOCTYPE iq [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><iq type=\"result\"><method "
            "name=\"get:detail\"><application "
            "package=\"a.b\"><description>&x;</description></application></method></iq>"},
        {"too large",
            "<iq type=\"result\"><method name=\"get:detail\"><application package=\"a.b\"><description>"
                + std::string(kMaxDetailAnswer, 'x') + "</description></application></method></iq>"},
    };
    // The entity case may end in either of two ways: the answer is refused, or it is read without
    // the file's text, for which the word "root" is the sign. All the others must be refused
    // outright. In the last one the description alone fills kMaxDetailAnswer, so the markup around
    // it takes the body over the limit.
    for (const auto& r : refused) {
        const auto read = ReadDetailAnswer(r.body);
        EXPECT_TRUE(!read || !read->description || read->description->find(u"root") == std::u16string::npos) << r.name;
        if (std::string(r.name) != "an entity from outside")
            EXPECT_FALSE(read) << r.name;
    }
    // A version that is no number is left out.
    const auto odd = ReadDetailAnswer("<iq type=\"result\"><method name=\"get:detail\"><application "
                                      "package=\"a.b\"><update version=\"4x\"/></application></method></iq>");
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->onlineVersion);
    EXPECT_FALSE(odd->updateAddress);
}

TEST(WareshelfDetails, ScreenshotsAndLinksOnlyFromTheServicesHosts)
{
    const ContentService service{"https://apps.example.org/", "https://cu.example.org:8443/cu/", u"cp"};
    const struct
    {
        const char16_t* address;
        bool taken;
    } shots[] = {
        {u"https://apps.example.org/shots/1.png", true},
        {u"https://APPS.example.org:443/1.png", true},
        {u"https://cu.example.org:8443/1.png", true},
        {u"https://cu.example.org/1.png", false}, // another port
        {u"http://apps.example.org/1.png", false},
        {u"https://evil.example/1.png", false},
        {u"https://user@apps.example.org/1.png", false},
        {u"file:///etc/passwd", false},
        {u"", false},
    };
    for (const auto& s : shots)
        EXPECT_EQ(IsServiceAddress(s.address, service), s.taken) << QString::fromStdU16String(s.address).toStdString();

    // The file name is the last part of the path without the query. An .apk ending in any letter
    // case or no ending at all passes; ".sh" and encoded separators do not.
    const struct
    {
        const char16_t* handOver;
        const char16_t* fileName; // empty: refused
    } links[] = {
        {u"vxvd-app:https://apps.example.org/get/Notes.apk", u"Notes.apk"},
        {u"VXVD-APP:https://apps.example.org/get/Notes.APK?x=1", u"Notes.APK"},
        {u"vxvd-app:https://apps.example.org/get/notes", u"notes"},
        {u"vxvd-app:https://apps.example.org/get/notes.sh", u""},
        {u"vxvd-app:http://apps.example.org/get/Notes.apk", u""},
        {u"vxvd-app:https://elsewhere.example/Notes.apk", u""},
        {u"vxvd-app:https://apps.example.org/get/..%2F..%2Fx.apk", u""},
        {u"vxvd-music:https://apps.example.org/a.mp3", u""},
    };
    for (const auto& l : links) {
        const auto link = CheckAppLink(l.handOver, service);
        EXPECT_EQ(link ? link->fileName : u"", l.fileName) << QString::fromStdU16String(l.handOver).toStdString();
    }
    // A service with no addresses has no hosts, so no link can match.
    EXPECT_FALSE(CheckAppLink(u"vxvd-app:https://apps.example.org/Notes.apk", ContentService{}));
    // This looks at the scheme alone, and is true even for a link that CheckAppLink would refuse.
    EXPECT_TRUE(IsAppLink(u"VXVD-APP:x"));
    EXPECT_FALSE(IsAppLink(u"VXVD-MUSIC:https://apps.example.org/a.mp3"));
    // The ending is added only when it is missing, and an existing one keeps its letter case.
    EXPECT_EQ(ApkFileName(u"Notes.APK"), u"Notes.APK");
    EXPECT_EQ(ApkFileName(u"notes"), u"notes.apk");
}

TEST(WareshelfDetails, AScreenshotLargerThanThePaneIsShrunk)
{
    const fs::path folder = fs::path(std::getenv("VERDIGO_ROOT")) / "shots";
    fs::create_directories(folder);
    // The next path carries the first number not yet used, so it has to be asked for again after
    // every stored file.
    EXPECT_EQ(NextPreviewPath(folder), folder / "preview_0.jpg");
    ASSERT_TRUE(StoreScreenshot(pictureOf(640, 480, "PNG"), NextPreviewPath(folder)));
    // The width is halved from 640 to 320 and the height follows from 480 to 240, which keeps the
    // proportions. The 300 x 400 picture below is left alone.
    EXPECT_EQ(sizeOf(folder / "preview_0.jpg"), QSize(320, 240));
    const std::string small = pictureOf(300, 400, "PNG");
    ASSERT_TRUE(StoreScreenshot(small, NextPreviewPath(folder)));
    EXPECT_EQ(fileBytes(folder / "preview_1.jpg"), small) << "stored as it came";
    ASSERT_TRUE(StoreScreenshot("not a picture", NextPreviewPath(folder)));
    // Data that cannot be decoded cannot be shrunk either, and is written as it came.
    EXPECT_EQ(fileBytes(folder / "preview_2.jpg"), "not a picture");
    EXPECT_EQ(NextPreviewPath(folder), folder / "preview_3.jpg");
    // The store does not make folders; a missing one is a failure reported by the return value.
    EXPECT_FALSE(StoreScreenshot("x", folder / "missing" / "preview_0.jpg"));
}

// A service that holds its answer back does not hold up the page going (the
// host closing): the request still running is cancelled, not waited out to
// its time-outs, and the ones queued behind it are dropped.
TEST(WareshelfDetails, ARequestStillRunningIsCancelledWhenTheClientGoes)
{
    const fs::path root = fs::path(std::getenv("VERDIGO_ROOT"));
    LocalHttpsServer server(root);
    server.stalls["/cu/"] = 200000;
    mediashelf::FetchOptions options;
    options.caFile = server.caFile;
    std::vector<std::unique_ptr<ContentReply>> replies;
    // Each reply arrives as a posted pointer, and adoptPosted takes it over into the list, which
    // is captured by reference and so has to outlive the window.
    const HWND window
        = compat::createWindow(u"", u"", [&replies](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
              if (message == WM_CONTENT_REPLY)
                  replies.push_back(compat::adoptPosted<ContentReply>(lParam));
              return 0;
          });
    ASSERT_NE(window, nullptr);
    auto client = std::make_unique<ContentClient>(window, options);
    client->Post(server.url("/cu/"), "<iq/>", u"com.example.notes");
    client->Get(server.url("/shots/a.png"), u"com.example.notes");
    // Waiting for the first request to reach the server makes the order certain: the post is
    // running and the picture request is still queued when the client goes.
    ASSERT_TRUE(verdigo::test::waitUntil([&server] { return server.requests.load() == 1; }));
    client.reset();
    MSG msg;
    // The reply is only posted to the window, so messages must be dispatched before it shows up.
    // The wait for each message is limited, so a reply that never comes ends the loop too.
    while (replies.empty() && verdigo::test::getMessageWithin(&msg) == TRUE)
        DispatchMessage(&msg);
    // Only the running request reports back, as cancelled. The queued one gives no reply and, as
    // the server's count shows, was never sent.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_NE(replies.front()->error, 0);
    EXPECT_EQ(replies.front()->why, "cancelled");
    EXPECT_EQ(server.requests.load(), 1);
    DestroyWindow(window);
}

// A view over a library of two records with the content service on a
// local HTTPS server.
class WareshelfOnlineView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr);
        root = fs::path(std::getenv("VERDIGO_ROOT"));
        // The folder is outside the database, so records and previews of an earlier test would
        // otherwise still be there.
        fs::remove_all(CWareshelfDoc::ModuleFolder());
        ASSERT_TRUE(GetAppDB()->Init((root / "appdb-details").u16string().c_str()));
        server = std::make_unique<LocalHttpsServer>(root);
        // Without this certificate file the requests would fail against the local server, whose
        // certificate no system store knows.
        mediashelf::ModuleFetchOptions().caFile = server->caFile;
        CxRegSDK settings = AppMgrSettings();
        settings.WriteProfileStringW(u"", u"OnlineStartPage", compat::utf8ToUtf16(server->url("/apps/")).c_str());
        settings.WriteProfileStringW(u"", u"OnlineQueryUrl", compat::utf8ToUtf16(server->url("/cu/")).c_str());
        settings.WriteProfileStringW(u"", u"OnlineProvider", u"cp.example");
    }
    void TearDown() override
    {
        // The view goes first because it works on the document and has a client that may still be
        // talking to the server. The options and the pending link outlast the fixture, so they are
        // set back for the next test.
        view.reset();
        doc.reset();
        server.reset();
        mediashelf::ModuleFetchOptions() = {};
        SetWebInstallData(nullptr);
        GetAppDB()->Cleanup();
        fs::remove_all(root / "appdb-details");
    }

    // Writes through a store of its own, which is closed again on return. The tests call it before
    // open(), so that the document finds the records when it loads.
    void addRecord(const std::u16string& package, std::uint8_t askDetails)
    {
        CAppRecordStore store;
        ASSERT_TRUE(store.Open(CWareshelfDoc::ModuleFolder()));
        const fs::path folder = CWareshelfDoc::ModuleFolder() / "apk" / fs::path(package);
        fs::create_directories(folder);
        test::WriteSimpleApk(folder / fs::path(package + u".apk"), package, u"1.0");
        CAppRecord record;
        record.m_strPackage = package;
        // The label is what follows the last point: "com.example.notes" gives "notes". Without a
        // point rfind gives npos, and adding 1 wraps to 0, which takes the whole name.
        record.m_strLabel = package.substr(package.rfind(u'.') + 1);
        record.m_strVersionName = u"1.0";
        record.m_nVersionCode = 7;
        record.m_bAskDetails = askDetails;
        record.m_strApkPath = (folder / fs::path(package + u".apk")).u16string();
        ASSERT_TRUE(store.AddRecord(record));
    }

    // Call this after the settings, the records and the phone's data are in place, since the first
    // detail query leaves soon after the page shows.
    void open()
    {
        doc = std::make_unique<CWareshelfDoc>();
        ASSERT_TRUE(doc->OnNewDocument());
        // An empty library would otherwise bring up a message box, and these tests count the boxes
        // shown.
        doc->m_hintWhenEmpty = false;
        view = std::make_unique<CAppMgrViewBase>();
        doc->AddView(view.get());
        view->resize(900, 560);
        view->show();
        view->OnInitialUpdate();
        view->SwitchMode(kModeAll);
        QApplication::processEvents();
    }

    // No request left once the page is idle: an answer taken in the idle
    // pump may ask for more (the screenshots of a detail answer).
    bool settled()
    {
        // Pending is checked again after the idle pump because handling an answer can start new
        // requests; in that case another round follows. Ten rounds and the time limit in each keep
        // a request that never ends from hanging the test.
        for (int round = 0; round < 10; ++round) {
            if (!verdigo::test::pumpUntil(
                    [this] { return view->contentClient()->Pending() == 0; }, std::chrono::seconds(20))
                || !verdigo::test::pumpUntilIdle())
                return false;
            if (view->contentClient()->Pending() == 0)
                return true;
        }
        return false;
    }

    fs::path root;
    std::unique_ptr<LocalHttpsServer> server;
    std::unique_ptr<CWareshelfDoc> doc;
    std::unique_ptr<CAppMgrViewBase> view;
};

TEST_F(WareshelfOnlineView, DetailAnswersFillTheRowTheRecordAndThePreviews)
{
    // The last argument decides whether a record asks for its details, so only the first one may
    // cause a query at the start.
    addRecord(u"com.example.notes", 1);
    addRecord(u"com.example.clock", 0);
    server->files["/shots/wide.png"] = pictureOf(640, 480, "PNG");
    server->files["/shots/tall.jpg"] = pictureOf(300, 400, "JPEG");
    server->files["/shots/third.png"] = pictureOf(200, 300, "PNG");
    // The fourth address lies on a host that is not the service's and must not be fetched, which
    // the request count and the missing fourth preview show.
    const std::string shots = "<url>" + server->url("/shots/wide.png") + "</url><url>" + server->url("/shots/tall.jpg")
        + "</url><url>" + server->url("/shots/third.png") + "</url><url>https://elsewhere.example/x.png</url>";
    // The package in other letter case still finds its row.
    server->files["/cu/"] = "<iq type=\"result\"><query><method name=\"get:detail\"><application "
                            "package=\"COM.example.Notes\"><description>Quick notes &amp; lists.\nSynced daily."
                            "</description><screenshot>"
        + shots + "</screenshot><update version=\"9\" url=\"" + server->url("/get/notes.apk")
        + "\"/></application></method></query></iq>";
    // Agent version 7 is what makes the query say platform "2.1" further down. It is stored before
    // open() because the first query is sent without any further call.
    ME_CAPABILITY cap = g_cap;
    cap.nAgentVersionNumber = 7;
    commonry::state().cap.store(cap);
    open();
    // A second after the page first shows: only the record that asks.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return server->requests.load() >= 1; }, std::chrono::seconds(10)));
    ASSERT_TRUE(settled());
    EXPECT_EQ(server->requests.load(), 4) << "one query and three screenshots from the service";
    const int row = view->FindAppItem(u"com.example.notes");
    ASSERT_GE(row, 0);
    const APP_LIST_ITEM* item = view->itemAt(row);
    EXPECT_EQ(item->description, u"Quick notes & lists.\nSynced daily.");
    EXPECT_EQ(item->onlineVersionCode, 9);
    EXPECT_EQ(item->updateAddress, compat::utf8ToUtf16(server->url("/get/notes.apk")));
    CAppRecord stored;
    stored.m_strPackage = u"com.example.notes";
    // Loaded from the store again, to show that the answer reached the database and not only the
    // row on screen.
    ASSERT_TRUE(doc->Store().LoadRecord(stored));
    EXPECT_EQ(stored.m_strDescription, item->description);
    EXPECT_EQ(stored.m_bAskDetails, 1);
    EXPECT_EQ(view->itemAt(view->FindAppItem(u"com.example.clock"))->description, u"");

    // Stored in the order they came, the wide one shrunk.
    const fs::path folder = CWareshelfDoc::ModuleFolder() / "apk" / "com.example.notes";
    EXPECT_EQ(sizeOf(folder / "preview_0.jpg"), QSize(320, 240));
    EXPECT_EQ(fileBytes(folder / "preview_1.jpg"), server->files["/shots/tall.jpg"]);
    EXPECT_EQ(sizeOf(folder / "preview_2.jpg"), QSize(200, 300));
    EXPECT_FALSE(fs::exists(folder / "preview_3.jpg"));

    // A second answer asks for no screenshot: the previews are there.
    ASSERT_TRUE(view->RequestDetails(stored));
    ASSERT_TRUE(settled());
    // The four requests from before and one new query make five; three more would mean that the
    // previews were fetched again.
    EXPECT_EQ(server->requests.load(), 5);
    // The query as posted.
    const std::string posted = server->lastBody;
    // The version is the record's code 7, not its name "1.0".
    EXPECT_NE(posted.find("<application package=\"com.example.notes\" version=\"7\"><platform name=\"android\" "
                          "version=\"2.1\"/>"),
        std::string::npos)
        << posted;

    view->list().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    view->ShowItemDetails(row);
    QApplication::processEvents();
    EXPECT_EQ(view->detailPane()->description(), u"Quick notes & lists.\nSynced daily.");
    verdigo::test::grab(view.get(), "wareshelf-details-answered");
}

TEST_F(WareshelfOnlineView, AnswersThatDoNotFitChangeNothing)
{
    // The server has no file under /cu/, so the query made at the start is answered with 404.
    addRecord(u"com.example.notes", 1);
    open();
    // The start's query gets a 404: nothing changes.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return server->requests.load() >= 1; }, std::chrono::seconds(10)));
    ASSERT_TRUE(settled());
    CAppRecord record;
    record.m_strPackage = u"com.example.notes";
    ASSERT_TRUE(doc->Store().LoadRecord(record));
    const struct
    {
        const char* name;
        std::string answer;
    } answers[] = {
        {"not a result",
            "<iq type=\"error\"><method name=\"get:detail\"><application package=\"com.example.notes\">"
            "<description>x</description></application></method></iq>"},
        {"another package",
            "<iq type=\"result\"><method name=\"get:detail\"><application package=\"com.example.other\">"
            "<description>x</description></application></method></iq>"},
        {"a hostile package",
            "<iq type=\"result\"><method name=\"get:detail\"><application package=\"../../x\">"
            "<screenshot><url>"
                + server->url("/shots/a.png") + "</url></screenshot></application></method></iq>"},
        {"cut short", "<iq type=\"result\"><method name=\"get:detail\"><application"},
    };
    int requests = server->requests.load();
    // Each answer must cost exactly one request. For the climbing package name this also proves
    // that its screenshot was not asked for, as that would raise the count by two.
    for (const auto& a : answers) {
        server->files["/cu/"] = a.answer;
        ASSERT_TRUE(view->RequestDetails(record));
        ASSERT_TRUE(settled()) << a.name;
        EXPECT_EQ(server->requests.load(), ++requests) << a.name;
        EXPECT_EQ(view->itemAt(0)->description, u"") << a.name;
    }
    // Without an https service nothing is asked.
    AppMgrSettings().WriteProfileStringW(u"", u"OnlineQueryUrl", u"http://127.0.0.1/cu/");
    EXPECT_FALSE(view->RequestDetails(record));
    std::error_code error;
    EXPECT_FALSE(fs::exists(root / "x", error));
}

// The steps run on one view, so requests and rows are running totals. Each list of answers holds
// as many entries as boxes are expected, and a refused link brings a single box and no request.
TEST_F(WareshelfOnlineView, AnAppLinkDownloadsAndImportsAfterTheUserAgrees)
{
    open();
    const fs::path made = root / "made" / "Notes.apk";
    fs::create_directories(made.parent_path());
    test::WriteSimpleApk(made, u"com.example.notes", u"2.0");
    server->files["/get/Notes.APK"] = fileBytes(made);
    server->files["/get/plain"] = fileBytes(made);
    const std::u16string link = u"vxvd-app:" + compat::utf8ToUtf16(server->url("/get/Notes.APK"));
    const struct
    {
        const char* what;
        std::u16string handOver;
        std::deque<int> answers; // the question, then the install question
        int requests;
        std::size_t rows;
        bool handOverKept;
    } steps[] = {
        {"the user says no", link, {IDNO}, 0, 0, false},
        {"yes, no install mark", link, {IDYES, IDNO}, 1, 1, false},
        {"another host", u"VXVD-APP:https://elsewhere.example/a.apk", {IDOK}, 1, 1, false},
        {"plain http", u"VXVD-APP:" + compat::utf8ToUtf16("http://127.0.0.1/get/Notes.APK"), {IDOK}, 1, 1, false},
        {"nothing after the scheme", u"VXVD-APP:", {}, 1, 1, false},
        {"the music module's link", u"VXVD-MUSIC:https://music.example/a.mp3", {}, 1, 1, true},
        {"a name without .apk", u"vxvd-app:" + compat::utf8ToUtf16(server->url("/get/plain")), {IDYES, IDYES, IDYES}, 2,
            1, false},
        {"the service answers 404", u"vxvd-app:" + compat::utf8ToUtf16(server->url("/get/gone.apk")), {IDYES, IDOK}, 3,
            1, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(SetWebInstallData(s.handOver.c_str()));
        FakeMessageBox boxes(s.answers);
        // SendMessage returns only when the whole run is over, the boxes and the download
        // included, so the checks can follow directly.
        view->SendMessage(modmsg::WM_CALL_WEB_INSTALL, 0, 0);
        EXPECT_EQ(boxes.shown.size(), s.answers.size());
        EXPECT_EQ(server->requests.load(), s.requests);
        EXPECT_EQ(static_cast<std::size_t>(view->list().GetItemCount()), s.rows);
        // A link meant for this module is used up whatever the outcome. One with another module's
        // scheme stays, so that its owner can still take it.
        EXPECT_EQ(std::u16string(g_szWebInstallCmdLine).empty(), !s.handOverKept);
        // A first answer of yes marks the steps whose first box is the download question. The
        // check for an empty list comes first, as the step without boxes has no front.
        if (!boxes.shown.empty() && s.answers.front() == IDYES) {
            EXPECT_NE(boxes.shown.front().text.find(u"from 127.0.0.1"), std::u16string::npos)
                << "the question names the source";
        }
        // Clears the link that the music step leaves behind before the next step sets its own.
        SetWebInstallData(nullptr);
    }
    const int row = view->FindAppItem(u"com.example.notes");
    ASSERT_GE(row, 0);
    EXPECT_EQ(view->itemAt(row)->mark, kStateToInstall) << "marked only after the second yes";
    // Nothing of the downloads stays in the suite's temporary folder.
    std::error_code error;
    // With an error code the iterator does not throw: a folder that cannot be opened gives an
    // empty loop. The rfind at position 0 looks for names that begin with the prefix.
    for (const auto& entry : fs::directory_iterator(compat::tempFolder(), error))
        EXPECT_EQ(entry.path().filename().string().rfind("TMxapp", 0), std::string::npos) << entry.path();
}

TEST_F(WareshelfOnlineView, AnAppDownloadShowsItsProgressAndCancelImportsNothing)
{
    open();
    server->stalls["/get/Slow.apk"] = 200000;
    ASSERT_TRUE(SetWebInstallData((u"vxvd-app:" + compat::utf8ToUtf16(server->url("/get/Slow.apk"))).c_str()));
    FakeMessageBox boxes({IDYES});
    QString shownText;
    // The watcher has to be in place before the message is sent, because SendMessage does not
    // return while the progress window is open.
    auto watch = verdigo::test::whenModalShows([&](QWidget* dialog) {
        auto* progress = qobject_cast<QProgressDialog*>(dialog);
        ASSERT_NE(progress, nullptr) << "the download shows its progress";
        // The first kilobytes came: the window tells which file, then Cancel.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return progress->value() >= 4; }, std::chrono::seconds(20)));
        shownText = progress->labelText();
        verdigo::test::grab(dialog, "downloading");
        // Cancelling closes the window, which lets the SendMessage below return.
        progress->cancel();
    });
    view->SendMessage(modmsg::WM_CALL_WEB_INSTALL, 0, 0);
    EXPECT_EQ(shownText, QStringLiteral("Downloading \"Slow.apk\"..."));
    EXPECT_EQ(boxes.shown.size(), 1u) << "only the question: a cancel is no failure";
    EXPECT_EQ(view->list().GetItemCount(), 0);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(compat::tempFolder(), error))
        EXPECT_EQ(entry.path().filename().string().rfind("TMxapp", 0), std::string::npos) << entry.path();
}

// The file name comes from the page's link: the progress window shows it as
// it is, never as markup.
TEST_F(WareshelfOnlineView, AnAppDownloadShowsTheLinksFileNameAsItIs)
{
    open();
    // The escapes decode to "<font color=white>Slow.apk". A label that took this for markup would
    // show just "Slow.apk".
    server->stalls["/get/%3Cfont%20color=white%3ESlow.apk"] = 200000;
    ASSERT_TRUE(SetWebInstallData(
        (u"vxvd-app:" + compat::utf8ToUtf16(server->url("/get/%3Cfont%20color=white%3ESlow.apk"))).c_str()));
    FakeMessageBox boxes({IDYES});
    QString shown;
    auto watch = verdigo::test::whenModalShows([&](QWidget* dialog) {
        auto* progress = qobject_cast<QProgressDialog*>(dialog);
        ASSERT_NE(progress, nullptr);
        const auto* label = progress->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        // Markup lives in a text document the label makes for it.
        const auto* document = label->findChild<QTextDocument*>();
        // Both ways of showing the name are covered: with a document its plain text is what the
        // user sees, and without one it is the label's own text. In either case the tag must
        // appear as ordinary characters.
        shown = document ? document->toPlainText() : label->text();
        progress->cancel();
    });
    view->SendMessage(modmsg::WM_CALL_WEB_INSTALL, 0, 0);
    EXPECT_EQ(shown.toStdString(), "Downloading \"<font color=white>Slow.apk\"...");
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The question before the download carries the same name and must show it unchanged too.
    EXPECT_NE(boxes.shown.front().text.find(u"\"<font color=white>Slow.apk\""), std::u16string::npos);
    EXPECT_EQ(view->list().GetItemCount(), 0);
}

// The desktop opens "vxvd-app" links with the launcher panel, which hands
// any "VXVD-APP:" line to the views.
TEST(WareshelfOnlineLink, TheDesktopFileHandsVxvdAppLinksToThePanel)
{
    // The path is set by the build. A file that cannot be opened gives no lines, which the check
    // for an empty list catches before front() is used.
    std::ifstream in(WARESHELF_LINK_DESKTOP);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[Desktop Entry]");
    // Whole lines are compared and their order is left open. The Exec line is joined from literals
    // around the program folder; its quotes keep a folder with blanks in one piece, and %u is
    // where the desktop puts the link.
    for (const std::string expected : {"Type=Application", "MimeType=x-scheme-handler/vxvd-app;", "NoDisplay=true",
             "Exec=\"" VERDIGO_PROGRAM_DIR "/Dashlet\" %u"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
}

} // namespace
