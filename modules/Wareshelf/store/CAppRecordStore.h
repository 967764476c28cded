// The PC library of applications: records, categories, each phone's sync
// table and the phone synchronised last, all items of the application
// store (AppDB), plus the APK files under the module folder. Keeps no cache:
// every call reads or writes the store. One per document; UI thread only.
#pragma once

#include "wareshelf_export.h"

#include "modules/Wareshelf/store/AppRecords.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class AppDB;

namespace wareshelf {

inline constexpr const char16_t* kGroupAll = u"|[#_app_all_#]|";
inline constexpr const char16_t* kGroupCategory = u"|[#_app_cat_#]|";
inline constexpr const char16_t* kGroupSyncTable = u"|[#_app_sync_table_#]|";
inline constexpr const char16_t* kGroupLastPhone = u"|[#_app_sync_last_imei_#]|";
inline constexpr const char16_t* kKeyLastPhone = u"|[#_last_sync_imei_#]|";

using AppRecordList = std::vector<std::unique_ptr<CAppRecord>>;

class WARESHELF_EXPORT CAppRecordStore
{
public:
    explicit CAppRecordStore(AppDB* db = nullptr);

    // Makes folder and its "apk", then purges records whose file is gone.
    bool Open(const std::filesystem::path& folder);
    const std::filesystem::path& Folder() const { return m_folder; }

    bool PurgeMissingRecords();
    // Appends to list (which owns them) the records whose label holds
    // search (all when empty), icons loaded.
    bool LoadAllRecords(AppRecordList& list, const std::u16string& search);
    bool RecordExists(const CAppRecord& record);
    bool LoadRecord(CAppRecord& record);
    bool AddRecord(const CAppRecord& record);
    // With a new key the record moves to it; record keeps its own key.
    bool UpdateRecord(const CAppRecord& record, const std::u16string* newKey = nullptr);
    bool UpdateRecordIcon(const std::u16string& key, const std::vector<unsigned char>& icon);
    bool DeleteRecord(const std::u16string& key);
    bool StoreRecord(const CAppRecord& record, const std::u16string& group);

    std::u16string GetCurrentPhoneId();
    bool SetLastSyncPhoneId(const std::u16string& id);
    bool ReadSyncTable(const std::u16string& id, CSyncTable& table);
    bool WriteSyncTable(const std::u16string& id, const CSyncTable& table);
    void RemoveFromSyncTables(const std::u16string& package);

    static std::u16string SyncTableKey(const std::u16string& id);

private:
    AppDB& db();

    AppDB* m_db;
    std::filesystem::path m_folder;
};

} // namespace wareshelf
