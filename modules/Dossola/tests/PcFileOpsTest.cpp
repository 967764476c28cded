// The PC pane's file commands: names the user types, new folders under a
// free name, renames that never replace a file, deletes of read-only files,
// links and folders with hidden files; then the commands in the pane
// offscreen (new folder and its rename, file rename, delete, copy and cut
// with paste, open) with the questions and messages they show.
#include "modules/Dossola/pc/PcFileOps.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/pc/CDossolaView.h"
#include "modules/Dossola/tests/ZipTestArchives.h"
#include "sdk/VXLibConfig.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

using namespace dossola;
using namespace dossola::test;
using verdigo::test::FakeMessageBox;
using verdigo::test::pumpUntil;
namespace fs = std::filesystem;

namespace {

// A missing or unreadable file reads as an empty string, so comparing the result with known text
// also proves that the file exists. Binary mode keeps the bytes as they are on disk.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parent folders are made first because an ofstream does not create them. The stream is a
// temporary, so it is closed at the end of its statement and the text is on disk before the next
// step; an existing file is overwritten.
void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(PcFileOps, NamesTheUserTypes)
{
    // Blanks inside a name are fine. Both kinds of slash and control characters such as the tab
    // are refused. Of the names starting with dots only the exact "." and ".." are refused, which
    // is why "..hidden" passes.
    const struct
    {
        const char16_t* name;
        bool valid;
    } cases[] = {{u"Music", true}, {u"a b.txt", true}, {u"", false}, {u".", false}, {u"..", false}, {u"a/b", false},
        {u"a\\b", false}, {u"c:", false}, {u"what?", false}, {u"x*", false}, {u"\"q\"", false}, {u"<a>", false},
        {u"a|b", false}, {u"tab\there", false}, {u"..hidden", true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsValidPcName(c.name), c.valid) << QString::fromStdU16String(c.name).toStdString();
    EXPECT_EQ(TrimBlanks(u"  Music  "), u"Music");
    // A name of blanks alone trims to an empty one, which IsValidPcName refuses.
    EXPECT_EQ(TrimBlanks(u"   "), u"");
}

TEST(PcFileOps, ANewFolderTakesTheFirstFreeName)
{
    const fs::path folder = ScratchFolder("new-folders");
    fs::create_directories(folder / "New Folder");
    fs::create_directories(folder / "New Folder1");
    // The plain name and suffix 1 are taken, so the search ends at suffix 2. The function returns
    // the bare name, not the path, and has created the folder by then.
    EXPECT_EQ(MakeNewPcFolder(folder.u16string(), u"New Folder"), u"New Folder2");
    EXPECT_TRUE(fs::is_directory(folder / "New Folder2"));
    // "New Folder2" exists from the call above, so this loop completes the plain name and the
    // suffixes 1 to 36. With all of them taken the function gives up and returns an empty name
    // instead of counting on.
    for (int n = 3; n <= 36; ++n)
        fs::create_directories(folder / ("New Folder" + std::to_string(n)));
    EXPECT_EQ(MakeNewPcFolder(folder.u16string(), u"New Folder"), u"");
}

TEST(PcFileOps, RenamesNeverReplaceAndDeletesTakeLinksNotTargets)
{
    const fs::path folder = ScratchFolder("file-ops");
    writeText(folder / "a.txt", "a");
    writeText(folder / "b.txt", "b");
    // The target exists, so the rename must fail and leave its text alone; a plain POSIX rename
    // would silently replace b.txt.
    EXPECT_FALSE(RenamePcEntry((folder / "a.txt").u16string(), (folder / "b.txt").u16string()));
    EXPECT_EQ(readAll(folder / "b.txt"), "b");
    EXPECT_TRUE(RenamePcEntry((folder / "a.txt").u16string(), (folder / "c.txt").u16string()));

    // A read-only file goes; a link goes without its target.
    fs::permissions(folder / "c.txt", fs::perms::owner_read);
    EXPECT_TRUE(DeletePcFile((folder / "c.txt").u16string()));
    fs::create_symlink(folder / "b.txt", folder / "link.txt");
    EXPECT_TRUE(DeletePcFile((folder / "link.txt").u16string()));
    // Had the delete followed the link, b.txt would be gone and this would read an empty string.
    EXPECT_EQ(readAll(folder / "b.txt"), "b");
    EXPECT_FALSE(DeletePcFile((folder / "missing.txt").u16string()));

    // Folders: hidden files or a sub-folder keep the folder (the visible
    // files go); a plain one goes.
    const struct
    {
        const char* name;
        std::vector<std::string> files;
        bool subFolder;
        // Expected outcome of DeletePcFolder. FolderKept does not mean that nothing happened:
        // x.txt is gone in all three cases.
        PcFolderDelete result;
    } folders[] = {{"plain", {"x.txt", "y.txt"}, false, PcFolderDelete::Deleted},
        {"hidden", {"x.txt", ".secret"}, false, PcFolderDelete::FolderKept},
        {"nested", {"x.txt"}, true, PcFolderDelete::FolderKept}};
    for (const auto& c : folders) {
        SCOPED_TRACE(c.name);
        const fs::path sub = folder / c.name;
        for (const std::string& file : c.files)
            writeText(sub / file, "data");
        if (c.subFolder)
            fs::create_directories(sub / "inner");
        std::u16string failed;
        EXPECT_EQ(DeletePcFolder(sub.u16string(), failed), c.result);
        EXPECT_FALSE(fs::exists(sub / "x.txt"));
        // Only the "hidden" case ever writes .secret. For "plain" the folder was deleted, and
        // "nested" is kept but has a sub-folder, so both expect false; "hidden" is kept without
        // one and expects the file to survive.
        EXPECT_EQ(fs::exists(sub / ".secret"), c.result == PcFolderDelete::FolderKept && !c.subFolder);
    }
}

// Runs the commands in a real pane over a small scratch tree. SetUp builds the files, ties the
// view to the document and waits until the tree has read both levels; the helpers then pick a
// folder by name, select rows and read the list back. Commands are sent as messages, so a test
// follows the path a menu or key takes. The copied or cut names are kept in the document, which is
// how they survive a change of folder.
class PcCommandsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root = fs::path(ScratchFolder("pc-commands"));
        writeText(root / "Docs" / "a.txt", "alpha");
        writeText(root / "Docs" / "b.txt", "beta");
        writeText(root / "Docs" / "ro.txt", "read only");
        // A read-only file among the others lets the delete and the cut tests cover that case as
        // well.
        fs::permissions(root / "Docs" / "ro.txt", fs::perms::owner_read);
        fs::create_directories(root / "Music");
        doc.AddView(&view);
        view.SetTreeRoot(root.u16string());
        view.resize(760, 360);
        view.OnInitialUpdate();
        view.show();
        // The tree is read in the background, so its top item can be fetched only after loading
        // has ended.
        ASSERT_TRUE(pumpUntil([&] { return !view.m_wndFolderTree.IsLoading(); }));
        top = tree()->topLevelItem(0);
        // Expanding the place makes the tree read its sub-folders. The wait below is for exactly
        // two children, Docs and Music.
        top->setExpanded(true);
        ASSERT_TRUE(pumpUntil([&] { return !view.m_wndFolderTree.IsLoading() && top->childCount() == 2; }));
    }

    // The view is taken off the document while both still exist; the members are destroyed only
    // after this.
    void TearDown() override { doc.RemoveView(&view); }

    QTreeWidget* tree() { return view.m_wndFolderTree.control(); }

    // Looks only at the direct children of top and returns null if the name is not there, so it
    // can also serve as a wait condition. Items are looked up again on each call because a refresh
    // of the tree can replace them.
    QTreeWidgetItem* child(const QString& name)
    {
        for (int i = 0; i < top->childCount(); ++i)
            if (top->child(i)->text(0) == name)
                return top->child(i);
        return nullptr;
    }

    void open(const QString& name)
    {
        ASSERT_TRUE(pumpUntil([&] { return !view.m_wndFolderTree.IsLoading() && child(name); }));
        // Making the item current fills the file list at once: the tests read or select rows
        // directly after open() without waiting.
        tree()->setCurrentItem(child(name));
    }

    // Sets the state of every row, so the new selection replaces the old one. A name that is not
    // listed is skipped without an error; the list must be up to date before the call.
    void select(const std::vector<std::u16string>& names)
    {
        for (int i = 0; i < view.m_wndFileList.GetItemCount(); ++i) {
            const bool on = std::find(names.begin(), names.end(), view.m_wndFileList.GetItemText(i, 0)) != names.end();
            view.m_wndFileList.SetItemState(i, on ? LVIS_SELECTED : 0, LVIS_SELECTED);
        }
    }

    std::vector<std::u16string> listed()
    {
        std::vector<std::u16string> names;
        for (int i = 0; i < view.m_wndFileList.GetItemCount(); ++i)
            names.push_back(view.m_wndFileList.GetItemText(i, 0));
        // Sorted so that the comparisons do not depend on the order in which the pane shows the
        // rows.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root;
    CDossolaDoc doc;
    CDossolaView view;
    // Borrowed from the tree widget. A refresh of the whole place builds a new item, and top must
    // then be fetched again before child() or open() is used.
    QTreeWidgetItem* top = nullptr;
};

TEST_F(PcCommandsTest, ANewFolderOpensForItsNameAndTheRenameIsChecked)
{
    open(QStringLiteral("Music"));
    view.SendMessage(WM_COMMAND, CDossolaView::kCmdTreeNew, 0);
    // The folder is on disk as soon as the message returns; only the tree needs time to show it.
    EXPECT_TRUE(fs::is_directory(root / "Music" / "New Folder"));
    // Once read, the new folder is selected and its name opens for editing.
    ASSERT_TRUE(pumpUntil([&] { return view.m_bTreeEditing == 1; }));
    // The current folder is kept with a slash at its end, so the comparisons add one.
    EXPECT_EQ(view.m_strCurFolder, (root / "Music" / "New Folder").u16string() + u"/");
    QLineEdit* edit = tree()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    verdigo::test::grab(&view, "new-folder");
    // The name typed ends the edit as the tree reports it.
    edit->setText(QStringLiteral("  Live  "));
    // Return commits the edit through the tree itself, unlike the later cases that call
    // CommitFolderRename directly. The blanks around "  Live  " are trimmed before the rename.
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return fs::is_directory(root / "Music" / "Live"); }));
    EXPECT_EQ(view.m_bTreeEditing, 0);
    EXPECT_FALSE(fs::exists(root / "Music" / "New Folder"));

    // Refused names keep the folder as it is.
    const struct
    {
        const char16_t* typed;
        // Number of message boxes expected. A bad name is reported with one; a name that trims to
        // nothing and the unchanged name are dropped quietly.
        int boxes;
    } refused[] = {{u"a:b", 1}, {u"..", 1}, {u"   ", 0}, {u"Live", 0}};
    // The rename makes the tree read again. The next rename command acts on the current folder, so
    // the test waits until that is Live.
    ASSERT_TRUE(pumpUntil([&] {
        return !view.m_wndFolderTree.IsLoading() && view.m_strCurFolder == (root / "Music" / "Live").u16string() + u"/";
    }));
    // In Arabic the boxes read from the right.
    {
        // The language is a global setting, so it is saved here and put back below for the tests
        // that follow.
        const std::u16string before = VXLibConfig::GetUILanguage();
        VXLibConfig::SetLanguage(u"Arabic");
        FakeMessageBox boxes({IDOK});
        view.SendMessage(WM_COMMAND, CDossolaView::kCmdTreeRename, 0);
        EXPECT_FALSE(view.CommitFolderRename(u"a|b"));
        // Restored before the ASSERT, which would leave the function on failure with Arabic still
        // set.
        VXLibConfig::SetLanguage(before.c_str());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Invalid characters!");
        // Masking with both flags and comparing with both demands that each is set; a plain test
        // for non-zero would pass with one of them.
        EXPECT_EQ(boxes.shown[0].style & (MB_RTLREADING | MB_RIGHT), UINT(MB_RTLREADING | MB_RIGHT));
    }
    for (const auto& c : refused) {
        SCOPED_TRACE(QString::fromStdU16String(c.typed).toStdString());
        // Queues one IDOK for each expected box, so the two quiet names get an empty queue.
        FakeMessageBox boxes(std::deque<int>(std::size_t(c.boxes), IDOK));
        // Each name needs an edit of its own, so the command is sent again before every commit.
        view.SendMessage(WM_COMMAND, CDossolaView::kCmdTreeRename, 0);
        ASSERT_EQ(view.m_bTreeEditing, 1);
        EXPECT_FALSE(view.CommitFolderRename(c.typed));
        EXPECT_EQ(int(boxes.shown.size()), c.boxes);
        EXPECT_TRUE(fs::is_directory(root / "Music" / "Live"));
    }
}

TEST_F(PcCommandsTest, FilesAreRenamedAndDeletedAfterTheQuestion)
{
    open(QStringLiteral("Docs"));
    ASSERT_EQ(listed(), (std::vector<std::u16string>{u"a.txt", u"b.txt", u"ro.txt"}));
    select({u"a.txt"});
    view.SendMessage(WM_COMMAND, CDossolaView::kCmdListRename, 0);
    EXPECT_EQ(view.m_bListEditing, 1);
    // The old name is remembered when the edit opens; the commits below rely on it.
    EXPECT_EQ(view.m_strOldName, u"a.txt");
    {
        // A name taken, or one that would leave the folder, is refused.
        FakeMessageBox boxes({IDOK});
        EXPECT_FALSE(view.CommitFileRename(view.SelectedRows().front(), u"b.txt"));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(
            boxes.shown[0].text, u"File name already exists, invalid path or invalid characters of the file name!");
        // The refused commit has ended the edit. Setting the flag and the old name by hand puts
        // the view back into the editing state without opening another edit box.
        view.m_bListEditing = 1;
        view.m_strOldName = u"a.txt";
        boxes.expect(IDOK);
        // Taken literally this name would move the file to the parent folder, where no a.txt
        // stands in the way, so it must be refused for its slash and not for a name already taken.
        EXPECT_FALSE(view.CommitFileRename(view.SelectedRows().front(), u"../a.txt"));
        EXPECT_EQ(readAll(root / "Docs" / "b.txt"), "beta");
    }
    view.m_bListEditing = 1;
    view.m_strOldName = u"a.txt";
    EXPECT_TRUE(view.CommitFileRename(view.SelectedRows().front(), u"c.txt"));
    EXPECT_EQ(readAll(root / "Docs" / "c.txt"), "alpha");

    // No deletes without Yes; then a read-only file goes too.
    view.RefreshFileList();
    // select() goes by the names listed, so the refresh before it is needed for c.txt to be found.
    select({u"c.txt", u"ro.txt"});
    {
        FakeMessageBox boxes({IDNO});
        view.SendMessage(WM_COMMAND, CDossolaView::kCmdListDelete, 0);
        EXPECT_EQ(boxes.shown.at(0).text, u"Are you sure you want to delete the selected file(s)?");
    }
    EXPECT_TRUE(fs::exists(root / "Docs" / "c.txt"));
    {
        FakeMessageBox boxes({IDYES});
        view.SendMessage(WM_COMMAND, CDossolaView::kCmdListDelete, 0);
    }
    // Nothing refreshes the list here, so this also shows that the delete command brings it up to
    // date itself.
    EXPECT_EQ(listed(), std::vector<std::u16string>{u"b.txt"});
}

TEST_F(PcCommandsTest, CopyAndCutPasteIntoAnotherFolder)
{
    open(QStringLiteral("Docs"));
    select({u"a.txt", u"b.txt"});
    view.SendMessage(WM_COMMAND, ID_EDIT_COPY, 0);
    open(QStringLiteral("Music"));
    // Paste goes to the folder that is current now, Music, while the names copied belong to Docs.
    view.SendMessage(WM_COMMAND, ID_EDIT_PASTE, 0);
    EXPECT_EQ(listed(), (std::vector<std::u16string>{u"a.txt", u"b.txt"}));
    EXPECT_EQ(readAll(root / "Docs" / "a.txt"), "alpha");
    // A copy pastes again; where the names exist each copy is refused.
    {
        // One answer for each of the two files: a refused copy does not stop the next one.
        FakeMessageBox boxes({IDOK, IDOK});
        view.SendMessage(WM_COMMAND, ID_EDIT_PASTE, 0);
        EXPECT_EQ(boxes.shown.size(), 2u);
    }
    EXPECT_EQ(readAll(root / "Music" / "b.txt"), "beta");

    // A cut moves once and empties the clipboard.
    open(QStringLiteral("Docs"));
    // The file moved is the read-only one, so the cut must also be able to remove such a file from
    // its old folder.
    select({u"ro.txt"});
    view.SendMessage(WM_COMMAND, ID_EDIT_CUT, 0);
    open(QStringLiteral("Music"));
    view.SendMessage(WM_COMMAND, ID_EDIT_PASTE, 0);
    EXPECT_TRUE(fs::exists(root / "Music" / "ro.txt"));
    EXPECT_FALSE(fs::exists(root / "Docs" / "ro.txt"));
    EXPECT_EQ(doc.m_bClipValid, 0);
}

TEST_F(PcCommandsTest, FoldersAreDeletedAfterTheQuestionAndFilesOpened)
{
    writeText(root / "Music" / ".keep", "hidden");
    writeText(root / "Music" / "song.mp3", "la");
    open(QStringLiteral("Music"));
    {
        // Hidden files keep the folder; its visible files are gone.
        FakeMessageBox boxes({IDOK, IDOK});
        view.SendMessage(WM_COMMAND, CDossolaView::kCmdTreeDelete, 0);
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(
            boxes.shown[0].text, u"Are you sure you want to delete this folder?\n" + (root / "Music").u16string());
        EXPECT_EQ(boxes.shown[1].text, u"Failed to delete this folder. This folder contains subfolders.");
    }
    EXPECT_TRUE(fs::exists(root / "Music" / ".keep"));
    EXPECT_FALSE(fs::exists(root / "Music" / "song.mp3"));
    // The tree is read again and the folder selected again.
    ASSERT_TRUE(pumpUntil([&] {
        return !view.m_wndFolderTree.IsLoading() && tree()->currentItem()
            && tree()->currentItem()->text(0) == QStringLiteral("Music") && tree()->currentItem()->parent() == top;
    }));
    // The failed delete must leave Music as the current folder, since the second delete below acts
    // on it.
    EXPECT_EQ(view.m_strCurFolder, (root / "Music").u16string() + u"/");
    fs::remove(root / "Music" / ".keep");
    {
        // With the hidden file gone, only the question appears.
        FakeMessageBox boxes({IDOK});
        view.SendMessage(WM_COMMAND, CDossolaView::kCmdTreeDelete, 0);
    }
    EXPECT_FALSE(fs::exists(root / "Music"));
    // Docs is the only child left once the tree has been read again.
    ASSERT_TRUE(pumpUntil([&] { return !view.m_wndFolderTree.IsLoading() && top->childCount() == 1; }));

    // Open: the file goes to its program, also one whose name no one could
    // type here; a file gone meanwhile is reported.
    writeText(root / "Docs" / "q?:*.txt", "odd");
    // Opened after the odd file was written, so that the list includes it. IsValidPcName would
    // refuse its name, yet the commands on existing files must accept it.
    open(QStringLiteral("Docs"));
    // Stands in for the system's opener and records the paths in order.
    verdigo::test::FakeOpener opener;
    select({u"a.txt"});
    view.SendMessage(WM_LIST_DBLCLK, 0, 0);
    select({u"q?:*.txt"});
    view.SendMessage(WM_LIST_DBLCLK, 0, 0);
    fs::remove(root / "Docs" / "b.txt");
    // The file was removed behind the pane's back, so its row is still listed and can be selected.
    select({u"b.txt"});
    FakeMessageBox boxes({IDOK});
    view.SendMessage(WM_LIST_DBLCLK, 0, 0);
    EXPECT_EQ(boxes.shown.at(0).text, u"File not found.");
    // Only the two files that exist reached the opener; b.txt was stopped by the check before it.
    EXPECT_EQ(opener.opened,
        (std::vector<std::u16string>{(root / "Docs" / "a.txt").u16string(), (root / "Docs" / "q?:*.txt").u16string()}));
    // And it is deleted like any other.
    select({u"q?:*.txt"});
    boxes.expect(IDYES);
    view.SendMessage(WM_COMMAND, CDossolaView::kCmdListDelete, 0);
    // The first of the two boxes is "File not found." from above, the second the question.
    EXPECT_EQ(boxes.shown.size(), 2u) << "the question, no failure";
    EXPECT_FALSE(fs::exists(root / "Docs" / "q?:*.txt"));
}

TEST_F(PcCommandsTest, KeysOfTheListAndTheTree)
{
    open(QStringLiteral("Docs"));
    QTreeWidget* list = view.m_wndFileList.control();
    // The list control stays the same widget when the folder changes, so this pointer is used
    // throughout the test.
    list->setFocus();
    // Control with A selects every row, with C copies, with V pastes.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.SelectedRows().size(), 3u);
    select({u"a.txt"});
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    // Tells a copy from a cut.
    EXPECT_EQ(doc.m_bClipCopy, 1);
    EXPECT_EQ(doc.m_ClipNames, std::vector<std::u16string>{u"a.txt"});
    open(QStringLiteral("Music"));
    QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(listed(), std::vector<std::u16string>{u"a.txt"});
    // A letter without Control is the list's own (type-ahead), not a paste.
    fs::remove(root / "Music" / "a.txt");
    view.RefreshFileList();
    // The document still holds a.txt and Music is empty now, so a paste set off by mistake would
    // show up in the list.
    QTest::keyClick(list, Qt::Key_V);
    EXPECT_TRUE(listed().empty());

    // F5 reads the folder again, Delete asks before deleting, both only
    // with rows selected.
    open(QStringLiteral("Docs"));
    writeText(root / "Docs" / "new.txt", "n");
    QTest::keyClick(list, Qt::Key_F5);
    // new.txt was written after the list was read. Without a selection F5 leaves the old three
    // rows.
    EXPECT_EQ(listed().size(), 3u) << "nothing selected";
    select({u"a.txt"});
    QTest::keyClick(list, Qt::Key_F5);
    // The three files from SetUp and new.txt.
    EXPECT_EQ(listed().size(), 4u);
    select({u"new.txt"});
    {
        FakeMessageBox boxes({IDYES});
        QTest::keyClick(list, Qt::Key_Delete);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Are you sure you want to delete the selected file(s)?");
    }
    EXPECT_FALSE(fs::exists(root / "Docs" / "new.txt"));

    // In the tree: Delete on a top-level place does nothing; on a folder it
    // asks first. F5 reads the folders again.
    tree()->setFocus();
    tree()->setCurrentItem(top);
    {
        // No answer is queued because no box may open.
        FakeMessageBox boxes;
        QTest::keyClick(tree(), Qt::Key_Delete);
        EXPECT_TRUE(boxes.shown.empty());
    }
    open(QStringLiteral("Music"));
    {
        FakeMessageBox boxes({IDCANCEL});
        QTest::keyClick(tree(), Qt::Key_Delete);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(
            boxes.shown[0].text, u"Are you sure you want to delete this folder?\n" + (root / "Music").u16string());
    }
    EXPECT_TRUE(fs::is_directory(root / "Music"));
    fs::create_directories(root / "Later");
    tree()->setCurrentItem(top);
    QTest::keyClick(tree(), Qt::Key_F5);
    ASSERT_TRUE(pumpUntil([&] {
        // Refreshing the place rebuilds its item, and for a moment there may be none. top is
        // therefore fetched again on each pass, and it is tested before child(), which uses it.
        top = tree()->topLevelItemCount() ? tree()->topLevelItem(0) : nullptr;
        return !view.m_wndFolderTree.IsLoading() && top && top->isExpanded() && child(QStringLiteral("Later"));
    }));
    EXPECT_EQ(tree()->currentItem(), top) << "the place stays selected";

    // A folder's refresh, then at once the place's: the folder's parent goes
    // before the first refresh looks for the folder in it again.
    open(QStringLiteral("Music"));
    QTest::keyClick(tree(), Qt::Key_F5);
    // Making the place current right after the first F5, without pumping events, leaves that
    // refresh unfinished when the second one starts.
    tree()->setCurrentItem(tree()->topLevelItem(0));
    QTest::keyClick(tree(), Qt::Key_F5);
    ASSERT_TRUE(pumpUntil([&] {
        top = tree()->topLevelItemCount() ? tree()->topLevelItem(0) : nullptr;
        return !view.m_wndFolderTree.IsLoading() && top && tree()->currentItem() == top
            && child(QStringLiteral("Music"));
    }));
    // Lets anything left over from the first refresh run, so that the check below would catch a
    // late step that selects Music again.
    verdigo::test::pumpUntilIdle();
    EXPECT_EQ(view.m_strCurFolder, root.u16string() + u"/");
}

TEST_F(PcCommandsTest, CopyAndPasteWhileANameIsEditedAreTheEditBoxs)
{
    open(QStringLiteral("Docs"));
    select({u"b.txt"});
    view.SendMessage(WM_COMMAND, CDossolaView::kCmdListRename, 0);
    ASSERT_EQ(view.m_bListEditing, 1);
    // Qt's item views put their editors into the viewport, and the box exists only while a name is
    // being edited.
    auto* edit = view.m_wndFileList.control()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->maxLength(), 255);
    // setText cuts the text at maxLength, so 300 characters become 255.
    edit->setText(QString(300, QLatin1Char('x')));
    EXPECT_EQ(edit->text().size(), 255);

    edit->setText(QStringLiteral("report.txt"));
    // Selects the six characters of "report"; the copy must take just these and not the whole
    // name.
    edit->setSelection(0, 6);
    // Emptied first so that the text found afterwards can only come from this copy.
    QGuiApplication::clipboard()->clear();
    view.SendMessage(WM_COMMAND, ID_EDIT_COPY, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("report"));
    EXPECT_EQ(doc.m_bClipValid, 0) << "no files were copied";
    // Moving the cursor to the end also drops the selection, so the paste appends instead of
    // replacing "report".
    edit->setCursorPosition(edit->text().size());
    view.SendMessage(WM_COMMAND, CDossolaView::kCmdPaste, 0);
    EXPECT_EQ(edit->text(), QStringLiteral("report.txtreport"));
    // Neither the typed name nor the paste has touched the files while the edit is still open.
    EXPECT_EQ(listed(), (std::vector<std::u16string>{u"a.txt", u"b.txt", u"ro.txt"}));
    // Escape abandons the edit; the wait makes sure the pane has left the editing state before it
    // is torn down.
    QTest::keyClick(edit, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return view.m_bListEditing == 0; }));
}

} // namespace
