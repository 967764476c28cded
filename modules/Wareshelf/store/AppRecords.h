// An application of the PC library, a phone's sync table, and the text forms
// both take in the application store: four-digit lengths before each text,
// so a reader needs nothing but the value. Decoding never reads past the
// value's end; a value cut short or not in this form does not decode.
#pragma once

#include "wareshelf_export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wareshelf {

// The longest text a four-digit length can state; longer texts are cut
// before encoding, so every stored value decodes again.
inline constexpr std::size_t kMaxFieldChars = 9999;

class WARESHELF_EXPORT CAppRecord
{
public:
    CAppRecord() = default;
    virtual ~CAppRecord() = default;
    CAppRecord(const CAppRecord&) = default;
    CAppRecord& operator=(const CAppRecord&) = default;

    // Takes the icon bytes; the size follows them.
    void SetIcon(std::vector<unsigned char> bytes);
    void ClearIcon();

    std::u16string m_strPackage;
    std::u16string m_strLabel;
    std::u16string m_strVersionName;
    std::u16string m_strApkPath;
    std::u16string m_strDescription;
    std::int32_t m_nVersionCode = 0;
    std::uint8_t m_bAskDetails = 0;
    std::vector<unsigned char> m_pIcon;
    // As stored; may name bytes not loaded (a record read without its icon).
    std::int32_t m_nIconSize = 0;
    std::uint8_t m_bOnMemoryCard = 0;
};

// Sync states as stored.
enum AppSyncState : std::int32_t {
    kStateNone = -1,
    kStateNotInstalled = 0,
    kStateInstalled = 1,
    kStateToUninstall = 2,
    kStateToInstall = 3,
};

class WARESHELF_EXPORT CSyncTableEntry
{
public:
    CSyncTableEntry() = default;
    virtual ~CSyncTableEntry() = default;

    std::u16string m_strPackage;
    std::int32_t m_nState = kStateNone;
    std::u16string m_strVersionName;
    std::uint8_t m_bOnMemoryCard = 0; // not stored
};

class WARESHELF_EXPORT CSyncTable
{
public:
    // The first entry of package, letters compared without case; null when
    // there is none.
    CSyncTableEntry* Find(const std::u16string& package) const;
    CSyncTableEntry* Add(std::unique_ptr<CSyncTableEntry> entry);
    void RemoveAt(std::size_t index);
    void Clear() { m_entries.clear(); }
    std::size_t GetCount() const { return m_entries.size(); }
    CSyncTableEntry* GetAt(std::size_t index) const { return m_entries[index].get(); }

private:
    std::vector<std::unique_ptr<CSyncTableEntry>> m_entries;
};

WARESHELF_EXPORT std::u16string EncodeRecord(const CAppRecord& record);
// Fills the record's stored fields (not the package, not the icon bytes).
WARESHELF_EXPORT bool DecodeRecord(const std::u16string& value, CAppRecord& record);
WARESHELF_EXPORT std::u16string EncodeEntry(const CSyncTableEntry& entry);
// The characters the entry used; nullopt when none decodes at offset.
WARESHELF_EXPORT std::optional<std::size_t> DecodeEntry(
    const std::u16string& value, std::size_t offset, CSyncTableEntry& entry);
WARESHELF_EXPORT std::u16string EncodeSyncTable(const CSyncTable& table);
// Appends the entries that decode, from the start, to table.
WARESHELF_EXPORT void DecodeSyncTable(const std::u16string& value, CSyncTable& table);
WARESHELF_EXPORT std::u16string EncodeNameList(const std::vector<std::u16string>& names);
WARESHELF_EXPORT bool DecodeNameList(const std::u16string& value, std::vector<std::u16string>& names);

// Letters of ASCII lower-cased, the rest as it is.
WARESHELF_EXPORT std::u16string AsciiLower(std::u16string text);

} // namespace wareshelf
