/*
 * Answers questions about drives by looking them up in the drive table and translating the mount
 * kind found there into flags or Win32 type numbers. Each query reads the table afresh, so two
 * calls in a row can differ when something is mounted between them. The connect and disconnect
 * calls do no work.
 */
#include "sdk/DiskHelpers.h"

#include "compat/win/Mounts.h"
#include "compat/win/TextCodec.h"
#include "sdk/DriveTable.h"

#include <algorithm>

namespace {

int flagOf(compat::MountKind kind)
{
    switch (kind) {
    case compat::MountKind::Removable:
        return kDiskRemovable;
    case compat::MountKind::Fixed:
        return kDiskFixed;
    case compat::MountKind::Remote:
        return kDiskRemote;
    case compat::MountKind::CdRom:
        return kDiskCdRom;
    case compat::MountKind::RamDisk:
        return kDiskRamDisk;
    default:
        // Zero shares no bit with any mask, so a drive of another kind is left out even when all
        // flags are given.
        return 0;
    }
}

UINT typeOf(compat::MountKind kind)
{
    switch (kind) {
    case compat::MountKind::Removable:
        return kDriveRemovable;
    case compat::MountKind::Fixed:
        return kDriveFixed;
    case compat::MountKind::Remote:
        return kDriveRemote;
    case compat::MountKind::CdRom:
        return kDriveCdRom;
    case compat::MountKind::RamDisk:
        return kDriveRamDisk;
    default:
        return kDriveUnknown;
    }
}

std::u16string driveName(char16_t letter)
{
    return std::u16string{letter, u':'};
}

} // namespace

CxStringList* GetDiskNameList(int typeFlags)
{
    // With no matching drive the list is empty, not null, so the caller has an object to delete
    // either way.
    auto* list = new CxStringList;
    for (const auto& d : basalt::currentDrives())
        if (flagOf(d.kind) & typeFlags)
            list->AddTail(driveName(d.letter).c_str());
    return list;
}

CxString GetDiskFirstUnusedName()
{
    auto drives = basalt::currentDrives();
    // The table gives C to the root and hands out the following letters without gaps, so with
    // drives C, D and E the result is F:.
    for (char16_t letter = u'C'; letter <= u'Z'; ++letter) {
        bool used
            = std::any_of(drives.begin(), drives.end(), [&](const basalt::Drive& d) { return d.letter == letter; });
        if (!used)
            return CxString(driveName(letter).c_str());
    }
    return CxString();
}

UINT GetDiskDriveType(const char16_t* drive)
{
    // A null name is treated like an unknown drive. findDrive returns a copy, so the temporary
    // table may go away at once.
    auto found = drive ? basalt::findDrive(basalt::currentDrives(), drive) : std::nullopt;
    return found ? typeOf(found->kind) : kDriveNoRootDir;
}

UINT64 GetDiskFreeBytes(const char16_t* drive)
{
    auto found = drive ? basalt::findDrive(basalt::currentDrives(), drive) : std::nullopt;
    if (!found)
        return 0;
    // Asks about the mount point, not the letter. A result of 0 can also mean a full disk.
    auto space = compat::diskSpace(found->mountPoint);
    return space ? space->free : 0;
}

CxString GetDiskRemoteName(const char16_t* drive)
{
    auto found = drive ? basalt::findDrive(basalt::currentDrives(), drive) : std::nullopt;
    if (!found || found->kind != compat::MountKind::Remote)
        return CxString();
    return CxString(compat::utf8ToUtf16(found->source).c_str());
}

// The arguments are ignored and no mount is attempted; the empty text is the only sign of failure.
CxString ConnectDisk(DWORD)
{
    return CxString();
}

CxString ConnectDisk(const char16_t*, const char16_t*)
{
    return CxString();
}

CxString DisonnectDisk(DWORD)
{
    return CxString();
}

CxString DisonnectDisk(const char16_t*, bool)
{
    return CxString();
}
