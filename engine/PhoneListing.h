// The phone's folder listings and storage records as the agent sends them
// (commands 400 and 405): pure parsers over reply payloads, no sockets.
// Any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

// Flags of a listed entry.
enum : std::uint16_t {
    kEntryFolder = 0x0001,
    kEntryReadable = 0x0002,
    kEntryWritable = 0x0004,
};

struct PhoneEntry
{
    bool folder = false;
    std::uint32_t permission = 0;
    std::uint64_t size = 0;
    std::uint32_t time = 0; // seconds since 1970
    std::u16string name; // as the phone reports it
    std::u16string id; // the phone path: the folder's path joined with the name
};

struct PhoneFolder
{
    std::u16string id; // the listed path, "/" for the root
    std::u16string name;
    std::vector<PhoneEntry> folders;
    std::vector<PhoneEntry> files;
};

struct StorageRecord
{
    std::uint32_t state = 0; // 1: present and usable
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
    std::int64_t readAt = 0; // seconds since 1970; 0 never read
};

// The permission word of an entry with flags listed in folderId.
std::uint32_t EntryPermission(std::uint16_t flags, std::u16string_view folderId);

// The entries of a listing payload (u32 count, then flags, size, time,
// name per entry) appended to folder, whose id must be set. False when an
// entry runs past the end (entries read before it stay).
bool ParseListingPayload(std::span<const std::uint8_t> payload, PhoneFolder& folder);

// name when no entry of folder bears it, else "<stem> (n)<extension>" for
// the first n from 2 that is free. Names are compared ignoring case: a
// phone's shared storage may not tell "Notes.apk" from "notes.apk".
std::u16string FreeEntryName(const PhoneFolder& folder, std::u16string_view name);

// State byte, total blocks, free blocks and block size: false (record
// untouched) for fewer than 13 bytes.
bool ParseStorageInfo(std::span<const std::uint8_t> payload, StorageRecord& record, std::int64_t now);

} // namespace engine
