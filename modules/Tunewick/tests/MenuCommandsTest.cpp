// The host menus' entries of the music view: when each is enabled, by the
// list shown, its selection, whether the list or the sidebar had the user's
// last click, and the sidebar menus' node; and Remove routed to the list.
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/ui/CCmdUI.h"
#include "modules/Tunewick/tests/ViewFixture.h"
#include "modules/Tunewick/view/CAskBoxDlg.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "tunewick_ids.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include <fstream>

namespace fs = std::filesystem;

namespace tunewick::test {
namespace {

// Each test starts with the library shown as a list of three songs, two with a file on disk and
// one without. enabled() puts the same question to the view as a menu being opened, and select()
// sets up the state that the answer depends on.
class MenuCommandsTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        // The base comes first, as open() and root are its own.
        ViewFixture::SetUp();
        open();
        const fs::path folder = root / "menu-songs";
        fs::create_directories(folder);
        for (const char* name : {"a.mp3", "b.mp3"}) {
            std::ofstream(folder / name) << name;
            MusicLibrary().AddTrack(song((folder / name).u16string(), u"Album", u"Band"), nullptr);
        }
        // This track has no file behind it, which separates entries that need the file from those
        // that work on the library's record.
        MusicLibrary().AddTrack(song((folder / "missing.mp3").u16string(), u"Album", u"Band"), nullptr);
        // The view was opened before the tracks were added, so it has to load them now, before the
        // list is filled.
        view->ReloadLibrary();
        descriptor->SetCurItemInfo(&descriptor->m_PCRoot);
        view->FillCurrentList(MIT_LIBRARY, nullptr);
    }

    // An entry the view leaves unanswered has no value and counts as false here. A test that must
    // tell "disabled" from "not answered" has to use CCmdUI itself.
    bool enabled(UINT id)
    {
        CCmdUI ui(id);
        ui.DoUpdate(view.get(), FALSE);
        return ui.enabled.value_or(false);
    }

    // The rows of the library list by file name, selected as a click would.
    void select(std::initializer_list<const char*> names)
    {
        // The state is written for every row, so an earlier selection is replaced, and an empty
        // list of names clears it. A name that matches no row is passed over silently.
        CListCtrl& list = view->m_listLibrary;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            const auto* track = reinterpret_cast<const CMusicTrack*>(list.GetItemData(row));
            bool chosen = false;
            for (const char* name : names)
                chosen = chosen || fs::path(track->pName).filename() == name;
            list.SetItemState(row, chosen ? LVIS_SELECTED : 0, LVIS_SELECTED);
        }
        // A real click sets this flag as well, and shared entries such as Remove go by it.
        view->m_bListActive = true;
    }
};

TEST_F(MenuCommandsTest, TheSongEntriesFollowTheSelectionAndItsFiles)
{
    // The order matters: position i here is matched with position i of the expected values in the
    // cases.
    const UINT entries[] = {tunewick::ids::kCmdEditDetails, tunewick::ids::kCmdEditCopy,
        tunewick::ids::kCmdFileSetCover, tunewick::ids::kCmdFileRingtone, tunewick::ids::kCmdEditRemove};
    const struct
    {
        const char* name;
        std::vector<const char*> rows;
        std::vector<bool> enabled; // in the order of entries
    } cases[] = {
        {"nothing selected", {}, {false, false, false, false, false}},
        {"one song", {"a.mp3"}, {true, true, true, true, true}},
        {"two songs: one ringtone only", {"a.mp3", "b.mp3"}, {true, true, true, false, true}},
        {"a song whose file is gone", {"missing.mp3"}, {false, false, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CListCtrl& list = view->m_listLibrary;
        for (int row = 0; row < list.GetItemCount(); ++row)
            list.SetItemState(row, 0, LVIS_SELECTED);
        // An empty call still makes the list active, so the rows can then be added one by one
        // without losing those already chosen. With a.mp3 and b.mp3 chosen, the ringtone entry
        // alone goes off; with missing.mp3, Remove alone stays on.
        select({});
        for (const char* row : c.rows) {
            for (int i = 0; i < list.GetItemCount(); ++i) {
                if (fs::path(reinterpret_cast<const CMusicTrack*>(list.GetItemData(i))->pName).filename() == row)
                    list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
            }
        }
        for (std::size_t i = 0; i < std::size(entries); ++i)
            EXPECT_EQ(enabled(entries[i]), c.enabled[i]) << entries[i];
    }

    // While the phone restarts no ringtone is offered.
    select({"a.mp3"});
    // The same selection had the ringtone entry enabled above, so the flag alone makes the
    // difference. It is a global and must be put back, or it would reach later tests in the same
    // process.
    g_bRestartPhone = true;
    EXPECT_FALSE(enabled(tunewick::ids::kCmdFileRingtone));
    g_bRestartPhone = false;
    EXPECT_FALSE(enabled(tunewick::ids::kCmdEditPaste)) << "paste needs a playlist shown";
    EXPECT_TRUE(enabled(tunewick::ids::kCmdGrid));
    EXPECT_FALSE(enabled(tunewick::ids::kCmdList));
}

TEST_F(MenuCommandsTest, SharedEntriesServeTheListOrTheSidebarWhereTheUserLastWorked)
{
    // A click on a row gives the list the focus.
    view->m_bListActive = false;
    QTreeWidget* tree = view->m_listLibrary.control();
    ASSERT_NE(tree, nullptr);
    // visualItemRect() answers in viewport coordinates, so the mouse events go to the viewport and
    // not to the tree itself.
    const QRect row = tree->visualItemRect(tree->topLevelItem(0));
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_TRUE(view->m_bListActive);
    EXPECT_FALSE(enabled(tunewick::ids::kCmdEditRename)) << "the list has the focus";

    const struct
    {
        const char* name;
        int kind;
        bool listFocus;
        bool remove, rename;
    } cases[] = {
        {"a folder from the sidebar", MIT_FOLDER, false, true, true},
        {"a playlist from the sidebar", MIT_PLAYLIST, false, true, true},
        {"the library from the sidebar", MIT_LIBRARY, false, false, false},
        {"a phone playlist from the sidebar", MIT_HANDSET_FOLDER, false, true, false},
        {"the phone's songs from the sidebar", MIT_HANDSET, false, false, false},
        {"recently added in the list", MIT_RECENTLY_ADDED, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The node is null throughout, so the cases differ by the kind shown and the focus flag
        // alone.
        view->FillCurrentList(c.kind, nullptr);
        // Set after the list is filled, so that whatever filling does to the flag cannot decide
        // the case.
        view->m_bListActive = c.listFocus;
        EXPECT_EQ(enabled(tunewick::ids::kCmdEditRemove), c.remove);
        EXPECT_EQ(enabled(tunewick::ids::kCmdEditRename), c.rename);
    }

    // Remove with the list's focus removes the rows after the question.
    view->FillCurrentList(MIT_LIBRARY, nullptr);
    select({"a.mp3"});
    std::u16string asked;
    // The watch is armed before the command is sent, because the question box holds up
    // SendMessage() until it is answered. The answer is No, so what is tested is that Remove
    // reaches the list and asks about the library; if no box came, the text would stay empty and
    // the comparison would fail.
    auto watch = verdigo::test::whenModalShows([&](QWidget* box) {
        asked = verdigo::test::control<QPlainTextEdit>(box, tunewick::ids::kAskText)->toPlainText().toStdU16String();
        verdigo::test::click(verdigo::test::control(box, IDNO));
    });
    view->SendMessage(WM_COMMAND, tunewick::ids::kCmdEditRemove, 0);
    watch.reset();
    EXPECT_EQ(asked, u"Are you sure you want to delete selected item(s) from Library?");
}

TEST_F(MenuCommandsTest, SidebarMenusTakeTheirNodeAndItsKind)
{
    // The nodes are hung under the PC root and the phone root in turn, since the same kind of
    // question is put to both trees.
    CFunItemInfo* folder
        = descriptor->NewFunItemInfo(&descriptor->m_PCRoot, MIT_FOLDER, nullptr, nullptr, nullptr, false);
    descriptor->m_PCRoot.m_Children.AddTail(folder);
    CFunItemInfo* phoneList
        = descriptor->NewFunItemInfo(&descriptor->m_HSRoot, MIT_HANDSET_FOLDER, nullptr, nullptr, nullptr, false);
    descriptor->m_HSRoot.m_Children.AddTail(phoneList);
    const struct
    {
        const char* name;
        CFunItemInfo* popup;
        std::vector<std::pair<UINT, bool>> entries;
    } cases[] = {
        {"the library root", &descriptor->m_PCRoot,
            {{tunewick::ids::kCmdSidebarNewFolder, true}, {tunewick::ids::kCmdSidebarNewPlaylist, true},
                {tunewick::ids::kCmdSidebarDelete, false}, {tunewick::ids::kCmdSidebarRename, false}}},
        {"a folder", folder,
            {{tunewick::ids::kCmdSidebarNewFolder, false}, {tunewick::ids::kCmdSidebarNewPlaylist, true},
                {tunewick::ids::kCmdSidebarDelete, true}, {tunewick::ids::kCmdSidebarRename, true}}},
        {"the phone's root", &descriptor->m_HSRoot,
            {{tunewick::ids::kCmdSidebarRemoveHS, false}, {tunewick::ids::kCmdSidebarRefreshHS, true}}},
        {"a phone playlist", phoneList,
            {{tunewick::ids::kCmdSidebarRemoveHS, true}, {tunewick::ids::kCmdSidebarRefreshHS, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the check at the end cannot pass on the node left by the one
        // before.
        view->m_pPopupItem = nullptr;
        // The node is handed to the descriptor, not to the view; the view picks it up while
        // answering the entry's update.
        descriptor->SetPopupItemInfo(c.popup);
        for (const auto& [id, on] : c.entries)
            EXPECT_EQ(enabled(id), on) << id;
        EXPECT_EQ(view->m_pPopupItem, c.popup) << "the menu's node is kept for its command";
    }
    // A PC menu entry asked about a phone node stays as it is.
    view->m_pPopupItem = nullptr;
    descriptor->SetPopupItemInfo(phoneList);
    // Asked directly, because enabled() would turn a missing answer into false and hide the
    // difference this test is about.
    CCmdUI ui(tunewick::ids::kCmdSidebarDelete);
    ui.DoUpdate(view.get(), FALSE);
    EXPECT_FALSE(ui.enabled.has_value());
    EXPECT_EQ(view->m_pPopupItem, nullptr);
    // Taken away so that the File menu check below is not asked with a sidebar node still pending.
    descriptor->SetPopupItemInfo(nullptr);

    // The File menu's entries clear the sidebar's node.
    view->m_pPopupItem = folder;
    EXPECT_TRUE(enabled(tunewick::ids::kCmdNewPlaylist));
    EXPECT_EQ(view->m_pPopupItem, nullptr);
}

TEST_F(MenuCommandsTest, ImportTakesTheChosenMusicFilesIntoTheLibraryAndThePlaylist)
{
    const fs::path folder = root / "to-import";
    fs::create_directories(folder);
    std::ofstream(folder / "new song.mp3") << "new";
    std::ofstream(folder / "notes.txt") << "not music";
    CFunItemInfo* mix
        = descriptor->NewFunItemInfo(&descriptor->m_PCRoot, MIT_PLAYLIST, nullptr, nullptr, nullptr, false);
    descriptor->m_PCRoot.m_Children.AddTail(mix);
    // The sidebar node alone is not enough: the library keeps its playlists under a key made from
    // the node, and the import needs that playlist to add to.
    ASSERT_TRUE(MusicLibrary().CreatePlaylist(CMusicFunDLLInfo::PlaylistKey(mix)));
    descriptor->SetCurItemInfo(mix);
    view->FillCurrentList(MIT_PLAYLIST, mix);
    EXPECT_TRUE(enabled(tunewick::ids::kCmdImport));

    const int before = MusicLibrary().GetTrackCount();
    {
        // The fake stands in for the file dialog and returns one string in which a null character
        // ends each path, here two of them. The character is appended as u'\0', as an empty
        // literal would add nothing. The block ends the fake's life before the next one is made.
        verdigo::test::FakeFileDialog files(
            {(folder / "new song.mp3").u16string() + u'\0' + (folder / "notes.txt").u16string() + u'\0'});
        view->SendMessage(WM_COMMAND, tunewick::ids::kCmdImport, 0);
        // An ASSERT, because the lines below index the first request.
        ASSERT_EQ(files.asked.size(), 1u);
        EXPECT_EQ(files.asked[0].kind, compat::ui::FileDialogRequest::Kind::OpenMany);
        // The first 12 characters reach up to the opening bracket, which leaves the extensions
        // after it free to change.
        EXPECT_EQ(files.asked[0].filter.substr(0, 12), u"Music File (");
    }
    // The text file was among the chosen paths, so the import itself sorts files out and does not
    // rely on the dialog's filter.
    EXPECT_EQ(MusicLibrary().GetTrackCount(), before + 1) << "only the music file";
    std::vector<std::u16string> members;
    MusicLibrary().GetPlaylistMembers(CMusicFunDLLInfo::PlaylistKey(mix), members);
    EXPECT_EQ(members.size(), 1u);
    // The test does not fill the list again itself, so the new row comes from the import command.
    EXPECT_EQ(view->m_listTracks.GetItemCount(), 1) << "the playlist shown again";

    // The next import starts in that folder; a cancelled one changes nothing.
    {
        // An empty answer plays the part of the user cancelling.
        verdigo::test::FakeFileDialog files({std::nullopt});
        view->SendMessage(WM_COMMAND, tunewick::ids::kCmdImport, 0);
        ASSERT_EQ(files.asked.size(), 1u);
        EXPECT_EQ(files.asked[0].folder, folder.u16string());
    }
    EXPECT_EQ(MusicLibrary().GetTrackCount(), before + 1);
}

} // namespace
} // namespace tunewick::test

namespace tunewick::test {
namespace {

TEST_F(MenuCommandsTest, ListAndGridSwitchTheLibrarysDisplay)
{
    // The order matters: the fixture starts with the list, so the grid is on offer first, and the
    // list is on offer only once the grid is shown. The mode is the grid's kind for the grid, but
    // 1 for the list.
    const struct
    {
        UINT command;
        int kind;
        int mode;
    } steps[] = {
        {tunewick::ids::kCmdGrid, MIT_ALBUM_GRID, MIT_ALBUM_GRID},
        {tunewick::ids::kCmdList, MIT_LIBRARY, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.command);
        EXPECT_TRUE(enabled(s.command));
        view->SendMessage(WM_COMMAND, s.command, 0);
        EXPECT_EQ(view->CurrentKind(), s.kind);
        EXPECT_EQ(view->m_nListMode, s.mode);
        EXPECT_FALSE(enabled(s.command)) << "the display it shows is not offered again";
    }
}

TEST_F(MenuCommandsTest, TheTransferButtonsFollowTheSelectionAndThePhoneAtIdle)
{
    // Sends the idle update by hand, since no message loop runs here to do it, and returns the
    // upload and download states in that order.
    const auto idle = [this] {
        view->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
        return std::pair{view->m_btnUpload.IsWindowEnabled() != FALSE, view->m_btnDownload.IsWindowEnabled() != FALSE};
    };
    const struct
    {
        const char* name;
        std::vector<const char*> rows;
        bool restarting, refreshing;
        // Upload needs a selected song with a file, and neither flag set. The enabled case stands
        // first, so the next one shows the button being switched off again.
        bool upload;
    } cases[] = {
        {"a song selected", {"a.mp3"}, false, false, true},
        {"nothing selected", {}, false, false, false},
        {"only a song whose file is gone", {"missing.mp3"}, false, false, false},
        {"the phone restarting", {"a.mp3"}, true, false, false},
        {"another module refreshing the phone", {"a.mp3"}, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CListCtrl& list = view->m_listLibrary;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            const auto* track = reinterpret_cast<const CMusicTrack*>(list.GetItemData(row));
            bool chosen = false;
            for (const char* name : c.rows)
                chosen = chosen || fs::path(track->pName).filename() == name;
            list.SetItemState(row, chosen ? LVIS_SELECTED : 0, LVIS_SELECTED);
        }
        // The selection is made by hand because select() takes an initializer list and the names
        // are in a vector here; the focus flag therefore has to be set as well.
        view->m_bListActive = true;
        g_bRestartPhone = c.restarting;
        g_bProcessRefresh = c.refreshing;
        const auto [upload, download] = idle();
        // Both globals are cleared before the checks, so they hold a test value only during the
        // idle update.
        g_bRestartPhone = false;
        g_bProcessRefresh = false;
        EXPECT_EQ(upload, c.upload);
        EXPECT_FALSE(download) << "the library's songs are not the phone's";
    }
}

} // namespace
} // namespace tunewick::test
