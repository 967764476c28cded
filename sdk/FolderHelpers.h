// Folder trees: create, remove and list them, and read file times. Paths are
// suite path texts (see PathHelpers.h and DriveTable.h): both separators,
// drive letters mapped onto mounted filesystems.
//
// These helpers never change the process's current directory, so they do not
// need g_csCurrentDirectory; it is kept for callers that do change it. They
// never follow a symbolic link into a folder: a link is listed and removed as
// the link itself. Any thread.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinMessages.h"
#include "compat/win/WinTypes.h"
#include "sdk/CxPtrList.h"
#include "sdk/CxString.h"
#include "sdk/CxStringList.h"

#include <cstdint>
#include <mutex>

// Win32 attribute bits as the listings report them.
constexpr DWORD kFileAttributeReadOnly = 0x01;
constexpr DWORD kFileAttributeHidden = 0x02;
constexpr DWORD kFileAttributeDirectory = 0x10;
constexpr DWORD kFileAttributeNormal = 0x80;
constexpr DWORD kFileAttributeReparsePoint = 0x400; // a symbolic link

// Content flags of GetContent.
constexpr int kContentFolders = 0x01;
constexpr int kContentFiles = 0x10;

// One entry as found: attributes, C time values, size and name.
struct CxFindData
{
    DWORD dwFileAttributes = 0;
    std::int64_t ftCreationTime = 0;
    std::int64_t ftLastAccessTime = 0;
    std::int64_t ftLastWriteTime = 0;
    UINT64 nFileSize = 0;
    char16_t cFileName[260] = {};
};

// One entry of a folder tree: a chain of siblings, a folder's first entry below.
class BASALTU_EXPORT CxItemNode
{
public:
    CxFindData m_data;
    CxItemNode* m_pNext = nullptr;
    CxItemNode* m_pChild = nullptr;
};

// A lock plus the current directory saved while it is held. Not nested.
class BASALTU_EXPORT CxCSMutex
{
public:
    CxCSMutex() = default;
    virtual ~CxCSMutex() = default;
    CxCSMutex(const CxCSMutex&) = delete;
    CxCSMutex& operator=(const CxCSMutex&) = delete;

    // Enters the lock and returns the saved current directory.
    const char16_t* LockMutex();
    // Makes the saved directory current again and leaves the lock.
    void UnlockMutex();

private:
    std::mutex m_lock;
    CxString m_saved;
};

BASALTU_EXPORT extern CxCSMutex g_csCurrentDirectory;

// 1 when the last missing folder of an absolute path (drive or "/") was
// created; 0 when the path exists or cannot be made.
BASALTU_EXPORT int MakeDir(const char16_t* path);
// Under root, then base ("\" or "/" meaning the root itself), the relative
// folders; a relative text with ":" gives 0.
BASALTU_EXPORT int MakeDir(const char16_t* root, const char16_t* base, const char16_t* relative);
// The path list form: components with "!!" (descend) and ".." (parent); the
// result of the last creation attempted, 0 when none.
BASALTU_EXPORT int MakeDir(const char16_t* root, const char16_t* base, CxStringList* list);
// Components split at separators with "!!" between them; the caller deletes it.
BASALTU_EXPORT CxStringList* ConvertPathNameToList(const CxString& path);

// Removes what matches pattern under root and folder, depth first, at every
// level; a failure inside a tree is reported in a message box and the walk
// goes on. 1 when the pattern found anything.
BASALTU_EXPORT int RemoveDir(const char16_t* root, const char16_t* folder, const char16_t* pattern);

// Names in sorted order; after a listed folder with entries: "!!", its own
// list, "..". attributes (optional) gets one element per item: the entry's
// attributes, 0 for a marker. Null when root is null or a folder is missing.
BASALTU_EXPORT CxStringList* GetContent(
    const char16_t* root, const char16_t* folder, const char16_t* pattern, int flags, int depth, CxPtrList* attributes);
// The same walk, folders and files, as a node chain; release with FreeNodes.
BASALTU_EXPORT CxItemNode* GetContentEx(
    const char16_t* root, const char16_t* folder, const char16_t* pattern, int depth);
BASALTU_EXPORT void FreeNodes(CxItemNode* node);
// Appends folder + separator + name for every matching file, then descends
// into every sub-folder (depth - 1; negative: no limit).
BASALTU_EXPORT void GetAllSubDirFileContent(
    const CxString& folder, const CxString& pattern, int depth, CxStringList& out);

// The full path of the list item at index under root and path: the item's
// name after the folders it lies in, found by walking back over the items
// before it ("!!" after a folder's name: the item lies in that folder; a
// ".." closes a folder the item is not in). Joined with the separator root
// uses ("\" for a drive): root, path and that tail, with no separator after
// root when path begins with one (path always lies under root). Empty when
// root plus path is not a folder, the index is outside the list, or the item
// is a marker.
BASALTU_EXPORT CxString RetrieveFullPathName(const char16_t* root, const char16_t* path, CxStringList* list, int index);

// C time values; 0 when the file cannot be read.
BASALTU_EXPORT std::int64_t GetFileModificationTime(const char16_t* path);
BASALTU_EXPORT std::int64_t GetFileCreationTime(const char16_t* path);
// A UTC calendar time as a C time value; 0 for a time that does not exist
// (fields out of range, the 30th of February, years outside 1601..30827).
BASALTU_EXPORT std::int64_t SystmTimeToLoalTime(const SYSTEMTIME& utc);

// Windows wildcard match ("*", "?", "*.*" is everything), ASCII case ignored.
BASALTU_EXPORT bool MatchesPattern(const char16_t* name, const char16_t* pattern);
