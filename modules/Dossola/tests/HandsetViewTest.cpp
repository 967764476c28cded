// The handset pane as a window, offscreen against the fake relay: the tree
// and the list after the phone came up, a folder of 3 files and one of 500,
// a click on a folder that lists it; grabs of each.
#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/tests/support/FakeFmgrRelay.h"
#include "modules/Dossola/view/CHandSetView.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace dossola;
using namespace dossola::test;
using verdigo::test::pumpUntil;

namespace {

class HandsetViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ME_CAPABILITY cap{};
        cap.nMaxFileSize = 1 << 20;
        commonry::publishCapability(cap, {});
        SetCacheModify(false);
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
        view.SendMessage(WM_ENGINE_CONNECT, 1, 0);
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

    ScriptedStorage storage;
    FakeFmgrRelay relay{storage};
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
    verdigo::test::grab(&view, "folder-of-3");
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
