// The album sidebar's node operations against the store: add with its name
// rules, rename's refusals, delete with its question, its folders and its
// photo records, the day's import album, and the search of a node.
#include "modules/MediaShelf/store/NodeOps.h"
#include "compat/commonry/AppDB.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/CWnd.h"
#include "compat/win/TextCodec.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/store/SafeNames.h"
#include "modules/Pictora/tests/AlbumTestState.h"
#include "modules/Pictora/tests/AlbumTestStore.h"
#include "sdk/ModuleMessages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace pictora;
using mediashelf::ChildNodes;
using pictora::test::album;
using pictora::test::TestAlbumState;

namespace {

// Copies the characters into a std::u16string so that the expectations compare contents; two
// char16_t pointers handed to EXPECT_EQ would be compared by address.
std::u16string text(const CxString& s)
{
    return static_cast<const char16_t*>(s);
}

// Takes copies of the children's names in the order ChildNodes gives them, so a list taken before
// an operation can still be compared after it has moved or unlinked nodes.
std::vector<std::u16string> names(const CFunItemInfo& node)
{
    std::vector<std::u16string> out;
    for (const CFunItemInfo* child : ChildNodes(node))
        out.push_back(text(child->m_strName));
    return out;
}

// The fixture stands in for the dialogs: a test sets `answer` and `confirmed` beforehand, runs the
// operation, then reads in `asked` and `told` what was put to the user.
class NodeOpsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        descriptor = test::OpenTestAlbum();
        // A failed assertion here returns from SetUp, and gtest then skips the test body, so the
        // tests may use `pc` without checking it.
        ASSERT_NE(descriptor, nullptr);
        pc = descriptor->GetPCItemInfo();
        // The callbacks read `answer` and `confirmed` at the moment of the call, so a test can
        // change them between two operations without setting the callbacks up again.
        ui.askName = [this](const std::u16string& proposal) {
            asked.push_back(proposal);
            return answer;
        };
        // Questions and notices share the one list `told`. A test that compares the whole list has
        // to clear what earlier operations left in it.
        ui.confirm = [this](const std::u16string& question) {
            told.push_back(question);
            return confirmed;
        };
        ui.tell = [this](const std::u16string& notice) { told.push_back(notice); };
    }
    // The database is reached through a global accessor and not held by the fixture, so it does
    // not go away with the fixture object.
    void TearDown() override { GetAppDB()->Cleanup(); }

    // A node as the host adds it: made, linked, then asked to be added.
    CFunItemInfo* newNode(CFunItemInfo* parent, int kind, const char16_t* proposal = u"")
    {
        // NewFunItemInfo does not link the node to its parent, so AddTail does it here. The
        // proposal travels in m_strLast, and an empty one makes AddNode ask for a name.
        CFunItemInfo* node = descriptor->NewFunItemInfo(parent, kind, nullptr, nullptr, nullptr, false);
        parent->m_Children.AddTail(node);
        node->m_strLast = proposal;
        return node;
    }
    // Runs the whole add for a node that must succeed. A proposal is given, so `answer` plays no
    // part. The expectation is not fatal, and the node is returned even when the add was refused.
    CFunItemInfo* added(CFunItemInfo* parent, const char16_t* name, int kind = 1)
    {
        CFunItemInfo* node = newNode(parent, kind, name);
        EXPECT_EQ(mediashelf::AddNode(album().layout, *node, ui), mediashelf::kAddExpandParent);
        return node;
    }
    // Works the path out of the node at each call, so the node must still exist, though it may
    // already be unlinked from the tree.
    fs::path folderOf(const CFunItemInfo* node) { return ToPath(mediashelf::GetNodeDataPath(album().layout, node)); }

    std::unique_ptr<CAlbumFunDLLInfo> descriptor;
    // Taken from the descriptor and not owned here; usable as long as `descriptor` lives.
    CFunItemInfo* pc = nullptr;
    mediashelf::NodeQuestions ui;
    // Empty stands for a cancelled dialog, which is also the state each test starts in.
    std::optional<std::u16string> answer;
    // Starts as yes, so a delete goes through unless the test refuses it.
    bool confirmed = true;
    std::vector<std::u16string> asked, told;
};

TEST_F(NodeOpsTest, AnAddedAlbumTakesAUniqueNameAndItsFolders)
{
    CFunItemInfo* first = added(pc, u"Holiday");
    // The blanks are trimmed before the names are compared: " Holiday " becomes "Holiday", which
    // the first album already has, so this one ends up as "Holiday(1)".
    CFunItemInfo* second = added(pc, u" Holiday ");
    EXPECT_EQ(text(second->m_strName), u"Holiday(1)");
    EXPECT_TRUE(asked.empty()) << "a proposed name is taken without the dialog";
    EXPECT_EQ(text(second->m_strLast), u"") << "the proposal is taken once";
    EXPECT_TRUE(fs::is_directory(folderOf(second) / "ALBUM.DB"));
    // A second node that knows nothing but the folder. Whatever name it gets must have been read
    // from the disk, not from the node that was just added.
    CFunItemInfo reread(nullptr, pc);
    reread.m_strDir = second->m_strDir;
    ASSERT_TRUE(mediashelf::ReadNodeName(album().layout, reread));
    EXPECT_EQ(text(reread.m_strName), u"Holiday(1)");

    // Without a proposal the dialog asks, with the node's name.
    answer = u"Paris";
    // The empty default proposal is what sends AddNode to the dialog.
    CFunItemInfo* third = newNode(pc, 1);
    EXPECT_EQ(mediashelf::AddNode(album().layout, *third, ui), mediashelf::kAddExpandParent);
    ASSERT_EQ(asked.size(), 1u);
    // "Album" is the name NewFunItemInfo gives an album made without one, and the dialog starts
    // from it.
    EXPECT_EQ(asked[0], u"Album");
    EXPECT_EQ(text(third->m_strName), u"Paris");

    // Result 0 is a refusal. The first two rows refuse because of the name. The next two give a
    // good name but a parent that takes no albums: `first` is itself an album, and the first child
    // of the root is Recently Added. The handset folder is accepted, with a result of its own.
    const struct
    {
        const char* label;
        CFunItemInfo* parent;
        int kind;
        std::optional<std::u16string> answer;
        LRESULT result;
    } cases[] = {
        {"the dialog is cancelled", pc, 1, std::nullopt, 0},
        {"the dialog gives blanks", pc, 1, u"   ", 0},
        {"under an album", first, 1, u"Inner", 0},
        {"under Recently Added", ChildNodes(*pc)[0], 1, u"Inner", 0},
        {"a handset folder node", pc, 4, u"x", mediashelf::kAddKeepParent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Set before the node is added, because the callback returns whatever `answer` holds at
        // that time.
        answer = c.answer;
        CFunItemInfo* node = newNode(c.parent, c.kind);
        EXPECT_EQ(mediashelf::AddNode(album().layout, *node, ui), c.result);
    }
}

// The sidebar's edit keeps a new name of an album or folder to the store's
// rules; the phone's folders are named by the phone.
TEST_F(NodeOpsTest, TheDescriptorsAlbumsAndFoldersCarryTheStoresNameRules)
{
    // A null name asks for the default of the kind, "Album" or "Folder". The last row has a name
    // of its own and must come out without the rules the first three carry.
    const struct
    {
        const char* label;
        int kind;
        const char16_t* given;
        std::u16string name;
        bool rules;
    } cases[] = {
        {"album, its name trimmed", 1, u"  Trip  ", u"Trip", true},
        {"album without a name", 1, nullptr, u"Album", true},
        {"folder without a name", 2, nullptr, u"Folder", true},
        {"handset folder", 4, u"DCIM", u"DCIM", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The node is never linked to `pc`, so the unique_ptr is its sole owner and frees it at
        // the end of each row.
        std::unique_ptr<CFunItemInfo> node(descriptor->NewFunItemInfo(pc, c.kind, c.given, u"dir", nullptr, false));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(text(node->m_strName), c.name);
        if (c.rules) {
            EXPECT_EQ(text(node->m_strModuleText), album().imageFilter);
            // These nine characters are what the sidebar's edit is told to refuse; the album's
            // picture filter and the limit of 35 go with them on the same node.
            EXPECT_EQ(text(node->m_strInvalidChars), u"\\:/*?\"<>|");
            EXPECT_EQ(node->m_nNameLimit, 35);
        } else {
            // Both values must be the unset ones: an empty set of characters and a limit of -1 in
            // place of 35.
            EXPECT_TRUE(node->m_strInvalidChars.IsEmpty());
            EXPECT_EQ(node->m_nNameLimit, -1);
        }
    }
}

TEST_F(NodeOpsTest, RenameRefusesBadNamesAndTellsOfASiblingsName)
{
    CFunItemInfo* trip = added(pc, u"Trip");
    added(pc, u"Home");
    // A refusal returns 0 and leaves the old name. It is silent for a bad name and gives a notice
    // for a sibling's. "%s%n" must come through unchanged, which shows that a name is not used as
    // a format string. The last two rows end at the node's own name, which does not count as
    // taken.
    const struct
    {
        const char16_t* name;
        LRESULT result;
        const char16_t* after;
        const char16_t* notice;
    } cases[] = {
        {u"a/b", 0, u"Trip", nullptr},
        {u"what?", 0, u"Trip", nullptr},
        {u"C:drive", 0, u"Trip", nullptr},
        {u"  ", 0, u"Trip", nullptr},
        {u"Home", 0, u"Trip", u"\"Home\" has existed. Please use a different one."},
        {u"%s%n", 1, u"%s%n", nullptr},
        {u" Trip ", 1, u"Trip", nullptr},
        {u"Trip", 1, u"Trip", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(compat::utf16ToUtf8(c.name));
        // Rows that succeed change the node, as "%s%n" does, so each row starts again from "Trip".
        trip->m_strName = u"Trip";
        told.clear();
        EXPECT_EQ(mediashelf::RenameNode(album().layout, *trip, c.name, ui), c.result);
        EXPECT_EQ(text(trip->m_strName), c.after);
        // The whole list is compared, so a row without a notice also fails if anything was said.
        EXPECT_EQ(told, c.notice ? std::vector<std::u16string>{c.notice} : std::vector<std::u16string>{});
    }
    // The name is kept in the album's own file.
    ASSERT_EQ(mediashelf::RenameNode(album().layout, *trip, u"Road trip", ui), 1);
    // Only the folder is carried over, so the name that comes back is the one stored there.
    CFunItemInfo reread(nullptr, pc);
    reread.m_strDir = trip->m_strDir;
    ASSERT_TRUE(mediashelf::ReadNodeName(album().layout, reread));
    EXPECT_EQ(text(reread.m_strName), u"Road trip");

    // The sidebar's rename puts the new name on the node before it asks:
    // the name is still written.
    trip->m_strName = u"Summer trip";
    // Here the new name equals the one already on the node. A rename that stopped because nothing
    // differs would leave "Road trip" in the file, and the read below would show it.
    ASSERT_EQ(mediashelf::RenameNode(album().layout, *trip, u"Summer trip", ui), 1);
    ASSERT_TRUE(mediashelf::ReadNodeName(album().layout, reread));
    EXPECT_EQ(text(reread.m_strName), u"Summer trip");
}

TEST_F(NodeOpsTest, DeletingAsksFirstThenTakesTheFoldersAndRecordsButKeepsTheChildren)
{
    // Kind 2 is a folder, which can hold albums; the two inside it must outlive it.
    CFunItemInfo* folder = added(pc, u"Trips", 2);
    CFunItemInfo* paris = added(folder, u"Paris");
    CFunItemInfo* rome = added(folder, u"Rome");
    // With a file in it the folder is not empty, so the delete has to remove contents as well as
    // the directory.
    std::ofstream(folderOf(folder) / "cover.jpg") << "x";
    ASSERT_TRUE(mediashelf::SetPhotoRecord(*folder, u"cover.jpg", u"", u"", 0));
    ASSERT_TRUE(mediashelf::SetPhotoRecord(*paris, u"eiffel.jpg", u"", u"", 0));
    // "Trips" was added last, so it is the last name here; the expected list below depends on
    // that.
    const auto before = names(*pc);

    // A declined question gives 0 and must leave the tree and the disk as they were.
    confirmed = false;
    EXPECT_EQ(mediashelf::DeleteNode(album().layout, *folder, album().imageFilter, ui), 0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], u"Do you want to delete \"Trips\" now?");
    EXPECT_EQ(names(*pc), before);
    EXPECT_TRUE(fs::exists(folderOf(folder)));

    confirmed = true;
    EXPECT_EQ(mediashelf::DeleteNode(album().layout, *folder, album().imageFilter, ui), 2);
    // The deleted node's name drops off the end and its children are appended to its parent in
    // their old order: [..., Trips] becomes [..., Paris, Rome].
    std::vector<std::u16string> expected(before.begin(), before.end() - 1);
    expected.insert(expected.end(), {u"Paris", u"Rome"});
    EXPECT_EQ(names(*pc), expected);
    // The children must point at their new parent too; being in its list is not enough.
    EXPECT_EQ(paris->m_pParent, pc);
    EXPECT_EQ(rome->m_pParent, pc);
    EXPECT_FALSE(fs::exists(folderOf(folder)));
    EXPECT_TRUE(fs::is_directory(folderOf(paris) / "ALBUM.DB"));
    // Records are keyed by node and file name, so the folder's own goes while the one of the album
    // moved up stays.
    EXPECT_FALSE(GetAppDB()->GetPhotoItem(mediashelf::PhotoRecordKey(*folder, u"cover.jpg"), nullptr));
    EXPECT_TRUE(GetAppDB()->GetPhotoItem(mediashelf::PhotoRecordKey(*paris, u"eiffel.jpg"), nullptr));
    // DeleteNode unlinks the node but leaves the object to its caller. It is freed only now
    // because the path and record checks above still read it.
    delete folder;

    // A node whose folder text is not one name loses its node, never a folder outside.
    CFunItemInfo* hostile = added(pc, u"Hostile");
    // Joined to a path, ".." would lead out of the album's own folder. The delete still returns 2,
    // and the store's root has to be there afterwards.
    hostile->m_strDir = u"..";
    told.clear();
    EXPECT_EQ(mediashelf::DeleteNode(album().layout, *hostile, album().imageFilter, ui), 2);
    EXPECT_TRUE(fs::is_directory(ToPath(album().layout.root)));
    delete hostile;
}

TEST_F(NodeOpsTest, TheDaysImportAlbumIsMadeOnceAndFoundAfter)
{
    bool made = false;
    // The date parts are padded with zeros, so 2026, 3, 7 gives "2026-03-07". The album comes back
    // with its folder made but not yet linked to the tree.
    CFunItemInfo* day = mediashelf::DatedImportAlbum(album().layout, *descriptor, *pc, 2026, 3, 7, made);
    ASSERT_NE(day, nullptr);
    EXPECT_TRUE(made);
    EXPECT_EQ(text(day->m_strName), u"2026-03-07");
    EXPECT_EQ(text(day->m_strLast), u"2026-03-07") << "the host's add takes it without asking";
    EXPECT_TRUE(fs::is_directory(folderOf(day) / "ALBUM.DB"));
    // Links the album as the host would; the second call below can then find it in the tree.
    pc->m_Children.AddTail(day);
    EXPECT_EQ(mediashelf::AddNode(album().layout, *day, ui), mediashelf::kAddExpandParent);
    EXPECT_TRUE(asked.empty());

    // Takes the folder but leaves the node, so the next call must return the same node, report
    // that it made no new one, and still put the folder back.
    fs::remove_all(folderOf(day));
    EXPECT_EQ(mediashelf::DatedImportAlbum(album().layout, *descriptor, *pc, 2026, 3, 7, made), day);
    EXPECT_FALSE(made);
    EXPECT_TRUE(fs::is_directory(folderOf(day) / "ALBUM.DB")) << "its folder is made again";
}

// The host's main window as far as an import needs it: it keeps each node
// it is asked to add, with the message's wParam.
class AddingHost : public CWndT<QWidget>
{
public:
    // Takes just the add message, whose lParam carries the node, and leaves every other message to
    // the base class. The node is noted and not linked, so the test keeps control of its lifetime.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != modmsg::WM_ADD_TREE_ITEM)
            return CWndT<QWidget>::WindowProc(message, wParam, lParam);
        added.emplace_back(reinterpret_cast<CFunItemInfo*>(lParam), wParam);
        return 0;
    }

    // The pointers are not owned; each stands beside the wParam it came with.
    std::vector<std::pair<CFunItemInfo*, WPARAM>> added;
};

TEST_F(NodeOpsTest, AnImportIntoTheRootGoesIntoTodaysAlbumWhichTheHostOrTheViewAdds)
{
    CFunItemInfo* trips = added(pc, u"Trips");
    std::vector<CFunItemInfo*> addedHere;
    // Hides the fixture's `answer` for this test: it is the result of the view's own add, where 1
    // accepts the album and 0 refuses it.
    LRESULT answer = 1;
    // Captures by reference, so a later change of `answer` counts for the next import.
    const auto addHere = [&](CFunItemInfo& node) {
        addedHere.push_back(&node);
        return answer;
    };
    const auto destination
        = [&](CFunItemInfo& node) { return mediashelf::ImportDestination(album().layout, *descriptor, node, addHere); };
    // A node other than the root is its own destination; the add is not called for it.
    EXPECT_EQ(destination(*trips), trips);

    // Without a host the new album is linked here and the view adds it;
    // the next import finds it.
    CFunItemInfo* today = destination(*pc);
    ASSERT_NE(today, nullptr);
    EXPECT_EQ(addedHere, std::vector<CFunItemInfo*>{today});
    EXPECT_EQ(ChildNodes(*pc).back(), today);
    EXPECT_TRUE(fs::is_directory(folderOf(today) / "ALBUM.DB"));
    // The second import gets the same album, and the count below stays at 1 because nothing had to
    // be added.
    EXPECT_EQ(destination(*pc), today);
    EXPECT_EQ(addedHere.size(), 1u);

    // A refused album is no destination.
    pc->DeleteItem(today->m_dwUniqueID);
    answer = 0;
    EXPECT_EQ(destination(*pc), nullptr);
    // The add was tried and refused, which is what separates this case from one where no album was
    // made at all.
    ASSERT_EQ(addedHere.size(), 2u);
    // Takes the refused album out by its id, so that the import through the host has to make a new
    // one and cannot find this one.
    pc->DeleteItem(addedHere.back()->m_dwUniqueID);

    // With a host the album goes to it, which links it after the view's
    // consent: nothing is linked here.
    AddingHost host;
    CWinApp app;
    // A main window is what makes ImportDestination send the album to the host instead of calling
    // addHere.
    app.m_pMainWnd = &host;
    const auto before = names(*pc);
    // This host links nothing, so the test owns the album and must free it.
    std::unique_ptr<CFunItemInfo> viaHost(destination(*pc));
    // Withdrawn before the assertions, since a failing one leaves the test at once.
    app.m_pMainWnd = nullptr;
    ASSERT_NE(viaHost, nullptr);
    ASSERT_EQ(host.added.size(), 1u);
    // The host gets the very node that is returned, with a wParam of 1.
    EXPECT_EQ(host.added[0], std::make_pair(viaHost.get(), WPARAM(1)));
    EXPECT_EQ(names(*pc), before);
    // Still the two calls from before: the view's own add was not used.
    EXPECT_EQ(addedHere.size(), 2u);
}

TEST_F(NodeOpsTest, ANodesSearchCoversWhatItHolds)
{
    CFunItemInfo* folder = added(pc, u"Trips", 2);
    CFunItemInfo* paris = added(folder, u"Paris");
    CFunItemInfo* rome = added(folder, u"Rome");
    CFunItemInfo* home = added(pc, u"Home");
    // The same file name goes into three albums, Rome before Paris on purpose. The folder's search
    // must give Paris first, so its order comes from the children and not from the order in which
    // the records were made.
    for (auto [node, name] : {std::pair{rome, u"sea.jpg"}, std::pair{paris, u"sea.jpg"}, std::pair{home, u"sea.jpg"}})
        ASSERT_TRUE(mediashelf::SetPhotoRecord(*node, name, u"", u"", 0));
    const auto in = [](CFunItemInfo* node) { return ToPath(mediashelf::GetNodeDataPath(album().layout, node)); };
    const struct
    {
        const char* label;
        CFunItemInfo* node;
        std::vector<fs::path> paths;
    } cases[] = {
        {"the root: every album", pc, {in(rome) / "sea.jpg", in(paris) / "sea.jpg", in(home) / "sea.jpg"}},
        {"an album: its own", home, {in(home) / "sea.jpg"}},
        {"a folder: its children in order", folder, {in(paris) / "sea.jpg", in(rome) / "sea.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts with an entry in it to show that a successful search replaces the list instead of
        // adding to it.
        std::vector<std::u16string> found{u"left over"};
        ASSERT_TRUE(mediashelf::SearchNodeRecords(album().layout, *pc, *c.node, u"sea", found));
        std::vector<fs::path> paths;
        for (const auto& path : found)
            paths.push_back(ToPath(path));
        EXPECT_EQ(paths, c.paths);
    }
    // Searching Recently Added is refused, and a refused search must leave the caller's list
    // alone, unlike the successful ones above.
    std::vector<std::u16string> kept{u"kept"};
    EXPECT_FALSE(mediashelf::SearchNodeRecords(album().layout, *pc, *ChildNodes(*pc)[0], u"sea", kept));
    EXPECT_EQ(kept, std::vector<std::u16string>{u"kept"});
}

} // namespace
