/*
 * Carries contacts between the local store, the phone dialogs and the import and export files,
 * with m_listContacts as the list they work on. OnNewDocument reads the settings and the store; a
 * download merges the phone's contacts into the list, and an update sends the list's changes out
 * and clears their flags. A contact deleted here stays in the list under kFlagDeleted until the
 * phone has dropped it, so code that wants live contacts must test the flag. The sync methods and
 * the import command refresh the views, then save.
 */
#include "modules/Rolodeck/CRolodeckDoc.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/FileDialogService.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Locale.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Rolodeck/RolodeckMessages.h"
#include "modules/Rolodeck/store/ContactCsv.h"
#include "modules/Rolodeck/store/ContactNames.h"
#include "modules/Rolodeck/store/ContactThumbnails.h"
#include "modules/Rolodeck/view/CDownloadContactsDlg.h"
#include "modules/Rolodeck/view/CUpdateContactsDlg.h"
#include "rolodeck_ids.h"
#include "sdk/ProfileFile.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace fs = std::filesystem;
using namespace rolodeck;

namespace {

std::u16string withPath(UINT id, const fs::path& path)
{
    return FormatMessageText(compat::ui::loadString(id), {compat::utf8ToUtf16(path.string())});
}

// Empty when the user cancels. The pattern must be a star and an extension: "*.csv" gives ".csv",
// so a save proposes "Contacts.csv" and turns a typed "friends" into "friends.csv".
std::optional<fs::path> chooseFile(compat::ui::FileDialogRequest::Kind kind, const char16_t* pattern, UINT filter)
{
    const bool save = kind == compat::ui::FileDialogRequest::Kind::Save;
    const std::u16string_view extension = std::u16string_view(pattern).substr(1);
    compat::ui::FileDialogRequest request;
    request.kind = kind;
    // A save proposes a name: the dialog here takes a pattern in its name
    // field for a file name, not for a filter.
    request.fileName = save ? u"Contacts" + std::u16string(extension) : std::u16string(pattern);
    request.filter = compat::ui::loadString(filter);
    // Goes round again only when the user declines to replace a file; the next dialog then starts
    // from that folder and name.
    for (;;) {
        const auto chosen = compat::ui::FileDialogService::current().choose(request);
        if (!chosen)
            return std::nullopt;
        fs::path path(compat::utf16ToUtf8(*chosen));
        // An open dialog answers a file that is there, whatever its name.
        if (!save || path.has_extension())
            return path;
        path += compat::utf16ToUtf8(extension);
        // The dialog asked about replacing the name as typed, not this one.
        std::error_code ec;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // a file to ask about.
        if (!fs::exists(fs::symlink_status(path, ec))
            || ShowModuleMessage(withPath(rolodeck::ids::kReplaceFile, path), MB_YESNO | MB_ICONEXCLAMATION,
                   rolodeck::ids::kReplaceFile)
                == IDYES)
            return path;
        request.folder = compat::utf8ToUtf16(path.parent_path().string());
        request.fileName = compat::utf8ToUtf16(path.filename().string());
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CRolodeckDoc, CDocument)
ON_COMMAND(rolodeck::ids::kImport, &CRolodeckDoc::OnImportPbf)
ON_COMMAND(rolodeck::ids::kExportCsv, &CRolodeckDoc::OnExportCsv)
ON_COMMAND(rolodeck::ids::kExportPbf, &CRolodeckDoc::OnExportPbf)
ON_UPDATE_COMMAND_UI(rolodeck::ids::kExportCsv, &CRolodeckDoc::OnUpdateExport)
ON_UPDATE_COMMAND_UI(rolodeck::ids::kExportPbf, &CRolodeckDoc::OnUpdateExport)
END_MESSAGE_MAP()

CRolodeckDoc::CRolodeckDoc() = default;
CRolodeckDoc::~CRolodeckDoc() = default;

fs::path CRolodeckDoc::StoreFolder() const
{
    return compat::dataFolder() / "Contacts";
}

// An unreadable store doesn't fail the call: LoadContacts reports it and the document opens all
// the same.
BOOL CRolodeckDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    ReadVersionSetting();
    LoadContacts();
    ReadTabSetConfig();
    return TRUE;
}

void CRolodeckDoc::ReadVersionSetting()
{
    // The phone book and its pictures are the user's alone.
    compat::ensurePrivateFolder(ContactThumbnails::ThumbFolder());
    m_nVersion = ReadContactSetting(u"Version", 1);
    m_nStoredVersion = m_nVersion;
}

void CRolodeckDoc::WriteVersionSetting()
{
    // Every connection comes here, the host's first one before its first
    // frame: a write would open (or create) and sync the settings store
    // for the value it already holds.
    if (m_nVersion == m_nStoredVersion)
        return;
    if (WriteContactSetting(u"Version", m_nVersion))
        m_nStoredVersion = m_nVersion;
}

void CRolodeckDoc::LoadContacts()
{
    m_store.emplace(StoreFolder());
    const auto outcome = m_store->Load(m_listContacts, m_listAccounts, m_listGroups);
    switch (outcome.kind) {
    case ContactStoreFile::LoadKind::Missing:
    case ContactStoreFile::LoadKind::Loaded:
        break;
    case ContactStoreFile::LoadKind::MovedAside:
        ShowModuleMessage(withPath(rolodeck::ids::kStoreMovedAside, outcome.movedTo), MB_OK | MB_ICONEXCLAMATION,
            rolodeck::ids::kStoreMovedAside);
        break;
    case ContactStoreFile::LoadKind::Blocked:
        ShowModuleMessage(withPath(rolodeck::ids::kStoreKept, m_store->storePath()), MB_OK | MB_ICONEXCLAMATION,
            rolodeck::ids::kStoreKept);
        break;
    }
}

int CRolodeckDoc::SaveContacts()
{
    // There is no store object until LoadContacts has run, so a save on a document that never went
    // through OnNewDocument makes its own.
    if (!m_store)
        m_store.emplace(StoreFolder());
    std::string why;
    if (m_store->Save(m_listAccounts, m_listGroups, m_listContacts, &why))
        return 1;
    ShowModuleMessage(withPath(rolodeck::ids::kSaveFailed, m_store->storePath()), MB_OK | MB_ICONEXCLAMATION,
        rolodeck::ids::kSaveFailed);
    return 0;
}

void CRolodeckDoc::OnEngineConnect(BOOL connected)
{
    if (!connected)
        return;
    // The mode is passed by reference, so this call can change m_nVersion; the next one writes it
    // only if it differs from the stored value.
    GetAgentEditMode(m_nVersion);
    WriteVersionSetting();
}

std::u16string CRolodeckDoc::PhoneIdentity() const
{
    if (m_phoneIdentity)
        return *m_phoneIdentity;
    const ME_CAPABILITY cap = g_cap;
    const char16_t* id = cap.szDeviceId;
    // The search stops at the end of the array, so an id that fills szDeviceId without a closing
    // null is taken whole.
    return std::u16string(id, std::find(id, id + std::size(cap.szDeviceId), u'\0'));
}

BOOL CRolodeckDoc::DownloadContacts()
{
    // Dropped before the dialog runs: a download that doesn't end in IDOK leaves no phone
    // snapshot, and nothing is merged or saved.
    m_listPhone.clear();
    CDownloadContactsDlg dialog(&m_listAccounts, &m_listGroups);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    m_listPhone = std::move(dialog.m_listDownloaded);
    m_bPhoneListPartial = dialog.m_nSkipped > 0;
    ContactThumbnails::CopyPhoneThumbnails(m_listPhone, PhoneIdentity());
    AdoptPhoneCopies(m_listPhone, m_listContacts);
    MergePhoneContacts(m_listPhone, m_listContacts);
    UpdateAllViews(nullptr, kHintRefilled);
    // TRUE tells of the merge, not of the save: a failed save has already shown its own message.
    SaveContacts();
    return TRUE;
}

BOOL CRolodeckDoc::UpdateContacts()
{
    CUpdateContactsDlg dialog(&m_listContacts, &m_listPhone);
    // After a download that skipped contacts, one missing from m_listPhone may still be on the
    // phone, so the dialog has to know.
    dialog.m_bPhoneListComplete = !m_bPhoneListPartial;
    const auto result = dialog.DoModal();
    if (result == IDOK && !dialog.m_bStopped) {
        // The removal must come before the marking: kFlagClean would replace kFlagDeleted, and the
        // deleted contacts would come back as live ones.
        RemoveContactsWithFlag(m_listContacts, kFlagDeleted);
        for (auto& contact : m_listContacts)
            contact.SetFlag(kFlagClean);
        m_listPhone = std::move(dialog.m_listResults);
        UpdateAllViews(nullptr, kHintUpdated);
        SaveContacts();
        return TRUE;
    }
    // Only contacts the phone really deleted leave the working list; the
    // others stay flagged for the next update.
    dialog.RemoveDeletedContacts();
    if (dialog.m_bStopped) {
        // Contacts that reached the phone before the stop are found by handle and marked clean, so
        // the next update need not send them again; the others keep their flags.
        for (auto& contact : m_listContacts) {
            if (dialog.WasWritten(contact.GetHandle()))
                contact.SetFlag(kFlagClean);
        }
    }
    // Saved after a failure too: the handles the phone gave new contacts
    // and the deletes it made must survive a restart, or the next update
    // would write them twice.
    if (dialog.m_bStopped || dialog.WroteAnything()) {
        UpdateAllViews(nullptr, kHintUpdated);
        SaveContacts();
    }
    // FALSE covers a cancel, a stop and a failure alike, even when part of the changes reached the
    // phone and was saved.
    return FALSE;
}

// A list whose contacts all wait for deletion counts as empty, which keeps the export commands
// disabled.
BOOL CRolodeckDoc::HasLiveContacts() const
{
    for (const auto& contact : m_listContacts) {
        if (contact.GetFlag() != kFlagDeleted)
            return TRUE;
    }
    return FALSE;
}

void CRolodeckDoc::OnUpdateExport(CCmdUI* cmdUI)
{
    cmdUI->Enable(HasLiveContacts());
}

int CRolodeckDoc::WriteCsvFile(const fs::path& path)
{
    return ContactCsv::WriteCsvFile(path, m_listContacts) ? 1 : 0;
}

int CRolodeckDoc::WritePbfFile(const fs::path& path)
{
    // Deleted contacts stay out of the file, since ImportPbfFile flags what it reads as changed
    // and would bring them back as live.
    ContactList live;
    for (const auto& contact : m_listContacts) {
        if (contact.GetFlag() != kFlagDeleted)
            live.push_back(contact);
    }
    // Nothing reads back a file of more.
    if (live.size() > ContactStore::kMaxContacts)
        return 0;
    const auto bytes = ContactStore::WriteStore(m_listAccounts, m_listGroups, live);
    return ContactStoreFile::WriteWholeFile(path, bytes, nullptr) ? 1 : 0;
}

// The room left is the limit less the current size, itself capped at the limit so that the
// unsigned subtraction can't wrap: were the limit 1000, a list of 990 could take 10 more and one
// of 1200 none. Both checks must stay ahead of the first change to a member.
bool CRolodeckDoc::ImportPbfFile(const fs::path& path)
{
    ContactList imported;
    AccountList accounts;
    GroupList groups;
    bool withAccounts = false;
    if (!ContactStoreFile::ReadImport(path, imported, accounts, groups, &withAccounts, nullptr))
        return false;
    // A book the store could not hold would be saved as one the next start refuses.
    if (imported.size() > ContactStore::kMaxContacts - std::min(m_listContacts.size(), ContactStore::kMaxContacts))
        return false;
    // Without this test, a file that carries no accounts or groups would wipe the document's with
    // the empty local lists.
    if (withAccounts) {
        m_listAccounts = std::move(accounts);
        m_listGroups = std::move(groups);
    }
    for (auto& contact : imported) {
        // Imported contacts count as changes still to be sent to the phone. A handle from the file
        // could name some other entry there, so each contact gives its own up.
        const bool photo = ContactThumbnails::AdoptImportedPhoto(contact);
        contact.SetFlag(photo ? kFlagChangedPhoto : kFlagChanged);
        contact.SetHandle(kNoHandle);
    }
    m_listContacts.splice(m_listContacts.end(), imported);
    return true;
}

void CRolodeckDoc::OnExportCsv()
{
    const auto path = chooseFile(compat::ui::FileDialogRequest::Kind::Save, u"*.csv", rolodeck::ids::kCsvFilter);
    if (!path)
        return;
    if (WriteCsvFile(*path))
        ShowModuleMessage(
            compat::ui::loadString(rolodeck::ids::kExported), MB_OK | MB_ICONINFORMATION, rolodeck::ids::kExported);
    else
        ShowModuleMessage(compat::ui::loadString(rolodeck::ids::kExportFailed), MB_OK, rolodeck::ids::kExportFailed);
}

// A failed write and a list above the store's limit end in the same message, as WritePbfFile
// answers 0 for both.
void CRolodeckDoc::OnExportPbf()
{
    const auto path = chooseFile(compat::ui::FileDialogRequest::Kind::Save, u"*.pbf", rolodeck::ids::kPbfFilter);
    if (!path)
        return;
    if (WritePbfFile(*path))
        ShowModuleMessage(
            compat::ui::loadString(rolodeck::ids::kExported), MB_OK | MB_ICONINFORMATION, rolodeck::ids::kExported);
    else
        ShowModuleMessage(compat::ui::loadString(rolodeck::ids::kExportFailed), MB_OK, rolodeck::ids::kExportFailed);
}

void CRolodeckDoc::OnImportPbf()
{
    const auto path = chooseFile(compat::ui::FileDialogRequest::Kind::Open, u"*.pbf", rolodeck::ids::kPbfFilter);
    if (!path)
        return;
    // A refused file changes nothing, so nothing is saved: a save would only
    // push the last good backup out.
    if (!ImportPbfFile(*path)) {
        ShowModuleMessage(compat::ui::loadString(rolodeck::ids::kImportFailed), MB_OK, rolodeck::ids::kImportFailed);
        return;
    }
    // ImportPbfFile neither refreshes nor saves, so any caller that wants its result shown and
    // kept must do both.
    UpdateAllViews(nullptr, kHintRefilled);
    SaveContacts();
}

void CRolodeckDoc::ReadTabSetConfig()
{
    // The library lives in the program folder.
    ReadTabSetConfig(compat::programFolder() / "config.ini");
}

void CRolodeckDoc::ReadTabSetConfig(const std::filesystem::path& configIni)
{
    const std::u16string path = compat::utf8ToUtf16(configIni.string());
    // A nonzero handle must be given back through RD_END below. On 0 both members keep the values
    // they had.
    const DWORD profile = RD_BEGIN(path.c_str(), false);
    if (profile == 0)
        return;
    // At most 127 characters of each value count, as the reader's buffer holds.
    const auto read = [profile](const char16_t* key, const char16_t* fallback, std::u16string& into) {
        const CxString value = RD_STRING(u"Contacts", key, fallback, profile, false);
        if (value.GetLength() > 0)
            into.assign(static_cast<const char16_t*>(value), std::min<std::size_t>(value.GetLength(), 127));
    };
    read(u"TabSetType", u"NO", m_strTabSetType);
    read(u"TabSetLcid", u"ALL", m_strTabSetLcid);
    RD_END(profile);
}

// The locale list can only narrow the answer. With the kana type and a list of "0411,0804", a user
// language of 0x0411 gives TRUE and 0x0409 gives FALSE; with another type the result is FALSE
// whatever the list holds.
BOOL CRolodeckDoc::IsKanaTabSet() const
{
    const bool kana = m_strTabSetType == u"JapaneseKanaCode";
    if (m_strTabSetLcid == u"ALL")
        return kana ? TRUE : FALSE;
    const unsigned language = compat::userLanguageId();
    const QStringList ids = QString::fromStdU16String(m_strTabSetLcid).split(u',');
    for (const QString& id : ids) {
        bool ok = false;
        // "%x" reads the leading hexadecimal digits and ignores the rest.
        const QString digits = id.trimmed().section(QRegularExpression(QStringLiteral("[^0-9A-Fa-f]")), 0, 0);
        // An entry with no leading hexadecimal digit leaves an empty text, so ok is false and the
        // entry is passed over instead of being compared as 0.
        const unsigned value = digits.toUInt(&ok, 16);
        if (ok && value == language)
            return kana ? TRUE : FALSE;
    }
    return FALSE;
}
