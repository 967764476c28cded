// Reads single entries out of a zip archive given as an open file, a file
// name or a block of memory: find by name, the entry's name, attributes,
// times and sizes, and extraction to a file, an open file or memory.
// Decompression and the directory are minizip's; the reader gives minizip a
// file layer of its own (a duplicated descriptor or a memory block).
// A reader is used by one thread at a time.
#pragma once

#include "zipkit_export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zipkit {

// 100-nanosecond intervals since 1601-01-01 UTC, as the phone side counts them.
struct FILETIME
{
    std::uint32_t dwLowDateTime = 0;
    std::uint32_t dwHighDateTime = 0;
};

enum ZipResult : std::uint32_t {
    kZipOk = 0,
    kZipDuplicateFailed = 0x100,
    kZipOpenFailed = 0x200, // the source by name, or the destination file
    kZipReadWriteFailed = 0x400, // also: the data is no zip archive
    kZipNotFound = 0x500,
    kZipMoreData = 0x600,
    kZipLocalHeader = 0x700,
    kZipLocalExtra = 0x800,
    kZipBadArgument = 0x10000,
    kZipNotZipHandle = 0x80000,
    kZipAlreadyOpen = 0x1000000,
    kZipNotDiskFile = 0x2000000,
    kZipInflateError = 0x5000000,
};

// Where an archive comes from and where an entry goes.
enum ZipKind : int {
    kZipFileHandle = 1, // an open file descriptor
    kZipFileName = 2,
    kZipMemory = 3,
};

inline constexpr std::size_t kZipNameCapacity = 260;

struct ZIP_ITEM_INFO
{
    std::int32_t index = -1; // for index -1: the number of items
    char name[kZipNameCapacity] = {};
    std::uint32_t attributes = 0; // Win32 attribute bits
    FILETIME lastAccess, creation, lastWrite;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
};

struct ZIP_ITEM_INFO_W
{
    std::int32_t index = -1;
    char16_t name[kZipNameCapacity] = {};
    std::uint32_t attributes = 0;
    FILETIME lastAccess, creation, lastWrite;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
};

// The DOS date (high half) and time (low half) of a zip entry, taken as UTC.
ZIPKIT_EXPORT FILETIME DosDateTimeToFileTime(std::uint32_t dosDateTime);
ZIPKIT_EXPORT FILETIME UnixTimeToFileTime(std::int64_t seconds);
ZIPKIT_EXPORT std::int64_t FileTimeToUnixTime(const FILETIME& time);

class ZIPKIT_EXPORT CZipReader
{
public:
    CZipReader();
    ~CZipReader();
    CZipReader(const CZipReader&) = delete;
    CZipReader& operator=(const CZipReader&) = delete;

    // source: a pointer to an int descriptor (kind 1), a NUL-terminated
    // UTF-16 path (kind 2) or the bytes (kind 3, length bytes).
    std::uint32_t Open(const void* source, std::size_t length, int kind);
    std::uint32_t GetItem(int index, ZIP_ITEM_INFO* info);
    std::uint32_t FindItem(const std::u16string& name, bool ignoreCase, int* index, ZIP_ITEM_INFO* info);
    // destination: a pointer to an int descriptor (kind 1), a UTF-16 path
    // relative to the folder current at Open (kind 2; it must stay below
    // that folder) or a buffer of length bytes (kind 3).
    std::uint32_t Extract(int index, void* destination, std::size_t length, int kind);
    std::uint32_t Close();

    int ItemCount() const;
    // The bytes the last extraction into memory delivered.
    std::size_t LastChunkSize() const { return m_lastChunk; }
    // The folder extraction by name works below ("/" at the end).
    const std::string& RootFolder() const { return m_root; }

private:
    struct Source;
    std::uint32_t moveTo(int index);
    void closeOpenedItem();
    std::uint32_t extractToFile(int index, void* destination, int kind);
    std::uint32_t extractToMemory(int index, void* destination, std::size_t length);

    void* m_archive = nullptr;
    std::unique_ptr<Source> m_source;
    int m_position = -1; // the item minizip stands on
    int m_openedItem = -1;
    ZIP_ITEM_INFO m_cached;
    int m_cachedIndex = -1;
    std::string m_root;
    std::size_t m_lastChunk = 0;
};

// The flat interface over a handle; each stores its result where
// ZipLastResult reads it (one value for the whole process).
struct ZipHandle
{
    static constexpr std::uint32_t kZipReaderKind = 1;
    std::uint32_t kind = kZipReaderKind;
    CZipReader* reader = nullptr;
};

ZIPKIT_EXPORT ZipHandle* ZipOpen(const void* source, std::size_t length, int kind);
ZIPKIT_EXPORT std::uint32_t ZipFindItem(
    ZipHandle* handle, const std::u16string& name, bool ignoreCase, int* index, ZIP_ITEM_INFO_W* info);
ZIPKIT_EXPORT std::uint32_t ZipExtractItem(
    ZipHandle* handle, int index, void* destination, std::size_t length, int kind);
// Frees the handle.
ZIPKIT_EXPORT std::uint32_t ZipClose(ZipHandle* handle);
ZIPKIT_EXPORT std::uint32_t ZipLastResult();

} // namespace zipkit
