// The server copy of one client store: texts that describe the store and the
// last synchronisation, and the items as the client has them, kept in a .dbx
// file of (tag, length) records in little-endian order. The byte layout is
// pure functions over spans (EncodeDbx, DecodeDbx); Load and Save add the
// file. One thread per object.
#pragma once

#include "sdk/CxPtrList.h"
#include "sdk/CxString.h"
#include "syncml/SyncTypes.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace syncml {

inline constexpr std::uint32_t kDbxHeader = 0xA1A20000;
inline constexpr std::uint32_t kDbxClientURI = 0xA1A20001;
inline constexpr std::uint32_t kDbxServerURI = 0xA1A20002;
inline constexpr std::uint32_t kDbxClientStore = 0xA1A20003;
inline constexpr std::uint32_t kDbxServerStore = 0xA1A20004;
inline constexpr std::uint32_t kDbxClientType = 0xA1A20005;
inline constexpr std::uint32_t kDbxContentType = 0xA1A20006;
inline constexpr std::uint32_t kDbxClientAnchor = 0xA1A20007;
inline constexpr std::uint32_t kDbxLastSync = 0xA1A20008;
inline constexpr std::uint32_t kDbxItem = 0xA1A20100;
inline constexpr std::uint32_t kDbxItemKey = 0xA1A20101;
inline constexpr std::uint32_t kDbxItemData = 0xA1A20102;
inline constexpr std::uint32_t kDbxEnd = 0xA1A2FFFF;
inline constexpr char kDbxSignature[] = "xSyncML Data Base";
// Room for one record's data: an item's key and data fields together.
inline constexpr int kDbxRecordRoom = 40960;

enum class DbxResult { Loaded, Missing, NotDbx, Damaged, Refused };

} // namespace syncml

class CSyncDataBase
{
public:
    CSyncDataBase();
    virtual ~CSyncDataBase();
    CSyncDataBase(const CSyncDataBase&) = delete;
    CSyncDataBase& operator=(const CSyncDataBase&) = delete;

    // Walks the (tag, length) fields of a record's data; on tag, true with the
    // field's whole length and its data after the 8 header bytes. A field
    // shorter than its header or longer than what remains ends the walk.
    virtual bool FindField(
        const unsigned char* data, int size, std::uint32_t tag, int& length, const unsigned char*& field);
    // Each byte as "%02x" of its signed value: bytes of 0x80 and above take
    // eight digits.
    virtual CxString EncodeName(const char* text);
    virtual CxString DecodeName(const char* hex);

    // Empties the texts (not the folder) and the items.
    void Empty();
    // The file of (client URI, store): the database emptied, then what the
    // file holds up to any damage.
    syncml::DbxResult Load(const char* clientURI, const char* store);
    // Replaces the file of (client URI, server store) whole. False, the old
    // file left as it was, when the folder is empty, a link, or cannot be
    // made, an item or a text does not fit one record, or the write fails.
    bool Save();

    std::vector<std::uint8_t> EncodeDbx() const;
    // Reads the records of bytes into the emptied database.
    syncml::DbxResult DecodeDbx(std::span<const std::uint8_t> bytes);
    std::filesystem::path FilePath(const char* clientURI, const char* store);

    // True when an item of this key and data fits one record of the file.
    static bool Fits(const CxString& key, const CxString& data);

    int GetCount() const { return m_items.GetCount(); }
    CxSmlSD* GetItem(int index) const;
    // -1 when no item has that key (exact comparison).
    int FindKey(const CxString& key) const;
    // Appends a copy; false when it would not fit one record.
    bool AppendItem(const CxSmlSD& item);
    bool AppendItem(const CxString& key, const CxString& data);
    // Replaces the item of that key, or appends it.
    bool ReplaceItem(const CxString& key, const CxString& data);
    // The item of the record's key becomes a copy of the whole record, or
    // the copy is appended.
    bool ReplaceRecord(const CxSmlSD& record);
    void RemoveKey(const CxString& key);
    void RemoveAllItems();

    // The folder; empty until the host names one (the default then applies).
    CxString m_strFolder;
    CxString m_strServerURI;
    CxString m_strServerStore;
    CxString m_strContentType;
    CxString m_strLastSync;
    CxString m_strClientURI;
    CxString m_strClientStore;
    CxString m_strClientType;
    CxString m_strClientAnchor;
    // Set when the host named a folder (even an empty one).
    bool m_bFolderGiven = false;

private:
    CxTypedPtrList<CxSmlSD*> m_items;
};

namespace syncml {
// The per-user state folder of the databases (created 0700 when used).
std::filesystem::path defaultDataBaseFolder();
} // namespace syncml
