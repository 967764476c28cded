/*
 * Checks how mounts become drive letters and how Windows path forms turn into system paths. The
 * first test builds its drive table from a fixed mount text, so its results do not depend on the
 * machine. The second asks about the drives of the machine it runs on, and so it checks only
 * general expectations, such as a fixed C drive with free space.
 */
#include "sdk/DiskHelpers.h"
#include "sdk/DriveTable.h"

#include "compat/win/Mounts.h"

#include <gtest/gtest.h>

#include <type_traits>

TEST(Drives, LettersFollowTheMountTable)
{
    auto mounts = compat::parseMounts("proc /proc proc rw 0 0\n"
                                      "overlay / overlay rw 0 0\n"
                                      "/dev/sdb1 /data ext4 rw 0 0\n"
                                      "//nas/music /home/u/music cifs rw 0 0\n"
                                      "/dev/sdb1 /data ext4 rw 0 0\n"
                                      "tmpfs /tmp tmpfs rw 0 0\n");
    auto drives = basalt::buildDriveTable(mounts);
    // Six lines give four drives: proc gets no letter, and the repeated /data line adds nothing.
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(drives[0].letter, u'C');
    EXPECT_EQ(drives[0].mountPoint, "/");
    EXPECT_EQ(drives[0].kind, compat::MountKind::Fixed);
    EXPECT_EQ(drives[1].letter, u'D');
    EXPECT_EQ(drives[2].letter, u'E');
    EXPECT_EQ(drives[2].kind, compat::MountKind::Remote);
    EXPECT_EQ(drives[3].kind, compat::MountKind::RamDisk);

    struct Case
    {
        const char16_t* text;
        const char* path;
    };
    // A drive or share prefix is replaced by its mount point: D is /data, so its photos folder
    // becomes /data/photos. Share names match without regard to case, as NAS does for nas.
    const Case cases[] = {
        {u"C:\\home\\u\\a.txt", "/home/u/a.txt"},
        {u"c:", "/"},
        {u"D:\\photos\\x.jpg", "/data/photos/x.jpg"},
        {u"\\\\NAS\\music\\song.mp3", "/home/u/music/song.mp3"},
        {u"\\\\nas\\musicbox\\song.mp3", ""}, // only whole components match
        {u"\\\\other\\share", ""},
        {u"Q:\\x", ""},
        {u"C:x", "/x"}, // drive-relative reads as the drive root
        {u"/home/u", "/home/u"},
        {u"rel\\dir", "rel/dir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(basalt::toSystemPath(c.text, drives).string(), c.path);
    }
}

TEST(Drives, RootDriveAndSixtyFourBitFreeSpace)
{
    // decltype does not run the call, so this checks the type alone. A 32-bit count of bytes could
    // not express 4 GB.
    static_assert(std::is_same_v<decltype(GetDiskFreeBytes(u"C:")), UINT64>);
    CxStringList* all = GetDiskNameList(kDiskAll);
    ASSERT_NE(all, nullptr);
    EXPECT_NE(all->Find(u"C:"), nullptr);
    CxString unused = GetDiskFirstUnusedName();
    if (!unused.IsEmpty()) {
        EXPECT_EQ(all->Find(unused), nullptr);
        EXPECT_GE(unused[0], u'C');
    }
    // The caller owns the returned list.
    delete all;

    EXPECT_EQ(GetDiskDriveType(u"C:"), kDriveFixed);
    EXPECT_EQ(GetDiskDriveType(u"B:"), kDriveNoRootDir);
    EXPECT_GT(GetDiskFreeBytes(u"C:"), 0u);
    EXPECT_EQ(GetDiskFreeBytes(u"B:"), 0u);
    EXPECT_EQ(GetDiskRemoteName(u"C:"), u"");
    EXPECT_EQ(ConnectDisk(u"//host/share", nullptr), u"");
    EXPECT_EQ(DisonnectDisk(u"C:", true), u"");
    // The dialog forms see no drive come or go.
    EXPECT_EQ(ConnectDisk(DWORD{0}), u"");
    EXPECT_EQ(DisonnectDisk(DWORD{0}), u"");
}
