// The two panes together, from the PC side: the PC list's drag prepares
// the document and obeys the phone folder's selection limit; the PC pane
// takes only the panes' own drags (text and files from elsewhere are
// refused); PC files dropped on a tree folder are copied there, phone files
// dropped on a tree folder are downloaded into it. The PC view, the frame's
// active one, passes commands and the host's command query on to the
// handset pane when that is the pane the user worked in. The PC pane's
// context menus offer what the folder, the selection, the clipboard and the
// phone folder allow, and an upload first asks whether the phone folder
// takes the files.
#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/COleDataObject.h"
#include "compat/win/Modules.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/DragData.h"
#include "modules/Dossola/handset/MessageText.h"
#include "modules/Dossola/pc/CDossolaView.h"
#include "modules/Dossola/pc/PcFilesDrag.h"
#include "modules/Dossola/tests/ZipTestArchives.h"
#include "modules/Dossola/tests/support/FakeRelay.h"
#include "modules/Dossola/tests/support/MenuCatcher.h"
#include "modules/Dossola/tests/support/PaneLimits.h"
#include "modules/Dossola/view/CChildFrame.h"
#include "modules/Dossola/view/CHandSetView.h"
#include "modules/Dossola/view/HandsetMenus.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/OwnProcess.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

using namespace dossola;
using namespace dossola::test;
using verdigo::test::FakeMessageBox;
using verdigo::test::pumpUntil;
namespace fs = std::filesystem;

namespace {

// Sets up both panes on one document, with a scripted phone behind a relay and a scratch folder as
// the PC side, and then drives them by drops, commands, clicks and keys. The panes meet in the
// document: its active flags say which pane was worked in last, its upload and download flags
// steer the band's buttons, and its clipboard is shared. SetUp has to connect the phone and open
// the PC tree first, since the helpers look up rows and folders that exist only after those loads.
// Results are read from the disk, the phone's storage and the message boxes shown.
class PcDragTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Some tests publish phone records of their own, so the known limits are published anew
        // before each test, even when the one before left early.
        PublishPaneLimits();
        // The order matters to the tests: Card is the first child of the phone's root and Pics the
        // second, and they are fetched by those positions.
        storage.root.addFolder(u"Card").addFile(u"photo.jpg", "jpeg bytes");
        storage.root.addFolder(u"Pics").allowMask = 1u << 1; // pictures of one kind only
        root = fs::path(ScratchFolder("pc-drag"));
        fs::create_directories(root / "Docs");
        fs::create_directories(root / "Music");
        std::ofstream(root / "Docs" / "a.txt") << "alpha";
        std::ofstream(root / "Docs" / "b.txt") << "beta";
        doc.AddView(&pc);
        doc.AddView(&handset);
        handset.resize(760, 300);
        handset.OnInitialUpdate();
        handset.show();
        handset.SendMessage(modmsg::WM_ENGINE_CONNECT, 1, 0);
        // The phone's root arrives through the event loop after the connect message. An assertion
        // that fails here keeps the test's body from running with a null root folder.
        ASSERT_TRUE(pumpUntil([&] { return handset.Pane().m_pRootFolder != nullptr; }));
        pc.SetTreeRoot(root.u16string());
        pc.resize(760, 360);
        pc.OnInitialUpdate();
        pc.show();
        ASSERT_TRUE(pumpUntil([&] { return !pc.m_wndFolderTree.IsLoading(); }));
        top = pc.m_wndFolderTree.control()->topLevelItem(0);
        top->setExpanded(true);
        // Both conditions are needed: the tree may be idle before the expand has delivered Docs
        // and Music, and child() finds nothing until the two rows exist.
        ASSERT_TRUE(pumpUntil([&] { return !pc.m_wndFolderTree.IsLoading() && top->childCount() == 2; }));
        verdigo::test::pumpUntilIdle();
    }

    void TearDown() override
    {
        // The views leave the document while all three objects are still alive, before the members
        // are destroyed.
        doc.RemoveView(&pc);
        doc.RemoveView(&handset);
    }

    // Looks only at the top folder's direct children and gives null when none has that exact text,
    // so a caller can also use it to wait for a row to come back.
    QTreeWidgetItem* child(const QString& name)
    {
        for (int i = 0; i < top->childCount(); ++i)
            if (top->child(i)->text(0) == name)
                return top->child(i);
        return nullptr;
    }

    // An item's rectangle is in the coordinates of the tree's viewport, while the drop handlers
    // take points in the PC view, so the centre is mapped from one to the other. The row has to be
    // laid out and visible for the point to hit it.
    POINT pointOn(QTreeWidgetItem* item)
    {
        QTreeWidget* tree = pc.m_wndFolderTree.control();
        const QPoint at = tree->viewport()->mapTo(&pc, tree->visualItemRect(item).center());
        return POINT{at.x(), at.y()};
    }

    POINT pointOnList()
    {
        // A widget's geometry is already given in its parent's coordinates, so unlike a tree row
        // this needs no mapping.
        const QRect list = pc.m_wndFileList.widget()->geometry();
        return POINT{list.center().x(), list.center().y()};
    }

    // Docs shown on the PC side, the phone's Card chosen in the handset tree.
    CHandSetFolder* showDocsAndChooseCard()
    {
        pc.m_wndFolderTree.control()->setCurrentItem(child(QStringLiteral("Docs")));
        // The pointer belongs to the handset pane and comes from its present listing; a test that
        // makes the pane list its root again must not go on using it.
        CHandSetFolder* card = handset.Pane().m_pRootFolder->children.front();
        handset.m_wndTree.SelectItem(handset.ItemOf(card));
        verdigo::test::pumpUntilIdle();
        return card;
    }

    // The phone's file-manager flags, with limits that take small files.
    static void publishFmgrFlags(std::uint32_t flags)
    {
        // The record starts zeroed and gets only what small uploads need: files up to 1 << 20 =
        // 1,048,576 bytes, names of 64 characters and paths of 255. Left at zero, these limits
        // would get in the way of the flags under test.
        ME_CAPABILITY cap{};
        cap.nMaxFileSize = 1 << 20;
        cap.nMaxFileNameCLen = cap.nMaxFileNameWLen = 64;
        cap.nMaxPathLen = 255;
        cap.dwFmgrFlags = flags;
        commonry::publishCapability(cap, {});
        SetCacheModify(false);
    }

    // Docs read again with only name selected, the phone's folder chosen,
    // the PC pane the one worked in: ready for the band's upload.
    void chooseForUpload(CHandSetFolder* folder, const std::u16string& name)
    {
        // The callers write their file just before this, so the list has to be read again to have
        // a row for it.
        pc.RefreshFileList();
        handset.m_wndTree.SelectItem(handset.ItemOf(folder));
        verdigo::test::pumpUntilIdle();
        // Index -1 addresses every row at once. The third argument is the mask, so just the
        // selected bit is cleared and other states stay.
        pc.m_wndFileList.SetItemState(-1, 0, LVIS_SELECTED);
        for (int i = 0; i < pc.m_wndFileList.GetItemCount(); ++i)
            if (pc.m_wndFileList.GetItemText(i, 0) == name)
                pc.m_wndFileList.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
        // A failed assertion returns from this helper alone, not from the test. The callers
        // therefore ask HasFatalFailure() before they go on.
        ASSERT_EQ(pc.SelectedRows().size(), 1u);
        doc.PcClicked();
    }

    void selectAll()
    {
        for (int i = 0; i < pc.m_wndFileList.GetItemCount(); ++i)
            pc.m_wndFileList.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    }

    // The members are built in this order and destroyed in reverse: the relay and the storage
    // reference depend on the phone, and the two views go before the document they work on.
    ScriptedPhone scriptedPhone;
    ScriptedStorage& storage = scriptedPhone.storage;
    FakeRelay relay{scriptedPhone};
    fs::path root;
    CDossolaDoc doc;
    CDossolaView pc;
    CHandSetView handset;
    QTreeWidgetItem* top = nullptr;
};

TEST_F(PcDragTest, OnlyThePanesOwnDragsAreTaken)
{
    pc.m_wndFolderTree.control()->setCurrentItem(child(QStringLiteral("Docs")));
    std::unique_ptr<QMimeData> pcFiles(NewPcFilesMimeData(pc.m_strCurFolder));
    std::unique_ptr<QMimeData> phoneFiles(NewPhoneFilesMimeData({u"/Card", {u"photo.jpg"}}));
    QMimeData text, shellFiles;
    text.setText(QStringLiteral("a.txt"));
    shellFiles.setUrls({QUrl::fromLocalFile(QString::fromStdU16String((root / "Docs" / "a.txt").u16string()))});
    // The second argument says whether the drag began in this process. elsewhere carries the very
    // data of pcDrag with false, so its refusal shows that the right type alone is not enough.
    COleDataObject pcDrag(pcFiles.get(), true), phoneDrag(phoneFiles.get(), true), textDrag(&text, true),
        shellDrag(&shellFiles, true), elsewhere(pcFiles.get(), false);
    const struct
    {
        const char* what;
        COleDataObject* data;
        bool overTree;
        DROPEFFECT effect;
    } cases[] = {
        {"PC files over a tree folder", &pcDrag, true, DROPEFFECT_COPY},
        {"phone files over a tree folder", &phoneDrag, true, DROPEFFECT_COPY},
        {"phone files over the list", &phoneDrag, false, DROPEFFECT_COPY},
        {"text from another program", &textDrag, true, DROPEFFECT_NONE},
        {"files from the desktop", &shellDrag, true, DROPEFFECT_NONE},
        {"the PC list's type from another process", &elsewhere, false, DROPEFFECT_NONE},
    };
    QTreeWidgetItem* music = child(QStringLiteral("Music"));
    for (const auto& c : cases) {
        const POINT at = c.overTree ? pointOn(music) : pointOnList();
        EXPECT_EQ(pc.OnDragOver(c.data, 0, at), c.effect) << c.what;
        // The tree row is marked as the target only for an accepted drag over the tree; over the
        // list, or for a refused drag, there is none.
        EXPECT_EQ(pc.DropItem(), c.effect && c.overTree ? music : nullptr) << c.what;
        // Leaving has to drop the mark, otherwise one case's target would still be set when the
        // next begins.
        pc.OnDragLeave();
        EXPECT_EQ(pc.DropItem(), nullptr);
    }
    // A refused drop changes nothing, yet is taken.
    EXPECT_TRUE(pc.OnDrop(&textDrag, DROPEFFECT_COPY, pointOn(music)));
    EXPECT_TRUE(fs::is_empty(root / "Music"));
}

TEST_F(PcDragTest, PcFilesDroppedOnAFolderAreCopiedThere)
{
    pc.m_wndFolderTree.control()->setCurrentItem(child(QStringLiteral("Docs")));
    selectAll();
    // The drag's start keeps to the phone folder's limit.
    handset.Pane().m_pSelectedFolder = handset.Pane().m_pRootFolder;
    // The limit belongs to the phone folder that is selected, so the root is made that folder and
    // allows 1 file. With a.txt and b.txt selected the drag is refused, the box names the limit
    // and the rows are deselected.
    handset.Pane().m_pRootFolder->obj.nMaxULMultiSelObj = 1;
    {
        FakeMessageBox boxes({IDOK});
        EXPECT_FALSE(pc.PrepareDrag());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Maximum files to select: 1");
        EXPECT_TRUE(pc.SelectedRows().empty());
    }
    handset.Pane().m_pRootFolder->obj.nMaxULMultiSelObj = 0xFFFFFFFFu;
    // The refusal emptied the selection, so the two rows are chosen again before the second try.
    // The limit is now the largest 32-bit number, which lets two files through.
    selectAll();
    ASSERT_TRUE(pc.PrepareDrag());
    std::vector<std::u16string> dragged = doc.m_PCSelection;
    // The names are compared in sorted order, since the order in which the selection was collected
    // is not what is being checked.
    std::sort(dragged.begin(), dragged.end());
    EXPECT_EQ(dragged, (std::vector<std::u16string>{u"a.txt", u"b.txt"}));
    EXPECT_EQ(doc.m_bPCActive, 1);

    std::unique_ptr<QMimeData> pcFiles(NewPcFilesMimeData(pc.m_strCurFolder));
    COleDataObject pcDrag(pcFiles.get(), true);
    // A move is offered, yet the files are copied.
    EXPECT_TRUE(pc.OnDrop(&pcDrag, DROPEFFECT_MOVE, pointOn(child(QStringLiteral("Music")))));
    EXPECT_TRUE(fs::exists(root / "Music" / "a.txt"));
    EXPECT_TRUE(fs::exists(root / "Music" / "b.txt"));
    // The source has to survive: the drop was offered as a move, and a.txt missing from Docs would
    // mean it had been carried out as one.
    EXPECT_TRUE(fs::exists(root / "Docs" / "a.txt"));
    EXPECT_EQ(pc.DropItem(), nullptr);
}

TEST_F(PcDragTest, PhoneFilesDroppedOnAFolderComeDownIntoIt)
{
    pc.m_wndFolderTree.control()->setCurrentItem(child(QStringLiteral("Docs")));
    // The handset list's drag: its selection, in its own type.
    CHandSetFolder* card = handset.Pane().m_pRootFolder->children.front();
    handset.Pane().OpenFolder(card);
    handset.Pane().SelectRows({u"photo.jpg"});
    // The drag begins in the handset pane, so the flags say it was worked in last; after the drop
    // m_bHandsetActive has to be 0 again.
    doc.m_bHandsetActive = 1;
    doc.m_bPCActive = 0;
    std::unique_ptr<QMimeData> phoneFiles(NewPhoneFilesMimeData({u"/Card", {u"photo.jpg"}}));
    COleDataObject phoneDrag(phoneFiles.get(), true);
    // The answer has to be waiting before the drop, because the message at the end of the transfer
    // comes up inside OnDrop.
    FakeMessageBox boxes({IDOK});
    EXPECT_TRUE(pc.OnDrop(&phoneDrag, DROPEFFECT_COPY, pointOn(child(QStringLiteral("Music")))));
    // Dropping on a folder also makes it the PC pane's current one, written with a slash at the
    // end. Docs was current before, so a download that ignored the drop point would land there,
    // which the check for Docs/photo.jpg rules out.
    EXPECT_EQ(pc.m_strCurFolder, (root / "Music").u16string() + u"/");
    std::ifstream in(root / "Music" / "photo.jpg", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "jpeg bytes");
    EXPECT_FALSE(fs::exists(root / "Docs" / "photo.jpg"));
    EXPECT_EQ(doc.m_bHandsetActive, 0);
    verdigo::test::grab(&pc, "downloaded");
}

TEST_F(PcDragTest, CommandsReachThePaneTheUserWorkedIn)
{
    pc.m_wndFolderTree.control()->setCurrentItem(child(QStringLiteral("Docs")));
    CHandSetFolder* card = handset.Pane().m_pRootFolder->children.front();
    handset.Pane().OpenFolder(card);
    verdigo::test::pumpUntilIdle();
    ASSERT_EQ(handset.m_wndList.GetItemCount(), 1);
    handset.m_wndList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    handset.Pane().SelectRows({u"photo.jpg"});
    // SendMessage returns after the handler has run, so a pointer to the local ui may travel in
    // the LPARAM. An empty result means that nobody answered the query, which is different from
    // false, an answer that greys the command.
    const auto query = [&](UINT id) {
        CCmdUI ui(id);
        pc.SendMessage(modmsg::WM_QUERY_CMD_UI, id, reinterpret_cast<LPARAM>(&ui));
        return ui.enabled;
    };
    // The PC side: no rows selected, so "delete" (8) is grey; an unknown id
    // gets no answer.
    doc.m_bHandsetActive = 0;
    EXPECT_EQ(query(8), std::optional<bool>(false));
    EXPECT_EQ(query(0x40000), std::optional<bool>(true));
    EXPECT_EQ(query(77), std::nullopt);
    // While a name is edited in either control every command is grey.
    for (int* editing : {&pc.m_bListEditing, &pc.m_bTreeEditing}) {
        *editing = 1;
        EXPECT_EQ(query(0x40000), std::optional<bool>(false));
        EXPECT_EQ(query(77), std::optional<bool>(false));
        *editing = 0;
    }
    // The handset side: its selected row answers.
    doc.m_bHandsetActive = 1;
    EXPECT_EQ(query(16), std::optional<bool>(true));

    // The host's cut goes to the pane worked in last.
    pc.SendMessage(WM_COMMAND, ID_EDIT_CUT, 0);
    EXPECT_EQ(doc.m_listHandsetClip.size(), 1u);
    EXPECT_TRUE(doc.m_ClipNames.empty());
    doc.m_bHandsetActive = 0;
    pc.m_wndFileList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    pc.SendMessage(WM_COMMAND, ID_EDIT_CUT, 0);
    EXPECT_EQ(doc.m_ClipNames.size(), 1u);
    EXPECT_TRUE(doc.m_listHandsetClip.empty());

    // A command only the handset pane knows reaches it from the PC view:
    // its download puts the phone's selection into the PC folder.
    doc.m_strPCFolder = pc.m_strCurFolder;
    FakeMessageBox boxes({IDOK});
    // m_bHandsetActive is 0 at this point, so the command gets to the handset pane because the PC
    // view has no use for it, not because of the flag.
    pc.SendMessage(WM_COMMAND, kCmdDownload, 0);
    EXPECT_TRUE(fs::exists(root / "Docs" / "photo.jpg"));
}

// The band's buttons: their states follow the panes at idle (the handset
// pane's hidden download button with them), and a click moves the
// selection: up into the phone's current folder, down into the PC folder.
TEST_F(PcDragTest, TheBandsButtonsFollowThePanesAndMoveTheSelection)
{
    pc.m_wndFolderTree.control()->setCurrentItem(child(QStringLiteral("Docs")));
    CHandSetFolder* card = handset.Pane().m_pRootFolder->children.front();
    handset.Pane().OpenFolder(card);
    verdigo::test::pumpUntilIdle();
    ASSERT_EQ(handset.m_wndList.GetItemCount(), 1);
    // The idle message is handled before SendMessage returns, so the buttons can be read right
    // after it. The pair holds upload first, download second.
    const auto idle = [&] {
        pc.SendMessage(WM_IDLEUPDATECMDUI, 0, 0);
        return std::pair{pc.m_btnUpload.widget()->isEnabled(), pc.m_btnDownload.widget()->isEnabled()};
    };
    // Upload needs three things together: selected PC rows, the document's upload flag and a
    // current phone folder other than the root. Download needs a selected phone row and the
    // download flag. The cases take these away one at a time; a null folder stands for the phone's
    // root.
    const struct
    {
        const char* what;
        bool pcRows, phoneRow;
        int uploadEnabled, downloadEnabled;
        CHandSetFolder* current;
        bool upload, download;
    } cases[] = {
        {"nothing selected", false, false, 1, 1, card, false, false},
        {"PC rows after a click in the PC pane", true, false, 1, 0, card, true, false},
        {"PC rows, the handset pane worked in last", true, false, 0, 1, card, false, false},
        {"PC rows over the phone's root", true, false, 1, 0, nullptr, false, false},
        {"a phone row after a click in the handset pane", false, true, 0, 1, card, false, true},
        {"a phone row, the PC pane worked in last", false, true, 1, 0, card, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pc.m_wndFileList.SetItemState(-1, 0, LVIS_SELECTED);
        if (c.pcRows)
            selectAll();
        // With the selected bit as the mask, a state of 0 clears the row and LVIS_SELECTED sets
        // it, so nothing carries over from the case before.
        handset.m_wndList.SetItemState(0, c.phoneRow ? LVIS_SELECTED : 0, LVIS_SELECTED);
        doc.m_bUploadEnabled = c.uploadEnabled;
        doc.m_bDownloadEnabled = c.downloadEnabled;
        handset.Pane().m_pCurFolder = c.current ? c.current : handset.Pane().m_pRootFolder;
        EXPECT_EQ(idle(), std::pair(c.upload, c.download));
        // The handset pane's own button has to agree with the band's, although the idle message
        // went to the PC view.
        EXPECT_EQ(handset.m_btnDownload.widget()->isEnabled(), c.download);
    }

    // Up: a.txt and b.txt go into Card, with the success message.
    handset.Pane().m_pCurFolder = card;
    // The last case left the phone's row selected and the PC rows cleared, so both are turned
    // round before the upload.
    handset.m_wndList.SetItemState(0, 0, LVIS_SELECTED);
    selectAll();
    doc.m_bUploadEnabled = 1;
    ASSERT_EQ(idle().first, true);
    {
        FakeMessageBox boxes({IDOK});
        QTest::mouseClick(pc.m_btnUpload.widget(), Qt::LeftButton);
        // Two files go up in one transfer, and there is one message for both.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Upload to handset successfully!");
    }
    EXPECT_TRUE(relay.WithStorage(
        [](ScriptedStorage& s) { return s.Find(u"/Card/a.txt") != nullptr && s.Find(u"/Card/b.txt") != nullptr; }));
    EXPECT_TRUE(pc.SelectedRows().empty());

    // Down: the phone's selected row comes into Music.
    pc.m_wndFolderTree.control()->setCurrentItem(child(QStringLiteral("Music")));
    // Card now holds a.txt and b.txt besides the photo, so it is opened again and the row is
    // searched by name; row 0 need not be photo.jpg any more.
    handset.Pane().OpenFolder(card);
    verdigo::test::pumpUntilIdle();
    for (int i = 0; i < handset.m_wndList.GetItemCount(); ++i)
        if (handset.m_wndList.GetItemText(i, 0) == u"photo.jpg")
            handset.m_wndList.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    doc.m_bDownloadEnabled = 1;
    ASSERT_EQ(idle().second, true);
    {
        FakeMessageBox boxes({IDOK});
        QTest::mouseClick(pc.m_btnDownload.widget(), Qt::LeftButton);
    }
    std::ifstream in(root / "Music" / "photo.jpg", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "jpeg bytes");

    // The PC list shows what came down into the folder it shows, whichever
    // pane started the download.
    const auto pcListed = [&](const std::u16string& name) {
        for (int i = 0; i < pc.m_wndFileList.GetItemCount(); ++i)
            if (pc.m_wndFileList.GetItemText(i, 0) == name)
                return true;
        return false;
    };
    EXPECT_TRUE(pcListed(u"photo.jpg")) << "after the band's download";
    pc.m_wndFolderTree.control()->setCurrentItem(child(QStringLiteral("Docs")));
    verdigo::test::pumpUntilIdle();
    // Shows that Docs has no such row yet, so finding one later can only come from the second
    // download.
    ASSERT_FALSE(pcListed(u"photo.jpg"));
    handset.Pane().OpenFolder(card);
    verdigo::test::pumpUntilIdle();
    for (int i = 0; i < handset.m_wndList.GetItemCount(); ++i)
        handset.m_wndList.SetItemState(
            i, handset.m_wndList.GetItemText(i, 0) == u"photo.jpg" ? LVIS_SELECTED : 0, LVIS_SELECTED);
    {
        FakeMessageBox boxes({IDOK});
        // This time the command goes to the handset view itself, and the PC list still has to show
        // the new file without being told to refresh.
        handset.SendMessage(WM_COMMAND, kCmdDownload, 0);
    }
    EXPECT_TRUE(fs::exists(root / "Docs" / "photo.jpg"));
    EXPECT_TRUE(pcListed(u"photo.jpg")) << "after the handset pane's download";
}

// The menus' entries, by command, for the states that decide them.
TEST(PcMenus, WhatTheTreeAndTheListOffer)
{
    const MenuEntry newFolder{CDossolaView::kCmdTreeNew, 13054}, removeFolder{CDossolaView::kCmdTreeDelete, 13052},
        renameFolder{CDossolaView::kCmdTreeRename, 13053, true}, paste{CDossolaView::kCmdPaste, 13058, true},
        refreshTree{CDossolaView::kCmdRefreshTree, 13057};
    // Each case changes the writable folder's state and names what that costs or adds: something
    // to paste adds Paste, a user's place and a read-only folder lose Delete and Rename, and a
    // folder with a shortcut loses New. A folder that is not on disk keeps just Refresh, even with
    // something to paste.
    const struct
    {
        const char* what;
        PcTreeMenuState state;
        std::vector<MenuEntry> entries;
    } trees[] = {
        {"a writable folder", {true, false, false, true, true, false},
            {newFolder, removeFolder, renameFolder, refreshTree}},
        {"with something to paste", {true, false, false, true, true, true},
            {newFolder, removeFolder, renameFolder, paste, refreshTree}},
        {"one of the user's places", {true, false, true, true, true, true}, {newFolder, paste, refreshTree}},
        {"a read-only folder", {true, false, false, true, false, false}, {newFolder, refreshTree}},
        {"a folder shortcut's folder", {true, true, false, true, true, false},
            {removeFolder, renameFolder, refreshTree}},
        {"no folder on disk", {false, false, false, false, false, true}, {refreshTree}},
    };
    for (const auto& t : trees)
        EXPECT_EQ(PcTreeMenuEntries(t.state), t.entries) << t.what;

    const MenuEntry upload{CDossolaView::kCmdUpload, 13050, true}, copy{CDossolaView::kCmdCopy, 13056},
        cut{CDossolaView::kCmdCut, 13059}, removeFiles{CDossolaView::kCmdListDelete, 13052},
        renameFile{CDossolaView::kCmdListRename, 13053, true}, refreshList{CDossolaView::kCmdRefreshList, 13057};
    // The first value is the number of selected rows. Rename needs exactly one, while Copy, Cut
    // and Delete need at least one. Upload also needs a phone, a chosen folder other than its
    // root, and that folder listed. Paste needs a PC folder to go into but no selected row.
    const struct
    {
        const char* what;
        PcListMenuState state;
        std::vector<MenuEntry> entries;
    } lists[] = {
        {"nothing selected", {0, true, false, true, false, true}, {refreshList}},
        {"nothing selected, something to paste", {0, true, true, true, false, true}, {paste, refreshList}},
        {"one row", {1, true, false, true, false, true}, {upload, copy, cut, removeFiles, renameFile, refreshList}},
        {"two rows and something to paste", {2, true, true, true, false, true},
            {upload, copy, cut, paste, removeFiles, refreshList}},
        {"no phone", {1, true, false, false, false, true}, {copy, cut, removeFiles, renameFile, refreshList}},
        {"the phone's root chosen", {1, true, false, true, true, true},
            {copy, cut, removeFiles, renameFile, refreshList}},
        {"a phone folder not listed", {1, true, false, true, false, false},
            {copy, cut, removeFiles, renameFile, refreshList}},
        {"no PC folder: nothing to paste into", {0, false, true, true, false, true}, {refreshList}},
    };
    for (const auto& l : lists)
        EXPECT_EQ(PcListMenuEntries(l.state), l.entries) << l.what;
}

TEST_F(PcDragTest, TheMenusFollowTheFolderTheSelectionAndThePhoneFolder)
{
    QTreeWidget* tree = pc.m_wndFolderTree.control();
    QTreeWidgetItem* docs = child(QStringLiteral("Docs"));
    QTreeWidgetItem* music = child(QStringLiteral("Music"));
    // The file holds a plain word and no real link data, so the ending of its name is what makes
    // it a shortcut here.
    std::ofstream(root / "Music" / "target.lnk") << "shortcut";
    using V = CDossolaView;
    // The read-only case uses Music, which still holds target.lnk. The shortcut takes New away and
    // the missing write permission takes Delete and Rename, which leaves Refresh alone.
    const struct
    {
        const char* what;
        QTreeWidgetItem* item;
        bool clip, readOnly;
        std::vector<UINT> offered;
    } trees[] = {
        {"the top folder", top, false, false, {V::kCmdTreeNew, V::kCmdRefreshTree}},
        {"a folder", docs, false, false, {V::kCmdTreeNew, V::kCmdTreeDelete, V::kCmdTreeRename, V::kCmdRefreshTree}},
        {"a folder, something to paste", docs, true, false,
            {V::kCmdTreeNew, V::kCmdTreeDelete, V::kCmdTreeRename, V::kCmdPaste, V::kCmdRefreshTree}},
        {"a folder holding only a shortcut", music, false, false,
            {V::kCmdTreeDelete, V::kCmdTreeRename, V::kCmdRefreshTree}},
        {"a read-only folder", music, false, true, {V::kCmdRefreshTree}},
    };
    MenuCatcher menus;
    for (const auto& t : trees) {
        SCOPED_TRACE(t.what);
        // No folder is current and the handset is marked active before the menu opens, so the
        // checks below can hold only if opening the menu itself chose the folder and switched the
        // panes.
        tree->setCurrentItem(nullptr);
        doc.HandsetClicked();
        doc.m_bClipValid = t.clip;
        const fs::perms was = fs::status(root / "Music").permissions();
        // The write bits are removed for owner, group and others alike, just while the menu is
        // built. They are put back straight after it, because the next case and the later removal
        // of the folder need them.
        if (t.readOnly)
            fs::permissions(root / "Music", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
        pc.ShowTreeMenu(t.item, QPoint(10, 10));
        fs::permissions(root / "Music", was);
        EXPECT_EQ(menus.offered, t.offered);
        EXPECT_EQ(tree->currentItem(), t.item) << "the right-clicked folder is chosen";
        EXPECT_EQ(std::tuple(doc.m_bPCActive, doc.m_bHandsetActive, doc.m_bUploadEnabled), std::tuple(1, 0, 1));
    }

    tree->setCurrentItem(docs);
    CHandSetFolder* card = handset.Pane().m_pRootFolder->children.front();
    // The cases are run against the real panes, so each state has to be produced: rows by
    // selecting in the list, the phone folder through the handset tree, and a folder that is not
    // listed by a permission of 0x00 in place of 0x1F.
    const struct
    {
        const char* what;
        int rows;
        bool clip;
        CHandSetFolder* phoneFolder; // chosen in the handset tree; null: its root
        std::uint32_t phonePermission;
        std::vector<UINT> offered;
    } lists[] = {
        {"nothing selected", 0, false, card, 0x1F, {V::kCmdRefreshList}},
        {"nothing selected, something to paste", 0, true, card, 0x1F, {V::kCmdPaste, V::kCmdRefreshList}},
        {"one row", 1, false, card, 0x1F,
            {V::kCmdUpload, V::kCmdCopy, V::kCmdCut, V::kCmdListDelete, V::kCmdListRename, V::kCmdRefreshList}},
        {"two rows, something to paste", 2, true, card, 0x1F,
            {V::kCmdUpload, V::kCmdCopy, V::kCmdCut, V::kCmdPaste, V::kCmdListDelete, V::kCmdRefreshList}},
        {"the phone's root chosen", 1, false, nullptr, 0x1F,
            {V::kCmdCopy, V::kCmdCut, V::kCmdListDelete, V::kCmdListRename, V::kCmdRefreshList}},
        {"a phone folder that is not listed", 1, false, card, 0x00,
            {V::kCmdCopy, V::kCmdCut, V::kCmdListDelete, V::kCmdListRename, V::kCmdRefreshList}},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.what);
        handset.m_wndTree.SelectItem(handset.ItemOf(l.phoneFolder ? l.phoneFolder : handset.Pane().m_pRootFolder));
        verdigo::test::pumpUntilIdle();
        // Selects whatever rows the phone folder shows, the photo in Card's case, so that the
        // check for a cleared selection has something to clear.
        handset.m_wndList.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
        // Set after the folder was chosen and its loading has settled, so the listing itself ran
        // with the full permission. The folder object is shared by the cases, hence the return to
        // 0x1F as soon as the menu was shown.
        card->obj.dwPermission = l.phonePermission;
        pc.m_wndFileList.SetItemState(-1, 0, LVIS_SELECTED);
        for (int i = 0; i < l.rows; ++i)
            pc.m_wndFileList.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
        doc.HandsetClicked();
        doc.m_bClipValid = l.clip;
        pc.ShowListMenu(QPoint(10, 10));
        card->obj.dwPermission = 0x1F;
        EXPECT_EQ(menus.offered, l.offered);
        EXPECT_EQ(std::tuple(doc.m_bPCActive, doc.m_bHandsetActive, doc.m_bUploadEnabled), std::tuple(1, 0, 1));
        handset.SyncSelection();
        EXPECT_TRUE(handset.Pane().SelectedRows().empty()) << "the handset's selection is cleared";
    }
}

// A click in the PC pane makes it the pane worked in: uploads on,
// downloads off; a click in the list clears the handset's selection, a
// click in the tree the PC list's.
TEST_F(PcDragTest, AClickInThePcPaneMakesItThePaneWorkedIn)
{
    QTreeWidget* tree = pc.m_wndFolderTree.control();
    showDocsAndChooseCard();
    // The test needs the Qt widget behind the list control to find out where a row is drawn; the
    // null check guards the cast.
    auto* list = qobject_cast<QTreeWidget*>(pc.m_wndFileList.widget());
    ASSERT_NE(list, nullptr);
    const auto flags = [&] {
        return std::tuple(doc.m_bPCActive, doc.m_bHandsetActive, doc.m_bUploadEnabled, doc.m_bDownloadEnabled);
    };

    // The start is the opposite of what is expected: a phone row selected and the handset marked
    // as worked in last.
    handset.m_wndList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    doc.HandsetClicked();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
    EXPECT_EQ(flags(), std::tuple(1, 0, 1, 0));
    handset.SyncSelection();
    EXPECT_TRUE(handset.Pane().SelectedRows().empty());
    EXPECT_EQ(pc.SelectedRows(), std::vector<int>{0});

    // The folder shown already: the list is not read again, its rows lose
    // their selection all the same.
    doc.HandsetClicked();
    // The click goes to the folder that is current already, so no change of folder can be the
    // reason why the PC rows lose their selection.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->currentItem()).center());
    ASSERT_EQ(pc.m_wndFileList.GetItemCount(), 2);
    EXPECT_EQ(flags(), std::tuple(1, 0, 1, 0));
    EXPECT_TRUE(pc.SelectedRows().empty());
}

// A real right click: press, release and the context-menu event, at the
// point of a row.
void rightClick(QAbstractItemView* view, QPoint at)
{
    QWidget* port = view->viewport();
    QTest::mousePress(port, Qt::RightButton, {}, at);
    QTest::mouseRelease(port, Qt::RightButton, {}, at);
    // QTest's press and release do not bring up a context menu by themselves, so that event is
    // sent by hand. The pointer is moved along, so that code asking for the cursor's position gets
    // the same point as code reading the event.
    QCursor::setPos(port->mapToGlobal(at));
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, port->mapToGlobal(at));
    QCoreApplication::sendEvent(port, &event);
}

// Catches the menu the click opens, keeps what it offers, grabs it and
// clicks the entry with that text.
std::unique_ptr<verdigo::test::ModalWatch> chooseFromMenu(
    const QString& entry, const std::string& grabName, QStringList& offered)
{
    // The menu opens after this function has returned, so the text and the picture's name are
    // copied into the lambda while offered is a reference. The caller must declare that list
    // before the watch and keep the returned watch alive until the menu was handled. Texts are
    // appended, so each call needs an empty list.
    return verdigo::test::whenModalShows([&offered, entry, grabName](QWidget* shown) {
        auto* menu = qobject_cast<QMenu*>(shown);
        if (!menu)
            return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            offered << action->text();
            if (action->text() == entry)
                chosen = action;
        }
        verdigo::test::grab(menu, grabName);
        // With no matching entry the menu is closed instead, since an open one would hold its
        // modal loop for good. A caller that just wants to read the entries passes an empty text.
        if (!chosen) {
            menu->close();
            return;
        }
        // A real click on the entry's rectangle runs the whole path from the mouse to the command,
        // which calling the action directly would skip.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    });
}

TEST_F(PcDragTest, ARightClickChoosesTheRowAndTheMenusEntryRuns)
{
    QTreeWidget* tree = pc.m_wndFolderTree.control();
    QTreeWidgetItem* music = child(QStringLiteral("Music"));
    tree->setCurrentItem(child(QStringLiteral("Docs")));
    doc.HandsetClicked();
    {
        // The tree: the folder under the cursor is chosen, then deleted.
        QStringList offered;
        FakeMessageBox boxes({IDOK});
        // The watch has to stand before the click, because the menu may run its own loop inside
        // the call that opens it.
        auto watch = chooseFromMenu(QStringLiteral("&Delete"), "tree-menu", offered);
        rightClick(tree, tree->visualItemRect(music).center());
        // The folder's disappearance from the disk is the signal that the menu, the question and
        // the delete are through, and the checks on the texts can follow.
        ASSERT_TRUE(pumpUntil([&] { return !fs::exists(root / "Music"); }));
        EXPECT_EQ(offered,
            QStringList({QStringLiteral("&New"), QStringLiteral("&Delete"), QStringLiteral("&Rename"),
                QStringLiteral("Refresh &folder")}));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, LoadText(13011) + (root / "Music").u16string());
        EXPECT_EQ(doc.m_bPCActive, 1);
    }
    // The list: the row under the cursor is chosen and goes up into the
    // phone folder chosen in the handset tree.
    ASSERT_TRUE(pumpUntil([&] { return !pc.m_wndFolderTree.IsLoading() && child(QStringLiteral("Docs")); }));
    showDocsAndChooseCard();
    auto* list = qobject_cast<QTreeWidget*>(pc.m_wndFileList.widget());
    ASSERT_NE(list, nullptr);
    // Docs holds two files, so if b.txt is not in row 0 it has to be in row 1; the assertion after
    // this confirms it.
    const int b = pc.m_wndFileList.GetItemText(0, 0) == u"b.txt" ? 0 : 1;
    ASSERT_EQ(pc.m_wndFileList.GetItemText(b, 0), u"b.txt");
    {
        // A right click on one of several selected rows keeps them all.
        selectAll();
        QStringList offered;
        auto watch = chooseFromMenu(QString(), "list-menu-two-rows", offered);
        rightClick(list, list->visualItemRect(list->topLevelItem(b)).center());
        verdigo::test::pumpUntilIdle();
        EXPECT_EQ(pc.SelectedRows().size(), 2u);
        EXPECT_FALSE(offered.contains(QStringLiteral("&Rename")));
        EXPECT_TRUE(offered.contains(QStringLiteral("&Upload to Handset")));
    }
    // Nothing is selected and the handset is active again, so the right click alone has to choose
    // b.txt and make the PC pane the active one.
    pc.m_wndFileList.SetItemState(-1, 0, LVIS_SELECTED);
    doc.HandsetClicked();
    QStringList offered;
    FakeMessageBox boxes({IDOK});
    {
        auto watch = chooseFromMenu(QStringLiteral("&Upload to Handset"), "list-menu", offered);
        rightClick(list, list->visualItemRect(list->topLevelItem(b)).center());
        ASSERT_TRUE(pumpUntil([&] { return boxes.shown.size() == 1; }));
    }
    EXPECT_EQ(offered,
        QStringList({QStringLiteral("&Upload to Handset"), QStringLiteral("&Copy"), QStringLiteral("C&ut"),
            QStringLiteral("&Delete"), QStringLiteral("&Rename"), QStringLiteral("Refresh &folder")}));
    EXPECT_EQ(boxes.shown[0].text, u"Upload to handset successfully!");
    // a.txt has to be missing from Card: the row under the cursor went up, not the pair selected a
    // moment ago.
    EXPECT_TRUE(relay.WithStorage(
        [](ScriptedStorage& s) { return s.Find(u"/Card/b.txt") != nullptr && s.Find(u"/Card/a.txt") == nullptr; }));
    EXPECT_TRUE(pc.SelectedRows().empty());
}

// Before an upload the PC pane asks whether the chosen phone folder takes
// the files; a refusal lets the user go on only when the phone's warning
// mask has its crash bit (or the phone says nothing of it).
TEST_F(PcDragTest, AnUploadTheFolderRefusesGoesOnlyAsThePhonesWarningMaskAllows)
{
    // An absent mask leaves the file manager's record out of the tables altogether. That is not
    // the same as a mask of 0: without a record the upload may go on, while a 0 stops it.
    const auto publish = [](std::optional<std::uint32_t> warningMask) {
        ME_CAPABILITY cap{};
        cap.nMaxFileSize = 1 << 20;
        cap.nMaxFileNameCLen = cap.nMaxFileNameWLen = 64;
        cap.nMaxPathLen = 255;
        commonry::CapabilityTables tables;
        if (warningMask) {
            FMGR_CAP_INFO info{};
            info.dwWarningMask = *warningMask;
            tables.fileManager = info;
        }
        commonry::publishCapability(cap, tables);
        SetCacheModify(false);
    };
    const std::u16string ok = u"Upload to handset successfully!";
    const std::u16string one = LoadText(13044), several = LoadText(13045), crash = LoadText(13130);
    CHandSetFolder* card = handset.Pane().m_pRootFolder->children.front();
    CHandSetFolder* pics = handset.Pane().m_pRootFolder->children.at(1);
    // The texts tell how far each upload got. For c5.txt the mask 4 has the crash bit, so the
    // refusal is followed by the crash question and, after OK, by the success message: three boxes
    // with three answers. c6.txt answers that question with Cancel and ends after two. A mask of 0
    // ends after the refusal, and an unknown record goes from the refusal straight to success.
    const struct
    {
        const char* what;
        CHandSetFolder* folder;
        std::vector<std::u16string> files;
        std::optional<std::uint32_t> warningMask;
        std::deque<int> answers;
        std::vector<std::u16string> texts;
        bool sent;
    } cases[] = {
        {"a folder that takes the type", card, {u"c1.txt"}, 0, {IDOK}, {ok}, true},
        {"refused, no warning bit", pics, {u"c2.txt"}, 0, {IDOK}, {one}, false},
        {"refused, several files", pics, {u"c3.txt", u"c4.txt"}, 0, {IDOK}, {several}, false},
        {"refused, the crash bit, the user goes on", pics, {u"c5.txt"}, 4, {IDOK, IDOK, IDOK}, {one, crash, ok}, true},
        {"refused, the crash bit, the user cancels", pics, {u"c6.txt"}, 4, {IDOK, IDCANCEL}, {one, crash}, false},
        {"refused, the phone's record unknown", pics, {u"c7.txt"}, std::nullopt, {IDOK, IDOK}, {one, ok}, true},
    };
    pc.m_wndFolderTree.control()->setCurrentItem(child(QStringLiteral("Docs")));
    // Each case has file names of its own, so a file sent by an earlier case cannot pass for the
    // one being checked. They are written up front and one refresh brings them into the list.
    for (const auto& c : cases)
        for (const std::u16string& name : c.files)
            std::ofstream(root / "Docs" / fs::path(name)) << "text";
    pc.RefreshFileList();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        publish(c.warningMask);
        handset.m_wndTree.SelectItem(handset.ItemOf(c.folder));
        verdigo::test::pumpUntilIdle();
        pc.m_wndFileList.SetItemState(-1, 0, LVIS_SELECTED);
        for (int i = 0; i < pc.m_wndFileList.GetItemCount(); ++i)
            if (std::ranges::count(c.files, pc.m_wndFileList.GetItemText(i, 0)))
                pc.m_wndFileList.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
        // Guards the loop above: a name missing from the list would leave fewer rows selected and
        // change which refusal text is due.
        ASSERT_EQ(pc.SelectedRows().size(), c.files.size());
        doc.PcClicked();
        // Set by hand just before the command, so that the 0 found afterwards is the upload's
        // doing, in refused cases as well as sent ones.
        doc.m_bClipValid = 1;
        {
            FakeMessageBox boxes(c.answers);
            pc.SendMessage(WM_COMMAND, CDossolaView::kCmdUpload, 0);
            std::vector<std::u16string> texts;
            for (const auto& box : boxes.shown)
                texts.push_back(box.text);
            EXPECT_EQ(texts, c.texts);
        }
        // The phone's path is built from the folder's own name, for example "/Pics/" and then
        // "/Pics/c5.txt".
        const std::u16string phoneFolder = u"/" + c.folder->obj.strName + u"/";
        for (const std::u16string& name : c.files)
            EXPECT_EQ(
                relay.WithStorage([&](ScriptedStorage& s) { return s.Find(phoneFolder + name) != nullptr; }), c.sent)
                << std::string(name.begin(), name.end());
        EXPECT_TRUE(pc.SelectedRows().empty());
        EXPECT_EQ(doc.m_bClipValid, 0) << "the clipboard is dropped either way";
    }
    PublishPaneLimits();
}

// After an upload from the PC pane the phone folder is read again when the
// phone asks for it, and the success text carries the file manager's
// reminder when the message-text library has one.
TEST_F(PcDragTest, AnUploadEndsWithTheRefreshThePhoneAsksForAndTheReminder)
{
    const std::u16string ok = u"Upload to handset successfully!";
    // The bit 0x10000 alone asks for the refresh: 0x10000 | 0x2 | 0x8 still does, 0x2 | 0x8 does
    // not.
    const struct
    {
        const char* what;
        std::uint32_t flags;
        bool refreshed;
    } cases[] = {
        {"no flags", 0, false},
        {"the refresh flag", 0x10000, true},
        {"the refresh flag among others", 0x10000 | 0x2 | 0x8, true},
        {"other flags only", 0x2 | 0x8, false},
    };
    CHandSetFolder* card = showDocsAndChooseCard();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        publishFmgrFlags(c.flags);
        // The reminder comes from the message-text library when one is
        // loaded (a library once loaded stays for the whole program, so this
        // test takes whichever state it finds).
        const std::u16string reminder = GetRemindMessage(ACTION_FILEMGR, ACTION_AFTER_UPDATE, 0);
        // A file the phone made on its own shows only when the folder is read
        // again.
        const std::u16string upName = u"up" + std::u16string(1, char16_t(u'0' + n)) + u".txt";
        // The counter moves on here and not in the line for upName, so both names of a case get
        // the same digit, up0.txt and own0.txt first. One character holds the digit, so this works
        // for up to ten cases.
        const std::u16string extra = u"own" + std::u16string(1, char16_t(u'0' + n++)) + u".txt";
        std::ofstream(root / "Docs" / fs::path(upName)) << "up";
        // The file is put straight into the phone's storage, behind the handset pane's back. Card
        // is chosen already, and the cases without a refresh show that choosing it again does not
        // read it again.
        relay.WithStorage([&](ScriptedStorage& s) {
            s.Find(u"/Card")->addFile(extra, "made by the phone");
            return true;
        });
        chooseForUpload(card, upName);
        if (HasFatalFailure())
            return;
        {
            FakeMessageBox boxes({IDOK});
            pc.SendMessage(WM_COMMAND, CDossolaView::kCmdUpload, 0);
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, reminder.empty() ? ok : ok + u"\n\n" + reminder);
        }
        verdigo::test::pumpUntilIdle();
        bool listed = false;
        // Looks for this case's own file only; those of earlier cases may have come into the list
        // with a later refresh.
        for (int i = 0; i < handset.m_wndList.GetItemCount(); ++i)
            listed = listed || handset.m_wndList.GetItemText(i, 0) == extra;
        EXPECT_EQ(listed, c.refreshed);
    }
    PublishPaneLimits();
}

// The reminder that new settings take effect when the phone restarts ends
// the success message only of uploads into folders whose changes need a
// restart (the phone says so of every update, or the folder's check flags
// do); the restart note comes before those uploads. The reminder texts
// come from the message-text library, which stays loaded once loaded: the
// case runs in a process of its own.
TEST_F(PcDragTest, TheRestartReminderEndsOnlyUploadsThatNeedARestart)
{
    // True means that the case has been run in a process of its own and this one has nothing left
    // to do. The lines below run in that other process, where loading the library cannot affect
    // other tests.
    if (verdigo::test::ranInOwnProcess())
        return;
    HINSTANCE texts = LoadLibraryW(u"Notewell");
    ASSERT_NE(texts, nullptr);
    const std::u16string reminder = GetRemindMessage(ACTION_FILEMGR, ACTION_AFTER_UPDATE, 0);
    // Without a reminder the last comparison would expect an empty addition and prove nothing, so
    // the test stops here.
    ASSERT_FALSE(reminder.empty()) << "the library has the after-update reminder";
    const std::u16string ok = u"Upload to handset successfully!";
    // Two sources ask for a restart: 0x40000 in the phone's flags or 0x04 in the folder's check
    // flags. The case with 0x01 | 0x02 = 0x03 lacks that bit and goes up without a note.
    const struct
    {
        const char* what;
        std::uint32_t flags, checkFlags;
        bool restarts;
    } cases[] = {
        {"a plain folder", 0, 0, false},
        {"other check flags", 0, 0x01 | 0x02, false},
        {"the phone restarts after every update", 0x40000, 0, true},
        {"a folder whose changes restart the phone", 0, 0x04, true},
    };
    CHandSetFolder* card = showDocsAndChooseCard();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        publishFmgrFlags(c.flags);
        card->obj.dwCheckFlag = c.checkFlags;
        const std::u16string upName = u"plain" + std::u16string(1, char16_t(u'0' + n++)) + u".txt";
        std::ofstream(root / "Docs" / fs::path(upName)) << "up";
        chooseForUpload(card, upName);
        if (HasFatalFailure())
            return;
        // An upload that restarts the phone shows the note first and the success message second,
        // so it needs two answers; the others get one.
        FakeMessageBox boxes(c.restarts ? std::deque<int>{IDOK, IDOK} : std::deque<int>{IDOK});
        pc.SendMessage(WM_COMMAND, CDossolaView::kCmdUpload, 0);
        ASSERT_EQ(boxes.shown.size(), c.restarts ? 2u : 1u);
        if (c.restarts) {
            // Only the beginning of the note is compared: a match at position 0 is enough,
            // whatever text follows.
            EXPECT_EQ(boxes.shown[0].text.rfind(u"Please note that the handset will be restarted", 0), 0u);
        }
        EXPECT_EQ(boxes.shown.back().text, c.restarts ? ok + u"\n\n" + reminder : ok);
        EXPECT_TRUE(relay.WithStorage([&](ScriptedStorage& s) { return s.Find(u"/Card/" + upName) != nullptr; }));
        verdigo::test::pumpUntilIdle();
    }
    // The folder's flags and the published limits go back to normal, and the library is released
    // last, after the final use of its texts.
    card->obj.dwCheckFlag = 0;
    PublishPaneLimits();
    FreeLibrary(texts);
}

// The darkest grey of a row of the PC list as drawn: the text's.
int darkestInRow(QTreeWidget* list, int row)
{
    const QImage shot = list->viewport()->grab().toImage();
    // The row is cut to the picture, so pixels outside it are never asked for. A row scrolled out
    // of view leaves an empty rectangle, the loops do not run and the result is 255, as for pure
    // white.
    const QRect rect = list->visualItemRect(list->topLevelItem(row)).intersected(shot.rect());
    int darkest = 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            darkest = std::min(darkest, qGray(shot.pixel(x, y)));
    return darkest;
}

// Cut from the list's menu marks the chosen rows: they are drawn faded,
// keep the mark when the folder is read again, and lose it on a copy, a
// paste, or when the handset pane starts a transfer or lists its root anew.
TEST_F(PcDragTest, CutRowsAreDrawnFadedUntilPastedOrCleared)
{
    showDocsAndChooseCard();
    auto* list = qobject_cast<QTreeWidget*>(pc.m_wndFileList.widget());
    ASSERT_NE(list, nullptr);
    // Gives -1 for a name that is not listed. The row is looked up afresh each time, since a
    // refresh may move it.
    const auto rowOf = [&](const std::u16string& name) {
        for (int i = 0; i < pc.m_wndFileList.GetItemCount(); ++i)
            if (pc.m_wndFileList.GetItemText(i, 0) == name)
                return i;
        return -1;
    };
    const auto cutNames = [&] {
        std::vector<std::u16string> names;
        for (const auto& row : pc.Rows())
            if (row->cut)
                names.push_back(row->name);
        return names;
    };
    // Cuts through the menu as a user would. The watch lives until pumpUntil returns, so it is
    // still there when the menu opens, and the result tells whether the cut reached the document.
    const auto cutA = [&] {
        pc.m_wndFileList.SetItemState(-1, 0, LVIS_SELECTED);
        pc.m_wndFileList.SetItemState(rowOf(u"a.txt"), LVIS_SELECTED, LVIS_SELECTED);
        QStringList offered;
        auto watch = chooseFromMenu(QStringLiteral("C&ut"), "list-menu-cut", offered);
        rightClick(list, list->visualItemRect(list->topLevelItem(rowOf(u"a.txt"))).center());
        return pumpUntil([&] { return doc.m_bClipCut == 1; });
    };
    ASSERT_TRUE(cutA());
    EXPECT_EQ(cutNames(), std::vector<std::u16string>{u"a.txt"});
    // The selection's own colours would change the darkest pixel, so the rows are deselected and
    // redrawn before they are measured.
    pc.m_wndFileList.SetItemState(-1, 0, LVIS_SELECTED);
    verdigo::test::pumpUntilIdle();
    verdigo::test::grab(&pc, "cut-row");
    // Black text gives a value near 0 and faded text a higher one. The gap between 90 and 110
    // leaves room for differences in how fonts are drawn.
    EXPECT_GT(darkestInRow(list, rowOf(u"a.txt")), 110) << "the cut row is faded";
    EXPECT_LT(darkestInRow(list, rowOf(u"b.txt")), 90) << "the other row is drawn plainly";
    // Reading the folder again builds the rows anew, so the mark has to come from the document's
    // clipboard and not from the old rows.
    pc.RefreshFileList();
    EXPECT_EQ(cutNames(), std::vector<std::u16string>{u"a.txt"}) << "the same folder read again";

    // Each case cuts a.txt again and then does the one thing that should end the cut; answers
    // holds the replies to the boxes that this brings up, and is empty where none is expected.
    const struct
    {
        const char* what;
        std::deque<int> answers;
        std::function<void()> clear;
    } cases[] = {
        {"a copy", {}, [&] { pc.SendMessage(WM_COMMAND, CDossolaView::kCmdCopy, 0); }},
        {"a paste into the phone", {IDOK},
            [&] {
                // After the paste the test writes a.txt again and refreshes the list, so that the
                // cases that follow have a row to cut. The refresh cannot hide a mark that was
                // left: as checked above, a cut still in force is kept when the folder is read
                // again.
                EXPECT_TRUE(handset.Pane().Paste());
                EXPECT_TRUE(relay.WithStorage([](ScriptedStorage& st) { return st.Find(u"/Card/a.txt") != nullptr; }));
                std::ofstream(root / "Docs" / "a.txt") << "alpha";
                pc.RefreshFileList();
            }},
        {"the handset pane starts an upload", {}, [&] { handset.Pane().Upload({}); }},
        {"the handset pane lists its root anew", {}, [&] { handset.Pane().RequestRootListing(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pc.m_wndFileList.SetItemState(-1, 0, LVIS_SELECTED);
        pc.m_wndFileList.SetItemState(rowOf(u"a.txt"), LVIS_SELECTED, LVIS_SELECTED);
        pc.SendMessage(WM_COMMAND, CDossolaView::kCmdCut, 0);
        ASSERT_EQ(cutNames(), std::vector<std::u16string>{u"a.txt"});
        {
            FakeMessageBox boxes(c.answers);
            c.clear();
        }
        EXPECT_TRUE(cutNames().empty());
        pc.m_wndFileList.SetItemState(-1, 0, LVIS_SELECTED);
        verdigo::test::pumpUntilIdle();
        // The row may be gone after an action that takes the file away, and then there is nothing
        // to measure.
        if (const int a = rowOf(u"a.txt"); a >= 0) {
            EXPECT_LT(darkestInRow(list, a), 90);
        }
    }
}

// The menu key and Shift+F10 open the context menu of the control that has
// the focus, below its current row, and mark the pane worked in.
TEST_F(PcDragTest, TheMenuKeyAndShiftF10OpenThePanesMenus)
{
    showDocsAndChooseCard();
    auto* list = qobject_cast<QTreeWidget*>(pc.m_wndFileList.widget());
    QTreeWidget* pcTree = pc.m_wndFolderTree.control();
    QTreeWidget* phoneTree = handset.m_wndTree.control();
    ASSERT_TRUE(list && pcTree && phoneTree);
    // Upload as the first entry of the list's menu depends on the setup: a PC row is selected and
    // Card is chosen on the phone. The last case turns to the phone's tree and expects the flags
    // the other way round.
    const struct
    {
        const char* what;
        QTreeWidget* control;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString first; // the menu's first entry
        bool pcActive;
    } cases[] = {
        {"the PC list, the menu key", list, Qt::Key_Menu, Qt::NoModifier, QStringLiteral("&Upload to Handset"), true},
        {"the PC list, Shift+F10", list, Qt::Key_F10, Qt::ShiftModifier, QStringLiteral("&Upload to Handset"), true},
        {"the PC tree, the menu key", pcTree, Qt::Key_Menu, Qt::NoModifier, QStringLiteral("&New"), true},
        {"the phone tree, Shift+F10", phoneTree, Qt::Key_F10, Qt::ShiftModifier, QStringLiteral("&New"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pc.m_wndFileList.SetItemState(-1, 0, LVIS_SELECTED);
        pc.m_wndFileList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        // The other pane is marked as worked in first, so the flags checked later must have been
        // set by the key.
        if (c.pcActive)
            doc.HandsetClicked();
        else
            doc.PcClicked();
        c.control->setFocus();
        QStringList offered;
        QPoint shownAt;
        // The menu is read and closed without choosing anything. Its position is taken before
        // closing, because that is what shows where the key placed it.
        auto watch = verdigo::test::whenModalShows([&](QWidget* shown) {
            auto* menu = qobject_cast<QMenu*>(shown);
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    offered << action->text();
            shownAt = menu->pos();
            verdigo::test::grab(menu, "keyboard-menu");
            menu->close();
        });
        QTest::keyClick(c.control, c.key, c.modifiers);
        // The key's menu need not have opened by the time keyClick returns, so the test waits
        // until the watch has run before it reads offered and shownAt.
        ASSERT_TRUE(pumpUntil([&] { return watch->ran(); }));
        ASSERT_FALSE(offered.isEmpty());
        EXPECT_EQ(offered.front(), c.first);
        EXPECT_EQ(doc.m_bPCActive, c.pcActive ? 1 : 0);
        EXPECT_EQ(doc.m_bHandsetActive, c.pcActive ? 0 : 1);
        // Below the control's current row, not wherever the pointer is.
        const QRect control(c.control->viewport()->mapToGlobal(QPoint(0, 0)), c.control->viewport()->size());
        EXPECT_TRUE(control.contains(shownAt)) << shownAt.x() << "," << shownAt.y();
        // Opening the phone tree's menu makes the handset the active pane, and the PC row selected
        // at the start of the case has to lose its selection.
        if (!c.pcActive) {
            EXPECT_TRUE(pc.SelectedRows().empty()) << "the PC rows are let go";
        }
    }
}

} // namespace
