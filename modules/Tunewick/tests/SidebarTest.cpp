// The host's sidebar operations on the music view: activation, adding,
// deleting and renaming playlists and folders (carried into the library),
// list and grid, and the search box.
#include "modules/Tunewick/tests/ViewFixture.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"

#include <QString>

namespace tunewick::test {
namespace {

using verdigo::test::FakeMessageBox;

// Sends the host's sidebar operations to an open music view as messages and checks three things:
// the answer, the library behind the view, and the message boxes shown. The helpers follow the
// host's order of work. A new node is linked under its parent before the view is asked, and a new
// name is written into the node before the rename is sent. A refusal therefore leaves the node
// linked or renamed, and the test has to put the old text back itself. FakeMessageBox supplies the
// answers to the boxes in the order given.
class SidebarTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        open();
    }

    // A node as the host makes it: the descriptor names it, the host links
    // it and asks the view.
    CFunItemInfo* add(CFunItemInfo* parent, int kind, const char16_t* name, LRESULT* answer = nullptr)
    {
        CFunItemInfo* node = descriptor->NewFunItemInfo(parent, kind, name, nullptr, nullptr, false);
        // Linked before the view is asked, and left linked if the view refuses, so a test can send
        // the same node again later.
        parent->m_Children.AddTail(node);
        const LRESULT result = op(PLATFORM_OP_ADD, node);
        if (answer)
            *answer = result;
        return node;
    }

    LRESULT op(int code, CFunItemInfo* node)
    {
        // The operation travels as the first parameter and the node's address as the second. The
        // view's answer is the return value of the call.
        return view->SendMessage(modmsg::WM_UPDATE_OP, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(node));
    }

    LRESULT rename(CFunItemInfo* node, const char16_t* name)
    {
        // The view finds the new name in the node itself, so the name has to be there before the
        // message goes out.
        node->m_strName = name;
        return op(PLATFORM_OP_RENAME, node);
    }
};

// The answer tells the outcomes apart: 0xFFFFFFFF for an item newly made, 0xFF000000 for a key
// already known and 0xFFFF0000 for a handset folder. Comparing as DWORD looks at the low 32 bits
// only.
TEST_F(SidebarTest, AddingCarriesPlaylistsAndFoldersIntoTheLibrary)
{
    CMusicDB& library = MusicLibrary();
    CFunItemInfo& pc = descriptor->m_PCRoot;
    LRESULT answer = 0;
    CFunItemInfo* rock = add(&pc, MIT_FOLDER, u"Rock", &answer);
    EXPECT_EQ(static_cast<DWORD>(answer), 0xFFFFFFFFu);
    add(rock, MIT_PLAYLIST, u"", &answer);
    EXPECT_EQ(static_cast<DWORD>(answer), 0xFFFFFFFFu);
    EXPECT_TRUE(library.PlaylistExists(u"Rock\\Playlist"));
    EXPECT_TRUE(library.IsPlaylistInFolder(u"Rock\\Playlist", u"Rock"));
    // With no name given and the PC root as parent, the playlist ends up under the key
    // "Music\Playlist". Inside a folder the folder's name comes first instead.
    add(&pc, MIT_PLAYLIST, nullptr, &answer);
    EXPECT_TRUE(library.PlaylistExists(u"Music\\Playlist"));
    // The same key again, as when the sidebar is loaded.
    EXPECT_EQ(static_cast<DWORD>(op(PLATFORM_OP_ADD, rock)), 0xFF000000u);
    // A node on the stack under the handset root. It is never linked into the tree, since only the
    // answer is checked.
    CFunItemInfo phone(descriptor.get(), &descriptor->m_HSRoot);
    phone.m_nKind = MIT_HANDSET_FOLDER;
    EXPECT_EQ(static_cast<DWORD>(op(PLATFORM_OP_ADD, &phone)), 0xFFFF0000u);
}

TEST_F(SidebarTest, DeletingAsksAndRemovesWhatTheNodeHeld)
{
    CMusicDB& library = MusicLibrary();
    CFunItemInfo& pc = descriptor->m_PCRoot;
    CFunItemInfo* rock = add(&pc, MIT_FOLDER, u"Rock");
    CFunItemInfo* inRock = add(rock, MIT_PLAYLIST, u"Live");
    CFunItemInfo* loose = add(&pc, MIT_PLAYLIST, nullptr);
    {
        // The answer is no, so the operation returns 0 and the playlist stays.
        FakeMessageBox boxes({IDNO});
        EXPECT_EQ(op(PLATFORM_OP_DELETE, loose), 0);
        EXPECT_TRUE(library.PlaylistExists(u"Music\\Playlist"));
    }
    {
        FakeMessageBox boxes({IDYES});
        // A deleted playlist answers 2, a deleted folder 1, and 0 means nothing was removed.
        EXPECT_EQ(op(PLATFORM_OP_DELETE, loose), 2);
        EXPECT_FALSE(library.PlaylistExists(u"Music\\Playlist"));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Are you sure you want to remove the selected item(s)?");
    }
    (void)inRock;
    {
        FakeMessageBox boxes({IDYES});
        // Deleting the folder takes the playlist inside it along, after a single question.
        EXPECT_EQ(op(PLATFORM_OP_DELETE, rock), 1);
        EXPECT_FALSE(library.FolderExists(u"Rock"));
        EXPECT_FALSE(library.PlaylistExists(u"Rock\\Live"));
    }
    CFunItemInfo imported(descriptor.get(), &pc);
    imported.m_nKind = MIT_ITUNES_PLAYLIST;
    FakeMessageBox none;
    EXPECT_EQ(op(PLATFORM_OP_DELETE, &imported), 1) << "asks nothing";
}

// While the library's store refuses to write, the sidebar keeps what it
// showed: a delete the store did not make is refused, and a playlist or
// folder the store did not take is neither added nor known afterwards.
TEST_F(SidebarTest, WhatTheStoreRefusesTheSidebarDoesNotShow)
{
    CMusicDB& library = MusicLibrary();
    CFunItemInfo& pc = descriptor->m_PCRoot;
    CFunItemInfo* rock = add(&pc, MIT_FOLDER, u"Rock");
    add(rock, MIT_PLAYLIST, u"Live");
    CFunItemInfo* loose = add(&pc, MIT_PLAYLIST, nullptr);

    library.store().SetRefuseWrites(true);
    {
        // Both questions are answered with yes, so the 0 from each delete comes from the store's
        // refusal and not from the user.
        FakeMessageBox boxes({IDYES, IDYES});
        EXPECT_EQ(op(PLATFORM_OP_DELETE, loose), 0);
        EXPECT_EQ(op(PLATFORM_OP_DELETE, rock), 0);
    }
    // Starts at -1 so that the 0 expected below must come from the view.
    LRESULT answer = -1;
    CFunItemInfo* jazz = add(&pc, MIT_FOLDER, u"Jazz", &answer);
    EXPECT_EQ(answer, 0);
    CFunItemInfo* studio = add(rock, MIT_PLAYLIST, u"Studio", &answer);
    EXPECT_EQ(answer, 0);
    // Writes are allowed again before the checks, which read the library and then the store. The
    // two are looked at separately because either could hold an item that the other lacks.
    library.store().SetRefuseWrites(false);

    EXPECT_TRUE(library.PlaylistExists(u"Music\\Playlist"));
    EXPECT_TRUE(library.store().GetMusicItem(u"Music\\Playlist", nullptr));
    EXPECT_TRUE(library.FolderExists(u"Rock"));
    EXPECT_TRUE(library.PlaylistExists(u"Rock\\Live"));
    EXPECT_TRUE(library.IsPlaylistInFolder(u"Rock\\Live", u"Rock"));
    EXPECT_FALSE(library.FolderExists(u"Jazz"));
    EXPECT_FALSE(library.PlaylistExists(u"Rock\\Studio"));
    // Once the store writes again they are made, not taken as known.
    EXPECT_EQ(static_cast<DWORD>(op(PLATFORM_OP_ADD, jazz)), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<DWORD>(op(PLATFORM_OP_ADD, studio)), 0xFFFFFFFFu);
    EXPECT_TRUE(library.store().GetMusicItem(u"Jazz", nullptr));
    EXPECT_TRUE(library.store().GetMusicItem(u"Rock\\Studio", nullptr));
}

// A playlist may keep its own name but not take that of another one in its folder, and a folder
// may not take the root's name. A refused rename answers 0 and leaves the library as it was.
TEST_F(SidebarTest, RenamingChecksTheNameFirst)
{
    CMusicDB& library = MusicLibrary();
    CFunItemInfo& pc = descriptor->m_PCRoot;
    CFunItemInfo* work = add(&pc, MIT_FOLDER, u"Work");
    CFunItemInfo* first = add(work, MIT_PLAYLIST, u"Focus");
    add(work, MIT_PLAYLIST, u"Calm");
    library.AddToPlaylist(u"/a.mp3", u"Work\\Focus");

    EXPECT_EQ(rename(first, u"Focus"), 1) << "its own name";
    {
        FakeMessageBox boxes({IDOK});
        // "Calm" already exists in the same folder, so both playlists would share the key
        // "Work\Calm".
        EXPECT_EQ(rename(first, u"Calm"), 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Please rename before adding it, for \"Calm\" is already taken.");
        first->m_strName = u"Focus"; // the host restores the old text
    }
    EXPECT_TRUE(library.PlaylistExists(u"Work\\Focus"));
    EXPECT_EQ(rename(first, u"Deep"), 1);
    EXPECT_TRUE(library.PlaylistExists(u"Work\\Deep"));
    EXPECT_FALSE(library.PlaylistExists(u"Work\\Focus"));
    // The key changed from "Work\Focus" to "Work\Deep", and the folder has to list the new one.
    EXPECT_TRUE(library.IsPlaylistInFolder(u"Work\\Deep", u"Work"));

    // Playlists outside a folder have keys that begin with "Music\", so a folder of that name
    // would share their prefix.
    EXPECT_EQ(rename(work, u"Music"), 0) << "the root's name";
    work->m_strName = u"Work";
    EXPECT_EQ(rename(work, u"Office"), 1);
    // Renaming the folder changes the keys below it as well: "Work\Deep" becomes "Office\Deep",
    // and "Calm" moves with it.
    EXPECT_TRUE(library.IsPlaylistInFolder(u"Office\\Deep", u"Office"));
    EXPECT_TRUE(library.PlaylistExists(u"Office\\Calm"));
}

// A rename the store stops taking halfway is taken back whole and told (the
// host then puts the old text back); once the store writes again it is made.
TEST_F(SidebarTest, ARenameTheStoreRefusesHalfwayChangesNothingAndIsTold)
{
    CMusicDB& library = MusicLibrary();
    CFunItemInfo& pc = descriptor->m_PCRoot;
    CFunItemInfo* work = add(&pc, MIT_FOLDER, u"Work");
    CFunItemInfo* focus = add(work, MIT_PLAYLIST, u"Focus");
    add(work, MIT_PLAYLIST, u"Calm");
    // One case for a folder, whose rename touches the playlists below it, and one for a single
    // playlist.
    const struct
    {
        CFunItemInfo* node;
        const char16_t* oldName;
        const char16_t* newName;
    } cases[] = {{work, u"Work", u"Office"}, {focus, u"Focus", u"Deep"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.newName).toStdString());
        {
            FakeMessageBox boxes({IDOK});
            // The first two records are taken, the rest refused.
            library.store().RefuseWritesAfter(2);
            // The folder and its two playlists make three records, so with two writes allowed the
            // folder's rename cannot finish and what was written has to be undone.
            EXPECT_EQ(rename(c.node, c.newName), 0);
            library.store().SetRefuseWrites(false);
            // The node still carries the new name after a refusal. Without this, the next case
            // would start from a node that no longer fits the library.
            c.node->m_strName = c.oldName;
            EXPECT_EQ(boxes.shown.size(), 1u);
            for (const auto& box : boxes.shown)
                EXPECT_EQ(box.text, u"Failed to save the file!");
        }
        std::vector<std::u16string> playlists;
        EXPECT_TRUE(library.GetFolderPlaylists(u"Work", playlists));
        // The order is checked too: Focus was added before Calm and has to stand there again after
        // the undo.
        EXPECT_EQ(playlists, (std::vector<std::u16string>{u"Work\\Focus", u"Work\\Calm"}));
        EXPECT_FALSE(library.FolderExists(u"Office"));
        EXPECT_FALSE(library.PlaylistExists(u"Work\\Deep"));
        for (const char16_t* key : {u"Work", u"Work\\Focus", u"Work\\Calm"})
            EXPECT_TRUE(library.store().GetMusicItem(key, nullptr)) << QString::fromStdU16String(key).toStdString();
        // These are keys that a rename left half done would leave in the store.
        for (const char16_t* key : {u"Office", u"Office\\Focus", u"Work\\Deep"})
            EXPECT_FALSE(library.store().GetMusicItem(key, nullptr)) << QString::fromStdU16String(key).toStdString();
    }
    FakeMessageBox none;
    // The playlist goes first and the folder second, so the key passes from "Work\Focus" over
    // "Work\Deep" to "Office\Deep".
    EXPECT_EQ(rename(focus, u"Deep"), 1);
    EXPECT_EQ(rename(work, u"Office"), 1);
    std::vector<std::u16string> playlists;
    EXPECT_TRUE(library.GetFolderPlaylists(u"Office", playlists));
    // Deep now follows Calm, although it stood before it as Focus.
    EXPECT_EQ(playlists, (std::vector<std::u16string>{u"Office\\Calm", u"Office\\Deep"}));
    EXPECT_TRUE(library.store().GetMusicItem(u"Office\\Deep", nullptr));
}

TEST_F(SidebarTest, ActivationAndSearch)
{
    CMusicDB& library = MusicLibrary();
    // Two of the three titles contain "Blue", so the search for "blue" below must find 2 and must
    // not mind the capital.
    for (const char16_t* name : {u"/m/Blue Moon.mp3", u"/m/Red Sun.mp3", u"/m/Blue Sky.mp3"})
        library.AddTrack(song(name, u"Album", u"Band"), nullptr);
    view->ReloadLibrary();
    CFunItemInfo& pc = descriptor->m_PCRoot;
    // The current node is set in the descriptor first, and then the view is told of the selection.
    descriptor->SetCurItemInfo(&pc);
    EXPECT_EQ(op(PLATFORM_OP_SELECT, &pc), 0);
    EXPECT_EQ(view->CurrentKind(), MIT_LIBRARY);

    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(u"blue"));
    EXPECT_EQ(view->CurrentKind(), MIT_SEARCH);
    EXPECT_EQ(view->m_listTracks.GetItemCount(), 2);
    EXPECT_EQ(view->StatusText(), u"2 Song(s)");
    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(u""));
    EXPECT_EQ(view->CurrentKind(), MIT_LIBRARY) << "an empty search restores the list";

    EXPECT_EQ(op(PLATFORM_OP_GRID_LAYOUT, &pc), 0);
    EXPECT_EQ(view->CurrentKind(), MIT_ALBUM_GRID);
    EXPECT_EQ(view->m_nListMode, MIT_ALBUM_GRID);
    // Puts the view on the phone's list directly, without a sidebar operation. The search that
    // follows must leave that list in place.
    view->FillCurrentList(MIT_HANDSET, nullptr);
    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(u"blue"));
    EXPECT_EQ(view->CurrentKind(), MIT_HANDSET) << "no search over the phone's list";
}

} // namespace
} // namespace tunewick::test
