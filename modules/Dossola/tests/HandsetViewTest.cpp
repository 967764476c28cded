// The handset pane as a window, offscreen against the fake relay: the tree
// and the list after the phone came up, a folder of 3 files and one of 500,
// a click on a folder that lists it; grabs of each.
#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/trellis/CxToolTip.h"
#include "compat/trellis/SkinScrollBar.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/COleDataObject.h"
#include "compat/ui/CWinApp.h"
#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "dossola_ids.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/handset/FolderTips.h"
#include "modules/Dossola/pc/PcFilesDrag.h"
#include "modules/Dossola/tests/support/FakeRelay.h"
#include "modules/Dossola/tests/support/MenuCatcher.h"
#include "modules/Dossola/tests/support/PaneLimits.h"
#include "modules/Dossola/view/CHandSetView.h"
#include "modules/Dossola/view/PaneSkin.h"
#include "sdk/ModuleMessages.h"
#include "sdk/VXLibConfig.h"
#include "sdk/tests/support/OwnProcess.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <memory>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace dossola;
using namespace dossola::test;
using verdigo::test::pumpUntil;
namespace fs = std::filesystem;

namespace {

class HandsetViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        PublishPaneLimits();
        StorageNode& phone = storage.root.addFolder(u"Phone");
        StorageNode& three = phone.addFolder(u"Three");
        three.addFile(u"holiday.jpg", std::string(2048, 'j'));
        three.addFile(u"notes.txt", std::string(1023, 'n'));
        three.addFile(u"song.mp3", std::string(1025, 's'));
        StorageNode& many = phone.addFolder(u"Many");
        for (int i = 0; i < 500; ++i)
            many.addFile(u"file" + std::u16string(QString::number(1000 + i).toStdU16String()) + u".bin",
                std::string(std::size_t(i * 37 % 5000), 'x'));
        storage.root.addFolder(u"Card");
        storage.root.addFile(u"readme.txt", "hi");
    }

    void connect(CHandSetView& view)
    {
        view.resize(760, 360);
        view.OnInitialUpdate();
        view.show();
        view.SendMessage(modmsg::WM_ENGINE_CONNECT, 1, 0);
        ASSERT_TRUE(pumpUntil([&] { return view.Pane().m_pRootFolder != nullptr; }));
        verdigo::test::pumpUntilIdle();
    }

    // Selects the tree item of a folder, as a click does.
    void open(CHandSetView& view, std::u16string_view name)
    {
        CHandSetFolder* parent = view.Pane().m_pSelectedFolder;
        for (CHandSetFolder* child : parent->children)
            if (child->obj.strName == name) {
                view.m_wndTree.SelectItem(view.ItemOf(child));
                break;
            }
        verdigo::test::pumpUntilIdle();
    }

    // A folder right under the phone's root, by its name; null when none.
    static CHandSetFolder* rootChild(CHandSetView& view, std::u16string_view name)
    {
        for (CHandSetFolder* child : view.Pane().m_pRootFolder->children)
            if (child->obj.strName == name)
                return child;
        return nullptr;
    }

    ScriptedPhone scriptedPhone;
    ScriptedStorage& storage = scriptedPhone.storage;
    FakeRelay relay{scriptedPhone};
};

TEST_F(HandsetViewTest, TreeAndListAfterThePhoneCameUp)
{
    CHandSetView view;
    connect(view);
    QTreeWidget* tree = view.m_wndTree.control();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Handset"));
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(view.m_wndList.GetItemCount(), 1);
    EXPECT_EQ(view.m_wndList.GetItemText(0, 0), u"readme.txt");
    verdigo::test::grab(&view, "root");

    open(view, u"Phone");
    open(view, u"Three");
    ASSERT_EQ(view.m_wndList.GetItemCount(), 3);
    const struct
    {
        int row;
        std::u16string name, size, attributes;
    } rows[] = {{0, u"holiday.jpg", u"3KB", u"R/W/D"}, {1, u"notes.txt", u"1023Bytes", u"R/W/D"},
        {2, u"song.mp3", u"2KB", u"R/W/D"}};
    for (const auto& r : rows) {
        EXPECT_EQ(view.m_wndList.GetItemText(r.row, 0), r.name);
        EXPECT_EQ(view.m_wndList.GetItemText(r.row, 1), r.size);
        EXPECT_EQ(view.m_wndList.GetItemText(r.row, 2), r.attributes);
    }
    // The Modified column shows its whole date and time.
    QTreeWidget* list = view.m_wndList.control();
    const QString modified = QString::fromStdU16String(view.m_wndList.GetItemText(0, 3));
    EXPECT_GE(list->header()->sectionSize(3), list->fontMetrics().horizontalAdvance(modified) + 10);
    // A picture per type, by the name alone: readme.txt, holiday.jpg,
    // notes.txt and song.mp3 make three.
    EXPECT_EQ(view.m_fileTypes.List().GetImageCount(), 3);
    verdigo::test::grab(&view, "folder-of-3");
}

// A folder not read yet offers an expander; opening it reads it, and its
// folders come into the tree. A folder read and found without folders
// offers none.
TEST_F(HandsetViewTest, FoldersNotReadYetOfferAnExpanderThatReadsThem)
{
    CHandSetView view;
    connect(view);
    QTreeWidget* tree = view.m_wndTree.control();
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 2);
    const auto item = [&](std::u16string_view name) -> QTreeWidgetItem* {
        const QList<QTreeWidgetItem*> found
            = tree->findItems(QString::fromUtf16(name.data(), qsizetype(name.size())), Qt::MatchRecursive);
        return found.size() == 1 ? found.front() : nullptr;
    };
    const auto offersExpander = [&](QTreeWidgetItem* it) {
        return it->childCount() > 0 || it->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
    };
    for (std::u16string_view name : {u"Phone", u"Card"}) {
        SCOPED_TRACE(QString::fromUtf16(name.data(), qsizetype(name.size())).toStdString());
        ASSERT_NE(item(name), nullptr);
        EXPECT_TRUE(offersExpander(item(name))) << "not read yet";
    }
    verdigo::test::grab(&view, "expanders-before-reading");

    // The expander of Phone reads it: Three and Many appear under it.
    item(u"Phone")->setExpanded(true);
    ASSERT_TRUE(pumpUntil([&] { return item(u"Three") != nullptr && item(u"Many") != nullptr; }));
    verdigo::test::pumpUntilIdle();
    EXPECT_TRUE(item(u"Phone")->isExpanded());
    EXPECT_TRUE(offersExpander(item(u"Three"))) << "its own folders are not read yet";

    // Card, read, holds no folder: no expander.
    item(u"Card")->setExpanded(true);
    ASSERT_TRUE(pumpUntil([&] { return rootChild(view, u"Card")->listed; }));
    verdigo::test::pumpUntilIdle();
    ASSERT_NE(item(u"Card"), nullptr);
    EXPECT_FALSE(offersExpander(item(u"Card")));
    EXPECT_TRUE(offersExpander(item(u"Phone")));
    verdigo::test::grab(&view, "expanders-after-reading");
}

TEST_F(HandsetViewTest, AFolderOf500Files)
{
    CHandSetView view;
    connect(view);
    open(view, u"Phone");
    CHandSetFolder* phone = view.Pane().m_pSelectedFolder;
    open(view, u"Many");
    CHandSetFolder* many = view.Pane().m_pSelectedFolder;
    EXPECT_EQ(view.m_wndList.GetItemCount(), 500);
    EXPECT_EQ(view.m_wndList.GetItemText(0, 0), u"file1000.bin");
    EXPECT_EQ(view.m_wndList.GetItemText(499, 0), u"file1499.bin");
    verdigo::test::grab(&view, "folder-of-500");
    // Once listed, a folder comes back from memory.
    view.m_wndTree.SelectItem(view.ItemOf(phone));
    verdigo::test::pumpUntilIdle();
    view.m_wndTree.SelectItem(view.ItemOf(many));
    verdigo::test::pumpUntilIdle();
    EXPECT_EQ(view.m_wndList.GetItemCount(), 500);
    int manyListings = 0;
    for (const auto& request : relay.Requests())
        manyListings += request.op == kFmgrGet && request.source == u"/Phone/Many";
    EXPECT_EQ(manyListings, 1);
}

} // namespace

namespace {

CHandSetFile menuRow(std::uint32_t permission)
{
    CHandSetFile row;
    row.obj.dwPermission = permission;
    return row;
}

TEST(HandsetMenus, WhatTheTreeAndTheListOffer)
{
    CHandSetFolder folder;
    const struct
    {
        const char* what;
        std::uint32_t permission;
        bool root;
        std::vector<MenuEntry> entries;
    } trees[] = {
        {"every right", 0x1F, false,
            {{kCmdNewFolder, 13054}, {kCmdDeleteFolder, 13052}, {kCmdRenameFolder, 13053, true}, {kCmdRefresh, 13057}}},
        {"the root item: only new and refresh", 0x1F, true, {{kCmdNewFolder, 13054}, {kCmdRefresh, 13057}}},
        {"no rights: refresh only", 0x01, false, {{kCmdRefresh, 13057}}},
        {"delete only", 0x04, false, {{kCmdDeleteFolder, 13052}, {kCmdRefresh, 13057}}},
    };
    for (const auto& t : trees) {
        folder.obj.dwPermission = t.permission;
        EXPECT_EQ(TreeMenuEntries(folder, t.root), t.entries) << t.what;
    }

    CHandSetFile free = menuRow(0x0F), locked = menuRow(0x01), fixedName = menuRow(0x07);
    const MenuEntry download{kCmdDownload, 13051, true}, remove{kCmdDeleteFiles, 13052},
        rename{kCmdRenameFile, 13053, true}, refresh{kCmdRefresh, 13057};
    const struct
    {
        const char* what;
        std::vector<const CHandSetFile*> selected;
        std::uint32_t uploadLimit;
        bool pcFolder;
        std::vector<MenuEntry> entries;
    } lists[] = {
        {"nothing selected", {}, 0xFFFFFFFFu, true, {refresh}},
        {"one free row", {&free}, 0xFFFFFFFFu, true, {download, remove, rename, refresh}},
        {"no PC folder: no download", {&free}, 0xFFFFFFFFu, false, {remove, rename, refresh}},
        {"two rows: no rename", {&free, &free}, 0xFFFFFFFFu, true, {download, remove, refresh}},
        {"a locked row: no delete", {&free, &locked}, 0xFFFFFFFFu, true, {download, refresh}},
        {"a row that keeps its name", {&fixedName}, 0xFFFFFFFFu, true, {download, remove, refresh}},
        {"more rows than the upload limit: no delete", {&free, &free, &free}, 2, true, {download, refresh}},
        {"as many as the limit", {&free, &free}, 2, true, {download, remove, refresh}},
    };
    for (const auto& l : lists) {
        folder.obj.nMaxULMultiSelObj = l.uploadLimit;
        folder.obj.nMaxDLMultiSelObj = 1; // the download limit plays no part
        EXPECT_EQ(ListMenuEntries(l.selected, &folder, l.pcFolder), l.entries) << l.what;
    }
}

QLineEdit* labelEditor(QTreeWidget* view)
{
    for (QLineEdit* edit : view->findChildren<QLineEdit*>())
        if (edit->isVisible())
            return edit;
    return nullptr;
}

// Types a name into the open label edit and ends it with the key.
void typeLabel(QTreeWidget* view, const QString& text, Qt::Key key = Qt::Key_Return)
{
    QLineEdit* editor = labelEditor(view);
    ASSERT_NE(editor, nullptr) << "no label edit open";
    editor->setText(text);
    QTest::keyClick(editor, key);
    verdigo::test::pumpUntilIdle();
}

TEST_F(HandsetViewTest, TheSelectedFolderIsDrawnOverItsBitmapAndTheOthersOnWhite)
{
    CHandSetView view;
    connect(view);
    ASSERT_FALSE(view.m_wndTree.SelectionBitmap().isNull()) << "the module ships the selection bitmap";
    open(view, u"Phone");
    QTreeWidget* tree = view.m_wndTree.control();
    const QImage picture = tree->viewport()->grab().toImage();
    const QImage bitmap = view.m_wndTree.SelectionBitmap().toImage();
    QTreeWidgetItem* selected = tree->currentItem();
    ASSERT_NE(selected, nullptr);
    const QRect row = tree->visualItemRect(selected);
    // Left of the name the row is white; under the name's edge, the bitmap.
    EXPECT_EQ(picture.pixelColor(2, row.center().y()), QColor(Qt::white));
    bool bitmapShown = false;
    for (int x = row.left(); x < row.right(); ++x)
        bitmapShown |= picture.pixelColor(x, row.top() + 1) == bitmap.pixelColor(0, 1);
    EXPECT_TRUE(bitmapShown);
    QTreeWidgetItem* other = tree->itemBelow(selected);
    ASSERT_NE(other, nullptr);
    const QRect otherRow = tree->visualItemRect(other);
    EXPECT_EQ(picture.pixelColor(otherRow.right() - 2, otherRow.center().y()), QColor(Qt::white));
    verdigo::test::grab(&view, "selected-folder");
}

// The tree's pictures come from the skin library, a pair per folder kind:
// the closed one, and the open one while the folder is selected.
TEST_F(HandsetViewTest, EachFolderShowsThePictureOfItsKindAndTheSelectedOneItsOpenPicture)
{
    const struct
    {
        std::uint32_t kind;
        int image;
    } kinds[] = {{9, 0}, {2, 2}, {1, 4}, {3, 6}, {7, 8}, {8, 10}, {4, 12}, {6, 14}, {5, 16}, {0, 18}, {12, 20},
        {10, 22}, {11, 24}, {13, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& k : kinds)
        EXPECT_EQ(FolderIconIndex(k.kind), k.image) << k.kind;

    HINSTANCE skin = LoadLibraryW(u"Lacquer");
    ASSERT_NE(skin, nullptr);
    storage.root.child(u"Phone")->dirModule = 1;
    storage.root.child(u"Card")->dirModule = 10;
    CHandSetView view;
    connect(view);
    CImageList& images = view.m_imgTree;
    ASSERT_EQ(images.GetImageCount(), kFolderImageCount);
    CImageList check;
    EXPECT_TRUE(BuildFolderImages(check)) << "every picture is in the skin";
    // The magenta key is transparent, and each picture draws something.
    for (int i = 0; i < kFolderImageCount; ++i) {
        const QImage picture = images.pixmap(i).toImage();
        ASSERT_EQ(picture.size(), QSize(16, 16)) << i;
        int drawn = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QColor c = picture.pixelColor(x, y);
                EXPECT_FALSE(c.alpha() == 255 && c.rgb() == qRgb(255, 0, 255)) << i;
                drawn += c.alpha() > 0;
            }
        EXPECT_GT(drawn, 20) << "picture " << i;
    }

    const struct
    {
        const char16_t* name;
        int image;
    } folders[] = {{u"Phone", 4}, {u"Card", 22}};
    for (const auto& f : folders) {
        CHandSetFolder* folder = rootChild(view, f.name);
        ASSERT_NE(folder, nullptr);
        int image = -1, selected = -1;
        ASSERT_TRUE(view.m_wndTree.GetItemImage(view.ItemOf(folder), image, selected));
        EXPECT_EQ(image, f.image);
        EXPECT_EQ(selected, f.image + 1);
    }
    int rootImage = -1, rootSelected = -1;
    view.m_wndTree.GetItemImage(view.ItemOf(view.Pane().m_pRootFolder), rootImage, rootSelected);
    EXPECT_EQ(rootImage, 0);
    EXPECT_EQ(rootSelected, 1);

    // On screen: the closed picture left of an unselected name, the open
    // one left of the selected name (drawn over the selection bitmap).
    open(view, u"Phone");
    QTreeWidget* tree = view.m_wndTree.control();
    const QImage shown = tree->viewport()->grab().toImage();
    const auto pictureAt = [&](QTreeWidgetItem* item, int index) {
        const QRect row = tree->visualItemRect(item);
        const QImage expected = images.pixmap(index).toImage();
        // The picture's place: the first 16 columns of the row that match.
        for (int left = row.left(); left + 16 <= row.right(); ++left) {
            const int top = row.top() + (row.height() - 16) / 2;
            bool same = true;
            for (int y = 0; y < 16 && same; ++y)
                for (int x = 0; x < 16 && same; ++x) {
                    const QColor want = expected.pixelColor(x, y);
                    if (want.alpha() == 255)
                        same = shown.pixelColor(left + x, top + y).rgb() == want.rgb();
                }
            if (same)
                return true;
        }
        return false;
    };
    QTreeWidgetItem* phone = tree->currentItem();
    ASSERT_NE(phone, nullptr);
    EXPECT_TRUE(pictureAt(phone, 5)) << "the selected folder shows its open picture";
    EXPECT_FALSE(pictureAt(phone, 4));
    const QList<QTreeWidgetItem*> cards = tree->findItems(QStringLiteral("Card"), Qt::MatchRecursive);
    ASSERT_EQ(cards.size(), 1);
    QTreeWidgetItem* card = cards.front();
    EXPECT_TRUE(pictureAt(card, 22)) << "an unselected folder shows its closed picture";
    EXPECT_TRUE(pictureAt(tree->topLevelItem(0), 0));
    verdigo::test::grab(&view, "folder-pictures");
    FreeLibrary(skin);
}

TEST_F(HandsetViewTest, TheContextMenusOfferWhatTheFolderAndTheSelectionAllow)
{
    CDossolaDoc doc;
    CHandSetView view;
    doc.AddView(&view);
    connect(view);
    MenuCatcher menus;
    view.ShowTreeMenu(view.ItemOf(view.Pane().m_pRootFolder), QPoint(10, 10));
    EXPECT_EQ(menus.offered, (std::vector<UINT>{kCmdNewFolder, kCmdRefresh}));
    CHandSetFolder* card = rootChild(view, u"Card");
    ASSERT_NE(card, nullptr);
    view.ShowTreeMenu(view.ItemOf(card), QPoint(10, 10));
    EXPECT_EQ(menus.offered, (std::vector<UINT>{kCmdNewFolder, kCmdDeleteFolder, kCmdRenameFolder, kCmdRefresh}));
    EXPECT_EQ(view.Pane().m_pCurFolder, card) << "the right-clicked folder is opened";

    view.m_wndTree.SelectItem(view.ItemOf(view.Pane().m_pRootFolder));
    verdigo::test::pumpUntilIdle();
    view.m_wndList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    view.ShowListMenu(QPoint(10, 10));
    EXPECT_EQ(menus.offered, (std::vector<UINT>{kCmdDeleteFiles, kCmdRenameFile, kCmdRefresh}))
        << "no download without a PC folder";
}

TEST_F(HandsetViewTest, FoldersAreRenamedAndMadeInPlaceOnThePhoneWhenTheEditEnds)
{
    CHandSetView view;
    connect(view);
    QTreeWidget* tree = view.m_wndTree.control();
    open(view, u"Card");
    view.OnRenameFolder();
    ASSERT_TRUE(view.Pane().m_bTreeLabelEdit);
    verdigo::test::grab(&view, "renaming-a-folder");
    typeLabel(tree, QStringLiteral("Cards"));
    ASSERT_TRUE(
        pumpUntil([&] { return relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/Cards") != nullptr; }); }));
    ASSERT_TRUE(pumpUntil([&] { return tree->findItems(QStringLiteral("Cards"), Qt::MatchRecursive).size() == 1; }));

    // A new folder under Phone, named in place.
    view.m_wndTree.SelectItem(view.ItemOf(view.Pane().m_pRootFolder));
    verdigo::test::pumpUntilIdle();
    open(view, u"Phone");
    view.OnNewFolder();
    ASSERT_NE(view.m_hEditItem, nullptr);
    EXPECT_EQ(view.m_wndTree.GetItemText(view.m_hEditItem), u"New Folder");
    // The proposed name is chosen in an edit box that shows it so.
    QLineEdit* naming = labelEditor(tree);
    ASSERT_NE(naming, nullptr);
    EXPECT_EQ(naming->selectedText(), QStringLiteral("New Folder"));
    EXPECT_NE(naming->palette().color(QPalette::Highlight), naming->palette().color(QPalette::Base))
        << "the chosen text would not show";
    verdigo::test::grab(&view, "naming-a-new-folder");
    typeLabel(tree, QStringLiteral("Docs"));
    ASSERT_TRUE(pumpUntil(
        [&] { return relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/Phone/Docs") != nullptr; }); }));
    EXPECT_FALSE(view.Pane().m_bNewFolderPending);

    // A click on another folder ends the naming with the name shown, in
    // the folder where it began.
    CHandSetFolder* phone = rootChild(view, u"Phone");
    ASSERT_NE(phone, nullptr);
    view.m_wndTree.SelectItem(view.ItemOf(phone));
    verdigo::test::pumpUntilIdle();
    view.OnNewFolder();
    ASSERT_NE(labelEditor(tree), nullptr);
    view.m_wndTree.SelectItem(view.ItemOf(view.Pane().m_pRootFolder));
    ASSERT_TRUE(pumpUntil(
        [&] { return relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/Phone/New Folder") != nullptr; }); }));
    EXPECT_FALSE(relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/New Folder") != nullptr; }));
    ASSERT_TRUE(pumpUntil([&] { return !view.Pane().m_bNewFolderPending; }));
    verdigo::test::pumpUntilIdle();

    // The pane changing while the name is typed (a reply that came in)
    // leaves the name being typed; the folder is made under it.
    view.m_wndTree.SelectItem(view.ItemOf(phone));
    verdigo::test::pumpUntilIdle();
    view.OnNewFolder();
    ASSERT_NE(labelEditor(tree), nullptr);
    view.Pane().RefillFileList(phone);
    verdigo::test::pumpUntilIdle();
    ASSERT_NE(labelEditor(tree), nullptr) << "the edit went with a refill";
    EXPECT_TRUE(view.Pane().m_bNewFolderPending);
    typeLabel(tree, QStringLiteral("Typed"));
    ASSERT_TRUE(pumpUntil(
        [&] { return relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/Phone/Typed") != nullptr; }); }));
    ASSERT_TRUE(pumpUntil([&] { return tree->findItems(QStringLiteral("Typed"), Qt::MatchRecursive).size() == 1; }));

    // Escape makes nothing and leaves no item behind.
    view.m_wndTree.SelectItem(view.ItemOf(phone));
    // What the folder made before asks of the phone (its space) is served first.
    ASSERT_TRUE(verdigo::test::pumpUntilSettled(relay));
    const std::size_t requests = relay.Requests().size();
    view.OnNewFolder();
    EXPECT_EQ(view.m_wndTree.GetItemText(view.m_hEditItem), u"New Folder1") << "the next free name";
    typeLabel(tree, QStringLiteral("Never"), Qt::Key_Escape);
    verdigo::test::pumpUntilIdle();
    EXPECT_EQ(relay.Requests().size(), requests) << "nothing asked of the phone";
    EXPECT_TRUE(tree->findItems(QStringLiteral("New Folder1"), Qt::MatchRecursive).isEmpty());
    EXPECT_TRUE(tree->findItems(QStringLiteral("Never"), Qt::MatchRecursive).isEmpty());
    EXPECT_FALSE(view.Pane().m_bNewFolderPending);
}

TEST_F(HandsetViewTest, AFileIsRenamedInPlaceAndTheDeleteKeyDeletesAfterTheQuestion)
{
    CDossolaDoc doc;
    CHandSetView view;
    doc.AddView(&view);
    connect(view);
    open(view, u"Phone");
    open(view, u"Three");
    ASSERT_EQ(view.m_wndList.GetItemText(1, 0), u"notes.txt");
    view.m_wndList.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    view.OnRenameFile();
    EXPECT_TRUE(view.Pane().m_bListLabelEdit);
    typeLabel(view.m_wndList.control(), QStringLiteral("memo.txt"));
    ASSERT_TRUE(pumpUntil([&] {
        return relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/Phone/Three/memo.txt") != nullptr; });
    }));
    ASSERT_TRUE(pumpUntil([&] { return view.m_wndList.GetItemText(1, 0) == u"memo.txt"; }));
    EXPECT_FALSE(view.Pane().m_bListLabelEdit);

    verdigo::test::FakeMessageBox boxes({IDYES});
    view.m_wndList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    view.m_wndList.SetItemState(1, 0, LVIS_SELECTED);
    view.m_wndList.control()->setFocus();
    QTest::keyClick(view.m_wndList.control(), Qt::Key_Delete);
    ASSERT_TRUE(pumpUntil([&] {
        return relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/Phone/Three/holiday.jpg") == nullptr; });
    }));
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.front().text.substr(0, 53), u"Are you sure you want to delete the selected file(s)?");
    EXPECT_TRUE(relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/Phone/Three/memo.txt") != nullptr; }));
}

// The menus offer no delete for a folder or a file the phone keeps from
// deleting; the Delete key neither asks nor removes anything there.
TEST_F(HandsetViewTest, TheDeleteKeyLeavesWhatThePhoneKeepsFromDeleting)
{
    StorageNode& system = storage.root.addFolder(u"System", 0x13);
    system.addFile(u"kept.cfg", "keep", 0x03);
    system.addFile(u"spare.cfg", "spare", 0x07);
    system.addFolder(u"Inner", 0x13).addFile(u"deep.txt", "deep");
    CDossolaDoc doc;
    CHandSetView view;
    doc.AddView(&view);
    connect(view);
    open(view, u"System");
    QTreeWidget* tree = view.m_wndTree.control();
    QTreeWidget* list = view.m_wndList.control();
    const auto exists = [&](const char16_t* handle) {
        return relay.WithStorage([&](ScriptedStorage& s) { return s.Find(handle) != nullptr; });
    };
    const auto settled = [&] {
        verdigo::test::pumpUntilIdle();
        return verdigo::test::pumpUntilSettled(relay);
    };
    struct Case
    {
        const char* what;
        const char16_t* folder; // selected in the tree
        std::vector<std::u16string> rows; // selected in the list
        QTreeWidget* keyTo;
        const char16_t* kept;
    };
    const Case cases[] = {
        {"a folder under the root", u"System", {}, tree, u"/System"},
        {"a sub-folder", u"Inner", {}, tree, u"/System/Inner/deep.txt"},
        {"a file", u"System", {u"kept.cfg"}, list, u"/System/kept.cfg"},
        {"a file among deletable ones", u"System", {u"spare.cfg", u"kept.cfg"}, list, u"/System/kept.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHandSetFolder* system = rootChild(view, u"System");
        ASSERT_NE(system, nullptr);
        view.m_wndTree.SelectItem(view.ItemOf(system));
        if (std::u16string_view(c.folder) == u"Inner")
            open(view, u"Inner");
        ASSERT_TRUE(settled());
        for (int i = 0; i < view.m_wndList.GetItemCount(); ++i) {
            const std::u16string name = view.m_wndList.GetItemText(i, 0);
            const bool chosen = std::find(c.rows.begin(), c.rows.end(), name) != c.rows.end();
            view.m_wndList.SetItemState(i, chosen ? LVIS_SELECTED : 0, LVIS_SELECTED);
        }
        const std::size_t requests = relay.Requests().size();
        verdigo::test::FakeMessageBox boxes;
        c.keyTo->setFocus();
        QTest::keyClick(c.keyTo, Qt::Key_Delete);
        ASSERT_TRUE(settled());
        EXPECT_TRUE(boxes.shown.empty()) << "asked: " << compat::utf16ToUtf8(boxes.shown.front().text);
        EXPECT_EQ(relay.Requests().size(), requests) << "something was asked of the phone";
        EXPECT_TRUE(exists(c.kept));
    }
    EXPECT_TRUE(exists(u"/System/spare.cfg"));
}

// A listing that comes in after an edit ended, before the call the edit
// queued ran, replaces the tree: the call still finds its folder or row
// whole and does on the phone what it did before. An expand queued so
// finds its folder gone from the tree and reads nothing.
TEST_F(HandsetViewTest, CallsQueuedByAnEditOutliveAListingThatCameFirst)
{
    CDossolaDoc doc;
    CHandSetView view;
    doc.AddView(&view);
    connect(view);
    HandsetPane& pane = view.Pane();
    QTreeWidget* tree = view.m_wndTree.control();
    const auto onPhone = [&](std::u16string_view handle) {
        return relay.WithStorage([&](ScriptedStorage& s) { return s.Find(handle) != nullptr; });
    };
    // The phone's root listing, handled before anything queued runs.
    const auto rootListingArrives = [&] {
        auto record = MakeFmgrRecord(kFmgrGetCache, nullptr);
        record->m_src.objType = kObjFolder;
        relay.WithStorage([&](ScriptedStorage& s) { s.Serve(*record); });
        ASSERT_EQ(record->m_nResult, 1);
        pane.OnFmgrListingReply(std::move(record));
    };
    const auto select = [&](CHandSetFolder* folder) {
        ASSERT_NE(folder, nullptr);
        view.m_wndTree.SelectItem(view.ItemOf(folder));
        verdigo::test::pumpUntilIdle();
    };
    const std::size_t fresh = pane.FolderObjectCount(); // the root, Phone and Card

    // Ends the open edit with a name at once, as Return ends it an event
    // later.
    const auto endEdit = [](QTreeWidget* control, const QString& name) {
        QLineEdit* editor = labelEditor(control);
        ASSERT_NE(editor, nullptr);
        editor->setText(name);
        Q_EMIT control->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
    };

    // A folder renamed in the tree.
    select(rootChild(view, u"Card"));
    view.OnRenameFolder();
    endEdit(tree, QStringLiteral("Cards"));
    ASSERT_FALSE(pane.m_bTreeLabelEdit);
    ASSERT_FALSE(onPhone(u"/Cards")) << "the rename runs later";
    rootListingArrives();
    ASSERT_TRUE(pumpUntil([&] { return onPhone(u"/Cards"); }));
    verdigo::test::pumpUntilIdle();

    // A file renamed in the list.
    select(pane.m_pRootFolder);
    rootListingArrives();
    select(rootChild(view, u"Phone"));
    open(view, u"Three");
    ASSERT_EQ(pane.m_pCurFolder->obj.strName, u"Three");
    ASSERT_EQ(view.m_wndList.GetItemText(1, 0), u"notes.txt");
    view.m_wndList.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    view.OnRenameFile();
    endEdit(view.m_wndList.control(), QStringLiteral("memo.txt"));
    ASSERT_FALSE(pane.m_bListLabelEdit);
    ASSERT_FALSE(onPhone(u"/Phone/Three/memo.txt")) << "the rename runs later";
    rootListingArrives();
    ASSERT_TRUE(pumpUntil([&] { return onPhone(u"/Phone/Three/memo.txt"); }));
    EXPECT_FALSE(onPhone(u"/Phone/Three/notes.txt"));
    verdigo::test::pumpUntilIdle();

    // A folder not read yet, opened by its expander. The relay logs a
    // request when its thread takes it, so both counts wait for it.
    select(pane.m_pRootFolder);
    rootListingArrives();
    ASSERT_TRUE(verdigo::test::pumpUntilSettled(relay));
    const std::size_t requests = relay.Requests().size();
    auto* phoneItem = reinterpret_cast<QTreeWidgetItem*>(view.ItemOf(rootChild(view, u"Phone")));
    ASSERT_NE(phoneItem, nullptr);
    phoneItem->setExpanded(true);
    rootListingArrives();
    ASSERT_TRUE(verdigo::test::pumpUntilSettled(relay));
    EXPECT_EQ(relay.Requests().size(), requests) << "nothing read for a folder no longer shown";
    EXPECT_EQ(pane.m_pSelectedFolder, pane.m_pRootFolder);

    // Nothing holds the objects of the earlier listings any more.
    rootListingArrives();
    EXPECT_EQ(pane.FolderObjectCount(), fresh);
}

} // namespace

namespace {

POINT pointOnItem(CHandSetView& view, HTREEITEM item)
{
    QTreeWidget* tree = view.m_wndTree.control();
    const QRect row = tree->visualItemRect(reinterpret_cast<QTreeWidgetItem*>(item));
    const QPoint at = tree->viewport()->mapTo(&view, row.center());
    return POINT{at.x(), at.y()};
}

TEST_F(HandsetViewTest, PcFilesDroppedOnAFolderAreUploadedThereAndDragsWithoutTextAreRefused)
{
    const std::string pc = ScratchFolder("drop-pc");
    std::ofstream(std::filesystem::path(pc) / "up.txt") << "UP";
    CDossolaDoc doc;
    CHandSetView view;
    doc.AddView(&view);
    connect(view);
    doc.m_strPCFolder = std::filesystem::path(pc).u16string();
    doc.m_PCSelection = {u"up.txt"};
    CHandSetFolder* card = rootChild(view, u"Card");
    ASSERT_NE(card, nullptr);
    const POINT onCard = pointOnItem(view, view.ItemOf(card));

    std::unique_ptr<QMimeData> pcFiles(NewPcFilesMimeData(doc.m_strPCFolder));
    QMimeData text;
    text.setText(QStringLiteral("up.txt"));
    QMimeData picture;
    picture.setData(QStringLiteral("image/png"), QByteArray("png"));
    COleDataObject pcDrag(pcFiles.get(), true), noText(&picture, true), foreignText(&text, true),
        otherProcess(pcFiles.get(), false);
    const struct
    {
        const char* what;
        COleDataObject* data;
        int pcActive, handsetActive;
        DROPEFFECT effect;
    } cases[] = {
        {"PC files over a folder that takes them", &pcDrag, 1, 0, DROPEFFECT_COPY},
        {"a drag of another kind", &noText, 1, 0, DROPEFFECT_NONE},
        {"text from another program", &foreignText, 1, 0, DROPEFFECT_NONE},
        {"the PC list's type from another process", &otherProcess, 1, 0, DROPEFFECT_NONE},
        {"a drag from the handset list", &pcDrag, 0, 1, DROPEFFECT_NONE},
        {"neither pane active", &pcDrag, 0, 0, DROPEFFECT_NONE},
    };
    for (const auto& c : cases) {
        doc.m_bPCActive = c.pcActive;
        doc.m_bHandsetActive = c.handsetActive;
        EXPECT_EQ(view.OnDragOver(c.data, 0, onCard), c.effect) << c.what;
        EXPECT_EQ(view.DropFolder(), c.effect == DROPEFFECT_COPY ? card : nullptr) << c.what;
    }
    view.OnDragLeave();
    EXPECT_EQ(view.DropFolder(), nullptr);

    doc.m_bPCActive = 1;
    doc.m_bHandsetActive = 0;
    verdigo::test::FakeMessageBox boxes({IDOK});
    EXPECT_TRUE(view.OnDrop(&pcDrag, DROPEFFECT_COPY, onCard));
    ASSERT_TRUE(pumpUntil(
        [&] { return relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/Card/up.txt") != nullptr; }); }));
    EXPECT_EQ(relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/Card/up.txt")->data; }), "UP");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Upload to handset successfully!");
    EXPECT_EQ(view.Pane().m_pCurFolder, card) << "the folder dropped on is opened";
    EXPECT_EQ(doc.m_bPCActive, 0);

    // A drop of another kind changes nothing, yet is taken.
    EXPECT_TRUE(view.OnDrop(&noText, DROPEFFECT_COPY, onCard));
}

} // namespace

namespace {

// A drag out of the list: the rows go to the handset clipboard, the drag
// carries phone names in the module's own type (no text, no local paths),
// and the handset pane refuses it as a drop of its own.
TEST_F(HandsetViewTest, ADragOutOfTheListCarriesPhoneNamesAndFillsTheHandsetClipboard)
{
    CDossolaDoc doc;
    CHandSetView view;
    doc.AddView(&view);
    connect(view);
    std::vector<std::unique_ptr<QMimeData>> drags;
    view.runDrag = [&](std::unique_ptr<QMimeData> data) { drags.push_back(std::move(data)); };
    open(view, u"Phone");
    open(view, u"Three");
    CHandSetFolder* three = view.Pane().m_pCurFolder;
    ASSERT_NE(three, nullptr);

    // Nothing selected: no drag.
    view.SendMessage(WM_LIST_BEGINDRAG, dossola::ids::kHandsetList, 0);
    EXPECT_TRUE(drags.empty());

    view.m_wndList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    view.m_wndList.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(view.SendMessage(WM_LIST_OWNER_READY, dossola::ids::kHandsetList, 0), 1);
    view.SendMessage(WM_LIST_BEGINDRAG, dossola::ids::kHandsetList, 0);
    ASSERT_EQ(drags.size(), 1u);
    const QMimeData& data = *drags[0];
    EXPECT_FALSE(data.hasText());
    EXPECT_FALSE(data.hasUrls());
    const COleDataObject dropped(&data, true);
    const std::optional<PhoneFilesDrag> names = PhoneFilesOf(dropped);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->names, (std::vector<std::u16string>{u"holiday.jpg", u"song.mp3"}));
    EXPECT_EQ(names->folder, three->obj.hHandle);
    ASSERT_EQ(doc.m_listHandsetClip.size(), 2u);
    EXPECT_EQ(doc.m_listHandsetClip[1]->obj.strName, u"song.mp3");
    EXPECT_TRUE(doc.m_ClipNames.empty());
    EXPECT_EQ(doc.m_bHandsetActive, 1);
    EXPECT_EQ(doc.m_bPCActive, 0);
    EXPECT_EQ(view.Pane().m_pClipFolder, three);
    EXPECT_EQ(view.Pane().m_pDragFolder, three);

    // Over the handset pane's own tree and list: no drop.
    CHandSetFolder* card = rootChild(view, u"Card");
    ASSERT_NE(card, nullptr);
    COleDataObject own(&data, true);
    EXPECT_EQ(view.OnDragOver(&own, 0, pointOnItem(view, view.ItemOf(card))), DROPEFFECT_NONE);
    const QPoint inList = view.m_wndList.widget()->geometry().center();
    EXPECT_EQ(view.OnDragOver(&own, 0, POINT{inList.x(), inList.y()}), DROPEFFECT_NONE);

    // While a name is edited, or with the phone gone, no drag starts.
    view.m_wndList.SetItemState(2, 0, LVIS_SELECTED);
    view.OnRenameFile();
    ASSERT_TRUE(view.Pane().m_bListLabelEdit);
    EXPECT_FALSE(view.PrepareListDrag().has_value());
    typeLabel(view.m_wndList.control(), QString(), Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return !view.Pane().m_bListLabelEdit; }));
    view.m_wndList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_TRUE(view.PrepareListDrag().has_value());
    view.SendMessage(modmsg::WM_ENGINE_CONNECT, 0, 0);
    verdigo::test::pumpUntilIdle();
    EXPECT_EQ(view.SendMessage(WM_LIST_OWNER_READY, dossola::ids::kHandsetList, 0), 0);
    EXPECT_FALSE(view.PrepareListDrag().has_value());
}

// A paste while a name is edited goes into the edit, as plain text, and
// only when the text could be one name.
TEST_F(HandsetViewTest, APasteDuringANameEditGoesIntoTheEditOnlyAsOneName)
{
    CDossolaDoc doc;
    CHandSetView view;
    doc.AddView(&view);
    connect(view);
    open(view, u"Card");
    QTreeWidget* tree = view.m_wndTree.control();
    const struct
    {
        const char* what;
        QString clipboard;
        QString expected; // the edit's text after the paste over "Card"
    } cases[] = {
        {"a plain name", QStringLiteral("Photos"), QStringLiteral("Photos")},
        {"a path", QStringLiteral("../etc"), QStringLiteral("Card")},
        {"two lines", QStringLiteral("a\nb"), QStringLiteral("Card")},
        {"a refused character", QStringLiteral("a:b"), QStringLiteral("Card")},
        {"nothing", QString(), QStringLiteral("Card")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QGuiApplication::clipboard()->setText(c.clipboard);
        view.OnRenameFolder();
        ASSERT_TRUE(view.Pane().m_bTreeLabelEdit);
        QLineEdit* editor = labelEditor(tree);
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        view.SendMessage(WM_COMMAND, ID_EDIT_PASTE, 0);
        EXPECT_EQ(editor->text(), c.expected);
        typeLabel(tree, QString(), Qt::Key_Escape);
        // The closed editor goes at the next turn of the loop; the next
        // case must not find it.
        ASSERT_TRUE(pumpUntil([&] { return !view.Pane().m_bTreeLabelEdit && labelEditor(tree) == nullptr; }));
    }
    // Rich text on the clipboard pastes as its plain text.
    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b>Bold</b>"));
    rich->setText(QStringLiteral("Bold"));
    QGuiApplication::clipboard()->setMimeData(rich);
    view.OnRenameFolder();
    QLineEdit* editor = labelEditor(tree);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    view.SendMessage(WM_COMMAND, ID_EDIT_PASTE, 0);
    EXPECT_EQ(editor->text(), QStringLiteral("Bold"));
    typeLabel(tree, QString(), Qt::Key_Escape);
    // Every edit ended with Escape: the folder kept its name on the phone.
    EXPECT_TRUE(relay.WithStorage([](ScriptedStorage& st) { return st.Find(u"/Card") != nullptr; }));
    for (const char16_t* pasted : {u"/Photos", u"/Bold", u"/a"})
        EXPECT_FALSE(relay.WithStorage([&](ScriptedStorage& st) { return st.Find(pasted) != nullptr; }))
            << "no paste reached the phone";
}

// Timer 0 passes the selected folder's space texts to the host's status
// area, total and free in turn; nothing for the root item or without the
// phone.
TEST_F(HandsetViewTest, TheStatusHintAlternatesTheSpaceTextsOfTheSelectedFolder)
{
    class HintCatcher : public CWndT<QWidget>
    {
    public:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == modmsg::WM_STATUS_HINT && wParam == modmsg::kHintStorageSpace)
                hints.push_back(reinterpret_cast<const char16_t*>(lParam));
            return CWndT<QWidget>::WindowProc(message, wParam, lParam);
        }
        std::vector<std::u16string> hints;
    };
    HintCatcher main;
    main.SendCreate();
    CWinApp app;
    app.m_pMainWnd = &main;
    ME_CAPABILITY cap{};
    cap.nMaxFileSize = 1 << 20;
    cap.dwFmgrFlags = 0x18; // total and free space known
    commonry::publishCapability(cap, {});
    CHandSetView view;
    connect(view);
    view.OnHintTimer();
    verdigo::test::pumpUntilIdle();
    EXPECT_TRUE(main.hints.empty()) << "the root item carries no folder";
    open(view, u"Card");
    std::u16string total, free;
    // The phone's space figures come with their own replies after the
    // folder's listing: the texts are taken once they are in.
    ASSERT_TRUE(pumpUntil([&] {
        verdigo::test::pumpUntilIdle();
        StorageSpaceTexts(total, free, view.Pane().m_pCurFolder);
        return total == u"Total Space:64.00  (MB)" && free == u"Free Space:32.00 (MB)";
    })) << compat::utf16ToUtf8(total)
        << " / " << compat::utf16ToUtf8(free);
    // Each tick hands over the other text.
    for (std::size_t i = 1; i <= 3; ++i) {
        view.OnHintTimer();
        ASSERT_TRUE(pumpUntil([&] { return main.hints.size() >= i; }));
    }
    EXPECT_EQ(std::vector<std::u16string>(main.hints.begin(), main.hints.begin() + 3),
        (std::vector<std::u16string>{total, free, total}));
    // Two ticks before the host reads: each hint keeps its own text.
    main.hints.clear();
    view.OnHintTimer();
    view.OnHintTimer();
    verdigo::test::pumpUntilIdle();
    ASSERT_GE(main.hints.size(), 2u);
    EXPECT_EQ(std::vector<std::u16string>(main.hints.begin(), main.hints.begin() + 2),
        (std::vector<std::u16string>{free, total}));
    // The timer runs by itself every two seconds.
    main.hints.clear();
    ASSERT_TRUE(pumpUntil([&] { return !main.hints.empty(); }, std::chrono::seconds(5)));
    // Out of sight (another page shows) it leaves the host's status text alone.
    view.hide();
    verdigo::test::pumpUntilIdle();
    main.hints.clear();
    view.OnHintTimer();
    verdigo::test::pumpUntilIdle();
    EXPECT_TRUE(main.hints.empty());
    app.m_pMainWnd = nullptr;
}

} // namespace

namespace {

// The tree's tip, asked through the tool tip as the pointer rests: the
// phone's name on the root item, what a folder takes on a folder, nothing
// beside the name.
TEST_F(HandsetViewTest, TheTreeTipTellsWhatAFolderTakesAndThePhonesName)
{
    ME_CAPABILITY cap{};
    cap.nMaxFileSize = 1 << 20;
    cap.dwFmgrFlags = 0x18;
    const std::u16string model = u"Sample <X1>";
    std::copy(model.begin(), model.end(), cap.szModelName);
    commonry::publishCapability(cap, {});
    CHandSetView view;
    connect(view);
    QTreeWidget* tree = view.m_wndTree.control();
    const auto tipOver = [&](QTreeWidgetItem* item, int dx) {
        const QRect row = tree->visualItemRect(item);
        return view.m_toolTip.tipFor(tree, QPoint(row.left() + dx, row.center().y()));
    };
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(tipOver(root, 20), u"<ct=0xFF0000><al_c><b>Sample &lt;X1&gt;</b>") << "the name is escaped";
    open(view, u"Card");
    QTreeWidgetItem* card = tree->findItems(QStringLiteral("Card"), Qt::MatchRecursive).front();
    const std::u16string tip = tipOver(card, 20);
    EXPECT_NE(tip.find(u"File types to update"), std::u16string::npos) << std::string(tip.begin(), tip.end());
    EXPECT_NE(tip.find(u"*.*"), std::u16string::npos) << "a folder taking every type";
    EXPECT_NE(tip.find(u"Total Space"), std::u16string::npos);
    EXPECT_EQ(tipOver(card, tree->viewport()->width() - 3), u"") << "beside the name";
    // Shown, the markup is rich text.
    const QString rich = CxToolTip::RichText(tip);
    EXPECT_TRUE(rich.contains(QStringLiteral("<hr>")));
    EXPECT_FALSE(rich.contains(QStringLiteral("<ct=")));
    const QPoint at(tree->visualItemRect(card).left() + 20, tree->visualItemRect(card).center().y());
    QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(tree->viewport(), &help);
    // It shows once the pane's delay has passed, in the pane's look: light
    // blue at the top and bottom edges, white in the middle, the 8-point face.
    ASSERT_TRUE(pumpUntil([&] { return view.m_toolTip.TipWindow() != nullptr; }));
    QWidget* shown = view.m_toolTip.TipWindow();
    const QImage picture = shown->grab().toImage();
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8
            && std::abs(a.blue() - b.blue()) <= 8;
    };
    const QColor blue(0xE1, 0xE1, 0xFF);
    EXPECT_TRUE(near(picture.pixelColor(2, 1), blue)) << picture.pixelColor(2, 1).name().toStdString();
    EXPECT_TRUE(near(picture.pixelColor(2, picture.height() / 2), Qt::white));
    EXPECT_TRUE(near(picture.pixelColor(2, picture.height() - 2), blue));
    EXPECT_EQ(shown->font().family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(shown->font().pixelSize(), 11);
    verdigo::test::grab(shown, "folder-tip");
    // Moving off the tree takes it away.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tree->viewport(), &leave);
    EXPECT_EQ(view.m_toolTip.TipWindow(), nullptr);
}

} // namespace

namespace {

// The list sorts by the header last clicked and keeps the order as rows
// come again; clicks in the pane make it the active pane; hint 1 empties
// the list; the header's layout is kept in the user's data folder.
TEST_F(HandsetViewTest, TheListSortsByTheClickedHeaderAndClicksMakeThePaneActive)
{
    const fs::path data = fs::path(std::getenv("VERDIGO_ROOT")) / "appdata";
    fs::create_directories(data);
    const std::u16string before = g_szAppDataPath;
    commonry::state().szAppDataPath.set(data.u16string());
    CDossolaDoc doc;
    CHandSetView view;
    doc.AddView(&view);
    connect(view);
    open(view, u"Phone");
    open(view, u"Three");
    ASSERT_EQ(view.m_wndList.GetItemCount(), 3);
    const auto names = [&] {
        std::vector<std::u16string> shown;
        for (int i = 0; i < view.m_wndList.GetItemCount(); ++i)
            shown.push_back(view.m_wndList.GetItemText(i, 0));
        return shown;
    };
    QHeaderView* header = view.m_wndList.control()->header();
    EXPECT_TRUE(header->sectionsMovable());
    EXPECT_EQ(view.m_wndList.control()->selectionBehavior(), QAbstractItemView::SelectRows);
    const struct
    {
        int column;
        std::vector<std::u16string> expected;
    } clicks[] = {
        {1, {u"notes.txt", u"song.mp3", u"holiday.jpg"}}, // 1023, 1025, 2048 bytes
        {1, {u"holiday.jpg", u"song.mp3", u"notes.txt"}}, // the same header again: turned
        {0, {u"holiday.jpg", u"notes.txt", u"song.mp3"}},
    };
    view.m_wndList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED); // holiday.jpg
    for (const auto& click : clicks) {
        emit header->sectionClicked(click.column);
        verdigo::test::pumpUntilIdle();
        EXPECT_EQ(names(), click.expected) << click.column;
    }
    EXPECT_EQ(view.m_wndList.GetItemText(view.m_wndList.GetNextItem(-1, LVNI_SELECTED), 0), u"holiday.jpg")
        << "the selection stays with its row";
    verdigo::test::grab(&view, "sorted-by-name");
    // The folder shown again keeps the order.
    emit header->sectionClicked(0);
    view.Fill();
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"song.mp3", u"notes.txt", u"holiday.jpg"}));
    header->resizeSection(2, 120);
    verdigo::test::pumpUntilIdle();
    EXPECT_TRUE(fs::exists(data / "fm" / "hslist.ini")) << "the header's layout is kept";

    // A click in the list makes the handset pane the active one; one in
    // the tree also lets go of the list's rows.
    doc.PcClicked();
    NMHDR click{};
    click.hwndFrom = view.m_wndList.GetSafeHwnd();
    click.idFrom = dossola::ids::kHandsetList;
    click.code = NM_CLICK;
    view.SendMessage(WM_NOTIFY, dossola::ids::kHandsetList, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ(std::make_pair(doc.m_bHandsetActive, doc.m_bPCActive), std::make_pair(1, 0));
    EXPECT_EQ(doc.m_bDownloadEnabled, 1);
    doc.PcClicked();
    click.hwndFrom = view.m_wndTree.GetSafeHwnd();
    click.idFrom = dossola::ids::kTree;
    view.SendMessage(WM_NOTIFY, dossola::ids::kTree, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ(doc.m_bHandsetActive, 1);
    EXPECT_EQ(view.m_wndList.GetSelectedCount(), 0u);

    view.OnUpdate(nullptr, 2, nullptr);
    EXPECT_EQ(view.m_wndList.GetItemCount(), 3) << "other hints change nothing";
    view.OnUpdate(nullptr, CHandSetView::kHintClearList, nullptr);
    EXPECT_EQ(view.m_wndList.GetItemCount(), 0);
    commonry::state().szAppDataPath.set(before);
}

} // namespace

namespace {

// A folder whose name stands for a text of the message-text library shows
// that text in the user's language; a number without a text shows the raw
// name, as does any name without the library. A library stays loaded for
// the rest of its process, and with it every reminder box, so the case runs
// in a process of its own.
TEST_F(HandsetViewTest, MarkedFolderNamesShowTheirTextInTheUsersLanguage)
{
    if (verdigo::test::ranInOwnProcess())
        return;
    storage.root.addFolder(u"@$@Folder,3@$@");
    storage.root.addFolder(u"@$@Folder,9999@$@");
    HINSTANCE texts = LoadLibraryW(u"Notewell");
    ASSERT_NE(texts, nullptr);
    const std::u16string three = GetRemindMessage(ACTION_FILEMGR, ACTION_BY_NUMBER, 3);
    ASSERT_FALSE(three.empty()) << "the library has folder text 3";
    CHandSetView view;
    connect(view);
    QTreeWidget* tree = view.m_wndTree.control();
    EXPECT_EQ(tree->findItems(QString::fromStdU16String(three), Qt::MatchRecursive).size(), 1);
    EXPECT_EQ(tree->findItems(QStringLiteral("@$@Folder,9999@$@"), Qt::MatchRecursive).size(), 1);
    EXPECT_TRUE(tree->findItems(QStringLiteral("@$@Folder,3@$@"), Qt::MatchRecursive).isEmpty());
    verdigo::test::grab(&view, "marked-names");
    FreeLibrary(texts);
}

} // namespace

namespace {

// With the suite's skin: the list and the tree scroll with the skin's bars,
// the tree's wrapper takes the tree's place (so drops still find their
// folder), the two hidden buttons carry their pictures out of sight, and
// the list's font takes the UI's character set.
TEST_F(HandsetViewTest, TheSkinsScrollBarsAndHiddenButtons)
{
    g_hSkinInstance = LoadLibraryW(u"Lacquer");
    ASSERT_NE(g_hSkinInstance, nullptr);
    VXLibConfig::SetCharset(134);
    {
        CDossolaDoc doc;
        CHandSetView view;
        doc.AddView(&view);
        connect(view);
        EXPECT_EQ(view.m_nUICharset, 134);
        LOGFONT listFont{};
        ASSERT_TRUE(view.m_fontList.GetLogFont(&listFont));
        EXPECT_EQ(listFont.lfCharSet, 134);

        QTreeWidget* list = view.m_wndList.control();
        QTreeWidget* tree = view.m_wndTree.control();
        for (QTreeWidget* scrolled : {list, tree}) {
            auto* bar = dynamic_cast<SkinScrollBar*>(scrolled->verticalScrollBar());
            ASSERT_NE(bar, nullptr);
            EXPECT_TRUE(bar->skinned());
        }
        const int w = view.width(), h = view.height();
        EXPECT_EQ(RectIn(&view, tree), QRect(0, CHandSetView::kCaptionHeight, w / 3 + 20, h - 24));
        EXPECT_EQ(RectIn(&view, list), QRect(w / 3 + 21, 0, w - w / 3 - 21, h));

        for (CxSkinButton* button : {&view.m_btnDownload, &view.m_btnHidden}) {
            EXPECT_EQ(button->GetBmpWidth(), 46);
            EXPECT_EQ(button->widget()->size(), QSize(0, 0));
        }

        open(view, u"Phone");
        CHandSetFolder* phone = view.Pane().m_pSelectedFolder;
        open(view, u"Many");
        ASSERT_EQ(view.m_wndList.GetItemCount(), 500);
        EXPECT_TRUE(list->verticalScrollBar()->isVisible());
        verdigo::test::pumpUntilIdle();
        verdigo::test::grab(&view, "skinned-folder-of-500");
        view.m_wndTree.SelectItem(view.ItemOf(phone));
        verdigo::test::pumpUntilIdle();
        open(view, u"Three");
        ASSERT_EQ(view.m_wndList.GetItemCount(), 3);
        EXPECT_FALSE(list->verticalScrollBar()->isVisible());
        verdigo::test::grab(&view, "skinned-folder-of-3");

        const std::string pc = ScratchFolder("skinned-drop");
        std::ofstream(std::filesystem::path(pc) / "up.txt") << "UP";
        doc.m_strPCFolder = std::filesystem::path(pc).u16string();
        doc.m_PCSelection = {u"up.txt"};
        doc.m_bPCActive = 1;
        doc.m_bHandsetActive = 0;
        std::unique_ptr<QMimeData> pcFiles(NewPcFilesMimeData(doc.m_strPCFolder));
        COleDataObject pcDrag(pcFiles.get(), true);
        CHandSetFolder* card = rootChild(view, u"Card");
        EXPECT_EQ(view.OnDragOver(&pcDrag, 0, pointOnItem(view, view.ItemOf(card))), DROPEFFECT_COPY);
        EXPECT_EQ(view.DropFolder(), card);
        view.OnDragLeave();
    }
    VXLibConfig::SetCharset(0);
    FreeLibrary(g_hSkinInstance);
    g_hSkinInstance = nullptr;
}

} // namespace
