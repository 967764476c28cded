// The calendar mapping file: which phone event and which PC calendar item
// were last synchronised with each other and what both looked like then.
// A plain sequence of 552-byte records, no header; the backup wizard reads
// and writes the same files, so the layout is fixed byte for byte. Every save
// replaces the file whole through a temporary file; while the apply loop
// runs, changes are appended instead (a later record of a handle replaces an
// earlier one when the file is read), so the bytes written grow with the rows
// applied, not with their square. One thread (the sync dialog's).
#pragma once

#include "compat/pim/calendar/OlCalItem.h"
#include "compat/win/UniqueFd.h"
#include "compat/win/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

class CCalendarInfo;

struct CAL_SYNC_PAIR
{
    static constexpr std::size_t kRecordSize = 552;
    static constexpr int kEntryIdUnits = 258;
    static constexpr DWORD kFormatWord = 0x00010000;
    static constexpr DWORD kNoHandle = 0xFFFFFFFF;

    DWORD dwSeen = kFormatWord; // the format word in the file; the seen mark in memory
    char16_t szEntryID[kEntryIdUnits] = {};
    double dtOccurrenceKey = 0.0;
    DWORD dwItemChecksum = 0;
    DWORD bRecurring = 0;
    DWORD bOccurrence = 0;
    DWORD bException = 0;
    DWORD hHandle = kNoHandle;
    DWORD dwEventChecksum = 0;

    // Cut to 257 units.
    void SetEntryID(const std::u16string& id);
    std::u16string EntryID() const;

    void Encode(std::uint8_t* out) const; // kRecordSize bytes, format word written
    static CAL_SYNC_PAIR Decode(const std::uint8_t* in);
};

class CCalMapTable
{
public:
    // 1, or 0 when the file cannot be opened (the table kept as it was). A
    // handle whose last record has no entry id is left out (removed).
    int Load(const std::filesystem::path& path);
    // The records of a file's bytes (the table emptied first), as Load.
    void LoadBytes(const std::uint8_t* data, std::size_t size);
    // 1; 0 (why set) when the file cannot be written whole. The folder is
    // made when missing.
    int Save(const std::filesystem::path& path, std::string* why = nullptr);

    int LookupSeen(DWORD handle, CAL_SYNC_PAIR* out);
    CAL_SYNC_PAIR* FindByEntry(const std::u16string& entryId, double date);
    void SetEntry(DWORD handle, const CAL_SYNC_PAIR& record);
    int RemoveUnseen();
    int RemoveByHandle(DWORD handle);
    bool RemoveByEntry(const std::u16string& entryId, double date);

    // The apply loop: a whole save, then each change appended to the file;
    // EndJournal writes the table whole again. A change that cannot be
    // appended saves the table whole. 0 (why set) when the file could not be
    // written.
    int BeginJournal(const std::filesystem::path& path, std::string* why = nullptr);
    int RecordSet(DWORD handle, std::string* why = nullptr);
    int RecordRemoved(DWORD handle, std::string* why = nullptr);
    int EndJournal(std::string* why = nullptr);
    bool InJournal() const { return !m_journalPath.empty(); }
    // Bytes written to mapping files by this table (saves and appends).
    std::uint64_t BytesWritten() const { return m_bytesWritten; }

    std::size_t Count() const { return m_entries.size(); }
    const std::map<DWORD, CAL_SYNC_PAIR>& Entries() const { return m_entries; }

private:
    int Append(const CAL_SYNC_PAIR& record, std::string* why);
    void dropRemoved();

    std::map<DWORD, CAL_SYNC_PAIR> m_entries;
    std::filesystem::path m_journalPath;
    compat::UniqueFd m_journal;
    std::uint64_t m_bytesWritten = 0;
};

// Fills a record from a synchronised pair (the item after its write, the
// event as the phone holds it), stores it under the event's handle and
// records the change. rememberedHandle: the handle of the last modify request.
// 0 (why set) when the file could not be written.
int UpdateMapping(CCalMapTable& table, const std::filesystem::path& path, const OL_CAL_ITEM& item,
    const CCalendarInfo& event, DWORD rememberedHandle, std::string* why);
