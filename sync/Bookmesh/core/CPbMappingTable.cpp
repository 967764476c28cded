/*
 * Keeps the table of PC and phone pairs and moves it between disk and memory. Load fills the list
 * with every pair marked unseen; lookups and edits mark pairs as seen, and PurgeUnseen then drops
 * the rest. Three maps of node pointers shadow the list, so a node must be unlinked before its id
 * or handle changes and linked again after. m_fileOrder records whether list positions still match
 * the file, which decides between writing single records in place and rewriting the whole file.
 */
#include "sync/Bookmesh/core/CPbMappingTable.h"

#include "compat/win/AtomicFile.h"
#include "compat/win/Bytes.h"
#include "compat/win/UniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kIdOffset = 24;

void readWords(PB_LINK_RECORD& record, const std::uint8_t* in)
{
    const std::span<const std::uint8_t> words(in, kIdOffset);
    record.version = compat::getLe32(words, 0);
    record.include = static_cast<std::int32_t>(compat::getLe32(words, 4));
    record.reserved = compat::getLe32(words, 8);
    record.pcChecksum = compat::getLe32(words, 12);
    record.phoneChecksum = compat::getLe32(words, 16);
    record.phoneHandle = static_cast<std::int32_t>(compat::getLe32(words, 20));
}

// Units beyond chars keep the zeros a new record starts with.
void readId(PB_LINK_RECORD& record, const std::uint8_t* in, std::size_t chars)
{
    const std::span<const std::uint8_t> bytes(in, chars * 2);
    for (std::size_t i = 0; i < chars; ++i)
        record.entryId[i] = static_cast<char16_t>(compat::getLe16(bytes, 2 * i));
}

std::vector<std::uint8_t> readFile(const fs::path& path, bool& ok)
{
    std::error_code error;
    std::ifstream in;
    if (fs::is_regular_file(path, error))
        in.open(path, std::ios::binary);
    ok = in.is_open();
    if (!ok)
        return {};
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ok = !in.bad();
    return bytes;
}

bool convertOldFile(const fs::path& oldPath, const fs::path& newPath)
{
    bool ok = false;
    const std::vector<std::uint8_t> old = readFile(oldPath, ok);
    if (!ok)
        return false;
    std::vector<std::uint8_t> bytes;
    // Division drops a partial record at the end: 1100 bytes give two records of 536, and the last
    // 28 bytes are ignored.
    const std::size_t count = old.size() / PB_LINK_RECORD::kOldSize;
    bytes.resize(count * PB_LINK_RECORD::kSize);
    for (std::size_t i = 0; i < count; ++i) {
        PB_LINK_RECORD record = PB_LINK_RECORD::ReadOldFrom(old.data() + i * PB_LINK_RECORD::kOldSize);
        record.version = PB_LINK_RECORD::kVersion;
        record.WriteTo(bytes.data() + i * PB_LINK_RECORD::kSize);
    }
    return compat::replaceFileContents(newPath, bytes);
}

} // namespace

// Without a terminator the view covers all 2048 units. It points into the record, so it changes
// with it.
std::u16string_view PB_LINK_RECORD::EntryId() const
{
    const auto end = std::find(entryId.begin(), entryId.end(), u'\0');
    return {entryId.data(), std::size_t(end - entryId.begin())};
}

// The whole array is cleared first, so no tail of a longer earlier id reaches the file. For the
// same reason id must not be a view of this record's own id.
void PB_LINK_RECORD::SetEntryId(std::u16string_view id)
{
    entryId.fill(0);
    std::copy_n(id.begin(), std::min(id.size(), kIdChars - 1), entryId.begin());
}

// out needs room for kSize bytes: 24 for the six words plus 2 * 2048 for the id make 4120.
void PB_LINK_RECORD::WriteTo(std::uint8_t* out) const
{
    const std::span<std::uint8_t> bytes(out, kSize);
    compat::putLe32(bytes, 0, version);
    compat::putLe32(bytes, 4, static_cast<std::uint32_t>(include));
    compat::putLe32(bytes, 8, reserved);
    compat::putLe32(bytes, 12, pcChecksum);
    compat::putLe32(bytes, 16, phoneChecksum);
    compat::putLe32(bytes, 20, static_cast<std::uint32_t>(phoneHandle));
    for (std::size_t i = 0; i < kIdChars; ++i)
        compat::putLe16(bytes, kIdOffset + 2 * i, entryId[i]);
}

PB_LINK_RECORD PB_LINK_RECORD::ReadFrom(const std::uint8_t* in)
{
    PB_LINK_RECORD record;
    readWords(record, in);
    readId(record, in + kIdOffset, kIdChars);
    return record;
}

// An old record is 24 + 2 * 256 = 536 bytes. The last id unit is not read, so the id in memory
// always ends in a NUL.
PB_LINK_RECORD PB_LINK_RECORD::ReadOldFrom(const std::uint8_t* in)
{
    PB_LINK_RECORD record;
    readWords(record, in);
    readId(record, in + kIdOffset, kOldIdChars - 1);
    return record;
}

// m_fileOrder can be taken over because the copy lists the same records in the same order.
CPbMappingTable::CPbMappingTable(const CPbMappingTable& other)
    : m_fileOrder(other.m_fileOrder)
    , m_records(other.m_records)
{
    Reindex();
}

CPbMappingTable& CPbMappingTable::operator=(const CPbMappingTable& other)
{
    if (this != &other) {
        m_records = other.m_records;
        m_fileOrder = other.m_fileOrder;
        Reindex();
    }
    return *this;
}

fs::path CPbMappingTable::OldPath(const fs::path& path)
{
    // Only the file's own name: a folder that happens to hold the text stays.
    std::u16string name = path.filename().u16string();
    // The search resumes after the "OL" just put in. "V95OL-M-1-0000.pb" becomes "OL-M-1-0000.pb",
    // and a "V95OLE-" name becomes "OLE-".
    for (std::size_t at = name.find(u"V95OL"); at != std::u16string::npos; at = name.find(u"V95OL", at + 2))
        name.replace(at, 5, u"OL");
    return path.parent_path() / name;
}

bool CPbMappingTable::Load(const fs::path& path)
{
    std::error_code error;
    // Equal to path when the name has no "V95OL", and then nothing is converted. The test for a
    // new file does not follow links, so even a dangling link at path prevents the conversion.
    const fs::path old = OldPath(path);
    // An older file is converted only while there is no new one: the new one
    // may hold pairs the older form never had.
    if (old != path && fs::is_regular_file(old, error) && !fs::exists(fs::symlink_status(path, error)))
        if (!convertOldFile(old, path))
            return false;
    bool ok = false;
    const std::vector<std::uint8_t> bytes = readFile(path, ok);
    if (!ok)
        return false;
    m_records.clear();
    for (std::size_t at = 0; at + PB_LINK_RECORD::kSize <= bytes.size(); at += PB_LINK_RECORD::kSize) {
        PB_LINK_RECORD& record = m_records.emplace_back(PB_LINK_RECORD::ReadFrom(bytes.data() + at));
        // Zero means not seen yet. The file's version number would otherwise pass for a seen mark,
        // and PurgeUnseen would remove nothing.
        record.version = 0;
    }
    Reindex();
    m_fileOrder = true;
    return true;
}

bool CPbMappingTable::Save(const fs::path& path)
{
    std::vector<std::uint8_t> bytes(m_records.size() * PB_LINK_RECORD::kSize);
    std::size_t at = 0;
    // Taken by value, so that the version goes to disk while the seen flags in the list stay as
    // they are.
    for (PB_LINK_RECORD record : m_records) {
        record.version = PB_LINK_RECORD::kVersion;
        record.WriteTo(bytes.data() + at);
        at += PB_LINK_RECORD::kSize;
    }
    if (!compat::replaceFileContents(path, bytes))
        return false;
    // Removals leave gaps in the numbering. Renumbering makes each sequence number the record's
    // position in the file just written, as SaveRecords requires.
    Reindex();
    m_fileOrder = true;
    return true;
}

bool CPbMappingTable::SaveRecords(const fs::path& path, std::span<const Node> nodes)
{
    if (!m_fileOrder)
        return Save(path);
    // Neither creates nor truncates: the file must exist, and records not named in nodes keep
    // their bytes. A link as the last path component makes the open fail.
    compat::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return false;
    std::uint8_t bytes[PB_LINK_RECORD::kSize];
    for (Node node : nodes) {
        if (!node)
            continue;
        // While the file is in list order, a node's number is its position.
        const auto found = m_sequence.find(node);
        // A node from elsewhere ends the call, though nodes before it may already be written.
        if (found == m_sequence.end())
            return false;
        const off_t index = static_cast<off_t>(found->second);
        PB_LINK_RECORD record = *node;
        record.version = PB_LINK_RECORD::kVersion;
        record.WriteTo(bytes);
        // The node numbered 3 goes to offset 3 * 4120 = 12360. A short write counts as failure.
        if (::pwrite(fd.get(), bytes, sizeof bytes, index * off_t(PB_LINK_RECORD::kSize)) != off_t(sizeof bytes))
            return false;
    }
    return ::fdatasync(fd.get()) == 0 && fd.close();
}

void CPbMappingTable::Reindex()
{
    m_byId.clear();
    m_byHandle.clear();
    m_sequence.clear();
    m_nextSequence = 0;
    for (PB_LINK_RECORD& record : m_records) {
        // Numbered before linking, because Link looks the number up with at(), which throws for an
        // unknown node.
        m_sequence.emplace(&record, m_nextSequence++);
        Link(&record);
    }
}

void CPbMappingTable::Link(Node node)
{
    const std::uint64_t sequence = m_sequence.at(node);
    m_byId[std::u16string(node->EntryId())].emplace(sequence, node);
    m_byHandle[node->phoneHandle].emplace(sequence, node);
}

// Finds the entries by the node's present id and handle, so it has to run before either changes. A
// key without holders is removed as well.
void CPbMappingTable::Unlink(Node node)
{
    const std::uint64_t sequence = m_sequence.at(node);
    const auto id = m_byId.find(std::u16string(node->EntryId()));
    if (id != m_byId.end() && id->second.erase(sequence) && id->second.empty())
        m_byId.erase(id);
    const auto handle = m_byHandle.find(node->phoneHandle);
    if (handle != m_byHandle.end() && handle->second.erase(sequence) && handle->second.empty())
        m_byHandle.erase(handle);
}

CPbMappingTable::Node CPbMappingTable::First(Holders* holders)
{
    return holders && !holders->empty() ? holders->begin()->second : nullptr;
}

// Looking up also marks the pair as seen, which keeps it through PurgeUnseen. Of several pairs
// with the same id only the first in list order is returned and marked.
CPbMappingTable::Node CPbMappingTable::FindById(std::u16string_view id)
{
    const auto found = m_byId.find(std::u16string(id));
    const Node node = First(found == m_byId.end() ? nullptr : &found->second);
    if (node)
        node->version = 1;
    return node;
}

CPbMappingTable::Node CPbMappingTable::FindByHandle(std::int32_t handle)
{
    // Any number of pairs may have no handle, so -1 identifies none of them.
    if (handle == PB_LINK_RECORD::kNoHandle)
        return nullptr;
    const auto found = m_byHandle.find(handle);
    const Node node = First(found == m_byHandle.end() ? nullptr : &found->second);
    if (node)
        node->version = 1;
    return node;
}

const PB_LINK_RECORD& CPbMappingTable::Touch(Node node)
{
    node->version = 1;
    return *node;
}

// Takes the handle away from the first holder other than keep. If A holds 7 and B is to get 7, A
// goes to -2 and is marked seen, so PurgeUnseen leaves it in the table. The markers -1 and -2 may
// be shared and displace nobody.
CPbMappingTable::Node CPbMappingTable::DropHolder(std::int32_t handle, Node keep)
{
    if (handle == PB_LINK_RECORD::kNoHandle || handle == PB_LINK_RECORD::kDropped)
        return nullptr;
    const auto found = m_byHandle.find(handle);
    if (found == m_byHandle.end())
        return nullptr;
    Node holder = nullptr;
    for (const auto& [sequence, node] : found->second)
        if (node != keep) {
            holder = node;
            break;
        }
    if (!holder)
        return nullptr;
    Unlink(holder);
    holder->phoneHandle = PB_LINK_RECORD::kDropped;
    holder->version = 1;
    Link(holder);
    return holder;
}

CPbMappingTable::Node CPbMappingTable::Replace(Node node, const PB_LINK_RECORD& record)
{
    // Passing node as keep lets it retain its own handle. List order does not change, so
    // SaveRecords can still write this node and the dropped one in place.
    Node dropped = DropHolder(record.phoneHandle, node);
    Unlink(node);
    *node = record;
    node->version = 1;
    Link(node);
    return dropped;
}

CPbMappingTable::Node CPbMappingTable::Add(const PB_LINK_RECORD& record)
{
    DropHolder(record.phoneHandle, nullptr);
    PB_LINK_RECORD& added = m_records.emplace_back(record);
    added.version = 1;
    m_sequence.emplace(&added, m_nextSequence++);
    Link(&added);
    // The file has no slot for the new record yet, so the next SaveRecords rewrites everything.
    // That also stores a holder dropped above, which is not reported to the caller.
    m_fileOrder = false;
    return &added;
}

void CPbMappingTable::PurgeUnseen()
{
    const auto removed = std::erase_if(m_records, [this](const PB_LINK_RECORD& record) {
        if (record.version != 0)
            return false;
        // Unlink needs both the record's contents and its sequence number, so it runs before the
        // number is erased and the node is freed.
        Unlink(const_cast<Node>(&record));
        m_sequence.erase(&record);
        return true;
    });
    if (removed)
        m_fileOrder = false;
}

// Matches by address, so null or a foreign pointer removes nothing. The node pointer is dangling
// afterwards.
void CPbMappingTable::Remove(Node node)
{
    const auto removed = std::erase_if(m_records, [this, node](const PB_LINK_RECORD& record) {
        if (&record != node)
            return false;
        Unlink(node);
        m_sequence.erase(node);
        return true;
    });
    if (removed)
        m_fileOrder = false;
}
