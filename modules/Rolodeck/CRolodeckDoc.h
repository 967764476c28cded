// The contacts module's only document: the PC copy of the phone book (the
// working list), the phone snapshot of the last download or update, the
// phone's accounts and groups, and the local store they live in between
// runs. It loads the store when it is made and saves it after every
// completed change; an unreadable store is moved aside and reported, and a
// failed save is reported. The import and export commands live here. Host UI
// thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/CDocument.h"
#include "modules/Rolodeck/store/ContactLists.h"
#include "modules/Rolodeck/store/ContactStoreFile.h"

#include <filesystem>
#include <optional>
#include <string>

class ROLODECK_EXPORT CRolodeckDoc : public CDocument
{
public:
    // UpdateAllViews hints.
    static constexpr LPARAM kHintRefilled = 1;
    static constexpr LPARAM kHintUpdated = 2;

    CRolodeckDoc();
    ~CRolodeckDoc() override;

    BOOL OnNewDocument() override;

    // Nonzero when saved; a failure is reported to the user.
    int SaveContacts();
    void OnEngineConnect(BOOL connected);

    // Sync: read the phone book, merge it, save (download); then write the
    // changes to the phone (update). Each runs its progress dialog.
    BOOL DownloadContacts();
    BOOL UpdateContacts();

    BOOL HasLiveContacts() const;
    // 0 when the file could not be written.
    int WriteCsvFile(const std::filesystem::path& path);
    int WritePbfFile(const std::filesystem::path& path);
    // Adds the file's contacts as new ones (a file that carries accounts and
    // groups replaces the document's). The file is read into lists of its
    // own: one that cannot be read whole (damaged, of another version, too
    // big for memory), or whose contacts would take the book past what a
    // store holds, changes nothing and gives false.
    bool ImportPbfFile(const std::filesystem::path& path);

    void OnExportCsv();
    void OnExportPbf();
    void OnImportPbf();
    void OnUpdateExport(CCmdUI* cmdUI);

    std::filesystem::path StoreFolder() const;

    // The index tab set of config.ini beside the module's library:
    // [Contacts] TabSetType (default "NO") and TabSetLcid (default "ALL").
    void ReadTabSetConfig();
    void ReadTabSetConfig(const std::filesystem::path& configIni);
    // Whether the view shows the thirteen kana tabs: the type is
    // "JapaneseKanaCode" for all locales or for a list of hexadecimal locale
    // ids that holds the user's.
    BOOL IsKanaTabSet() const;

    rolodeck::ContactList m_listContacts;
    rolodeck::ContactList m_listPhone;
    rolodeck::AccountList m_listAccounts;
    rolodeck::GroupList m_listGroups;
    int m_nVersion = 1;
    // The version as the settings hold it (read or last written).
    int m_nStoredVersion = 1;
    std::u16string m_strTabSetType = u"NO";
    std::u16string m_strTabSetLcid = u"ALL";

    // The phone's identity, whose photos go into a folder of their own;
    // the capability record's device id unless a caller sets it.
    std::optional<std::u16string> m_phoneIdentity;
    // The last download skipped contacts it could not read: the phone
    // snapshot is not all the phone holds.
    bool m_bPhoneListPartial = false;

    DECLARE_MESSAGE_MAP()

private:
    void LoadContacts();
    void ReadVersionSetting();
    void WriteVersionSetting();
    std::u16string PhoneIdentity() const;

    std::optional<rolodeck::ContactStoreFile> m_store;
};
