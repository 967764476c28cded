// The folder tree's texts: byte counts with their unit, the storage's space
// texts, and the folder tips, with the phone's own text escaped.
#include "modules/Dossola/handset/FolderTips.h"
#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"

#include <gtest/gtest.h>

using namespace dossola;

namespace {

// The space texts depend on the capability published last, so a test sets its flags before asking
// for them and may change them midway.
void publishFlags(std::uint32_t flags)
{
    ME_CAPABILITY cap{};
    cap.dwFmgrFlags = flags;
    commonry::publishCapability(cap, {});
}

TEST(FolderTips, ByteCountsAndSpaceTexts)
{
    const struct
    {
        // The step to the next unit comes only past 1024: 1048576 bytes still read as 1024 KB,
        // while 1049600 bytes, 1025 KB, turn into MB. Below 1 KB the value is a fraction, 512 /
        // 1024 = 0.5.
        std::int64_t count;
        std::u16string unit;
        double value;
    } counts[] = {{0, u"KB", 0}, {512, u"KB", 0.5}, {1048576, u"KB", 1024}, {1049600, u"MB", 1049600 / 1048576.0},
        {std::int64_t(3) << 30, u"GB", 3}};
    for (const auto& c : counts) {
        std::u16string unit;
        // Starts at -1 so that the 0 expected for a count of 0 must have been written by the call.
        double value = -1;
        ASSERT_TRUE(FormatByteCount(c.count, unit, value));
        EXPECT_EQ(unit, c.unit) << c.count;
        EXPECT_DOUBLE_EQ(value, c.value) << c.count;
    }
    std::u16string unit = u"x";
    double value = 7;
    // A negative count is refused, and the caller's unit keeps what it held.
    EXPECT_FALSE(FormatByteCount(-1, unit, value));
    EXPECT_EQ(unit, u"x");

    CHandSetFolder root, storage, deep;
    storage.parent = &root;
    // Only the storage gets space numbers, so the texts asked for this folder below it must come
    // from its parent.
    deep.parent = &storage;
    storage.obj.dwDiskSpace = std::uint64_t(2) << 30;
    storage.obj.dwDiskFreeSpace = 1536;
    publishFlags(0x18);
    std::u16string total, free;
    StorageSpaceTexts(total, free, &deep);
    EXPECT_EQ(total, u"Total Space:2.00  (GB)");
    EXPECT_EQ(free, u"Free Space:1.50 (KB)");
    // A negative total shows neither, even with the free space known.
    storage.obj.dwDiskSpace = std::uint64_t(-5);
    // Both strings still hold the texts of the call before, so finding them empty shows that the
    // call clears them.
    StorageSpaceTexts(total, free, &deep);
    EXPECT_TRUE(total.empty() && free.empty());
    publishFlags(0);
    StorageSpaceTexts(total, free, &deep);
    EXPECT_TRUE(total.empty() && free.empty());
}

TEST(FolderTips, TipsOfFolders)
{
    publishFlags(0x10);
    CHandSetFolder root, music, locked;
    music.parent = locked.parent = &root;
    music.listed = true;
    music.obj.dwPermission = 0x1F;
    music.obj.dwAllowFilType = 0x4000; // MP3
    // This extension has no entry in fileTypes, so its size falls back to maxFileSize, 10240 /
    // 1024 = 10 KB, whereas MP3 shows its own 4096 / 1024 = 4 KB. It is also shown in capitals.
    music.obj.allowedFiles = {u"wma"};
    music.obj.dwDiskFreeSpace = 2048;
    locked.obj.dwPermission = 0x01;
    // The same type as music accepts, so the missing list can only come from the permission.
    locked.obj.dwAllowFilType = 0x4000;
    FolderTipInput in;
    in.ready = true;
    in.phoneName = u"<b>Sample</b> & co";
    in.maxFileSize = 10240;
    FMGR_FILETYPE_CAP mp3{};
    std::copy_n(u"MP3", 3, mp3.szExtName);
    mp3.dwMaxULsize = 4096;
    in.fileTypes = {mp3};

    const std::u16string frameHead = u"<ct=0xFF0000><al_l><b> File types to update (size)     </b><br><ct=0x008000>"
                                     u"<hr=100%><br><cti=17><al_l>";
    in.folder = &music;
    EXPECT_EQ(FolderTipText(in),
        frameHead
            + u"<ct=0x8F8F8F><al_l><b>*.MP3<tt>(4)(KB)</b><ct=0x008000><br>"
              u"<ct=0x8F8F8F><al_l><b>*.WMA<tt>(10)(KB)</b><ct=0x008000><br>"
              u"<ct=0x008000><hr=100%>"
              u"<al_l><br><ct=0x008000><al_l><b>Free Space:2.00 (KB)</b>");
    // Read-only: no type list and no rule.
    in.folder = &locked;
    in.itemText = u"Ring<tones>";
    EXPECT_EQ(FolderTipText(in),
        u"<ct=0xFF0000><al_l><b> Ring&lt;tones&gt; (Download Only)     </b><br>"
        u"<ct=0x008000><hr=100%><br><cti=17><al_l>");
    // The root, or no phone: only the phone's name, escaped.
    in.folder = nullptr;
    // The item text set above is still there but plays no part.
    EXPECT_EQ(FolderTipText(in), u"<ct=0xFF0000><al_c><b>&lt;b&gt;Sample&lt;/b&gt; &amp; co</b>");
    // A folder that accepts nothing has no tip.
    CHandSetFolder none;
    // With a parent and full permission, only the lack of accepted types is left to empty the tip.
    none.parent = &root;
    none.obj.dwPermission = 0x1F;
    in.folder = &none;
    EXPECT_TRUE(FolderTipText(in).empty());
}

} // namespace
