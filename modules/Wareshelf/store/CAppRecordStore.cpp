/*
 * Keeps the application library as items of the database, told apart by group: records under their
 * package, category name lists, sync tables under a key made from the phone's id, and the last
 * phone's id. Values pass through the encoders and decoders of AppRecords, while icon bytes are
 * stored separately from the record text. Open must run first for the folder to be set; it also
 * purges records whose file cannot be found. Adding and updating records both end in StoreRecord.
 */
#include "modules/Wareshelf/store/CAppRecordStore.h"

#include "compat/commonry/AppDB.h"
#include "compat/commonry/CommonryState.h"
#include "modules/Wareshelf/store/PackageFolders.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace wareshelf {

CAppRecordStore::CAppRecordStore(AppDB* db)
    : m_db(db)
{ }

AppDB& CAppRecordStore::db()
{
    // Looked up on each call, so without a database of its own the store follows whatever GetAppDB
    // returns at that time.
    return m_db ? *m_db : *GetAppDB();
}

std::u16string CAppRecordStore::SyncTableKey(const std::u16string& id)
{
    // The phone id "123" gives "|[#_123_app_sync_table_#]|".
    return u"|[#_" + id + u"_app_sync_table_#]|";
}

bool CAppRecordStore::Open(const fs::path& folder)
{
    m_folder = folder;
    std::error_code error;
    // This makes the module folder too when it is missing, and a folder already there is no error.
    fs::create_directories(ApkFolder(folder), error);
    if (error)
        return false;
    return PurgeMissingRecords();
}

bool CAppRecordStore::PurgeMissingRecords()
{
    std::vector<AppDB::AppItem> records;
    if (!db().GetAllAppItems(records, kGroupAll, 0, 0))
        return false;
    // Keys are gathered first and deleted only after the categories were read, so a failed read
    // returns with nothing changed. A record that does not decode is kept, since its path is
    // unknown; one with an empty path counts as missing.
    std::vector<std::u16string> missing;
    for (const AppDB::AppItem& item : records) {
        CAppRecord record;
        if (DecodeRecord(item.value, record) && !FindStoredFile(record.m_strApkPath))
            missing.push_back(item.key);
    }
    std::vector<AppDB::AppItem> categories;
    std::vector<AppDB::AppItem> tables;
    if (!db().GetAllAppItems(categories, kGroupCategory, 0, 0) || !db().GetAllAppItems(tables, kGroupSyncTable, 0, 0))
        return false;
    for (const std::u16string& key : missing) {
        for (AppDB::AppItem& category : categories) {
            std::vector<std::u16string> names;
            if (!DecodeNameList(category.value, names))
                continue;
            for (auto it = names.begin(); it != names.end(); ++it) {
                if (*it == key) {
                    names.erase(it);
                    // The new list goes back into category.value as well as the store. With "a"
                    // and "b" both missing from one category, the pass for "b" must start from the
                    // list without "a", or its write would bring "a" back.
                    category.value = EncodeNameList(names);
                    db().SetAppItem(category.key, kGroupCategory, u"", category.value);
                    break;
                }
            }
        }
        DeleteRecord(key);
    }
    return true;
}

bool CAppRecordStore::LoadAllRecords(AppRecordList& list, const std::u16string& search)
{
    std::vector<AppDB::AppItem> items;
    const bool read
        = search.empty() ? db().GetAllAppItems(items, kGroupAll, 0, 0) : db().SearchAppItems(search, kGroupAll, items);
    if (!read)
        return false;
    for (const AppDB::AppItem& item : items) {
        auto record = std::make_unique<CAppRecord>();
        record->m_strPackage = item.key;
        // The result is not checked: a damaged record is still listed under its package with the
        // fields that could be read.
        DecodeRecord(item.value, *record);
        if (record->m_nIconSize > 0 && db().HasAppIcon(item.key)) {
            // The buffer is the stored icon's size, never the value's number
            // alone: a damaged value must not ask for gigabytes. An icon
            // larger than its number still fails, as a short buffer would.
            DWORD stored = 0;
            // Called without a buffer, just to learn the stored size. With 5000 bytes stored and
            // 4096 in the record the load fails as a whole, though list keeps the records appended
            // before.
            db().GetAppIcon(item.key, nullptr, stored);
            if (stored > static_cast<DWORD>(record->m_nIconSize))
                return false;
            std::vector<unsigned char> icon(stored);
            DWORD length = stored;
            if (!db().GetAppIcon(item.key, icon.data(), length))
                return false;
            icon.resize(length);
            record->m_pIcon = std::move(icon);
        }
        list.push_back(std::move(record));
    }
    return true;
}

bool CAppRecordStore::RecordExists(const CAppRecord& record)
{
    return db().GetAppItem(record.m_strPackage, nullptr);
}

bool CAppRecordStore::LoadRecord(CAppRecord& record)
{
    AppDB::AppItem item;
    if (!db().GetAppItem(record.m_strPackage, &item))
        return false;
    // The icon bytes are not loaded, only their size. Storing such a record again leaves the
    // stored icon alone, because StoreRecord writes an icon only when it has bytes.
    return DecodeRecord(item.value, record);
}

bool CAppRecordStore::AddRecord(const CAppRecord& record)
{
    return StoreRecord(record, kGroupAll);
}

bool CAppRecordStore::UpdateRecord(const CAppRecord& record, const std::u16string* newKey)
{
    if (!newKey || newKey->empty())
        return StoreRecord(record, kGroupAll);
    // The old item goes first, then a copy is stored under the new key. The copy brings an icon
    // along only if the caller's record has the bytes loaded.
    DeleteRecord(record.m_strPackage);
    CAppRecord moved = record;
    moved.m_strPackage = *newKey;
    return StoreRecord(moved, kGroupAll);
}

bool CAppRecordStore::UpdateRecordIcon(const std::u16string& key, const std::vector<unsigned char>& icon)
{
    CAppRecord record;
    record.m_strPackage = key;
    // A value that does not decode is left as it is, not overwritten.
    if (!LoadRecord(record))
        return false;
    // An empty icon sets the size to 0 and writes no bytes; LoadAllRecords then skips the icon
    // because of that size.
    record.SetIcon(icon);
    return StoreRecord(record, kGroupAll);
}

bool CAppRecordStore::DeleteRecord(const std::u16string& key)
{
    return db().DeleteItem(key, AppDB::kAppKind);
}

bool CAppRecordStore::StoreRecord(const CAppRecord& record, const std::u16string& group)
{
    const std::u16string label(record.m_strLabel.substr(0, kMaxFieldChars));
    // The text is stored before the icon, so a false result can also mean that the record was
    // saved and only its icon was not.
    if (!db().SetAppItem(record.m_strPackage, group, label, EncodeRecord(record)))
        return false;
    if (!record.m_pIcon.empty() && record.m_nIconSize > 0)
        return db().SetAppIcon(record.m_strPackage, record.m_pIcon.data(), static_cast<DWORD>(record.m_pIcon.size()));
    return true;
}

std::u16string CAppRecordStore::GetCurrentPhoneId()
{
    const ME_CAPABILITY cap = g_cap;
    std::u16string imei(cap.szDeviceId, std::size(cap.szDeviceId));
    // The device id may fill its array with no terminator. find then returns npos, and the minimum
    // keeps the full length instead of asking for a huge string.
    imei.resize(std::min(imei.find(u'\0'), imei.size()));
    if (!imei.empty())
        return imei;
    // With no id from a connected phone, the phone synchronised last stands in; the result is
    // empty when there is none either.
    AppDB::AppItem item;
    if (db().GetAppItem(kKeyLastPhone, &item))
        return item.value;
    return {};
}

bool CAppRecordStore::SetLastSyncPhoneId(const std::u16string& id)
{
    return db().SetAppItem(kKeyLastPhone, kGroupLastPhone, u"", id);
}

bool CAppRecordStore::ReadSyncTable(const std::u16string& id, CSyncTable& table)
{
    AppDB::AppItem item;
    if (!db().GetAppItem(SyncTableKey(id), &item))
        return false;
    // An empty stored value is a success that leaves table as the caller passed it. Otherwise
    // table is replaced, and one decoded entry is enough for true, even if the rest of the value
    // is damaged.
    if (item.value.empty())
        return true;
    table.Clear();
    DecodeSyncTable(item.value, table);
    return table.GetCount() > 0;
}

bool CAppRecordStore::WriteSyncTable(const std::u16string& id, const CSyncTable& table)
{
    return db().SetAppItem(SyncTableKey(id), kGroupSyncTable, u"", EncodeSyncTable(table));
}

void CAppRecordStore::RemoveFromSyncTables(const std::u16string& package)
{
    std::vector<AppDB::AppItem> tables;
    if (!db().GetAllAppItems(tables, kGroupSyncTable, 0, 0))
        return;
    for (const AppDB::AppItem& item : tables) {
        CSyncTable table;
        DecodeSyncTable(item.value, table);
        bool listed = false;
        // A table is written back only if it lists the package in exactly this spelling.
        for (std::size_t i = 0; i < table.GetCount() && !listed; ++i)
            listed = table.GetAt(i)->m_strPackage == package;
        if (!listed)
            continue;
        const std::u16string key = AsciiLower(package);
        for (std::size_t i = 0; i < table.GetCount(); ++i) {
            if (AsciiLower(table.GetAt(i)->m_strPackage) == key) {
                table.RemoveAt(i);
                break;
            }
        }
        db().SetAppItem(item.key, kGroupSyncTable, u"", EncodeSyncTable(table));
    }
}

} // namespace wareshelf
