// Drives: the mounted filesystems under the drive letters of DriveTable.h.
// Network drives are the mounted network filesystems (NFS, SMB, SSHFS, ...);
// connecting or cutting one needs the system's mount rights, which the suite
// does not have, so those calls report failure. Any thread.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinTypes.h"
#include "sdk/CxString.h"
#include "sdk/CxStringList.h"

// Drive type flags of GetDiskNameList.
constexpr int kDiskRemovable = 0x01;
constexpr int kDiskFixed = 0x02;
constexpr int kDiskRemote = 0x04;
constexpr int kDiskCdRom = 0x08;
constexpr int kDiskRamDisk = 0x10;
constexpr int kDiskAll = 0x1F;

// Win32 drive types of GetDiskDriveType.
constexpr UINT kDriveUnknown = 0;
constexpr UINT kDriveNoRootDir = 1;
constexpr UINT kDriveRemovable = 2;
constexpr UINT kDriveFixed = 3;
constexpr UINT kDriveRemote = 4;
constexpr UINT kDriveCdRom = 5;
constexpr UINT kDriveRamDisk = 6;

// Upper-case drive names ("C:") of the selected types; the caller deletes it.
BASALTU_EXPORT CxStringList* GetDiskNameList(int typeFlags);
// The first of C: to Z: that names no drive; empty when none is free.
BASALTU_EXPORT CxString GetDiskFirstUnusedName();
BASALTU_EXPORT UINT GetDiskDriveType(const char16_t* drive);
// Free bytes for this user, 64-bit (no wrap above 4 GiB); 0 on failure.
BASALTU_EXPORT UINT64 GetDiskFreeBytes(const char16_t* drive);
// The network source of a network drive ("server:/export", "//host/share");
// empty for any other drive.
BASALTU_EXPORT CxString GetDiskRemoteName(const char16_t* drive);

// Mounting is not available to the suite: these give an empty text.
BASALTU_EXPORT CxString ConnectDisk(DWORD ownerWindow);
BASALTU_EXPORT CxString ConnectDisk(const char16_t* remoteName, const char16_t* localName);
BASALTU_EXPORT CxString DisonnectDisk(DWORD ownerWindow);
BASALTU_EXPORT CxString DisonnectDisk(const char16_t* name, bool force);
