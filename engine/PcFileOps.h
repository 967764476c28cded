// The file manager's operations on objects that live on the PC: list,
// read, write (through a temporary name, checked against the real free
// space), make folders, delete (a tree delete never follows symbolic
// links) and rename. Names that come from the phone never leave the
// folder they are written into. Each returns non-zero on success and
// leaves its last error in lastError. Any thread.
#pragma once

#include "engine/FileObject.h"
#include "engine/PhoneSlots.h"

#include <cstdint>
#include <filesystem>

namespace engine {

// Last errors of the PC side.
enum : int {
    kErrPcDeleteFailed = 60,
    kErrPcFolderDeleteFailed = 61,
    kErrPcReadFailed = 62,
    kErrPcFileMissing = 64,
    kErrPcWriteFailed = 65,
    kErrPcRenameFile = 66,
    kErrPcRenameFolder = 67,
    kErrNoFreeSpace = 70,
    kErrNoSourceFile = 74,
};

// False for an empty name, "." or "..", and names holding '/', '\\' or
// control characters.
bool IsSafeName(std::u16string_view name);
// folder/name when name is safe, the folder exists and the joined path
// stays directly inside it (never through a symbolic link); else empty.
std::filesystem::path SafeChildPath(const std::filesystem::path& folder, std::u16string_view name);

int GetPcObject(ME_FMOBJ& object, int& lastError);
int PutPcObject(ME_FMOBJ& source, const ME_FMOBJ& destination, int& lastError);
int RemovePcObject(ME_FMOBJ& object, int& lastError);
int RenamePcObject(ME_FMOBJ& object, int& lastError);

// Appends the folder's entries (hidden ones left out) to the parent's lists.
int ListPcFolder(const std::filesystem::path& path, ME_FMOBJ& parent);
bool ReadPcFile(const std::filesystem::path& path, DataBlock& block, std::int64_t& size, int& lastError);
// Writes size bytes from block, or else from the file at source, to path
// through a temporary name beside it: a cut-off write never looks complete.
bool WritePcFile(const std::filesystem::path& path, const DataBlock& block, const std::filesystem::path& source,
    std::int64_t size, int& lastError);
bool MakePcFolders(const std::filesystem::path& path);
bool GetPcFreeSpace(const std::filesystem::path& path, std::uint64_t& freeBytes);
bool DeletePcFile(const std::filesystem::path& path);
bool RenamePcPath(const std::filesystem::path& from, const std::filesystem::path& to);
bool DeletePcFolderTree(const std::filesystem::path& path);

std::filesystem::path PcPath(const std::u16string& text);
std::u16string PcText(const std::filesystem::path& path);

} // namespace engine
