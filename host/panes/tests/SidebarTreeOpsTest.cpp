// The sidebar's tree operations against a module whose view answers from a
// script: insert, rename and delete with the view's consent, moves and
// selection, the order of children kept.
#include "host/panes/SidebarTreeOps.h"

#include "PaneFixture.h"
#include "host/panes/BarTreeRules.h"
#include "host/panes/CBarTreePair.h"
#include "host/panes/PaneMessages.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QLineEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using panetest::addItem;
using verdigo::test::pumpUntil;

namespace {

// The window behind the trees. It passes the message that names a tree item in lParam on to the
// operations, which write the item's own name back into its row; a refused rename depends on this.
class Sidebar : public CWndT<QWidget>
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SET_TREE_ITEM_TEXT && ops) {
            ops->SetTreeItemText(reinterpret_cast<HTREEITEM>(lParam));
            return 0;
        }
        return CWndT<QWidget>::WindowProc(message, wParam, lParam);
    }
    // Not owned. It is null until SetUp has made the operations and again from TearDown on, and
    // the message then goes to the base class.
    SidebarTreeOps* ops = nullptr;
};

// Runs the operations on a real tree with a scripted view. Each question is recorded in asked and
// pendingNames and answered with the next entry of replies, so a test queues its replies before
// the call and checks the record afterwards.
class SidebarTreeOpsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panetest::loadSkin();
        m_sidebar.resize(200, 500);
        ASSERT_TRUE(m_pair.Create(QRect(0, 0, 200, 500), &m_sidebar));
        m_ops = std::make_unique<SidebarTreeOps>(m_pair, &m_sidebar);
        m_sidebar.ops = m_ops.get();
        m_ops->SetConsent([this](CFunItemInfo* item, int op) {
            asked.emplace_back(op, item);
            pendingNames.push_back(panetest::text(item->m_strLast));
            if (whileAsked)
                whileAsked(item, op);
            // 0 is a refusal, so a question without a scripted reply leaves the tree as it was.
            // The suffix keeps both returns of type long, which the lambda's deduced return type
            // requires.
            if (replies.empty())
                return 0L;
            const long reply = replies.front();
            replies.pop_front();
            return reply;
        });
        m_ops->SetActiveModule(&m_module);
        m_sidebar.show();

        // Photos: Albums (Summer, Winter), Trash, Shared.
        m_root = m_module.GetPCItemInfo();
        // Winter and Shared have no flags, so that together with the others each level shows
        // different label attributes.
        m_albums = addItem(m_module, m_root, u"Albums", FUNITEM_TREE_A);
        m_summer = addItem(m_module, m_albums, u"Summer", FUNITEM_TREE_A);
        m_winter = addItem(m_module, m_albums, u"Winter");
        m_trash = addItem(m_module, m_root, u"Trash", FUNITEM_TREE_B);
        m_shared = addItem(m_module, m_root, u"Shared");
        // Builds the rows from the items linked so far, the root included. Items linked later get
        // a row through AddTreeItem.
        m_ops->CreateModuleTree(m_root, 0);
    }

    void TearDown() override
    {
        // The window must let go of the operations before they are destroyed, or a message
        // arriving later would reach a dead object.
        m_sidebar.ops = nullptr;
        m_ops.reset();
    }

    CBarTree* tree() { return m_pair.GetTree(0); }
    // Null when the item has no entry in the tree.
    HTREEITEM handle(const CFunItemInfo* item)
    {
        SIDEBAR_ENTRY* entry = m_ops->FindEntry(item);
        return entry ? entry->hTreeItem : nullptr;
    }
    // What the tree shows below parent, in order. Its counterpart children reads the data side;
    // the tests compare both because an operation has to change the two alike.
    std::vector<std::u16string> labels(const CFunItemInfo* parent)
    {
        std::vector<std::u16string> out;
        for (HTREEITEM at = tree()->GetChildItem(handle(parent)); at; at = tree()->GetNextSiblingItem(at))
            out.push_back(tree()->GetItemText(at));
        return out;
    }
    std::vector<std::u16string> children(const CFunItemInfo* parent)
    {
        std::vector<std::u16string> out;
        const CxPtrList& list = parent->m_Children;
        for (POSITION pos = list.GetHeadPosition(); pos;)
            out.push_back(panetest::text(static_cast<CFunItemInfo*>(list.GetNext(pos))->m_strName));
        return out;
    }
    // The handle is the QTreeWidgetItem itself. The item needs an entry, since a null handle would
    // be dereferenced.
    bool expanded(const CFunItemInfo* item) { return reinterpret_cast<QTreeWidgetItem*>(handle(item))->isExpanded(); }

    std::deque<long> replies;
    // What the view does to the items before it answers.
    std::function<void(CFunItemInfo*, int)> whileAsked;
    std::vector<std::pair<int, CFunItemInfo*>> asked;
    // The node's pending name when the view was asked.
    std::vector<std::u16string> pendingNames;

    // Declared before the sidebar, the pair and the operations, and so destroyed after them: the
    // items they refer to belong to this module.
    panetest::FakeModule m_module{u"Photos"};
    Sidebar m_sidebar;
    CBarTreePair m_pair;
    std::unique_ptr<SidebarTreeOps> m_ops;
    CFunItemInfo* m_root = nullptr;
    CFunItemInfo* m_albums = nullptr;
    CFunItemInfo* m_summer = nullptr;
    CFunItemInfo* m_winter = nullptr;
    CFunItemInfo* m_trash = nullptr;
    CFunItemInfo* m_shared = nullptr;
};

} // namespace

TEST_F(SidebarTreeOpsTest, ModuleTreeKeepsTheOrderAndTheAttributes)
{
    EXPECT_EQ(labels(m_root), (std::vector<std::u16string>{u"Albums", u"Trash", u"Shared"}));
    EXPECT_EQ(labels(m_albums), (std::vector<std::u16string>{u"Summer", u"Winter"}));
    // The root and the five items below it.
    EXPECT_EQ(m_ops->entries().size(), 6u);
    // On the second level no flag gives unique, FUNITEM_TREE_A adds editable, and FUNITEM_TREE_B
    // leaves neither. On the third level unique is not given, so Summer is just editable and
    // Winter has nothing.
    EXPECT_EQ(tree()->GetItemFlags(handle(m_albums)), keystone::kLabelEditable | keystone::kLabelUnique);
    EXPECT_EQ(tree()->GetItemFlags(handle(m_trash)), 0u);
    EXPECT_EQ(tree()->GetItemFlags(handle(m_shared)), keystone::kLabelUnique);
    EXPECT_EQ(tree()->GetItemFlags(handle(m_summer)), keystone::kLabelEditable); // third level: bit 0x1 alone
    EXPECT_EQ(tree()->GetItemFlags(handle(m_winter)), 0u);
    EXPECT_EQ(tree()->EntryOf(handle(m_albums))->pItem, m_albums);
    EXPECT_TRUE(asked.empty());
}

// The rows show how a reply is read. Zero refuses and anything else accepts; the lowest byte
// selects the item, the second expands the parent, and the third starts the label edit. 0xFF00FF00
// therefore accepts and expands, and 0xFF000000 accepts with nothing further.
TEST_F(SidebarTreeOpsTest, AddFollowsTheViewsReply)
{
    const struct
    {
        const char* name;
        // 1 asks the view first; 0x20000 inserts without asking.
        WPARAM wParam;
        bool withItem;
        std::deque<long> replies;
        bool askedView;
        bool inserted;
        bool selected;
        bool expandedParent;
        bool editing;
    } cases[] = {
        {"select, expand, rename", 1, true, {0x010101}, true, true, true, true, true},
        {"plain acceptance", 1, true, {static_cast<long>(0xFF000000u)}, true, true, false, false, false},
        {"acceptance with expansion", 1, true, {static_cast<long>(0xFF00FF00u)}, true, true, false, true, false},
        {"no consent asked", 0x20000, true, {}, false, true, false, false, false},
        {"refused", 1, true, {0}, true, false, false, false, false},
        {"new item of the active module", 1, false, {0x01}, true, true, true, true, false}, // shown: parent opens
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the tree back to a collapsed Albums and a selection elsewhere, so that an expansion
        // or selection seen afterwards comes from this row's reply.
        tree()->Expand(handle(m_albums), TVE_COLLAPSE);
        tree()->SelectItem(handle(m_shared));
        asked.clear();
        replies = c.replies;
        CFunItemInfo* item = nullptr;
        if (c.withItem) {
            item = new CFunItemInfo(&m_module, m_albums);
            item->m_strName = u"Autumn";
            item->m_dwFlags = FUNITEM_TREE_A;
        } else {
            // Without an item the operations make one themselves, under the module's current item.
            m_module.SetCurItemInfo(m_albums);
        }
        // Taken anew in each round, because accepted items stay and Albums grows from row to row.
        const auto before = labels(m_albums);
        m_ops->AddTreeItem(c.wParam, item);
        EXPECT_EQ(asked.size(), c.askedView ? 1u : 0u);
        // The recorded question is where the test gets hold of an item it did not make.
        if (!item && !asked.empty())
            item = asked[0].second;
        ASSERT_NE(item, nullptr);
        const auto after = labels(m_albums);
        if (c.inserted) {
            ASSERT_EQ(after.size(), before.size() + 1);
            EXPECT_EQ(after.back(), panetest::text(item->m_strName));
            // The item was created without being put into the children of Albums, so finding it
            // there shows that the add links the data as well as the row.
            EXPECT_EQ(children(m_albums).back(), panetest::text(item->m_strName));
            EXPECT_EQ(tree()->GetSelectedItem() == handle(item), c.selected);
            EXPECT_EQ(expanded(m_albums), c.expandedParent);
            EXPECT_EQ(tree()->m_bEditing != FALSE, c.editing);
            EXPECT_TRUE(m_ops->removedItems().empty() || m_ops->removedItems().back() != item);
        } else {
            EXPECT_EQ(after, before);
            // A refused item is not freed but kept among the removed ones, so the pointer can
            // still be compared here.
            EXPECT_EQ(m_ops->removedItems().back(), item);
            EXPECT_EQ(m_ops->FindEntry(item), nullptr);
        }
        // Close any label edit before the next case.
        if (auto* editor = tree()->control()->findChild<QLineEdit*>())
            verdigo::test::pressKey(editor, Qt::Key_Escape);
        tree()->CancelLabelEdit();
    }
}

TEST_F(SidebarTreeOpsTest, AddWithoutAnyAncestorInTheTreeInsertsNothing)
{
    panetest::FakeModule other(u"Other");
    // Neither the item nor its module's root has an entry in this tree, so there is no row to hang
    // it under.
    CFunItemInfo* orphan = addItem(other, other.GetPCItemInfo(), u"Orphan");
    const auto count = m_ops->entries().size();
    m_ops->AddTreeItem(0x20000, orphan);
    EXPECT_EQ(m_ops->entries().size(), count);
}

TEST_F(SidebarTreeOpsTest, AddBringsMissingAncestorsAlong)
{
    // A new folder with a new child: both appear, the folder first.
    auto* folder = new CFunItemInfo(&m_module, m_albums);
    folder->m_strName = u"2024";
    // Both items know their parent, but neither is in its parent's children yet. The add starts
    // from the child and has to find the folder through m_pParent.
    auto* child = new CFunItemInfo(&m_module, folder);
    child->m_strName = u"June";
    m_ops->AddTreeItem(0x20000, child);
    EXPECT_EQ(labels(m_albums).back(), u"2024");
    // June appears once in the tree and once in the data, so bringing the folder along does not
    // insert the child a second time.
    EXPECT_EQ(labels(folder), std::vector<std::u16string>{u"June"});
    EXPECT_EQ(children(folder), std::vector<std::u16string>{u"June"});
}

TEST_F(SidebarTreeOpsTest, DeletingTheSelectedItemSelectsANeighbour)
{
    CFunItemInfo* autumn = addItem(m_module, m_albums, u"Autumn");
    m_ops->AddTreeItem(0x20000, autumn);
    CFunItemInfo* only = addItem(m_module, m_summer, u"Only");
    m_ops->AddTreeItem(0x20000, only);
    // The rows build on each other and must keep their order. Deleting Autumn leaves Summer and
    // Winter, and deleting Only leaves Summer without children, which makes Summer the first of
    // two in the last row.
    const struct
    {
        const char* name;
        CFunItemInfo* item;
        CFunItemInfo* selected;
    } cases[] = {
        {"last of three: the previous sibling", autumn, m_winter},
        {"only child: its parent", only, m_summer},
        {"first of two: the next sibling", m_summer, m_winter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tree()->SelectItem(handle(c.item));
        replies = {1};
        m_ops->DeleteTreeItem(c.item);
        EXPECT_EQ(m_ops->FindEntry(c.item), nullptr);
        EXPECT_EQ(tree()->GetSelectedItem(), handle(c.selected));
        EXPECT_EQ(m_ops->removedItems().back(), c.item);
    }
    EXPECT_EQ(labels(m_albums), std::vector<std::u16string>{u"Winter"});
}

TEST_F(SidebarTreeOpsTest, DeleteKeepingChildrenMovesThemUpInOrder)
{
    // The selection lies outside the deleted folder and has to survive the delete.
    tree()->SelectItem(handle(m_shared));
    // 2 deletes the item but keeps its children, while 1 deletes them with it.
    replies = {2};
    m_ops->DeleteTreeItem(m_albums);
    // The view is asked once for the whole folder, with 3 as the code for a delete, and not again
    // for the children.
    EXPECT_EQ(asked, (std::vector<std::pair<int, CFunItemInfo*>>{{3, m_albums}}));
    // The children go to the end of the root, behind Shared, and Summer stays ahead of Winter.
    EXPECT_EQ(labels(m_root), (std::vector<std::u16string>{u"Trash", u"Shared", u"Summer", u"Winter"}));
    EXPECT_EQ(children(m_root), (std::vector<std::u16string>{u"Trash", u"Shared", u"Summer", u"Winter"}));
    EXPECT_EQ(m_summer->m_pParent, m_root);
    EXPECT_NE(m_ops->FindEntry(m_summer), nullptr);
    EXPECT_EQ(tree()->GetSelectedItem(), handle(m_shared));
}

// The album view moves a deleted folder's children to its parent itself
// before it answers 2: they stay in the tree with what they hold, and every
// entry left names an item the tree still shows.
TEST_F(SidebarTreeOpsTest, DeleteKeepingChildrenShowsThemWhenTheViewMovedThemFirst)
{
    // A third generation, to show that a moved child brings its own rows along.
    CFunItemInfo* june = addItem(m_module, m_summer, u"June");
    m_ops->AddTreeItem(0x20000, june);
    whileAsked = [](CFunItemInfo* item, int op) {
        if (op != 3)
            return;
        // GetNext steps on before the child is touched, and the child is appended to a different
        // list, so the walk is not disturbed.
        for (POSITION pos = item->m_Children.GetHeadPosition(); pos;) {
            auto* child = static_cast<CFunItemInfo*>(item->m_Children.GetNext(pos));
            child->m_pParent = item->m_pParent;
            item->m_pParent->m_Children.AddTail(child);
        }
        // Both calls just unlink pointers; the items live on, and by now the root's children hold
        // Summer and Winter.
        item->m_Children.RemoveAll();
        item->m_pParent->m_Children.Remove(item);
    };
    tree()->SelectItem(handle(m_summer));
    replies = {2};
    m_ops->DeleteTreeItem(m_albums);

    EXPECT_EQ(labels(m_root), (std::vector<std::u16string>{u"Trash", u"Shared", u"Summer", u"Winter"}));
    EXPECT_EQ(children(m_root), (std::vector<std::u16string>{u"Trash", u"Shared", u"Summer", u"Winter"}));
    EXPECT_EQ(labels(m_summer), std::vector<std::u16string>{u"June"});
    EXPECT_EQ(m_ops->FindEntry(m_albums), nullptr);
    // The count and the loop below work together. As many entries as rows, and each entry found
    // again from its own row, make the match one to one, with no entry left over for a vanished
    // row.
    std::size_t shown = 0;
    for (QTreeWidgetItemIterator it(tree()->control()); *it; ++it)
        ++shown;
    EXPECT_EQ(m_ops->entries().size(), shown);
    for (const auto& entry : m_ops->entries())
        EXPECT_EQ(tree()->EntryOf(entry->hTreeItem), entry.get())
            << QString::fromStdU16String(panetest::text(entry->pItem->m_strName)).toStdString();

    // The moved items are whole again: they can be selected and deleted.
    m_ops->SelectTreeItem(true, june);
    EXPECT_EQ(tree()->GetSelectedItem(), handle(june));
    // Left in place, the hook would move June up to the root during this delete, and June would
    // outlive Summer.
    whileAsked = nullptr;
    replies = {1};
    m_ops->DeleteTreeItem(m_summer);
    EXPECT_EQ(labels(m_root), (std::vector<std::u16string>{u"Trash", u"Shared", u"Winter"}));
    EXPECT_EQ(m_ops->FindEntry(june), nullptr);
}

TEST_F(SidebarTreeOpsTest, DeleteWithChildrenRemovesTheirEntriesAndRefusalChangesNothing)
{
    tree()->SelectItem(handle(m_shared));
    // The refusal comes first, while the folder is still whole, so the same item can then be
    // deleted with consent.
    replies = {0};
    m_ops->DeleteTreeItem(m_albums);
    EXPECT_NE(m_ops->FindEntry(m_albums), nullptr);
    EXPECT_EQ(labels(m_root).size(), 3u);

    replies = {1};
    m_ops->DeleteTreeItem(m_albums);
    EXPECT_EQ(m_ops->FindEntry(m_albums), nullptr);
    EXPECT_EQ(m_ops->FindEntry(m_summer), nullptr);
    EXPECT_EQ(m_ops->FindEntry(m_winter), nullptr);
    // Of six entries Albums, Summer and Winter are gone; the root, Trash and Shared remain.
    EXPECT_EQ(m_ops->entries().size(), 3u);
    EXPECT_EQ(labels(m_root), (std::vector<std::u16string>{u"Trash", u"Shared"}));
    EXPECT_EQ(children(m_root), (std::vector<std::u16string>{u"Trash", u"Shared"}));

    // An item without an entry changes nothing.
    asked.clear();
    // The deleted item is still held among the removed ones, so its pointer may be passed again.
    // Having no entry, it ends the call before the view is asked.
    m_ops->DeleteTreeItem(m_albums);
    EXPECT_TRUE(asked.empty());
}

TEST_F(SidebarTreeOpsTest, RefusedRenameShowsTheNameAgain)
{
    const HTREEITEM summer = handle(m_summer);
    tree()->SetItemText(summer, u"Sommer"); // as the edit left it
    replies = {0};
    m_ops->RenameTreeItem(summer, u"Sommer");
    // 4 is the code for a rename.
    EXPECT_EQ(asked, (std::vector<std::pair<int, CFunItemInfo*>>{{4, m_summer}}));
    // The item has its old name again when the call returns. The row follows through a message to
    // the sidebar, which is why the next check has to run the event loop until it arrives.
    EXPECT_EQ(panetest::text(m_summer->m_strName), u"Summer");
    ASSERT_TRUE(pumpUntil([&] { return tree()->GetItemText(summer) == u"Summer"; }));

    replies = {1};
    tree()->SetItemText(summer, u"Sommer");
    m_ops->RenameTreeItem(summer, u"Sommer");
    EXPECT_EQ(panetest::text(m_summer->m_strName), u"Sommer");
    EXPECT_EQ(tree()->GetItemText(summer), u"Sommer");
    // The view is asked with the new name as the node's name and as its
    // pending name, which goes with the question.
    EXPECT_EQ(pendingNames, (std::vector<std::u16string>{u"Sommer", u"Sommer"}));
    // The pending name is emptied again once the view has answered.
    EXPECT_EQ(panetest::text(m_summer->m_strLast), u"");
}

TEST_F(SidebarTreeOpsTest, MoveAndSelect)
{
    // The module re-parents Albums under Shared, then asks for the move.
    m_root->m_Children.Remove(m_albums);
    // Parent pointer and both child lists are changed before the call, so MoveTreeItem only has to
    // bring the rows into line with the data.
    m_albums->m_pParent = m_shared;
    m_shared->m_Children.AddTail(m_albums);
    m_ops->MoveTreeItem(m_albums);
    EXPECT_EQ(labels(m_root), (std::vector<std::u16string>{u"Trash", u"Shared"}));
    EXPECT_EQ(labels(m_shared), std::vector<std::u16string>{u"Albums"});
    EXPECT_EQ(labels(m_albums), (std::vector<std::u16string>{u"Summer", u"Winter"}));
    EXPECT_EQ(tree()->GetSelectedItem(), handle(m_albums));
    // Still six, so moving leaves no second entry for Albums or its children.
    EXPECT_EQ(m_ops->entries().size(), 6u);

    // Selecting an item opens its parent so that the row can be seen; passing false clears the
    // selection.
    m_ops->SelectTreeItem(true, m_winter);
    EXPECT_EQ(tree()->GetSelectedItem(), handle(m_winter));
    EXPECT_TRUE(expanded(m_albums));
    m_ops->SelectTreeItem(false, m_winter);
    EXPECT_EQ(tree()->GetSelectedItem(), nullptr);

    panetest::FakeModule other(u"Other");
    CFunItemInfo* stranger = addItem(other, other.GetPCItemInfo(), u"Stranger");
    m_ops->SelectTreeItem(true, stranger); // no entry: nothing
    EXPECT_EQ(tree()->GetSelectedItem(), nullptr);
    tree()->Expand(handle(m_root), TVE_EXPAND);
    tree()->Expand(handle(m_shared), TVE_EXPAND);
    m_ops->SelectTreeItem(true, m_summer);
    verdigo::test::grab(&m_sidebar, "sidebar-trees");
}

// A removed item is kept until the sidebar frees it, which the frame does
// before the modules go: the item tells its module it is gone.
TEST_F(SidebarTreeOpsTest, RemovedItemsAreFreedWhileTheirModuleIsThere)
{
    // The popup item serves as a probe: the module drops this pointer when the item is freed,
    // which tells a kept item from a freed one.
    m_module.SetPopupItemInfo(m_shared);
    replies = {1};
    m_ops->DeleteTreeItem(m_shared);
    ASSERT_EQ(m_ops->removedItems(), std::vector<CFunItemInfo*>{m_shared});
    EXPECT_EQ(m_module.GetPopupItemInfo(), m_shared) << "still kept, not freed";

    m_ops->FreeRemovedItems();
    EXPECT_TRUE(m_ops->removedItems().empty());
    EXPECT_EQ(m_module.GetPopupItemInfo(), nullptr);
    // The item no longer exists, so the fixture's pointer is cleared instead of being left
    // dangling.
    m_shared = nullptr;
}
