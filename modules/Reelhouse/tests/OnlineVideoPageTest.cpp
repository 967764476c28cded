// The video view's online content: without the web engine a provider node
// hands its page to the desktop's browser (once per address) or shows a deny
// page from memory, the view's start leaves the engine unloaded,
// the service's reply over HTTPS says which providers may be shown, and a
// "vxvd-video" link handed over by the host downloads from a local HTTPS
// server into the provider's folder and My Videos, only after the user
// agrees, only from an allowed provider and only while a provider's page is
// shown. Grabs under artifacts.
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/commonry/HostServices.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "media/Framelens/tests/ClipMaker.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/tests/support/LocalHttpsServer.h"
#include "modules/Reelhouse/store/VideoFiles.h"
#include "modules/Reelhouse/tests/ReelhouseTestCaps.h"
#include "modules/Reelhouse/tests/VideoTestState.h"
#include "modules/Reelhouse/view/CVideoMgrViewVideo.h"
#include "modules/Reelhouse/view/CVideoWebWnd.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace reelhouse;
using mediashelf::ContentProvider;
using mediashelf::FromPath;
using mediashelf::ToPath;
using mediashelf::test::LocalHttpsServer;
using reelhouse::test::TestVideoState;
using reelhouse::test::video;
using verdigo::test::FakeMessageBox;
using verdigo::test::FakeOpener;

namespace {

std::string linkFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(OnlineVideoContent, TheQueryAndReplyUseTheVideoElement)
{
    std::vector<ContentProvider> providers{
        {u"a", u"A", u"tube.example/start", false, false}, {u"b", u"B", u"http://plain.example", false, false}};
    const std::string query = mediashelf::BuildProviderQuery(providers, "video", "pc", "cp", 7);
    EXPECT_EQ(query,
        "<iq from=\"pc\" to=\"cp\" id=\"7\" type=\"get\"><query xmlns=\"cp:provider\"><method "
        "name=\"get:mainlist\"><video version=\"0.1\" region=\"cn\" language=\"zh-cn\"><item "
        "key=\"https://tube.example/start\"/><item key=\"http://plain.example\"/></video></method></query></iq>");
    EXPECT_EQ(providers[0].url, u"https://tube.example/start");

    const struct
    {
        const char* what;
        std::string reply;
        bool read;
    } replies[] = {
        {"the music element",
            "<iq type=\"result\"><method name=\"get:mainlist\"><music><item "
            "key=\"https://tube.example/start\"/></music></method></iq>",
            false},
        {"the detail method",
            "<iq type=\"result\"><method name=\"get:detail\"><video><item "
            "key=\"https://tube.example/start\"/></video></method></iq>",
            false},
        {"two documents", "<iq type=\"result\"/><iq type=\"result\"/>", false},
        {"an error",
            "<iq type=\"error\"><method name=\"get:mainlist\"><video><item "
            "key=\"https://tube.example/start\"/></video></method></iq>",
            false},
        {"the list",
            "<iq type=\"result\"><method name=\"get:mainlist\"><video><item key=\"HTTPS://TUBE.example/start\"/>"
            "<item key=\"http://plain.example\" type=\"blackLIST\"/></video></method></iq>",
            true},
    };
    for (const auto& r : replies) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(mediashelf::ReadProviderReply(r.reply, "video", providers), r.read);
        EXPECT_EQ(providers[0].answered, r.read);
        EXPECT_EQ(providers[0].allowed, r.read);
        EXPECT_EQ(providers[1].answered, r.read);
        EXPECT_FALSE(providers[1].allowed);
    }
    // The filter's extensions are the ones a link may name.
    for (std::u16string_view extension : kVideoExtensions)
        EXPECT_TRUE(IsVideoFile(u"clip." + std::u16string(extension)));
}

class OnlineVideoPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        descriptor = test::OpenTestVideoStoreWithPhone();
        // These views run without the web engine, as where it cannot start:
        // pages go to the desktop's browser.
        CxWebWnd::SetEngineLibrary({});
        ASSERT_NE(descriptor, nullptr);
        root = std::getenv("VERDIGO_ROOT");
        CFunItemInfo& pc = *descriptor->GetPCItemInfo();
        for (int i = 0; i < 2; ++i) {
            providers[i] = descriptor->NewFunItemInfo(
                &pc, CVideoFunDLLInfo::kNodeProvider, nullptr, nullptr, &video().providers[i], false);
            pc.m_Children.AddTail(providers[i]);
        }
        playlist = descriptor->NewFunItemInfo(&pc, 1, u"Holiday", nullptr, nullptr, false);
        pc.m_Children.AddTail(playlist);
        fs::create_directories(ToPath(mediashelf::GetNodeDataPath(video().layout, playlist)) / "VIDEO.DB");
    }

    void TearDown() override
    {
        view.reset();
        mediashelf::ModuleFetchOptions() = {};
        SetWebInstallData(nullptr);
        descriptor.reset();
    }

    void open()
    {
        view = std::make_unique<CVideoMgrViewVideo>(TestVideoState());
        view->resize(720, 480);
        view->show();
        view->OnInitialUpdate();
        verdigo::test::pumpUntilIdle();
    }

    void activate(CFunItemInfo* node)
    {
        descriptor->SetCurItemInfo(node);
        view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(node));
    }

    std::u16string pageText() const
    {
        std::u16string text;
        view->WebWindow()->PageText([&text](const QString& shown) { text = shown.toStdU16String(); });
        return text;
    }

    CFunItemInfo* myVideos() const { return mediashelf::ChildNodeByDir(*descriptor->GetPCItemInfo(), kMyVideosDir); }

    fs::path root;
    std::unique_ptr<CVideoFunDLLInfo> descriptor;
    CFunItemInfo* providers[2] = {};
    CFunItemInfo* playlist = nullptr;
    std::unique_ptr<CVideoMgrViewVideo> view;
};

} // namespace

TEST_F(OnlineVideoPageTest, AProviderNodeShowsItsPageOrADenyPage)
{
    video().providers[0] = {u"tube", u"Tube Clips", u"tube.example/start", true, true};
    video().providers[1] = {u"blocked", u"Blocked Clips", u"https://blocked.example", false, true};
    open();
    ASSERT_NE(view->WebWindow(), nullptr);
    EXPECT_EQ(view->WebWindow()->objectName(), QStringLiteral("CVideoWebWnd"));
    EXPECT_FALSE(view->WebWindow()->isVisible());
    FakeOpener opener;
    const std::u16string page = u"https://tube.example/start";
    const struct
    {
        CFunItemInfo* node;
        std::vector<std::u16string> opened;
        std::u16string text;
        const char* grab;
    } steps[] = {
        // An address without a scheme is asked for over https.
        {providers[0], {page}, u"The page of Tube Clips has been opened", "video-provider-opened"},
        // The page already shown is not handed to the browser again.
        {providers[0], {page}, u"The page of Tube Clips has been opened", nullptr},
        {providers[1], {page}, u"Connection to this site is prohibited!", "video-provider-denied"},
        // Back from a deny page: the page goes to the browser again.
        {providers[0], {page, page}, u"The page of Tube Clips", nullptr},
    };
    for (const auto& s : steps) {
        activate(s.node);
        EXPECT_EQ(view->viewMode(), CVideoMgrViewBase::kModeOnline);
        EXPECT_EQ(opener.opened, s.opened);
        EXPECT_TRUE(view->WebWindow()->isVisible());
        EXPECT_FALSE(view->grid().widget()->isVisible());
        EXPECT_FALSE(view->pcList().widget()->isVisible());
        EXPECT_NE(pageText().find(s.text), std::u16string::npos) << QString::fromStdU16String(pageText()).toStdString();
        if (s.grab)
            verdigo::test::grab(view.get(), s.grab);
    }
    // Unanswered: try later. The library hides the page again.
    video().providers[1].answered = false;
    activate(providers[1]);
    EXPECT_NE(pageText().find(u"Please try connecting to network later."), std::u16string::npos);
    activate(descriptor->GetPCItemInfo());
    EXPECT_EQ(view->viewMode(), CVideoMgrViewBase::kModeLibrary);
    EXPECT_FALSE(view->WebWindow()->isVisible());
    EXPECT_TRUE(view->grid().widget()->isVisible());
    EXPECT_EQ(opener.opened.size(), 2u);
}

TEST_F(OnlineVideoPageTest, TheViewStartsWithoutTheWebEngine)
{
    // The engine is there to load, yet the view's start with its blank page
    // leaves it alone: it maps only when a page shows.
    CxWebWnd::SetEngineLibrary(compat::programFolder() / "libMediaShelfWeb.so");
    video().providers[0] = {u"tube", u"Tube Clips", u"tube.example/start", true, true};
    open();
    ASSERT_NE(view->WebWindow(), nullptr);
    EXPECT_FALSE(view->WebWindow()->EngineRuns());
    EXPECT_EQ(view->WebWindow()->GetLocationURL(), CProviderPageWnd::BlankPage());
    std::ifstream in("/proc/self/maps");
    const std::string maps{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(maps.find("libQt6Widgets"), std::string::npos);
    EXPECT_EQ(maps.find("libQt6WebEngineCore"), std::string::npos);
    CxWebWnd::SetEngineLibrary({});
}

TEST_F(OnlineVideoPageTest, TheServiceSaysWhichProvidersMayBeShown)
{
    LocalHttpsServer server(root);
    const std::string start = server.url("/start");
    server.files["/cu/"] = "<iq type=\"result\"><query><method name=\"get:mainlist\"><video><item key=\"" + start
        + "\"/><item key=\"https://blocked.example\" type=\"BlackList\"/></video></method></query></iq>";
    mediashelf::ModuleFetchOptions().caFile = server.caFile;
    video().providers[0] = {u"tube", u"Tube Clips", compat::utf8ToUtf16(start), false, false};
    video().providers[1] = {u"blocked", u"Blocked Clips", u"blocked.example", false, false};
    open();
    // No service set, or one that is not https: nothing is asked.
    EXPECT_FALSE(view->SendProviderQuery({}));
    EXPECT_FALSE(view->SendProviderQuery({"http://127.0.0.1:1/cu/", "pc", "cp"}));
    EXPECT_EQ(server.requests.load(), 0);
    FakeOpener opener;
    activate(providers[0]);
    EXPECT_NE(pageText().find(u"Please try connecting to network later."), std::u16string::npos);

    ASSERT_TRUE(view->SendProviderQuery({server.url("/cu/"), "pc.example", "cp.example"}));
    ASSERT_TRUE(verdigo::test::pumpUntil([] { return video().providers[0].answered; }));
    EXPECT_TRUE(video().providers[0].allowed);
    EXPECT_TRUE(video().providers[1].answered);
    EXPECT_FALSE(video().providers[1].allowed);
    EXPECT_NE(server.lastBody.find("<video version=\"0.1\""), std::string::npos) << server.lastBody;
    EXPECT_NE(server.lastBody.find("key=\"https://blocked.example\""), std::string::npos) << server.lastBody;

    activate(providers[1]);
    EXPECT_NE(pageText().find(u"Connection to this site is prohibited!"), std::u16string::npos);
    activate(providers[0]);
    EXPECT_EQ(opener.opened, std::vector<std::u16string>{compat::utf8ToUtf16(start)});

    // A failed query or one of another kind changes nothing.
    for (const bool ok : {false, true}) {
        auto record = std::make_unique<mediashelf::NetReply>();
        record->ok = ok;
        record->kind = ok ? 2 : mediashelf::kNetProviderQuery;
        record->body = "<iq type=\"result\"><method name=\"get:mainlist\"><video><item key=\"" + start
            + "\" type=\"blacklist\"/></video></method></iq>";
        view->SendMessage(CVideoMgrViewVideo::kNetReply, 0, reinterpret_cast<LPARAM>(record.release()));
        EXPECT_TRUE(video().providers[0].allowed);
    }
}

// A download that stands still holds nothing up: the handler is back at
// once, a second link meanwhile is turned away without a question, and the
// view going cancels the fetch and saves nothing.
TEST_F(OnlineVideoPageTest, AStalledVideoDownloadLeavesTheWindowFreeAndEndsWithTheView)
{
    LocalHttpsServer server(root);
    server.stalls["/clips/Slow.mp4"] = 200000;
    mediashelf::ModuleFetchOptions().caFile = server.caFile;
    video().providers[0] = {u"tube", u"Tube Clips", compat::utf8ToUtf16(server.url("/")), true, true};
    open();
    activate(providers[0]);
    const std::u16string link = u"VXVD-VIDEO:" + compat::utf8ToUtf16(server.url("/clips/Slow.mp4"));
    {
        ASSERT_TRUE(SetWebInstallData(link.c_str()));
        FakeMessageBox boxes({IDYES});
        view->SendMessage(modmsg::WM_CALL_WEB_INSTALL, 0, 0);
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
    EXPECT_TRUE(view->LinkDownloadRunning());
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return server.requests.load() == 1; }));
    {
        ASSERT_TRUE(SetWebInstallData(link.c_str()));
        FakeMessageBox boxes;
        view->SendMessage(modmsg::WM_CALL_WEB_INSTALL, 0, 0);
        verdigo::test::pumpUntilIdle();
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(server.requests.load(), 1);
        EXPECT_TRUE(view->LinkDownloadRunning());
    }
    SetWebInstallData(nullptr);
    const fs::path unfinished = view->ProviderDownloadFolder(u"tube") / "Slow.mp4";
    view.reset();
    EXPECT_FALSE(fs::exists(unfinished));
}

TEST_F(OnlineVideoPageTest, AVideoLinkDownloadsIntoTheProvidersFolderAndMyVideosAfterAsking)
{
    LocalHttpsServer server(root);
    framelens::test::makeClip(root / "served.mp4", {});
    const std::string clip = linkFileBytes(root / "served.mp4");
    ASSERT_FALSE(clip.empty());
    server.files["/clips/New%20Clip.mp4"] = clip;
    mediashelf::ModuleFetchOptions().caFile = server.caFile;
    video().providers[0] = {u"tube", u"Tube Clips", compat::utf8ToUtf16(server.url("/")), true, true};
    open();
    ASSERT_NE(myVideos(), nullptr);
    const fs::path target = view->ProviderDownloadFolder(u"tube") / "New Clip.mp4";
    EXPECT_EQ(target, ToPath(video().videoDir) / "[My Videos]" / "tube" / "New Clip.mp4");
    const fs::path entry = ToPath(mediashelf::GetNodeDataPath(video().layout, myVideos())) / "New Clip.mp4";
    const std::u16string url = compat::utf8ToUtf16(server.url("/clips/New%20Clip.mp4"));

    const struct
    {
        const char* what;
        CFunItemInfo* current;
        std::u16string handOver;
        std::deque<int> answers;
        int requests; // the server's count after the step
        bool saved;
        bool handOverKept;
    } steps[] = {
        {"the user says no", providers[0], u"VXVD-VIDEO:" + url, {IDNO}, 0, false, false},
        {"a playlist is shown", playlist, u"VXVD-VIDEO:" + url, {}, 0, false, false},
        {"another host", providers[0], u"VXVD-VIDEO:https://elsewhere.example/a.mp4", {IDOK}, 0, false, false},
        {"plain http", providers[0], u"VXVD-VIDEO:http://127.0.0.1/a.mp4", {IDOK}, 0, false, false},
        {"not a video", providers[0], u"VXVD-VIDEO:" + compat::utf8ToUtf16(server.url("/setup.sh")), {IDOK}, 0, false,
            false},
        {"nothing after the scheme", providers[0], u"VXVD-VIDEO:", {}, 0, false, false},
        {"the music module's link", providers[0], u"VXVD-MUSIC:" + url, {}, 0, false, true},
        // The scheme in lower case is still this module's.
        {"yes", providers[0], u"vxvd-video:" + url, {IDYES}, 1, true, false},
        {"again: the file is replaced after asking", providers[0], u"VXVD-VIDEO:" + url, {IDYES, IDYES}, 2, true,
            false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        activate(s.current);
        ASSERT_TRUE(SetWebInstallData(s.handOver.c_str()));
        FakeMessageBox boxes(s.answers);
        view->SendMessage(modmsg::WM_CALL_WEB_INSTALL, 0, 0);
        // The file comes on a thread of its own; the view is told when it is there.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->LinkDownloadRunning(); }, std::chrono::seconds(60)));
        EXPECT_EQ(boxes.shown.size(), s.answers.size());
        EXPECT_EQ(server.requests.load(), s.requests);
        EXPECT_EQ(fs::exists(target), s.saved);
        EXPECT_EQ(std::u16string(g_szWebInstallCmdLine).empty(), !s.handOverKept);
        SetWebInstallData(nullptr);
    }
    EXPECT_EQ(linkFileBytes(target), clip);
    // My Videos holds one entry naming the saved file, and the recent list
    // has it.
    std::u16string folder = FromPath(entry.parent_path());
    std::u16string name = FromPath(entry.filename());
    ASSERT_TRUE(mediashelf::GetTargetFileInfo(folder, name, nullptr));
    EXPECT_EQ(ToPath(folder) / ToPath(name), target);
    EXPECT_EQ(video().latest.Latest(10).size(), 1u);
    // Nothing of the downloads stays in the suite's temporary folder.
    std::error_code error;
    for (const auto& item : fs::directory_iterator(compat::tempFolder(), error))
        EXPECT_EQ(item.path().filename().string().rfind("TMxvideo", 0), std::string::npos) << item.path();
}

// A video of the same name already in the provider's folder is a video of
// the library: the download takes its place only when the user says so.
TEST_F(OnlineVideoPageTest, AVideoOfTheSameNameIsReplacedOnlyWhenTheUserSaysSo)
{
    LocalHttpsServer server(root);
    framelens::test::makeClip(root / "served.mp4", {});
    const std::string clip = linkFileBytes(root / "served.mp4");
    server.files["/clips/Trailer.mp4"] = clip;
    mediashelf::ModuleFetchOptions().caFile = server.caFile;
    video().providers[0] = {u"tube", u"Tube Clips", compat::utf8ToUtf16(server.url("/")), true, true};
    open();
    FakeOpener opener;
    activate(providers[0]);
    const fs::path target = view->ProviderDownloadFolder(u"tube") / "Trailer.mp4";
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << "the trailer the user kept";
    const std::u16string link = u"VXVD-VIDEO:" + compat::utf8ToUtf16(server.url("/clips/Trailer.mp4"));

    const struct
    {
        const char* what;
        std::deque<int> answers; // the download, then the replace question
        std::string kept;
    } steps[] = {
        {"keep the old one", {IDYES, IDNO}, "the trailer the user kept"},
        {"replace it", {IDYES, IDYES}, clip},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(SetWebInstallData(link.c_str()));
        FakeMessageBox boxes(s.answers);
        view->SendMessage(modmsg::WM_CALL_WEB_INSTALL, 0, 0);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->LinkDownloadRunning(); }, std::chrono::seconds(60)));
        verdigo::test::pumpUntilIdle();
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_NE(boxes.shown[1].text.find(u"\"Trailer.mp4\""), std::u16string::npos);
        EXPECT_TRUE(linkFileBytes(target) == s.kept);
    }
    std::error_code error;
    for (const auto& item : fs::directory_iterator(compat::tempFolder(), error))
        EXPECT_EQ(item.path().filename().string().rfind("TMxvideo", 0), std::string::npos) << item.path();
}

// The view registers the "vxvd-video" scheme for this user when it starts:
// the entry is the build's own, valid one, naming this build's panel, and it
// lives beside the music module's entry without touching it.
TEST_F(OnlineVideoPageTest, TheViewRegistersTheLinkSchemeForThisSuitesPanel)
{
    const fs::path entry = mediashelf::LinkDesktopFile(kVideoLinkScheme);
    EXPECT_EQ(entry, root / "data" / "applications" / "verdigo-video-link.desktop");
    EXPECT_FALSE(fs::exists(entry));
    open();
    EXPECT_EQ(linkFileBytes(entry), linkFileBytes(REELHOUSE_LINK_DESKTOP));
    EXPECT_EQ(mediashelf::LinkDesktopEntry(kVideoLinkScheme, VERDIGO_PROGRAM_DIR), linkFileBytes(entry));
    EXPECT_NE(linkFileBytes(entry).find("MimeType=x-scheme-handler/vxvd-video;\n"), std::string::npos);

    constexpr mediashelf::LinkScheme music{"vxvd-music", "verdigo-music-link.desktop", "Verdigo music link", "Music"};
    ASSERT_TRUE(mediashelf::RegisterLinkScheme(music, "/opt/other suite"));
    EXPECT_EQ(linkFileBytes(entry), linkFileBytes(REELHOUSE_LINK_DESKTOP));
    EXPECT_NE(
        linkFileBytes(mediashelf::LinkDesktopFile(music)).find("x-scheme-handler/vxvd-music;"), std::string::npos);

    // A folder the Exec line could not name keeps the registered entry.
    EXPECT_FALSE(mediashelf::RegisterLinkScheme(kVideoLinkScheme, "/opt/line\nExec=evil"));
    EXPECT_EQ(linkFileBytes(entry), linkFileBytes(REELHOUSE_LINK_DESKTOP));
}
