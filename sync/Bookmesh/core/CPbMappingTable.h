// The phone-book mapping file (".pb") and its table: per pair of a PC entry
// and a phone contact, the phone handle and both checksums at the last
// synchronisation. The file is a plain run of 4120-byte little-endian
// records; the older form has 536-byte records. Records live in a list, so
// a node stays put while others come and go. Ids and handles are indexed,
// so lookups do not walk the list; a node's id and handle change only
// through the table. One thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct PB_LINK_RECORD
{
    static constexpr std::size_t kSize = 4120;
    static constexpr std::size_t kOldSize = 536;
    static constexpr std::size_t kIdChars = 2048;
    static constexpr std::size_t kOldIdChars = 256;
    static constexpr std::uint32_t kVersion = 0x20000;
    static constexpr std::uint32_t kReserved = 0x7FFFFFFF;
    static constexpr std::int32_t kNoHandle = -1;
    static constexpr std::int32_t kDropped = -2;

    // In the file the version; in memory the seen flag.
    std::uint32_t version = kVersion;
    std::int32_t include = 0;
    std::uint32_t reserved = kReserved;
    std::uint32_t pcChecksum = 0;
    std::uint32_t phoneChecksum = 0;
    std::int32_t phoneHandle = kNoHandle;
    // NUL-terminated where it is shorter; a file may fill it without one.
    std::array<char16_t, kIdChars> entryId{};

    std::u16string_view EntryId() const;
    // Cut to kIdChars - 1 characters so that a terminator always follows.
    void SetEntryId(std::u16string_view id);

    void WriteTo(std::uint8_t* out) const;
    static PB_LINK_RECORD ReadFrom(const std::uint8_t* in);
    // An older record: the id's first 255 characters at most.
    static PB_LINK_RECORD ReadOldFrom(const std::uint8_t* in);
};

class CPbMappingTable
{
public:
    using Node = PB_LINK_RECORD*;

    CPbMappingTable() = default;
    // A copy has its own nodes, so its indexes are built afresh.
    CPbMappingTable(const CPbMappingTable& other);
    CPbMappingTable& operator=(const CPbMappingTable& other);
    CPbMappingTable(CPbMappingTable&&) = default;
    CPbMappingTable& operator=(CPbMappingTable&&) = default;

    // Converts the older file when the new one is missing, then replaces the
    // list with the file's records (a trailing partial record is ignored).
    // False when the file cannot be read (the list then stays as it was) or
    // a needed conversion fails.
    bool Load(const std::filesystem::path& path);
    // The whole table through a temporary file renamed over path; false when
    // any step failed, and the old file then stays as it was.
    bool Save(const std::filesystem::path& path);
    // Writes the records of nodes in place in the file at path, which must be
    // the file this table was loaded from or saved to since its last change
    // of order (no add or remove since). Each record is written whole and
    // synced, so a crash costs at most the record being written.
    bool SaveRecords(const std::filesystem::path& path, std::span<const Node> nodes);

    Node FindById(std::u16string_view id);
    Node FindByHandle(std::int32_t handle);
    const PB_LINK_RECORD& Touch(Node node);
    // The node another holder of record's handle had, dropped to -2, or null.
    Node Replace(Node node, const PB_LINK_RECORD& record);
    Node Add(const PB_LINK_RECORD& record);
    void PurgeUnseen();
    void Remove(Node node);

    std::size_t Count() const { return m_records.size(); }
    const std::list<PB_LINK_RECORD>& Records() const { return m_records; }
    // The older file's path: "V95OL" becomes "OL" in the file's name.
    static std::filesystem::path OldPath(const std::filesystem::path& path);

private:
    // Nodes by list order: a node's sequence number grows with its place in
    // the list, so the first of a key is the first match in list order.
    using Holders = std::map<std::uint64_t, Node>;

    Node DropHolder(std::int32_t handle, Node keep);
    // Numbers the list 0..n-1 (the file's positions) and rebuilds the indexes.
    void Reindex();
    void Link(Node node);
    void Unlink(Node node);
    static Node First(Holders* holders);

    std::unordered_map<std::u16string, Holders> m_byId;
    std::unordered_map<std::int32_t, Holders> m_byHandle;
    std::unordered_map<const PB_LINK_RECORD*, std::uint64_t> m_sequence;
    std::uint64_t m_nextSequence = 0;
    // Whether the order on disk is the order of the list.
    bool m_fileOrder = false;
    std::list<PB_LINK_RECORD> m_records;
};
