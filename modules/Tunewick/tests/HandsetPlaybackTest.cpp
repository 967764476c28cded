// Playing the phone's songs, and the player bar's transfer button, through
// the fake relay: a double click or the play button on a phone song without
// a copy here fetches it once and plays it, a fetch the phone refuses is told
// once and plays nothing; the transfer button sends the list's selection the
// other way, or a library playlist of the sidebar to the phone.
#include "modules/Tunewick/player/CMusicPlayerBar.h"
#include "modules/Tunewick/player/ViewPlayback.h"
#include "modules/Tunewick/tests/TunewickTestSupport.h"
#include "modules/Tunewick/tests/ViewFixture.h"
#include "modules/Tunewick/tests/support/FakeRelay.h"
#include "tunewick_ids.h"

#include "compat/commonry/CommonryState.h"
#include "compat/win/TextCodec.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace tunewick::test {
namespace {

using verdigo::test::FakeMessageBox;

// Both phone songs are served with this file's bytes. It must be a sound the engine can play,
// since the tests wait for real playback.
const fs::path kPhoneSong = fs::path(KANTORA_TEST_DATA) / "tone-440-660-1s.mp3";

// Returns the whole file, opened as binary so that no byte is translated. A file that cannot be
// opened gives an empty string, which cannot match tone because SetUp insists that tone is not
// empty.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Puts a scripted phone with two songs behind the fake relay and opens the view on its list. Tests
// act through the list, the bar or a command, let the work settle, and then compare the commands
// the phone was sent with the files and the engine's state.
class HandsetPlaybackTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        tone = readFile(kPhoneSong);
        ASSERT_FALSE(tone.empty());
        phone = std::make_unique<ScriptedHandset>(root / "engine-received");
        // The playlist's key puts One.mp3 into Rock, while Two.mp3 is added without a playlist.
        const std::u16string rock = phone->AddPlaylist(u"Rock");
        phone->AddSong(u"One.mp3", tone, rock);
        phone->AddSong(u"Two.mp3", tone);
        // The relay answers on behalf of this phone object, so the phone has to outlive it. It is
        // created before the view opens, so it is there for the view's first request.
        relay = std::make_unique<FakeRelay>(*phone);
        open();
        bar = view->m_playback->Bar();
        view->SendMessage(modmsg::WM_RELOAD_HANDSET, 0, 0);
        view->FillCurrentList(MIT_HANDSET, nullptr);
        ASSERT_TRUE(relay->Settle());
        // Loading the list has itself talked to the phone. Clearing the log afterwards makes
        // served() report the test's own commands alone.
        relay->ClearLog();
        ASSERT_EQ(handset().GetItemCount(), 2);
    }

    void TearDown() override
    {
        // The flag is global. Resetting it here keeps a test that stopped halfway from leaving the
        // next one with a restarting phone.
        g_bRestartPhone = false;
        relay.reset();
        ViewFixture::TearDown();
    }

    CListCtrl& handset() { return view->m_listHandset; }

    // Finds a phone song by name. Rows here carry CAudioFile pointers, not the library's
    // CMusicTrack. A result of -1 is also how the removal test sees that a song is gone.
    int phoneRow(const std::u16string& name)
    {
        for (int row = 0; row < handset().GetItemCount(); ++row) {
            const auto* song = reinterpret_cast<const CAudioFile*>(handset().GetItemData(row));
            if (static_cast<const char16_t*>(song->m_szName) == name)
                return row;
        }
        return -1;
    }

    void doubleClick(CListCtrl& list, int row)
    {
        doubleClickRow(list, row);
        settle();
    }

    // Posted messages are pumped first so that the view can act on them; then the relay has to
    // come to rest. Checks made before this could see a transfer half done.
    void settle()
    {
        verdigo::test::pumpUntilIdle(std::chrono::milliseconds(500));
        EXPECT_TRUE(relay->Settle());
    }

    // True when the engine is playing exactly this file. A missing engine counts as not playing.
    bool plays(const fs::path& file) const
    {
        return engine && engine->state() == kantora::kMediaPlaying && engine->source() == file.string();
    }

    // Settles, then returns the commands logged since the last clearing and empties the log, so
    // successive calls in one test do not see each other's traffic.
    std::vector<int> served()
    {
        settle();
        const auto commands = relay->Commands();
        relay->ClearLog();
        return commands;
    }

    // The bar's transfer button, pressed as its command (it has no place on
    // screen); the bar posts the request to the view.
    void pressTransfer()
    {
        bar->SendMessage(WM_COMMAND, CMusicPlayerBar::kTransfer, 0);
        settle();
    }

    std::string tone;
    std::unique_ptr<ScriptedHandset> phone;
    std::unique_ptr<FakeRelay> relay;
    CMusicPlayerBar* bar = nullptr;
};

TEST_F(HandsetPlaybackTest, ADoubleClickFetchesAPhoneSongOnceAndPlaysIt)
{
    const int row = phoneRow(u"Two.mp3");
    ASSERT_GE(row, 0);
    doubleClick(handset(), row);
    // One reading session with one song in it.
    EXPECT_EQ(served(), (std::vector<int>{1, 4, 2}));
    const fs::path copy = CTunewickView::DownloadFolder() / "Two.mp3";
    EXPECT_EQ(readFile(copy), tone);
    ASSERT_TRUE(plays(copy));
    EXPECT_EQ(NowPlaying().kind, MIT_HANDSET);
    EXPECT_EQ(GetRowMark(handset(), row), kMarkPlaying);
    verdigo::test::grab(view.get(), "phone-song-playing");

    // Its copy is here now: a second double click plays it without asking the phone.
    bar->StopPlayback();
    doubleClick(handset(), row);
    // An empty log proves that the second play came from the downloaded copy.
    EXPECT_TRUE(served().empty());
    EXPECT_TRUE(plays(copy));
}

TEST_F(HandsetPlaybackTest, ThePlayButtonFetchesTheSelectedPhoneSong)
{
    const int row = phoneRow(u"One.mp3");
    handset().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    bar->OnPlayPause();
    // served() also settles, so it has to come before the playback check: the song starts after
    // the fetch.
    EXPECT_EQ(served(), (std::vector<int>{1, 4, 2}));
    EXPECT_TRUE(plays(CTunewickView::DownloadFolder() / "One.mp3"));
    EXPECT_EQ(GetRowMark(handset(), row), kMarkPlaying);
}

TEST_F(HandsetPlaybackTest, AFetchThePhoneRefusesIsToldOnceAndPlaysNothing)
{
    // The scripted failure stays in force for both passes. That the second pass fetches again also
    // shows that the failed first one left no copy that would be taken for the song.
    phone->FailOn(CMD_AUDIO_GETDATA, 0, 60);
    const int row = phoneRow(u"Two.mp3");
    for (const bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "play button" : "double click");
        FakeMessageBox boxes({IDOK});
        if (byButton) {
            handset().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
            bar->OnPlayPause();
        } else {
            doubleClick(handset(), row);
        }
        const auto commands = served();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), 4), 1) << "fetched once";
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Failed to download from handset!");
        EXPECT_FALSE(engine && engine->state() == kantora::kMediaPlaying);
        EXPECT_EQ(NowPlaying().track, nullptr);
    }
}

TEST_F(HandsetPlaybackTest, TheTransferButtonSendsTheSelectionTheOtherWay)
{
    EXPECT_FALSE(bar->Button(CMusicPlayerBar::kTransfer)->IsWindowVisible());

    // Phone songs selected after a click in their list: down to the PC.
    handset().SetItemState(phoneRow(u"One.mp3"), LVIS_SELECTED, LVIS_SELECTED);
    // Stands in for the click in the list, which is what makes the button use the list's
    // selection.
    view->m_bListActive = true;
    pressTransfer();
    EXPECT_EQ(served(), (std::vector<int>{1, 4, 2}));
    EXPECT_EQ(readFile(CTunewickView::DownloadFolder() / "One.mp3"), tone);

    // Library songs selected after a click in their list: up to the phone.
    view->FillCurrentList(MIT_LIBRARY, nullptr);
    // The one library song is the download from the first half, so the same file is now sent back
    // up.
    ASSERT_EQ(view->m_listLibrary.GetItemCount(), 1);
    view->m_listLibrary.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    view->m_bListActive = true;
    phone->uploaded.clear();
    pressTransfer();
    const auto sent = served();
    ASSERT_GE(sent.size(), 3u);
    // 5 takes the place of 4 for an upload. More commands may follow the session, so the first
    // three are compared, and the size check above keeps that range within the vector.
    EXPECT_EQ(std::vector<int>(sent.begin(), sent.begin() + 3), (std::vector<int>{1, 5, 2}));
    EXPECT_EQ(phone->uploaded.count(u"One.mp3"), 1u);

    // While the phone restarts, nothing goes.
    g_bRestartPhone = true;
    pressTransfer();
    EXPECT_TRUE(served().empty());
    // Cleared before the next part, so that its silence is due to the missing click and not to the
    // restart.
    g_bRestartPhone = false;

    // Without a click in the list: a phone list or the library sends nothing.
    for (const int kind : {MIT_HANDSET, MIT_LIBRARY}) {
        SCOPED_TRACE(kind);
        view->FillCurrentList(kind, nullptr);
        view->m_bListActive = false;
        pressTransfer();
        EXPECT_TRUE(served().empty());
    }
}

TEST_F(HandsetPlaybackTest, TheTransferButtonSendsTheSidebarsPlaylistToThePhone)
{
    const fs::path file = root / "mix1.mp3";
    // The upload does not need a playable song; a few bytes under an .mp3 name are enough.
    std::ofstream(file) << "mix";
    CFunItemInfo* node
        = descriptor->NewFunItemInfo(&descriptor->m_PCRoot, MIT_PLAYLIST, nullptr, nullptr, nullptr, false);
    node->m_strName = u"Mix";
    descriptor->m_PCRoot.m_Children.AddTail(node);
    // The key is derived from the sidebar node, and the library's playlist is created under it.
    // This is what ties the two together.
    const std::u16string key = CMusicFunDLLInfo::PlaylistKey(node);
    CMusicDB& library = MusicLibrary();
    ASSERT_TRUE(library.CreatePlaylist(key));
    CMusicTrack* track = library.AddTrack(song(file.u16string(), u"A", u"B"), nullptr);
    ASSERT_TRUE(library.AddToPlaylist(track->Key(), key));
    descriptor->SetCurItemInfo(node);
    view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_SELECT, reinterpret_cast<LPARAM>(node));
    settle();
    // Selecting the playlist may cause traffic of its own; clearing the log makes the check below
    // speak for the button alone.
    relay->ClearLog();
    ASSERT_EQ(view->CurrentKind(), MIT_PLAYLIST);

    view->m_bListActive = false;
    pressTransfer();
    EXPECT_FALSE(served().empty());
    EXPECT_EQ(phone->uploaded.count(u"mix1.mp3"), 1u);
    std::vector<std::u16string> names;
    // GetNext returns the current entry and moves pos on, and pos is null after the last one. Rock
    // comes from SetUp, so exactly one new playlist, Mix, must have been added after it.
    POSITION pos = phone->playlists->GetHeadPosition(CMediaDir::kSubDirList);
    while (pos)
        names.push_back(static_cast<const char16_t*>(
            static_cast<CAudioFolder*>(phone->playlists->GetNext(CMediaDir::kSubDirList, pos))->m_szName));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Rock", u"Mix"}));
}

TEST_F(HandsetPlaybackTest, RemovingAPhoneSongWhosePCCopyPlaysStopsThePlayerFirst)
{
    const int row = phoneRow(u"Two.mp3");
    ASSERT_GE(row, 0);
    doubleClick(handset(), row);
    const fs::path copy = CTunewickView::DownloadFolder() / "Two.mp3";
    ASSERT_TRUE(plays(copy));
    relay->ClearLog();
    // The order matters: removing Two.mp3 stops the player, so the case that must leave it playing
    // has to run first.
    const struct
    {
        const char16_t* song;
        bool stopsPlayer;
    } cases[] = {
        // One.mp3 has no copy here: the player goes on.
        {u"One.mp3", false},
        {u"Two.mp3", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.song).toStdString());
        // Looked up anew each time, because removing One.mp3 can move Two.mp3 to another row.
        const int at = phoneRow(c.song);
        ASSERT_GE(at, 0);
        // Sets the one row and clears the rest, so an earlier selection cannot add a song to the
        // removal.
        for (int r = 0; r < handset().GetItemCount(); ++r)
            handset().SetItemState(r, r == at ? LVIS_SELECTED : 0, LVIS_SELECTED);
        FakeMessageBox boxes({IDYES});
        view->SendMessage(WM_COMMAND, tunewick::ids::kCmdHsRemove, 0);
        settle();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(plays(copy), !c.stopsPlayer);
        EXPECT_EQ(phoneRow(c.song), -1) << "the phone removed it";
    }
    EXPECT_TRUE(fs::exists(copy)) << "the PC copy stays";
}

} // namespace
} // namespace tunewick::test
