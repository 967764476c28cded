// The video store's clean-up when the view goes: node folders no sidebar
// node keeps are removed with their marker folder and content; kept folders,
// folders holding a kept path, plain files and names that are not node
// folders stay; links are taken away as links, and what they point at
// outside the store stays whole; the process's current directory is never
// changed. Against a fixture tree, then through the view itself, whichever
// of the view and the module's descriptor goes first.
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/store/StorePurge.h"
#include "modules/MediaShelf/tests/support/MediaViewSteps.h"
#include "modules/Reelhouse/tests/ReelhouseTestCaps.h"
#include "modules/Reelhouse/tests/VideoTestState.h"
#include "modules/Reelhouse/view/CVideoMgrViewBase.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace reelhouse;
using mediashelf::ToPath;
using reelhouse::test::TestVideoState;
using reelhouse::test::video;

namespace {

void writeFile(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

class StorePurgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = fs::path(std::getenv("VERDIGO_ROOT")) / "purge";
        root = base / "store";
        outside = base / "outside";
        fs::remove_all(base);
        writeFile(outside / "precious.mp4", "keep me");
        // Kept: a node's folder and the handset cache.
        writeFile(root / "[FFF010].[V]" / "VIDEO.DB" / "mark", "");
        writeFile(root / "[FFF010].[V]" / "clip.mp4", "mine");
        writeFile(root / "[000000].[C]" / "sdcard_DCIM_Camera" / "VIDEO.DB" / "138x138" / "a.mp4", "thumb");
        // Stale: a playlist whose node went, with its marker and content.
        writeFile(root / "[12AB].[V]" / "VIDEO.DB" / "138x138" / "b.mp4", "thumb");
        writeFile(root / "[12AB].[V]" / "clip.mp4", "stale");
        writeFile(root / "[12AB].[V]" / "deeper" / "more.txt", "stale");
        fs::create_directories(root / "[34CD].[V]");
        // A stale folder holding a link out of the store.
        fs::create_directories(root / "[56EF].[V]");
        fs::create_directory_symlink(outside, root / "[56EF].[V]" / "escape");
        fs::create_directory_symlink(outside, root / "[56EF].[V]" / "VIDEO.DB");
        // A node folder that is itself a link out of the store.
        fs::create_directory_symlink(outside, root / "[LINK].[V]");
        // Not node folders: stay whatever the keep list says.
        writeFile(root / "plain folder" / "file.txt", "other");
        writeFile(root / "notes.[txt", "a file");
        writeFile(root / "PROFILE.INI", "[SECTION]");
        // Kept through a path inside it, and kept under another spelling.
        fs::create_directories(root / "[HOLD].[V]" / "inner");
        fs::create_directories(root / "[SPELL].[V]");
    }

    std::vector<fs::path> keepList() const
    {
        return {root / "[FFF010].[V]", root / "[000000].[C]", root / "[HOLD].[V]" / "inner",
            root / "." / "[SPELL].[V]" / "", root};
    }

    fs::path base, root, outside;
};

} // namespace

TEST_F(StorePurgeTest, OnlyUnkeptNodeFoldersGoAndNothingOutsideTheStore)
{
    const fs::path cwd = fs::current_path();
    const auto removed = mediashelf::PurgeStoreFolders(root, keepList(), u"VIDEO.DB");
    EXPECT_EQ(fs::current_path(), cwd);

    const struct
    {
        const char* entry;
        bool stays;
    } entries[] = {
        {"[FFF010].[V]/clip.mp4", true},
        {"[FFF010].[V]/VIDEO.DB/mark", true},
        {"[000000].[C]/sdcard_DCIM_Camera/VIDEO.DB/138x138/a.mp4", true},
        {"[12AB].[V]", false},
        {"[34CD].[V]", false},
        {"[56EF].[V]", false},
        {"[LINK].[V]", false},
        {"plain folder/file.txt", true},
        {"notes.[txt", true},
        {"PROFILE.INI", true},
        {"[HOLD].[V]/inner", true},
        {"[SPELL].[V]", true},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.entry);
        std::error_code ec;
        EXPECT_EQ(fs::exists(fs::symlink_status(root / e.entry, ec)), e.stays);
    }
    EXPECT_EQ(removed.size(), 4u);
    // The links went as links: what they pointed at is whole.
    std::ifstream in(outside / "precious.mp4");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");

    // A store that is not there, or a second pass, removes nothing.
    EXPECT_TRUE(mediashelf::PurgeStoreFolders(base / "missing", {}, u"VIDEO.DB").empty());
    EXPECT_TRUE(mediashelf::PurgeStoreFolders(root, keepList(), u"VIDEO.DB").empty());
}

TEST_F(StorePurgeTest, TheWorkerIsDoneWhenJoined)
{
    const fs::path cwd = fs::current_path();
    {
        mediashelf::StorePurgeWorker worker(root, keepList(), u"VIDEO.DB");
        worker.Join();
        EXPECT_FALSE(fs::exists(root / "[12AB].[V]"));
        EXPECT_TRUE(fs::exists(root / "[FFF010].[V]" / "clip.mp4"));
    }
    writeFile(root / "[77AA].[V]" / "clip.mp4", "stale");
    // The destructor joins as well.
    {
        mediashelf::StorePurgeWorker worker(root, keepList(), u"VIDEO.DB");
    }
    EXPECT_FALSE(fs::exists(root / "[77AA].[V]"));
    EXPECT_EQ(fs::current_path(), cwd);
}

TEST(VideoStorePurge, TheViewCleansTheStoreOnlyForATreeItHasRead)
{
    const struct
    {
        const char* name;
        bool treeRead;
        bool destroyMessage;
        bool descriptorFirst;
    } cases[] = {
        {"destroyed window", true, true, false},
        {"view gone with its frame", true, false, false},
        // The host's order: the descriptors go, then the frame's widgets.
        {"descriptor gone before the view", true, false, true},
        {"tree never read", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto descriptor = test::OpenTestVideoStoreWithPhone();
        ASSERT_NE(descriptor, nullptr);
        video().treeLoaded = c.treeRead;
        CFunItemInfo* root = descriptor->GetPCItemInfo();
        CFunItemInfo* playlist
            = descriptor->NewFunItemInfo(root, mediashelf::kNodeAlbum, u"Holiday", nullptr, nullptr, false);
        ASSERT_NE(playlist, nullptr);
        root->m_Children.AddTail(playlist);
        const fs::path kept = ToPath(mediashelf::GetNodeDataPath(video().layout, playlist));
        const fs::path store = ToPath(video().layout.root);
        const fs::path cache = ToPath(video().handsetCacheDir);
        writeFile(kept / "VIDEO.DB" / "mark", "");
        writeFile(cache / "sdcard_DCIM_Camera" / "VIDEO.DB" / "138x138" / "a.mp4", "thumb");
        writeFile(store / "[DEAD].[V]" / "VIDEO.DB" / "mark", "");
        writeFile(store / "[DEAD].[V]" / "clip.mp4", "stale");

        auto view = verdigo::test::ShowMediaView<CVideoMgrViewBase>(720, 480, TestVideoState());
        if (c.destroyMessage) {
            view->DestroyWindow();
            // The worker runs on: only the view's end waits for it.
        }
        if (c.descriptorFirst)
            descriptor.reset();
        view.reset();
        EXPECT_EQ(fs::exists(store / "[DEAD].[V]"), !c.treeRead);
        EXPECT_TRUE(fs::exists(kept / "VIDEO.DB" / "mark"));
        EXPECT_TRUE(fs::exists(cache / "sdcard_DCIM_Camera" / "VIDEO.DB" / "138x138" / "a.mp4"));
        descriptor.reset();
        fs::remove_all(store / "[DEAD].[V]");
    }
}
