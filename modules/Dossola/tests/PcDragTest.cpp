// The two panes together, from the PC side: the PC list's drag prepares
// the document and obeys the phone folder's selection limit; the PC pane
// takes only the panes' own drags (text and files from elsewhere are
// refused); PC files dropped on a tree folder are copied there, phone files
// dropped on a tree folder are downloaded into it. The PC view, the frame's
// active one, passes commands and the host's command query on to the
// handset pane when that is the pane the user worked in.
#include "compat/commonry/Commonry.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/COleDataObject.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/DragData.h"
#include "modules/Dossola/pc/CDossolaView.h"
#include "modules/Dossola/pc/PcFilesDrag.h"
#include "modules/Dossola/tests/ZipTestArchives.h"
#include "modules/Dossola/tests/support/FakeFmgrRelay.h"
#include "modules/Dossola/tests/support/PaneLimits.h"
#include "modules/Dossola/view/CChildFrame.h"
#include "modules/Dossola/view/CHandSetView.h"
#include "modules/Dossola/view/HandsetMenus.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace dossola;
using namespace dossola::test;
using verdigo::test::FakeMessageBox;
using verdigo::test::pumpUntil;
namespace fs = std::filesystem;

namespace {

class PcDragTest : public testing::Test
{
protected:
    void SetUp() override
    {
        PublishPaneLimits();
        storage.root.addFolder(u"Card").addFile(u"photo.jpg", "jpeg bytes");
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
        handset.SendMessage(WM_ENGINE_CONNECT, 1, 0);
        ASSERT_TRUE(pumpUntil([&] { return handset.Pane().m_pRootFolder != nullptr; }));
        pc.SetTreeRoot(root.u16string());
        pc.resize(760, 360);
        pc.OnInitialUpdate();
        pc.show();
        ASSERT_TRUE(pumpUntil([&] { return !pc.m_wndFolderTree.IsLoading(); }));
        top = pc.m_wndFolderTree.control()->topLevelItem(0);
        top->setExpanded(true);
        ASSERT_TRUE(pumpUntil([&] { return !pc.m_wndFolderTree.IsLoading() && top->childCount() == 2; }));
        verdigo::test::pumpUntilIdle();
    }

    void TearDown() override
    {
        doc.RemoveView(&pc);
        doc.RemoveView(&handset);
    }

    QTreeWidgetItem* child(const QString& name)
    {
        for (int i = 0; i < top->childCount(); ++i)
            if (top->child(i)->text(0) == name)
                return top->child(i);
        return nullptr;
    }

    POINT pointOn(QTreeWidgetItem* item)
    {
        QTreeWidget* tree = pc.m_wndFolderTree.control();
        const QPoint at = tree->viewport()->mapTo(&pc, tree->visualItemRect(item).center());
        return POINT{at.x(), at.y()};
    }

    POINT pointOnList()
    {
        const QRect list = pc.m_wndFileList.widget()->geometry();
        return POINT{list.center().x(), list.center().y()};
    }

    void selectAll()
    {
        for (int i = 0; i < pc.m_wndFileList.GetItemCount(); ++i)
            pc.m_wndFileList.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    }

    ScriptedStorage storage;
    FakeFmgrRelay relay{storage};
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
        EXPECT_EQ(pc.DropItem(), c.effect && c.overTree ? music : nullptr) << c.what;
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
    handset.Pane().m_pRootFolder->obj.nMaxULMultiSelObj = 1;
    {
        FakeMessageBox boxes({IDOK});
        EXPECT_FALSE(pc.PrepareDrag());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Maximum files to select: 1");
        EXPECT_TRUE(pc.SelectedRows().empty());
    }
    handset.Pane().m_pRootFolder->obj.nMaxULMultiSelObj = 0xFFFFFFFFu;
    selectAll();
    ASSERT_TRUE(pc.PrepareDrag());
    std::vector<std::u16string> dragged = doc.m_PCSelection;
    std::sort(dragged.begin(), dragged.end());
    EXPECT_EQ(dragged, (std::vector<std::u16string>{u"a.txt", u"b.txt"}));
    EXPECT_EQ(doc.m_bPCActive, 1);

    std::unique_ptr<QMimeData> pcFiles(NewPcFilesMimeData(pc.m_strCurFolder));
    COleDataObject pcDrag(pcFiles.get(), true);
    // A move is offered, yet the files are copied.
    EXPECT_TRUE(pc.OnDrop(&pcDrag, DROPEFFECT_MOVE, pointOn(child(QStringLiteral("Music")))));
    EXPECT_TRUE(fs::exists(root / "Music" / "a.txt"));
    EXPECT_TRUE(fs::exists(root / "Music" / "b.txt"));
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
    doc.m_bHandsetActive = 1;
    doc.m_bPCActive = 0;
    std::unique_ptr<QMimeData> phoneFiles(NewPhoneFilesMimeData({u"/Card", {u"photo.jpg"}}));
    COleDataObject phoneDrag(phoneFiles.get(), true);
    FakeMessageBox boxes({IDOK});
    EXPECT_TRUE(pc.OnDrop(&phoneDrag, DROPEFFECT_COPY, pointOn(child(QStringLiteral("Music")))));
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
    const auto query = [&](UINT id) {
        CCmdUI ui(id);
        pc.SendMessage(CChildFrame::kQueryCmdUi, id, reinterpret_cast<LPARAM>(&ui));
        return ui.enabled;
    };
    // The PC side: no rows selected, so "delete" (8) is grey; an unknown id
    // gets no answer.
    doc.m_bHandsetActive = 0;
    EXPECT_EQ(query(8), std::optional<bool>(false));
    EXPECT_EQ(query(0x40000), std::optional<bool>(true));
    EXPECT_EQ(query(77), std::nullopt);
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
    const auto idle = [&] {
        pc.SendMessage(WM_IDLEUPDATECMDUI, 0, 0);
        return std::pair{pc.m_btnUpload.widget()->isEnabled(), pc.m_btnDownload.widget()->isEnabled()};
    };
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
        handset.m_wndList.SetItemState(0, c.phoneRow ? LVIS_SELECTED : 0, LVIS_SELECTED);
        doc.m_bUploadEnabled = c.uploadEnabled;
        doc.m_bDownloadEnabled = c.downloadEnabled;
        handset.Pane().m_pCurFolder = c.current ? c.current : handset.Pane().m_pRootFolder;
        EXPECT_EQ(idle(), std::pair(c.upload, c.download));
        EXPECT_EQ(handset.m_btnDownload.widget()->isEnabled(), c.download);
    }

    // Up: a.txt and b.txt go into Card, with the success message.
    handset.Pane().m_pCurFolder = card;
    handset.m_wndList.SetItemState(0, 0, LVIS_SELECTED);
    selectAll();
    doc.m_bUploadEnabled = 1;
    ASSERT_EQ(idle().first, true);
    {
        FakeMessageBox boxes({IDOK});
        QTest::mouseClick(pc.m_btnUpload.widget(), Qt::LeftButton);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Upload to handset successfully!");
    }
    EXPECT_TRUE(relay.WithStorage(
        [](ScriptedStorage& s) { return s.Find(u"/Card/a.txt") != nullptr && s.Find(u"/Card/b.txt") != nullptr; }));
    EXPECT_TRUE(pc.SelectedRows().empty());

    // Down: the phone's selected row comes into Music.
    pc.m_wndFolderTree.control()->setCurrentItem(child(QStringLiteral("Music")));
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
}

} // namespace
