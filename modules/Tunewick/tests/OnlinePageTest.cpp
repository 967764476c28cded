// The music view's online content: without the web engine a provider item
// hands its page to the desktop's browser (once per address) or shows a deny
// page from memory,
// and a "vxvd-music" link handed over by the host downloads from a local
// HTTPS server into the provider's folder and the library, only after the
// user agrees and only from an allowed provider.
#include "compat/commonry/CommonryState.h"
#include "compat/commonry/HostServices.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "mediashelf_ids.h"
#include "modules/MediaShelf/dialogs/CStepProgressDlg.h"
#include "modules/MediaShelf/tests/support/LocalHttpsServer.h"
#include "modules/Tunewick/TunewickModule.h"
#include "modules/Tunewick/online/CMusicWebWnd.h"
#include "modules/Tunewick/online/OnlineContent.h"
#include "modules/Tunewick/player/ViewPlayback.h"
#include "modules/Tunewick/tests/ViewFixture.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tunewick::test {
namespace {

namespace fs = std::filesystem;
using mediashelf::test::LocalHttpsServer;
using verdigo::test::FakeMessageBox;
using verdigo::test::FakeOpener;

// Reads in binary so the comparison is byte for byte. A file that cannot be opened gives an empty
// string rather than an error, so a missing file compares unequal to any song.
std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Two provider nodes and a library node stand in for the sidebar. The provider list, fetch options
// and hand-over line are global, so each test fills in what it needs after the setup and the
// teardown resets them.
class OnlinePageTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // These views run without the web engine, as where it cannot start:
        // pages go to the desktop's browser.
        CxWebWnd::SetEngineLibrary({});
        for (int i = 0; i < 2; ++i) {
            // The node keeps a pointer into the global provider list, not a copy. The tests
            // therefore change providers by assigning to the entries, and the node sees the new
            // values at its next activation.
            m_nodes[i] = std::make_unique<CFunItemInfo>(nullptr, nullptr);
            m_nodes[i]->m_nKind = providerKind(i);
            m_nodes[i]->m_pData = &ContentProviders()[static_cast<std::size_t>(i)];
        }
        m_library = std::make_unique<CFunItemInfo>(nullptr, nullptr);
        m_library->m_nKind = MIT_LIBRARY;
    }
    void TearDown() override
    {
        // These globals outlive the test. A provider, certificate file or pending link left behind
        // would change what the next test sees.
        ContentProviders() = {};
        ModuleFetchOptions() = {};
        SetWebInstallData(nullptr);
        ViewFixture::TearDown();
    }
    void activate(CFunItemInfo* node)
    {
        // The current item is set before the message goes out, as a click in the sidebar would
        // leave things: the view can find the same node through the descriptor and through the
        // message.
        descriptor->SetCurItemInfo(node);
        view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_SELECT, reinterpret_cast<LPARAM>(node));
    }
    std::u16string pageText() const
    {
        std::u16string text;
        // The text arrives through a callback that writes to a local variable, so this helper
        // relies on the callback having run before PageText returns.
        view->WebWindow()->PageText([&text](const QString& shown) { text = shown.toStdU16String(); });
        return text;
    }

    std::unique_ptr<CFunItemInfo> m_nodes[2];
    std::unique_ptr<CFunItemInfo> m_library;
};

// The selected node decides what the page window shows: an allowed provider's address goes to the
// opener and a note takes its place, while a blocked or unanswered provider gets a deny page and
// opens nothing.
TEST_F(OnlinePageTest, AProviderItemShowsItsPageOrADenyPage)
{
    ContentProviders()[0] = {u"tunes", u"Tunes Shop", u"tunes.example/store", true, true};
    ContentProviders()[1] = {u"blocked", u"Blocked Shop", u"https://blocked.example", false, true};
    open();
    // Stands in for the desktop's browser and records the addresses, so no real browser starts.
    FakeOpener opener;
    const struct
    {
        CFunItemInfo* node;
        // Everything opened since the start of the test, not just in this step. The second step
        // repeats the first list because a deny page opens nothing.
        std::vector<std::u16string> opened;
        std::u16string text;
    } steps[] = {
        // An address without a scheme is asked for over https.
        {m_nodes[0].get(), {u"https://tunes.example/store"}, u"The page of Tunes Shop has been opened"},
        {m_nodes[1].get(), {u"https://tunes.example/store"}, u"Connection to this site is prohibited!"},
        // Back to a page: it goes to the browser again, as the deny page was shown meanwhile.
        {m_nodes[0].get(), {u"https://tunes.example/store", u"https://tunes.example/store"}, u"The page of Tunes Shop"},
    };
    for (const auto& s : steps) {
        activate(s.node);
        EXPECT_EQ(opener.opened, s.opened);
        ASSERT_NE(view->WebWindow(), nullptr);
        // The page and the library list share the same place in the view, so exactly one of them
        // may be visible.
        EXPECT_TRUE(view->WebWindow()->isVisible());
        EXPECT_FALSE(view->m_listLibrary.widget()->isVisible());
        EXPECT_NE(pageText().find(s.text), std::u16string::npos) << QString::fromStdU16String(pageText()).toStdString();
        if (s.node == m_nodes[1].get())
            verdigo::test::grab(view.get(), "denied");
    }
    verdigo::test::grab(view.get(), "opened");
    // An unanswered provider asks for later; the library hides the page.
    ContentProviders()[1].answered = false;
    // This provider is still not allowed, but the missing answer is looked at first: the user is
    // asked to try later instead of being told that the site is prohibited.
    activate(m_nodes[1].get());
    EXPECT_NE(pageText().find(u"Please try connecting to network later."), std::u16string::npos);
    activate(m_library.get());
    EXPECT_FALSE(view->WebWindow()->isVisible());
    EXPECT_TRUE(view->m_listLibrary.widget()->isVisible());
    EXPECT_EQ(opener.opened.size(), 2u);
}

// Covers the whole way of a link: the host stores it, a message tells the view, the view checks it
// and asks, then fetches the file, copies it to the provider's folder and adds the track.
TEST_F(OnlinePageTest, AMusicLinkDownloadsIntoTheProvidersFolderAfterAsking)
{
    LocalHttpsServer server(root);
    const std::string song = fileBytes(fs::path(KANTORA_TEST_DATA) / "tone-440-660-1s.mp3");
    // The server is keyed by the path as it is requested, still percent-encoded, while the saved
    // file below carries the decoded name "New Song.mp3".
    server.files["/music/New%20Song.mp3"] = song;
    // The server presents its own certificate, so the fetch needs this file to accept the
    // connection.
    ModuleFetchOptions().caFile = server.caFile;
    // The link must point to the host of an allowed provider, so the provider's address is taken
    // from the running server.
    ContentProviders()[0] = {u"tunes", u"Tunes Shop", compat::utf8ToUtf16(server.url("/")), true, true};
    open();
    // The provider has to be the selected item: its name gives the download folder, and the last
    // part of this test shows that nothing is kept without it.
    activate(m_nodes[0].get());
    const std::u16string link = u"vxvd-music:" + compat::utf8ToUtf16(server.url("/music/New%20Song.mp3"));
    const fs::path target = CTunewickView::DownloadFolder() / "tunes" / "New Song.mp3";

    const struct
    {
        const char* what;
        std::u16string handOver;
        // Answers are used up in order, one for each box, and their number is also the number of
        // boxes the step must show. IDOK closes the message that reports a refused link.
        std::deque<int> answers;
        int requests; // the server's count after the step
        std::size_t tracks;
        // True when the view leaves the line in place because it belongs to another module.
        bool handOverKept;
    } steps[] = {
        {"the user says no", link, {IDNO}, 0, 0, false},
        {"yes", link, {IDYES}, 1, 1, false},
        {"already there, keep it", link, {IDYES, IDNO}, 2, 1, false},
        {"another host", u"VXVD-MUSIC:https://elsewhere.example/a.mp3", {IDOK}, 2, 1, false},
        {"plain http", u"VXVD-MUSIC:" + compat::utf8ToUtf16("http://127.0.0.1/a.mp3"), {IDOK}, 2, 1, false},
        {"not music", u"VXVD-MUSIC:" + compat::utf8ToUtf16(server.url("/setup.sh")), {IDOK}, 2, 1, false},
        {"the video module's link", u"VXVD-VIDEO:https://video.example/a.mp4", {}, 2, 1, true},
    };
    // The steps build on one another, so requests and tracks are running totals. Keeping the
    // existing file still raises the requests from 1 to 2, because the overwrite question comes
    // after the download. The three refused links leave both totals alone: they are turned away
    // before anything is fetched.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // The message below carries no link. The view reads it from the shared line that this call
        // fills, so the order matters.
        ASSERT_TRUE(SetWebInstallData(s.handOver.c_str()));
        FakeMessageBox boxes(s.answers);
        view->SendMessage(modmsg::WM_CALL_WEB_INSTALL, 0, 0);
        EXPECT_EQ(boxes.shown.size(), s.answers.size());
        EXPECT_EQ(server.requests.load(), s.requests);
        EXPECT_EQ(MusicLibrary().GetTrackCount(), static_cast<int>(s.tracks));
        // A line the view handles is cleared whether it was accepted or refused, or the next
        // message would handle it again.
        EXPECT_EQ(std::u16string(g_szWebInstallCmdLine).empty(), !s.handOverKept);
        SetWebInstallData(nullptr);
    }
    EXPECT_EQ(fileBytes(target), song);
    // The track is identified by the full path of the copy in the provider's folder, not by the
    // link or the temporary file.
    EXPECT_EQ(MusicLibrary().GetTrackAt(0)->pId, target.u16string());

    // Downloaded while the library is shown: fetched, then not kept.
    fs::remove(target);
    // With the library selected there is no provider folder to copy to. The request count still
    // rises to 3, so the view finds this out only after the fetch.
    activate(m_library.get());
    ASSERT_TRUE(SetWebInstallData(link.c_str()));
    FakeMessageBox boxes({IDYES});
    view->SendMessage(modmsg::WM_CALL_WEB_INSTALL, 0, 0);
    EXPECT_EQ(server.requests.load(), 3);
    EXPECT_FALSE(fs::exists(target));
    // Nothing of the downloads stays in the suite's temporary folder.
    std::error_code error;
    // With the error code a missing folder gives an empty loop instead of an exception. Searching
    // backwards from position 0 can only match at the start of the name, so this tests for the
    // prefix.
    for (const auto& entry : fs::directory_iterator(compat::tempFolder(), error))
        EXPECT_EQ(entry.path().filename().string().rfind("TMxmusic", 0), std::string::npos) << entry.path();
}

// Answers the overwrite question after taking the download away, so the copy
// that follows the Yes fails.
class DownloadLostAtQuestion : public FakeMessageBox
{
public:
    using FakeMessageBox::FakeMessageBox;
    int show(const compat::ui::MessageBoxRequest& request) override
    {
        // The download is taken away only at this question, when the fetch has already succeeded.
        // It has to happen before the base class returns the Yes, so that the view starts its copy
        // with the source gone.
        if (request.text.find(u"Overwrite anyway?") != std::u16string::npos) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(compat::tempFolder(), error))
                if (entry.path().filename().string().rfind("TMxmusic", 0) == 0)
                    fs::remove_all(entry.path(), error);
        }
        return FakeMessageBox::show(request);
    }
};

// The old file must survive until the new one is ready to take its place; a copy that emptied the
// target first would lose the user's song here.
TEST_F(OnlinePageTest, AnOverwriteWhoseCopyFailsKeepsTheOldSongAndSaysSo)
{
    LocalHttpsServer server(root);
    server.files["/music/Old.mp3"] = fileBytes(fs::path(KANTORA_TEST_DATA) / "tone-440-660-1s.mp3");
    ModuleFetchOptions().caFile = server.caFile;
    // The provider's address and the link below come from the same server, which lets the link
    // pass the host check.
    ContentProviders()[0] = {u"tunes", u"Tunes Shop", compat::utf8ToUtf16(server.url("/")), true, true};
    open();
    activate(m_nodes[0].get());
    const fs::path target = CTunewickView::DownloadFolder() / "tunes" / "Old.mp3";
    fs::create_directories(target.parent_path());
    // Text that no download could produce, so any change to the file shows.
    std::ofstream(target, std::ios::binary) << "the user's own song";
    ASSERT_TRUE(SetWebInstallData((u"vxvd-music:" + compat::utf8ToUtf16(server.url("/music/Old.mp3"))).c_str()));
    // The three answers are for the download question, the overwrite question and the message
    // about the failed copy.
    DownloadLostAtQuestion boxes({IDYES, IDYES, IDOK});
    view->SendMessage(modmsg::WM_CALL_WEB_INSTALL, 0, 0);
    EXPECT_TRUE(fileBytes(target) == "the user's own song");
    ASSERT_EQ(boxes.shown.size(), 3u) << "the failed copy is told";
    // The message must name the target path, so the user knows which song was not replaced.
    EXPECT_NE(boxes.shown[2].text.find(target.u16string()), std::u16string::npos);
    // The old song was only on disk and not in the library, and a failed copy must not add it.
    EXPECT_EQ(MusicLibrary().GetTrackCount(), 0);
}

// The song the player bar plays is replaced by a download: the bar stops and
// lets go of its queue while the old file is still there; a bar playing
// another song plays on.
TEST_F(OnlinePageTest, AnOverwriteStopsThePlayerBarOnlyWhenItPlaysTheReplacedSong)
{
    const std::string old = fileBytes(fs::path(KANTORA_TEST_DATA) / "tone-440-660-1s.mp3");
    // The new content differs by 64 trailing zero bytes, enough to tell which of the two versions
    // the file holds at a given moment.
    const std::string fresh = old + std::string(64, '\0');
    LocalHttpsServer server(root);
    server.files["/music/Song.mp3"] = fresh;
    ModuleFetchOptions().caFile = server.caFile;
    ContentProviders()[0] = {u"tunes", u"Tunes Shop", compat::utf8ToUtf16(server.url("/")), true, true};
    const fs::path target = CTunewickView::DownloadFolder() / "tunes" / "Song.mp3";
    const fs::path other = root / "Other.mp3";
    fs::create_directories(target.parent_path());
    // Both songs exist on disk and in the library before the view opens, so both have a row to
    // double click.
    for (const fs::path& file : {target, other}) {
        std::ofstream(file, std::ios::binary) << old;
        ASSERT_NE(MusicLibrary().AddTrack(song(file.u16string(), u"Album", u"Band"), nullptr), nullptr);
    }
    open();
    CMusicPlayerBar* bar = view->m_playback->Bar();

    // One round for each case in the same view. The round with the other song comes first and
    // leaves the bar playing, and the next double click switches it to the target.
    for (const fs::path& playing : {other, target}) {
        const bool playsTarget = playing == target;
        SCOPED_TRACE(playsTarget ? "the bar plays the song replaced" : "the bar plays another song");
        // The previous round's download has replaced this file, so the old bytes are put back
        // before it is played again.
        std::ofstream(target, std::ios::binary | std::ios::trunc) << old;
        activate(m_library.get());
        int row = 0;
        // Looks the row up by the track's path, so the test does not depend on the order of the
        // list.
        while (row < view->m_listLibrary.GetItemCount()
            && reinterpret_cast<CMusicTrack*>(view->m_listLibrary.GetItemData(row))->pId != playing.u16string())
            ++row;
        doubleClickRow(view->m_listLibrary, row);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return engine->state() == kantora::kMediaPlaying; }));
        ASSERT_EQ(engine->source(), playing.string());
        ASSERT_FALSE(bar->Queue().Queue().empty());

        // What the replaced file held when the player was told to let go.
        std::vector<std::string> heldAtStop;
        // The player's own handler is kept and called from the replacement. Without that the bar
        // would miss the state changes and could not react to the stop.
        const auto notify = engine->onStateChanged;
        engine->onStateChanged = [&](int state) {
            if (state == kantora::kMediaStopped || state == kantora::kMediaPaused)
                heldAtStop.push_back(fileBytes(target));
            notify(state);
        };
        // Leaves the library for the provider, whose folder the download goes to. Playback goes on
        // across this change of view.
        activate(m_nodes[0].get());
        ASSERT_TRUE(SetWebInstallData((u"vxvd-music:" + compat::utf8ToUtf16(server.url("/music/Song.mp3"))).c_str()));
        // The first Yes allows the download, the second the overwrite.
        FakeMessageBox boxes({IDYES, IDYES});
        view->SendMessage(modmsg::WM_CALL_WEB_INSTALL, 0, 0);
        // The replacement refers to a list that ends with this round, so the original handler must
        // be back before then.
        engine->onStateChanged = notify;
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_NE(boxes.shown[1].text.find(u"Overwrite anyway?"), std::u16string::npos);
        // Compared inside EXPECT_TRUE so that a failure does not print the bytes of a whole song.
        EXPECT_TRUE(fileBytes(target) == fresh);
        if (playsTarget) {
            ASSERT_FALSE(heldAtStop.empty()) << "the bar stopped";
            // The first stop or pause counts: at that moment the target must still hold the old
            // bytes.
            EXPECT_TRUE(heldAtStop.front() == old) << "before the song was replaced";
            EXPECT_NE(engine->state(), kantora::kMediaPlaying);
            // An empty queue and an index of -1 mean that no later step, such as playing the next
            // song, can come back to the old entry.
            EXPECT_TRUE(bar->Queue().Queue().empty());
            EXPECT_EQ(bar->Queue().Index(), -1);
            EXPECT_EQ(NowPlaying().track, nullptr);
        } else {
            // Not even a short pause is accepted for a song that has nothing to do with the
            // download.
            EXPECT_TRUE(heldAtStop.empty());
            EXPECT_EQ(engine->state(), kantora::kMediaPlaying);
            EXPECT_EQ(engine->source(), other.string());
            EXPECT_FALSE(bar->Queue().Queue().empty());
        }
    }
}

// The download runs inside a modal progress window, and a cancel there must leave no track, no
// target file and no temporary file.
TEST_F(OnlinePageTest, AMusicDownloadShowsItsProgressAndCancelEndsIt)
{
    LocalHttpsServer server(root);
    // Listed as stalled instead of as a normal file, which keeps the download unfinished while the
    // window is examined.
    server.stalls["/music/Slow.mp3"] = 200000;
    ModuleFetchOptions().caFile = server.caFile;
    ContentProviders()[0] = {u"tunes", u"Tunes Shop", compat::utf8ToUtf16(server.url("/")), true, true};
    open();
    activate(m_nodes[0].get());
    ASSERT_TRUE(SetWebInstallData((u"vxvd-music:" + compat::utf8ToUtf16(server.url("/music/Slow.mp3"))).c_str()));
    FakeMessageBox boxes({IDYES});
    std::u16string shownText;
    // Set up before the message is sent, because SendMessage returns only when the progress window
    // has closed. The function runs while that window is open.
    auto watch = verdigo::test::whenModalShows([&](QWidget* dialog) {
        // A failed ASSERT in here leaves only this function, not the test, so the result is
        // checked again through the copied text below.
        auto* progress = dynamic_cast<mediashelf::CStepProgressDlg*>(CWnd::fromWidget(dialog));
        ASSERT_NE(progress, nullptr) << "the download shows its progress";
        // The first kilobytes came: the window tells which file, then Cancel.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return progress->m_bar.GetPos() >= 4; }));
        // Copied before the click, since the window may be gone once Cancel has been handled.
        shownText = progress->text();
        verdigo::test::grab(dialog, "downloading");
        verdigo::test::click(verdigo::test::control(dialog, mediashelf::ids::kMusicStepCancel));
    });
    view->SendMessage(modmsg::WM_CALL_WEB_INSTALL, 0, 0);
    EXPECT_EQ(shownText, u"Downloading \"Slow.mp3\"...");
    EXPECT_EQ(boxes.shown.size(), 1u) << "only the question: a cancel is no failure";
    EXPECT_EQ(MusicLibrary().GetTrackCount(), 0);
    EXPECT_FALSE(fs::exists(CTunewickView::DownloadFolder() / "tunes" / "Slow.mp3"));
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(compat::tempFolder(), error))
        EXPECT_EQ(entry.path().filename().string().rfind("TMxmusic", 0), std::string::npos) << entry.path();
}

// The answer travels from the server into the global provider list, and from there it decides what
// a click on a provider shows.
TEST_F(OnlinePageTest, TheServiceSaysWhichProvidersMayBeShown)
{
    LocalHttpsServer server(root);
    const std::string shop = server.url("/shop");
    // The keys must equal the addresses as the query sends them. The second provider is set up as
    // "blocked.example", so its key here has the scheme in front.
    server.files["/cu/"] = "<iq type=\"result\"><query><method name=\"get:mainlist\"><music><item key=\"" + shop
        + "\"/><item key=\"https://blocked.example\" type=\"BlackList\"/></music></method></query></iq>";
    ModuleFetchOptions().caFile = server.caFile;
    // Both start unanswered and not allowed, so each true value checked later can only come from
    // the reply.
    ContentProviders()[0] = {u"tunes", u"Tunes Shop", compat::utf8ToUtf16(shop), false, false};
    ContentProviders()[1] = {u"blocked", u"Blocked Shop", u"blocked.example", false, false};
    open();
    // No service set, or one that is not https: nothing is asked.
    EXPECT_FALSE(view->SendProviderQuery({}));
    EXPECT_FALSE(view->SendProviderQuery({"http://127.0.0.1:1/cu/", "pc", "cp"}));
    // Both calls were refused before any connection was made; the server has seen nothing yet.
    EXPECT_EQ(server.requests.load(), 0);

    // The call returns once the query is on its way. The reply comes in through the event loop, so
    // the test has to pump before it looks at the providers.
    ASSERT_TRUE(view->SendProviderQuery({server.url("/cu/"), "pc.example", "cp.example"}));
    // One reply marks both providers, so waiting for the first is enough to check the second.
    ASSERT_TRUE(verdigo::test::pumpUntil([] { return ContentProviders()[0].answered; }));
    EXPECT_TRUE(ContentProviders()[0].allowed);
    EXPECT_TRUE(ContentProviders()[1].answered);
    EXPECT_FALSE(ContentProviders()[1].allowed);
    EXPECT_NE(server.lastBody.find("<method name=\"get:mainlist\">"), std::string::npos) << server.lastBody;
    // The address in the body shows that the scheme was added before sending.
    EXPECT_NE(server.lastBody.find("key=\"https://blocked.example\""), std::string::npos) << server.lastBody;

    FakeOpener opener;
    activate(m_nodes[1].get());
    EXPECT_NE(pageText().find(u"Connection to this site is prohibited!"), std::u16string::npos);
    activate(m_nodes[0].get());
    // Only the allowed shop reached the browser, although both items were activated.
    EXPECT_EQ(opener.opened, std::vector<std::u16string>{compat::utf8ToUtf16(shop)});
}

// The desktop opens "vxvd-music" links with the launcher panel, which takes
// any "VXVD-MUSIC:" line (in any case) as a hand-over for the views.
TEST(OnlineLink, TheDesktopFileHandsVxvdMusicLinksToThePanel)
{
    std::ifstream in(TUNEWICK_LINK_DESKTOP);
    std::vector<std::string> lines;
    // A file that cannot be opened gives no lines, which the next check reports.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[Desktop Entry]");
    // Each entry is compared as a whole line, so extra text after it fails. Apart from the heading
    // the order is free. The quotes around the program keep a path with spaces in one piece, and
    // %u is where the desktop puts the link.
    for (const std::string expected : {"Type=Application", "MimeType=x-scheme-handler/vxvd-music;", "NoDisplay=true",
             "Exec=\"" VERDIGO_PROGRAM_DIR "/Dashlet\" %u"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    // The program it names is the launcher panel the build made.
    EXPECT_TRUE(std::filesystem::is_regular_file(VERDIGO_PROGRAM_DIR "/Dashlet"));
}

// The view registers the scheme for this user when it first shows: the
// entry is the one checked above, naming this build's panel.
TEST_F(OnlinePageTest, TheViewRegistersTheLinkSchemeForThisSuitesPanel)
{
    // Both files are read as raw bytes, so a difference in line ends or a missing last newline
    // counts too.
    const auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // This only works out the path. The entry does not exist until the view opens, as the next
    // checks show.
    const std::filesystem::path entry = mediashelf::LinkDesktopFile(kMusicLinkScheme);
    // The user's data folder lies under the test's own root, so the real desktop settings are not
    // touched.
    EXPECT_EQ(entry.parent_path(), root / "data" / "applications") << entry;
    EXPECT_FALSE(std::filesystem::exists(entry));
    open();
    EXPECT_EQ(read(entry), read(TUNEWICK_LINK_DESKTOP));
    // The generated text and the installed file must stay equal; a change to one of them needs the
    // same change in the other.
    EXPECT_EQ(mediashelf::LinkDesktopEntry(kMusicLinkScheme, VERDIGO_PROGRAM_DIR), read(TUNEWICK_LINK_DESKTOP));

    // Another suite's panel is replaced; a folder the Exec line could not
    // name as it is registers nothing and keeps the entry.
    ASSERT_TRUE(mediashelf::RegisterLinkScheme(kMusicLinkScheme, "/opt/other suite"));
    // A space in the folder is allowed because the program is quoted in the Exec line.
    EXPECT_NE(read(entry).find("Exec=\"/opt/other suite/Dashlet\" %u\n"), std::string::npos);
    // A quote would end the quoted program, a percent sign starts a field code, a line break would
    // begin a further key, and the dollar sign and backslash have a special meaning inside quotes.
    // An empty folder names no program at all.
    for (const char* folder :
        {"", "/opt/a\"quote", "/opt/100%", "/opt/line\nExec=evil", "/opt/$HOME", "/opt/back\\slash"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(mediashelf::LinkDesktopEntry(kMusicLinkScheme, folder), "");
        EXPECT_FALSE(mediashelf::RegisterLinkScheme(kMusicLinkScheme, folder));
    }
    // The refused folders have not overwritten or removed the last good entry.
    EXPECT_NE(read(entry).find("/opt/other suite/Dashlet"), std::string::npos);
}

} // namespace
} // namespace tunewick::test
