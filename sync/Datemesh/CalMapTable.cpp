/*
 * Keeps the pairs of phone event and PC item in a map keyed by event handle, and reads and writes
 * them as fixed-size records. Lookups and SetEntry mark a pair as seen, and RemoveUnseen drops the
 * rest, so it belongs after a pass over the data. Changes to the map stay in memory until Save, or
 * until RecordSet or RecordRemoved appends them between BeginJournal and EndJournal. UpdateMapping
 * joins these steps for one synchronised pair.
 */
#include "sync/Datemesh/CalMapTable.h"

#include "compat/win/AtomicFile.h"
#include "compat/win/ContainedFiles.h"
#include "datamodel/CCalendarInfo.h"
#include "datamodel/Checksums.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Low byte first whatever the machine's own order, so 0x00010000 is written as 00 00 01 00.
void putU32(std::uint8_t* out, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

DWORD getU32(const std::uint8_t* in)
{
    // The bytes are widened before the shift; a high byte of 0x80 or more shifted by 24 as an int
    // would run into the sign bit.
    return static_cast<DWORD>(in[0]) | static_cast<DWORD>(in[1]) << 8 | static_cast<DWORD>(in[2]) << 16
        | static_cast<DWORD>(in[3]) << 24;
}

} // namespace

void CAL_SYNC_PAIR::SetEntryID(const std::u16string& id)
{
    // Clearing the whole field removes the tail of a longer earlier id and leaves the terminating
    // zero after a cut one.
    std::memset(szEntryID, 0, sizeof szEntryID);
    const std::size_t n = std::min<std::size_t>(id.size(), kEntryIdUnits - 1);
    std::copy_n(id.begin(), n, szEntryID);
}

std::u16string CAL_SYNC_PAIR::EntryID() const
{
    std::size_t n = 0;
    while (n < kEntryIdUnits && szEntryID[n] != 0)
        ++n;
    return std::u16string(szEntryID, n);
}

// The format word takes bytes 0 to 3, the 258 id units bytes 4 to 519, the occurrence key 520 to
// 527, and six words fill the rest up to 552. The seen mark is not written.
void CAL_SYNC_PAIR::Encode(std::uint8_t* out) const
{
    std::memset(out, 0, kRecordSize);
    putU32(out, kFormatWord);
    for (int i = 0; i < kEntryIdUnits; ++i) {
        out[4 + 2 * i] = static_cast<std::uint8_t>(szEntryID[i]);
        out[5 + 2 * i] = static_cast<std::uint8_t>(szEntryID[i] >> 8);
    }
    // The key's bits are copied unchanged, so it comes back exactly equal, which the comparison in
    // FindByEntry relies on.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &dtOccurrenceKey, 8);
    putU32(out + 520, static_cast<DWORD>(bits));
    putU32(out + 524, static_cast<DWORD>(bits >> 32));
    putU32(out + 528, dwItemChecksum);
    putU32(out + 532, bRecurring);
    putU32(out + 536, bOccurrence);
    putU32(out + 540, bException);
    putU32(out + 544, hHandle);
    putU32(out + 548, dwEventChecksum);
}

CAL_SYNC_PAIR CAL_SYNC_PAIR::Decode(const std::uint8_t* in)
{
    CAL_SYNC_PAIR pair;
    // A record from a file starts as unseen; its first four bytes are not read.
    pair.dwSeen = 0;
    for (int i = 0; i < kEntryIdUnits; ++i)
        pair.szEntryID[i] = static_cast<char16_t>(in[4 + 2 * i] | in[5 + 2 * i] << 8);
    // The text ends within the field, whatever the file holds.
    pair.szEntryID[kEntryIdUnits - 1] = 0;
    const std::uint64_t bits
        = static_cast<std::uint64_t>(getU32(in + 520)) | static_cast<std::uint64_t>(getU32(in + 524)) << 32;
    std::memcpy(&pair.dtOccurrenceKey, &bits, 8);
    pair.dwItemChecksum = getU32(in + 528);
    pair.bRecurring = getU32(in + 532);
    pair.bOccurrence = getU32(in + 536);
    pair.bException = getU32(in + 540);
    pair.hHandle = getU32(in + 544);
    pair.dwEventChecksum = getU32(in + 548);
    return pair;
}

void CCalMapTable::dropRemoved()
{
    // A record without an entry id is the removal RecordRemoved appended:
    // the handle is free again, and an event that takes it later is new.
    std::erase_if(m_entries, [](const auto& entry) { return entry.second.szEntryID[0] == 0; });
}

int CCalMapTable::Load(const std::filesystem::path& path)
{
    const compat::UniqueFd fd = compat::openRegularFileForReading(path);
    // Leaves before the table is cleared, so a failed open loses nothing.
    if (!fd.valid())
        return 0;
    m_entries.clear();
    std::uint8_t record[CAL_SYNC_PAIR::kRecordSize];
    std::int64_t offset = 0;
    for (;;) {
        const std::int64_t got = compat::readAt(fd.get(), record, sizeof record, offset);
        if (got != static_cast<std::int64_t>(sizeof record))
            break; // the end, or a short last piece
        offset += got;
        const CAL_SYNC_PAIR pair = CAL_SYNC_PAIR::Decode(record);
        // A later record of a handle replaces the earlier one, which is how appended changes take
        // effect.
        m_entries[pair.hHandle] = pair;
    }
    // Done after the last record: a removal must first replace the older record of its handle, and
    // a still later record may replace the removal.
    dropRemoved();
    return 1;
}

void CCalMapTable::LoadBytes(const std::uint8_t* data, std::size_t size)
{
    m_entries.clear();
    // A last piece shorter than a record is ignored.
    for (std::size_t at = 0; at + CAL_SYNC_PAIR::kRecordSize <= size; at += CAL_SYNC_PAIR::kRecordSize) {
        const CAL_SYNC_PAIR pair = CAL_SYNC_PAIR::Decode(data + at);
        m_entries[pair.hHandle] = pair;
    }
    dropRemoved();
}

int CCalMapTable::Save(const std::filesystem::path& path, std::string* why)
{
    std::error_code error;
    // The error is not looked at here: without the folder the write below fails and reports it.
    std::filesystem::create_directories(path.parent_path(), error);
    std::vector<std::uint8_t> bytes(m_entries.size() * CAL_SYNC_PAIR::kRecordSize);
    std::size_t at = 0;
    for (const auto& [handle, pair] : m_entries) {
        pair.Encode(bytes.data() + at);
        at += CAL_SYNC_PAIR::kRecordSize;
    }
    m_bytesWritten += bytes.size();
    return compat::replaceFileContents(path, bytes, why) ? 1 : 0;
}

// The mark is set in the table before the copy, so both carry it. When the handle is unknown, out
// is not touched.
int CCalMapTable::LookupSeen(DWORD handle, CAL_SYNC_PAIR* out)
{
    const auto it = m_entries.find(handle);
    if (it == m_entries.end())
        return 0;
    it->second.dwSeen = 1;
    if (out != nullptr)
        *out = it->second;
    return 1;
}

// A date of 0.0 takes the first pair with this id, in handle order; another date must match an
// occurrence's key exactly. The pair found counts as seen. The pointer leads into the map and
// holds until that pair is erased or the table is loaded anew.
CAL_SYNC_PAIR* CCalMapTable::FindByEntry(const std::u16string& entryId, double date)
{
    for (auto& [handle, pair] : m_entries) {
        if (pair.EntryID() != entryId)
            continue;
        if (date == 0.0 || (pair.bOccurrence != 0 && pair.dtOccurrenceKey == date)) {
            pair.dwSeen = 1;
            return &pair;
        }
    }
    return nullptr;
}

// The record's own hHandle must be the same handle: a load files records under it, and
// RemoveByEntry erases by it.
void CCalMapTable::SetEntry(DWORD handle, const CAL_SYNC_PAIR& record)
{
    CAL_SYNC_PAIR stored = record;
    stored.dwSeen = 1;
    m_entries[handle] = stored;
}

// Right after a load every pair is unseen, and this would empty the table.
int CCalMapTable::RemoveUnseen()
{
    std::erase_if(m_entries, [](const auto& entry) { return entry.second.dwSeen == 0; });
    return 1;
}

// Changes the table alone; RecordRemoved puts the removal into the journal.
int CCalMapTable::RemoveByHandle(DWORD handle)
{
    return m_entries.erase(handle) != 0 ? 1 : 0;
}

bool CCalMapTable::RemoveByEntry(const std::u16string& entryId, double date)
{
    CAL_SYNC_PAIR* found = FindByEntry(entryId, date);
    if (found == nullptr)
        return false;
    m_entries.erase(found->hHandle);
    return true;
}

int CCalMapTable::BeginJournal(const std::filesystem::path& path, std::string* why)
{
    m_journal.reset();
    // Kept even if the save below fails: the journal then counts as open without a descriptor, and
    // the next Append tries the whole save again.
    m_journalPath = path;
    if (Save(path, why) == 0)
        return 0;
    // The file holds the table now. Where it cannot be opened to append (a
    // link), each change saves it whole instead.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0)
        m_journal.reset(fd);
    return 1;
}

int CCalMapTable::Append(const CAL_SYNC_PAIR& record, std::string* why)
{
    if (m_journalPath.empty())
        return 1;
    if (m_journal.valid()) {
        std::uint8_t bytes[CAL_SYNC_PAIR::kRecordSize];
        record.Encode(bytes);
        const ssize_t written = ::write(m_journal.get(), bytes, sizeof bytes);
        if (written > 0)
            m_bytesWritten += static_cast<std::uint64_t>(written);
        // Success needs the whole record written and flushed to the disk. After a short write
        // further appends would be out of step, since a load moves on by 552 bytes at a time, so
        // the descriptor is given up.
        if (written == static_cast<ssize_t>(sizeof bytes) && ::fdatasync(m_journal.get()) == 0)
            return 1;
        m_journal.reset();
    }
    // The change is in the table: the table goes whole (a short piece an
    // append left at the end goes with it), and appends again.
    return BeginJournal(m_journalPath, why);
}

// Appends the pair as the table holds it, so SetEntry comes first. An unknown handle, or no open
// journal, counts as success with nothing written.
int CCalMapTable::RecordSet(DWORD handle, std::string* why)
{
    const auto it = m_entries.find(handle);
    if (it == m_entries.end())
        return 1;
    if (m_journalPath.empty())
        return 1;
    return Append(it->second, why);
}

int CCalMapTable::RecordRemoved(DWORD handle, std::string* why)
{
    // No record kind says "removed": a record of the handle with no entry
    // id, which a load takes for the removal of the handle.
    CAL_SYNC_PAIR gone;
    gone.hHandle = handle;
    // The pair must already be gone from the table, because a failed append saves the whole table
    // instead and would write it again.
    return Append(gone, why);
}

int CCalMapTable::EndJournal(std::string* why)
{
    m_journal.reset();
    if (m_journalPath.empty())
        return 1;
    const std::filesystem::path path = m_journalPath;
    // Cleared before the save, so the journal is closed even when the save fails. The save leaves
    // one record for each handle, without replaced records or removals.
    m_journalPath.clear();
    return Save(path, why);
}

int UpdateMapping(CCalMapTable& table, const std::filesystem::path& path, const OL_CAL_ITEM& item,
    const CCalendarInfo& event, DWORD rememberedHandle, std::string* why)
{
    CAL_SYNC_PAIR pair;
    // Called for the seen mark: when the event's handle is new, the pair under the remembered
    // handle is marked, and RemoveUnseen then spares it. The copy is thrown away below, so no old
    // field carries over.
    if (table.LookupSeen(event.GetHandle(), &pair) == 0 && rememberedHandle != CAL_SYNC_PAIR::kNoHandle)
        table.LookupSeen(rememberedHandle, &pair);
    pair = CAL_SYNC_PAIR();
    pair.SetEntryID(item.EntryID);
    pair.dtOccurrenceKey = item.dtOccurrenceKey;
    pair.dwItemChecksum = ComputeItemChecksum(item);
    pair.bRecurring = static_cast<DWORD>(item.IsRecurring);
    pair.bOccurrence = static_cast<DWORD>(item.bOccurrence);
    pair.bException = static_cast<DWORD>(item.bException);
    pair.hHandle = event.GetHandle();
    pair.dwEventChecksum = CalendarEventChecksum(event);
    table.SetEntry(pair.hHandle, pair);
    // With a journal open the record goes to the file given to BeginJournal, and path is not used.
    if (table.InJournal())
        return table.RecordSet(pair.hHandle, why);
    return table.Save(path, why);
}
