// Drops on the video module's PC sidebar nodes, as the host hands them to the
// descriptor: files dropped on a playlist come in as links (a video that
// replaces a listed one gets a new thumbnail, and the preview lets go of
// it), files dropped on the root go into today's playlist, and a node
// dropped on another moves under it unless a child there has its name or
// the move would put it inside itself. Nothing moves while another module
// holds the automatic-sync lock.
#include "compat/ui/CWinApp.h"
#include "modules/Reelhouse/tests/support/AutoSyncHeld.h"
#include "modules/Reelhouse/tests/support/PcVideoViewFixture.h"
#include "modules/Reelhouse/tests/support/PreviewFakes.h"
#include "sdk/ModuleMessages.h"

#include <ctime>

namespace fs = std::filesystem;
using namespace reelhouse;
using namespace reelhouse::test;
using mediashelf::FromPath;
using mediashelf::ToPath;
using verdigo::test::FakeMessageBox;

namespace {

// Keeps the order of the paths, so a test can place a file that must be refused between two that
// must come in.
CxStringList pathList(const std::vector<fs::path>& paths)
{
    CxStringList list;
    for (const auto& path : paths)
        list.AddTail(FromPath(path).c_str());
    return list;
}

std::u16string todaysName()
{
    // The clock is read at each call, so a drop and the check that follows it must fall on the
    // same local day.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[32]; // room for any year the compiler can imagine
    // tm_year counts from 1900 and tm_mon from 0, so tm_year 124, tm_mon 2 and tm_mday 7 give
    // "2024-03-07". The zero padding belongs to the playlist's name.
    std::snprintf(name, sizeof name, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return QString::fromLatin1(name).toStdU16String();
}

// Looks at the direct children only and compares the whole name. All matches come back, not the
// first, so a test can tell one dated playlist from two with the same name.
std::vector<CFunItemInfo*> childrenNamed(const CFunItemInfo& parent, const std::u16string& name)
{
    std::vector<CFunItemInfo*> found;
    for (CFunItemInfo* child : mediashelf::ChildNodes(parent))
        if (std::u16string(child->m_strName) == name)
            found.push_back(child);
    return found;
}

// The host's main window as far as drops need it: a new node goes to the
// view, which accepts it, and is linked; moved nodes are counted.
class DropHostWindow : public CWndT<QWidget>
{
public:
    explicit DropHostWindow(CWnd& view)
        : m_view(view)
    { }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // lParam is read as a node before the message is known. The pointer is used just for the
        // two tree messages below; every other message gets its lParam passed on untouched.
        auto* node = reinterpret_cast<CFunItemInfo*>(lParam);
        // A move is recorded and nothing more. The parent and child links the tests check
        // afterwards are therefore the descriptor's own work, not this window's.
        if (message == modmsg::WM_MOVE_TREE_ITEM && node) {
            moved.push_back(node);
            return 0;
        }
        if (message != modmsg::WM_ADD_TREE_ITEM || !node)
            return CWndT<QWidget>::WindowProc(message, wParam, lParam);
        // Counted before the view answers, so this is the number of nodes offered, whether or not
        // the view took them.
        ++added;
        // The node already names its parent but is not yet in the parent's list. It is linked when
        // the view answers with something other than 0; a refused node stays out of the tree.
        if (m_view.SendMessage(modmsg::WM_UPDATE_OP, CVideoMgrViewVideo::kOpAdd, lParam) != 0)
            node->m_pParent->m_Children.AddTail(node);
        return 0;
    }

    int added = 0;
    std::vector<CFunItemInfo*> moved;

private:
    // Held by reference, so the view must outlive this window.
    CWnd& m_view;
};

// The host's window for the length of a test.
struct MainWindowFor
{
    // The application object is a member, so it exists before the constructor's body sets its main
    // window. Declare this after the window it points to: it is then destroyed first and clears
    // the pointer while the window still lives.
    explicit MainWindowFor(CWnd& window) { app.m_pMainWnd = &window; }
    ~MainWindowFor() { app.m_pMainWnd = nullptr; }
    CWinApp app;
};

// Adds a folder beside the video folder with three files to drop: a new clip, a clip with a listed
// video's name, and a text file that the video filter must keep out.
class SidebarDropTest : public PcVideoViewTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the next line reads the video folder from the
        // module's state.
        PcVideoViewTest::SetUp();
        // A sibling of the video folder, so a link to a file here has a target that can be told
        // from the playlist's own folder.
        outside = ToPath(video().videoDir).parent_path() / "camera";
        fs::create_directories(outside);
        framelens::test::makeClip(outside / "new.3gp", {});
        // Named as a listed video, another picture: the playlist's entry
        // comes to name this one.
        framelens::test::makeClip(outside / "beach.mp4", {.width = 64, .height = 160});
        std::ofstream(outside / "notes.txt") << "no video";
    }

    QImage rowIcon(int row)
    {
        // The icon is brought to one pixel format so that comparing two images compares their
        // colours and not how they are stored. 138 x 138 is the largest size asked for; the pixmap
        // may be smaller.
        return view->pcList().control()->topLevelItem(row)->icon(0).pixmap(138, 138).toImage().convertToFormat(
            QImage::Format_RGB32);
    }

    fs::path outside;
};

} // namespace

TEST_F(SidebarDropTest, FilesDroppedOnAPlaylistComeInAsLinksAndRenewWhatTheyReplace)
{
    // The first row is beach.mp4, the video the drop will replace. It has to be selected and
    // playing beforehand, or there would be nothing for the preview to let go of.
    showPlaylist();
    selectPc(0);
    CiControlCenter* control = view->previewControl();
    auto owned = std::make_unique<FakeBackend>();
    // The control takes ownership of the backend, so a plain pointer is kept to read its status
    // and calls later.
    FakeBackend* player = owned.get();
    control->SetBackend(std::move(owned));
    control->Button(kPlayButtonId)->control()->click();
    ASSERT_EQ(player->status, kBackendPlaying);
    const QImage before = rowIcon(0);

    descriptor->DropFiles(playlist, pathList({outside / "new.3gp", outside / "notes.txt", outside / "beach.mp4"}));
    // New thumbnails come in after the drop returns, so the row's icon is compared only once they
    // are there.
    thumbnailsArrive();

    EXPECT_EQ(
        rowNames(), (std::vector<std::u16string>{u"beach.mp4", u"broken.mp4", u"city.avi", u"gone.mp4", u"new.3gp"}));
    EXPECT_FALSE(fs::exists(playlistFolder() / "notes.txt"));
    for (const char16_t* name : {u"beach.mp4", u"new.3gp"}) {
        SCOPED_TRACE(QString::fromStdU16String(name).toStdString());
        // Both strings are passed by name and the folder comes back as the link's target, so each
        // round starts from fresh copies.
        std::u16string folder = FromPath(playlistFolder());
        std::u16string entry = name;
        ASSERT_TRUE(mediashelf::GetTargetFileInfo(folder, entry, nullptr));
        EXPECT_EQ(ToPath(folder), outside);
    }
    EXPECT_NE(std::find(player->calls.begin(), player->calls.end(), "stop"), player->calls.end())
        << "the preview still holds the replaced video";
    EXPECT_NE(rowIcon(0), before) << "the replaced video kept its old thumbnail";
    verdigo::test::grab(view.get(), "files dropped on a playlist");
}

TEST_F(SidebarDropTest, FilesDroppedOnTheRootGoIntoTodaysPlaylistWithOrWithoutTheHost)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    DropHostWindow host(*view);
    // The window must be created before it becomes the main window, since the descriptor sends its
    // messages there.
    host.SendCreate();
    {
        // The host is the main window for these two drops only. The end of the block takes it
        // away, and the third drop further down runs without one.
        MainWindowFor main(host);
        descriptor->DropFiles(root, pathList({outside / "new.3gp"}));
        descriptor->DropFiles(root, pathList({outside / "beach.mp4", outside / "notes.txt"}));
    }
    EXPECT_EQ(host.added, 1) << "a second drop on one day makes a second playlist";
    auto dated = childrenNamed(*root, todaysName());
    ASSERT_EQ(dated.size(), 1u);
    std::vector<std::u16string> names;
    mediashelf::ListFolderFiles(
        mediashelf::GetNodeDataPath(video().layout, dated[0]), video().videoFilter, names, false);
    // The listing's order is not part of what is tested, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"beach.mp4", u"new.3gp"}));

    // Without a host the playlist is made and linked all the same, and the
    // tree is written with it.
    dated[0]->m_strName = u"Earlier";
    // With the first playlist renamed, no child bears today's name any more, so this drop has to
    // make another one, this time with no window to link it.
    descriptor->DropFiles(root, pathList({outside / "new.3gp"}));
    dated = childrenNamed(*root, todaysName());
    ASSERT_EQ(dated.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(ToPath(mediashelf::GetNodeDataPath(video().layout, dated[0])) / "new.3gp"));
    // An empty root filled from the saved profile. Finding the new node's folder in it proves the
    // tree was written, not just changed in memory.
    CFunItemInfo stored(descriptor.get(), nullptr);
    std::u16string browseDir;
    ASSERT_TRUE(mediashelf::LoadProfileTree(video().layout, *descriptor, stored, browseDir));
    EXPECT_NE(stored.FindItemByDir(dated[0]->m_strDir, 1), nullptr) << "the tree was not saved";
}

TEST_F(SidebarDropTest, FilesGoNowhereANodeDoesNotTakeThemOrWhileTheLockIsHeldElsewhere)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    CFunItemInfo* folder = descriptor->NewFunItemInfo(root, mediashelf::kNodeFolder, u"Trips", nullptr, nullptr, false);
    root->m_Children.AddTail(folder);
    CFunItemInfo* downloaded
        = descriptor->NewFunItemInfo(video().downloadsNode, mediashelf::kNodeAlbum, u"Camera", nullptr, nullptr, true);
    video().downloadsNode->m_Children.AddTail(downloaded);
    // Counts what is in the node's folder on disk and passes the video filter, so a link that was
    // made without a row in the view would still show.
    const auto entries = [](CFunItemInfo* node) {
        std::vector<std::u16string> names;
        mediashelf::ListFolderFiles(
            mediashelf::GetNodeDataPath(video().layout, node), video().videoFilter, names, false);
        return names.size();
    };
    const std::size_t inPlaylist = entries(playlist);
    const std::size_t childrenOfRoot = mediashelf::ChildNodes(*root).size();
    {
        AutoSyncHeldElsewhere sync;
        // If the lock were not really held, the unchanged counts below would say nothing about it.
        ASSERT_TRUE(sync.held());
        descriptor->DropFiles(playlist, pathList({outside / "new.3gp"}));
        descriptor->DropFiles(root, pathList({outside / "new.3gp"}));
    }
    EXPECT_EQ(entries(playlist), inPlaylist);
    EXPECT_EQ(mediashelf::ChildNodes(*root).size(), childrenOfRoot) << "a dated playlist was made under the lock";
    // None of these three takes files: a plain folder, an album below the downloads node, and the
    // root of the other tree.
    for (CFunItemInfo* node : {folder, downloaded, descriptor->GetHSItemInfo()}) {
        descriptor->DropFiles(node, pathList({outside / "new.3gp"}));
        EXPECT_EQ(entries(node), 0u);
    }
    // A drop with no node under it must change nothing, and must not fall back to the root's dated
    // playlist.
    descriptor->DropFiles(nullptr, pathList({outside / "new.3gp"}));
    EXPECT_EQ(mediashelf::ChildNodes(*root).size(), childrenOfRoot);
}

TEST_F(SidebarDropTest, ANodeMovesUnderTheTargetUnlessItsNameIsTakenThereOrItWouldGoInsideItself)
{
    CFunItemInfo* root = descriptor->GetPCItemInfo();
    // Makes a node and links it by hand, so the tree is ready before the host window exists and
    // the host sees only the moves under test.
    const auto make = [&](CFunItemInfo* parent, int kind, const char16_t* name) {
        CFunItemInfo* node = descriptor->NewFunItemInfo(parent, kind, name, nullptr, nullptr, false);
        parent->m_Children.AddTail(node);
        return node;
    };
    CFunItemInfo* trips = make(root, mediashelf::kNodeFolder, u"Trips");
    CFunItemInfo* inner = make(trips, mediashelf::kNodeFolder, u"Inner");
    CFunItemInfo* other = make(root, mediashelf::kNodeFolder, u"Other");
    // Has the same name as the playlist that is dragged, which sets up the refusal for a taken
    // name.
    make(other, mediashelf::kNodeAlbum, u"Holiday");
    DropHostWindow host(*view);
    host.SendCreate();
    MainWindowFor main(host);
    const struct
    {
        const char* name;
        CFunItemInfo* target;
        CFunItemInfo* dragged;
        // The text of the box the user gets; empty where the move is refused without a word.
        std::u16string told;
    } refused[] = {
        {"on its own parent", root, trips, u""},
        {"on itself", trips, trips, u""},
        {"on its own child", inner, trips, u""},
        {"a name taken there", other, playlist, u"Please rename before adding it, for 'Holiday' is already taken."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        CFunItemInfo* parentBefore = c.dragged->m_pParent;
        // A copy of the list, in order, so that a node taken out and put back at the end would be
        // noticed too.
        const auto siblingsBefore = mediashelf::ChildNodes(*parentBefore);
        FakeMessageBox boxes;
        // An answer is lined up only for the case that shows a box; the count below checks that
        // the others stay silent.
        if (!c.told.empty())
            boxes.expect(IDOK);
        descriptor->DropNode(c.target, c.dragged);
        EXPECT_EQ(c.dragged->m_pParent, parentBefore);
        EXPECT_EQ(mediashelf::ChildNodes(*parentBefore), siblingsBefore);
        ASSERT_EQ(boxes.shown.size(), c.told.empty() ? 0u : 1u);
        if (!c.told.empty()) {
            EXPECT_EQ(boxes.shown[0].text, c.told);
        }
    }
    EXPECT_TRUE(host.moved.empty());
    {
        AutoSyncHeldElsewhere sync;
        ASSERT_TRUE(sync.held());
        descriptor->DropNode(trips, playlist);
        EXPECT_EQ(playlist->m_pParent, root) << "moved under the lock";
    }

    // The same move that was just refused under the lock, so the lock alone made the difference.
    descriptor->DropNode(trips, playlist);
    EXPECT_EQ(playlist->m_pParent, trips);
    // The moved node goes to the end, behind the child that was there before.
    EXPECT_EQ(mediashelf::ChildNodes(*trips), (std::vector<CFunItemInfo*>{inner, playlist}));
    EXPECT_TRUE(childrenNamed(*root, u"Holiday").empty());
    ASSERT_EQ(host.moved, std::vector<CFunItemInfo*>{playlist});
    // Its videos stay with it.
    view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(playlist));
    EXPECT_EQ(view->pcList().GetItemCount(), 4);
}
