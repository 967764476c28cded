/*
 * Tests the tree of function items and the descriptor that owns two such trees, one for the PC
 * side and one for the HS side. Items get unique ids, are searched by depth and are deleted with
 * their children, and the descriptor must then forget pointers to them. The descriptor also
 * reaches views through document templates, replaced here by a fake that opens a small window and
 * records what it receives. Most trees are built by a helper that links each new item into its
 * parent's child list.
 */
#include "compat/mfc/DocTemplateLink.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/win/Messages.h"
#include "datamodel/CFunDLLInfo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The constructor records the parent but does not link the item in, so it is appended here. The
// item is then freed through the tree, by DeleteItem or RemoveAllItem on an ancestor, and must not
// be deleted by the caller.
CFunItemInfo* addItem(CFunItemInfo* parent, const char16_t* name, const char16_t* dir = u"")
{
    auto* item = new CFunItemInfo(parent->m_pOwner, parent);
    item->m_strName = name;
    item->m_strDir = dir;
    parent->m_Children.AddTail(item);
    return item;
}

// An item subclass that notes its destruction.
class CountedItem : public CFunItemInfo
{
public:
    // Links itself into the parent, so a bare new is enough to build a tree, and the tree then
    // owns the object.
    CountedItem(CFunItemInfo* parent, int* deaths)
        : CFunItemInfo(parent->m_pOwner, parent)
        , m_deaths(deaths)
    {
        parent->m_Children.AddTail(this);
    }
    ~CountedItem() override { ++*m_deaths; }

private:
    int* m_deaths;
};

// A document template of the window layer, as the descriptor sees it.
class FakeTemplate : public compat::DocTemplateLink
{
public:
    // The answer is what the view returns for each of the suite's messages, so a test can tell
    // from the result which template was reached.
    explicit FakeTemplate(LRESULT answer)
        : m_answer(answer)
    { }
    // The window's handler captures this object, so the window must be destroyed before the object
    // is gone.
    ~FakeTemplate() override
    {
        if (m_view)
            DestroyWindow(m_view);
    }

    bool HasOpenDocument() const override { return m_documents > 0; }
    bool OpenNewDocument() override
    {
        ++m_documents;
        // Only the first open creates the view. Later opens raise the document count and keep the
        // same window.
        if (!m_view) {
            m_view = compat::createWindow(u"View", u"", [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
                // Only the suite's own messages, not those of creation.
                if (message < 0x400)
                    return LRESULT(0);
                m_received.push_back({message, wParam, lParam});
                return m_answer;
            });
        }
        return true;
    }
    HWND FirstView() const override { return m_view; }
    void ActivateFrameOf(HWND view) override { m_activated.push_back(view); }

    struct Received
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    int m_documents = 0;
    HWND m_view = nullptr;
    LRESULT m_answer;
    std::vector<Received> m_received;
    std::vector<HWND> m_activated;
};

std::unique_ptr<CFunDLLInfo> descriptor(int resourceId = 0)
{
    return std::make_unique<CFunDLLInfo>(nullptr, resourceId, u"Rolodeck", u"Contacts");
}

} // namespace

TEST(FunItemInfoTest, IdsRiseStrictlyAndAreNeverZero)
{
    // Ticks well above every id given so far in this process.
    const DWORD t = sundrix::nextFunItemId(0) + 1000;
    // The rows must run in this order, because the function remembers the last id. A tick above it
    // is taken as it is; otherwise the answer is the last id plus one, with 0 skipped. Tick 10
    // after t + 4000 therefore gives t + 4001.
    const struct
    {
        DWORD tick;
        DWORD expected;
    } steps[] = {
        {t, t}, // a later tick is taken as it is
        {t, t + 1}, // the same millisecond: last + 1
        {t, t + 2},
        {t + 4000, t + 4000},
        {10, t + 4001}, // the tick counter wrapped
        {0xFFFFFFFF, 0xFFFFFFFF},
        {0xFFFFFFFF, 1}, // last + 1 wraps to 0, which is never an id
        {0, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.tick);
        EXPECT_EQ(sundrix::nextFunItemId(step.tick), step.expected);
    }

    // Items made one after the other, mostly within one millisecond.
    CFunItemInfo root(nullptr, nullptr);
    DWORD last = root.m_dwUniqueID;
    for (int i = 0; i < 50; ++i) {
        // Naming root as the parent does not add this local item to root's children, so root never
        // tries to delete it.
        CFunItemInfo item(nullptr, &root);
        EXPECT_GT(item.m_dwUniqueID, last);
        EXPECT_NE(item.m_dwUniqueID, 0u);
        last = item.m_dwUniqueID;
    }
}

TEST(FunItemInfoTest, SearchesChildrenFirstThenSubtreesInOrder)
{
    CFunItemInfo root(nullptr, nullptr);
    CFunItemInfo* music = addItem(&root, u"Music", u"/pc/music");
    CFunItemInfo* video = addItem(&root, u"Video", u"/pc/video");
    CFunItemInfo* rock = addItem(music, u"Rock", u"/pc/music/rock");
    CFunItemInfo* live = addItem(rock, u"Live", u"/pc/music/rock/live");
    CFunItemInfo* clips = addItem(video, u"Clips");
    clips->m_strHSUniqueID = u"HS-7";
    int payload = 0;
    live->m_pData = &payload;

    EXPECT_EQ(root.FindItemByName(u"Rock", 1), nullptr);
    // The depth counts levels below the starting item. Rock is on level 2, so 1 misses it and 2
    // finds it. Direct children are tested even at depth 0, as Video shows below.
    EXPECT_EQ(root.FindItemByName(u"Rock", 2), rock);
    EXPECT_EQ(root.FindItemByName(u"Live", 2), nullptr);
    EXPECT_EQ(root.FindItemByName(u"Live", 3), live);
    EXPECT_EQ(root.FindItemByName(u"Video", 0), video);
    EXPECT_EQ(root.FindItemByName(u"rock", 5), nullptr); // exact case
    EXPECT_EQ(root.FindItemByName(nullptr, 5), nullptr);
    EXPECT_EQ(root.FindItemByDir(u"/pc/music/rock/live", 2), nullptr);
    EXPECT_EQ(root.FindItemByDir(u"/pc/music/rock/live", 3), live);
    EXPECT_EQ(root.FindItemByName(u"Music", 3), music);
    EXPECT_EQ(music->FindItemByName(u"Music", 3), nullptr); // the item itself is not tested

    EXPECT_EQ(root.FindItemByID(live->m_dwUniqueID), live);
    EXPECT_EQ(root.FindItemByHSUniqueID(u"HS-7"), clips);
    EXPECT_EQ(root.FindItemByHSUniqueID(u"HS-8"), nullptr);
    EXPECT_EQ(root.FindItemByData(&payload), live);

    // A direct child wins over a deeper item of the same id.
    live->m_dwUniqueID = video->m_dwUniqueID;
    EXPECT_EQ(root.FindItemByID(video->m_dwUniqueID), video);
    // Among grandchildren, the first child's subtree is searched first.
    clips->m_dwUniqueID = 77;
    rock->m_dwUniqueID = 77;
    // Both items carry id 77 on the same level. Rock wins because its parent Music comes before
    // Video.
    EXPECT_EQ(root.FindItemByID(77), rock);
}

TEST(FunItemInfoTest, DeletesAnItemDeepInTheSecondSubtreeWithItsChildren)
{
    int deaths = 0;
    CFunItemInfo root(nullptr, nullptr);
    auto* first = new CountedItem(&root, &deaths);
    new CountedItem(first, &deaths);
    auto* second = new CountedItem(&root, &deaths);
    auto* middle = new CountedItem(second, &deaths);
    auto* deep = new CountedItem(middle, &deaths);
    new CountedItem(deep, &deaths);
    // Saved first, because deep is freed by the deletion and its id is still needed for the checks
    // after it.
    const DWORD deepId = deep->m_dwUniqueID;

    EXPECT_TRUE(root.DeleteItem(deepId));
    EXPECT_EQ(deaths, 2); // the item and its child
    EXPECT_EQ(middle->m_Children.GetCount(), 0);
    EXPECT_EQ(root.FindItemByID(deepId), nullptr);
    EXPECT_FALSE(root.DeleteItem(deepId));
    EXPECT_EQ(first->m_Children.GetCount(), 1);

    root.RemoveAllItem();
    // Six counted items were made; two went with the deletion above and the other four go here, at
    // whatever depth they sit.
    EXPECT_EQ(deaths, 6);
    EXPECT_EQ(root.m_Children.GetCount(), 0);
}

TEST(FunDLLInfoTest, TitleIsTheStringsFirstPartAndNamesBothRoots)
{
    // The strings join a process-wide chain and nothing here takes them out again, so other tests
    // in this program should not reuse these ids.
    auto strings = std::make_unique<compat::ResourceSet>("FunDLLInfoTestStrings");
    strings->addString(7101, u"Contacts\nPhone book");
    strings->addString(7102, u"No line break");
    compat::ResourceChain::process().add(std::move(strings), compat::ResourceRole::Extension);

    // The title is the text before the first line break. A string without a break, like 7102, and
    // an id with no string, like 7103, both give an empty title.
    const struct
    {
        int resourceId;
        const char16_t* title;
    } cases[] = {
        {7101, u"Contacts"},
        {0x10000 | 7101, u"Contacts"}, // only the low 16 bits name the string
        {7102, u""},
        {7103, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resourceId);
        auto info = descriptor(c.resourceId);
        EXPECT_EQ(info->GetDocTitle(), c.title);
        EXPECT_EQ(info->GetPCItemInfo()->m_strName, c.title);
        EXPECT_EQ(info->GetHSItemInfo()->m_strName, c.title);
        EXPECT_TRUE(info->GetPCItemInfo()->IsSystem());
        EXPECT_EQ(info->GetPCItemInfo()->m_pOwner, info.get());
        EXPECT_EQ(info->GetPCItemInfo()->m_pParent, nullptr);
        // The full value is kept, high bits included; only the string lookup cuts it to 16 bits.
        EXPECT_EQ(info->m_nResID, c.resourceId);
        EXPECT_EQ(info->GetLibrary(), u"Rolodeck");
        EXPECT_EQ(info->GetFunName(), u"Contacts");
        EXPECT_EQ(info->GetIcon(), nullptr);
        EXPECT_FALSE(info->IsShowSearchWnd());
        EXPECT_FALSE(info->GetConnectedFlag());
        EXPECT_EQ(info->GetFileMenuID(), 0u);
        EXPECT_EQ(info->GetFuncBtns(), 0xFFFFFFFFu);
        // The plain descriptor creates no items of its own and answers null; item creation is left
        // to derived descriptors.
        EXPECT_EQ(info->NewFunItemInfo(nullptr, 0, u"", u"", nullptr, false), nullptr);
    }
}

TEST(FunDLLInfoTest, CurrentItemFollowsTheSideAndForgetsDeletedItems)
{
    auto info = descriptor();
    CFunItemInfo* pc = addItem(info->GetPCItemInfo(), u"Folder");
    CFunItemInfo* hs = addItem(info->GetHSItemInfo(), u"Phone");
    CFunItemInfo* hsChild = addItem(hs, u"Card");

    EXPECT_FALSE(info->IsPCSideItem(nullptr));
    EXPECT_FALSE(info->IsHSSideItem(nullptr));
    info->SetCurItemInfo(pc);
    EXPECT_EQ(info->GetCurItemInfo(), pc);
    EXPECT_TRUE(info->IsPCSideItem(nullptr));
    info->SetCurItemInfo(hsChild);
    EXPECT_EQ(info->GetCurItemInfo(), hsChild);
    // At most one side has a current item, so selecting on the HS side clears the PC one. With a
    // null argument the side queries ask about the current item, otherwise about the item given.
    EXPECT_EQ(info->m_pCurPCItem, nullptr);
    EXPECT_FALSE(info->IsPCSideItem(nullptr));
    EXPECT_TRUE(info->IsHSSideItem(nullptr));
    EXPECT_TRUE(info->IsPCSideItem(info->GetPCItemInfo()));
    EXPECT_TRUE(info->IsHSSideItem(hs));

    // Deleting the selected and the popup item leaves no dangling pointer.
    info->SetPopupItemInfo(hsChild);
    // The selected and popup item is hsChild, but its parent is deleted, so the clearing has to
    // reach items that go along with the deleted one.
    EXPECT_TRUE(info->GetHSItemInfo()->DeleteItem(hs->m_dwUniqueID));
    EXPECT_EQ(info->GetCurItemInfo(), nullptr);
    EXPECT_EQ(info->GetPopupItemInfo(), nullptr);

    info->SetCurItemInfo(pc);
    info->SetCurItemInfo(nullptr);
    EXPECT_EQ(info->GetCurItemInfo(), nullptr);
}

TEST(FunDLLInfoTest, ReachesTheViewOpeningADocumentOnDemand)
{
    auto info = descriptor();
    // With no template to open, both calls answer 0 instead of failing.
    EXPECT_EQ(info->SendMsgToView(0x400, 1, 2), 0); // no template yet
    EXPECT_EQ(info->ActiveDocumentView(nullptr, PLATFORM_OP_ACTIVE), 0);

    // The templates are locals, so the descriptor may only refer to them and must not delete them.
    FakeTemplate first(42);
    FakeTemplate second(7);
    info->AddDocument(&first);
    info->AddDocument(&second);
    // A null template is ignored; the calls below still run over the two real ones.
    info->AddDocument(nullptr);

    // Activation without an item opens the first template's document once.
    EXPECT_EQ(info->ActiveDocumentView(nullptr, PLATFORM_OP_ACTIVE), 1);
    EXPECT_EQ(first.m_documents, 1);
    EXPECT_EQ(second.m_documents, 0);
    ASSERT_EQ(first.m_activated.size(), 1u);
    EXPECT_EQ(first.m_activated[0], first.m_view);
    EXPECT_TRUE(first.m_received.empty());

    CFunItemInfo* item = addItem(info->GetPCItemInfo(), u"Album");
    // With an item, the view is activated and also gets a message with the operation in wParam and
    // the item pointer in lParam, and its answer 42 is passed back. Without an item nothing was
    // sent and the result was 1.
    EXPECT_EQ(info->ActiveDocumentView(item, PLATFORM_OP_RENAME), 42);
    EXPECT_EQ(first.m_documents, 1);
    ASSERT_EQ(first.m_received.size(), 1u);
    EXPECT_EQ(first.m_received[0].message, WM_FUNITEM_UPDATE_OP);
    EXPECT_EQ(first.m_received[0].wParam, static_cast<WPARAM>(PLATFORM_OP_RENAME));
    EXPECT_EQ(first.m_received[0].lParam, reinterpret_cast<LPARAM>(item));

    EXPECT_EQ(info->_SendUpdateOpMsgToView(item, PLATFORM_OP_ADD), 42);
    EXPECT_EQ(first.m_received.back().wParam, static_cast<WPARAM>(PLATFORM_OP_ADD));
    EXPECT_EQ(first.m_activated.size(), 2u); // sending does not activate

    // OpenDocumentFile opens one more document on every template, in order.
    info->OpenDocumentFile();
    // The first template already had a document from the activation above, so it goes from 1 to 2,
    // while the second gets its first.
    EXPECT_EQ(first.m_documents, 2);
    EXPECT_EQ(second.m_documents, 1);
}
