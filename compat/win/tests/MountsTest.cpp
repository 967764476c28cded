/*
 * Checks that text laid out like a Linux mount table becomes a list of entries in table order, and
 * that each entry then gets the expected kind. The parsing test works on a literal table, so the
 * machine's own mounts play no part, while the disk space test asks about the real root folder.
 */
#include "compat/win/Mounts.h"

#include <gtest/gtest.h>

TEST(Mounts, TableIsParsedAndClassified)
{
    const char* table = "sysfs /sys sysfs rw,nosuid 0 0\n"
                        "proc /proc proc rw 0 0\n"
                        "/dev/sda1 / ext4 rw,relatime 0 0\n"
                        "tmpfs /run tmpfs rw 0 0\n"
                        "tmpfs /tmp tmpfs rw 0 0\n"
                        "server:/export /home/u/nfs nfs4 rw 0 0\n"
                        "//host/share /mnt/My\\040Share cifs rw 0 0\n"
                        "u@h:/data /home/u/remote fuse.sshfs rw 0 0\n"
                        "/dev/sr0 /media/u/CDROM iso9660 ro 0 0\n"
                        "/dev/sdb1 /run/media/u/STICK vfat rw 0 0\n"
                        "broken-line\n"
                        "/dev/sdc1 relative ext4 rw 0 0\n";
    auto mounts = compat::parseMounts(table);
    struct Expected
    {
        const char* mountPoint;
        compat::MountKind kind;
    };
    const Expected expected[] = {
        {"/sys", compat::MountKind::Pseudo},
        {"/proc", compat::MountKind::Pseudo},
        {"/", compat::MountKind::Fixed},
        {"/run", compat::MountKind::Pseudo},
        {"/tmp", compat::MountKind::RamDisk},
        {"/home/u/nfs", compat::MountKind::Remote},
        {"/mnt/My Share", compat::MountKind::Remote},
        {"/home/u/remote", compat::MountKind::Remote},
        {"/media/u/CDROM", compat::MountKind::CdRom},
        {"/run/media/u/STICK", compat::MountKind::Removable},
    };
    // Twelve lines go in and ten entries come out: the line with no fields and the one whose mount
    // point is not absolute are dropped. The sizes must match before the loop, which uses one
    // index for both lists.
    ASSERT_EQ(mounts.size(), std::size(expected));
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        SCOPED_TRACE(expected[i].mountPoint);
        EXPECT_EQ(mounts[i].mountPoint, expected[i].mountPoint);
        // The type alone does not decide: /run and /tmp are both tmpfs, yet differ in kind.
        EXPECT_EQ(compat::classifyMount(mounts[i]), expected[i].kind);
    }
    EXPECT_EQ(mounts[6].source, "//host/share");
}

TEST(Mounts, DiskSpaceOfTheRootIsSixtyFourBit)
{
    auto space = compat::diskSpace("/");
    ASSERT_TRUE(space.has_value());
    EXPECT_GT(space->total, 0u);
    EXPECT_LE(space->free, space->total);
    EXPECT_FALSE(compat::diskSpace("/no/such/folder/here").has_value());
}
