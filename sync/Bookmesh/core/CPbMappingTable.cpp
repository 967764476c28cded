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

std::u16string_view PB_LINK_RECORD::EntryId() const
{
    const auto end = std::find(entryId.begin(), entryId.end(), u'\0');
    return {entryId.data(), std::size_t(end - entryId.begin())};
}

void PB_LINK_RECORD::SetEntryId(std::u16string_view id)
{
    entryId.fill(0);
    std::copy_n(id.begin(), std::min(id.size(), kIdChars - 1), entryId.begin());
}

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

PB_LINK_RECORD PB_LINK_RECORD::ReadOldFrom(const std::uint8_t* in)
{
    PB_LINK_RECORD record;
    readWords(record, in);
    readId(record, in + kIdOffset, kOldIdChars - 1);
    return record;
}

fs::path CPbMappingTable::OldPath(const fs::path& path)
{
    // Only the file's own name: a folder that happens to hold the text stays.
    std::u16string name = path.filename().u16string();
    for (std::size_t at = name.find(u"V95OL"); at != std::u16string::npos; at = name.find(u"V95OL", at + 2))
        name.replace(at, 5, u"OL");
    return path.parent_path() / name;
}

bool CPbMappingTable::Load(const fs::path& path)
{
    std::error_code error;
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
        record.version = 0;
    }
    m_fileOrder = true;
    return true;
}

bool CPbMappingTable::Save(const fs::path& path)
{
    std::vector<std::uint8_t> bytes(m_records.size() * PB_LINK_RECORD::kSize);
    std::size_t at = 0;
    for (PB_LINK_RECORD record : m_records) {
        record.version = PB_LINK_RECORD::kVersion;
        record.WriteTo(bytes.data() + at);
        at += PB_LINK_RECORD::kSize;
    }
    if (!compat::replaceFileContents(path, bytes))
        return false;
    m_fileOrder = true;
    return true;
}

bool CPbMappingTable::SaveRecords(const fs::path& path, std::span<const Node> nodes)
{
    if (!m_fileOrder)
        return Save(path);
    compat::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return false;
    std::uint8_t bytes[PB_LINK_RECORD::kSize];
    for (Node node : nodes) {
        if (!node)
            continue;
        off_t index = 0;
        auto it = m_records.begin();
        for (; it != m_records.end() && &*it != node; ++it)
            ++index;
        if (it == m_records.end())
            return false;
        PB_LINK_RECORD record = *node;
        record.version = PB_LINK_RECORD::kVersion;
        record.WriteTo(bytes);
        if (::pwrite(fd.get(), bytes, sizeof bytes, index * off_t(PB_LINK_RECORD::kSize)) != off_t(sizeof bytes))
            return false;
    }
    return ::fdatasync(fd.get()) == 0 && fd.close();
}

CPbMappingTable::Node CPbMappingTable::FindById(std::u16string_view id)
{
    for (PB_LINK_RECORD& record : m_records)
        if (record.EntryId() == id) {
            record.version = 1;
            return &record;
        }
    return nullptr;
}

CPbMappingTable::Node CPbMappingTable::FindByHandle(std::int32_t handle)
{
    if (handle == PB_LINK_RECORD::kNoHandle)
        return nullptr;
    for (PB_LINK_RECORD& record : m_records)
        if (record.phoneHandle == handle) {
            record.version = 1;
            return &record;
        }
    return nullptr;
}

PB_LINK_RECORD& CPbMappingTable::Touch(Node node)
{
    node->version = 1;
    return *node;
}

CPbMappingTable::Node CPbMappingTable::DropHolder(std::int32_t handle, Node keep)
{
    if (handle == PB_LINK_RECORD::kNoHandle || handle == PB_LINK_RECORD::kDropped)
        return nullptr;
    for (PB_LINK_RECORD& record : m_records)
        if (&record != keep && record.phoneHandle == handle) {
            record.phoneHandle = PB_LINK_RECORD::kDropped;
            record.version = 1;
            return &record;
        }
    return nullptr;
}

CPbMappingTable::Node CPbMappingTable::Replace(Node node, const PB_LINK_RECORD& record)
{
    Node dropped = DropHolder(record.phoneHandle, node);
    *node = record;
    node->version = 1;
    return dropped;
}

CPbMappingTable::Node CPbMappingTable::Add(const PB_LINK_RECORD& record)
{
    DropHolder(record.phoneHandle, nullptr);
    PB_LINK_RECORD& added = m_records.emplace_back(record);
    added.version = 1;
    m_fileOrder = false;
    return &added;
}

void CPbMappingTable::PurgeUnseen()
{
    const auto removed = std::erase_if(m_records, [](const PB_LINK_RECORD& record) { return record.version == 0; });
    if (removed)
        m_fileOrder = false;
}

void CPbMappingTable::Remove(Node node)
{
    const auto removed = std::erase_if(m_records, [node](const PB_LINK_RECORD& record) { return &record == node; });
    if (removed)
        m_fileOrder = false;
}
