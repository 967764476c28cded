/*
 * Turns the phone's capability record and its listing replies into kinds, folders and picture
 * rows. LoadKinds must run first, since entries are filed under an existing kind. FolderEntry adds
 * or refreshes a folder and makes it the kind's current one. PictureEntry is given no folder and
 * appends to that current one, so the order of calls decides where a picture lands.
 * FindFolderByDir moves the same marker.
 */
#include "modules/Pictora/handset/HandsetPictures.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/UiStrings.h"
#include "modules/MediaShelf/TransferRecords.h"
#include "modules/MediaShelf/dialogs/NameDialogs.h"
#include "modules/Pictora/store/SafeNames.h"
#include "pictora_ids.h"

namespace pictora {

namespace {

// The engine gives paths on the phone where a name is meant.
std::u16string lastComponent(const std::u16string& path)
{
    const auto slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool KindHasFunction(std::uint32_t kind, std::uint32_t bit)
{
    IMG_CAP_INFO info{};
    if (g_cap.GetImgCap(kind, &info) < 0)
        return false;
    return (info.dwFunctions & bit) != 0;
}

std::u16string FolderKeyFromUid(const std::u16string& uid)
{
    return mediashelf::FolderKeyFromUid(uid);
}

void HandsetPictures::LoadKinds()
{
    // Destroys the folders and rows of the kinds as well, so pointers taken from an earlier load
    // are dead from here on.
    m_kinds.clear();
    const ME_CAPABILITY cap = g_cap;
    for (int i = 0; i < cap.GetImgCapCount(); ++i) {
        IMG_CAP_INFO info{};
        if (!cap.GetImgCapByIndex(i, &info))
            continue;
        if (info.nWidth == 0 || info.nHeight == 0 || info.nTextNumber < 0)
            continue;
        auto kind = std::make_unique<CPictureKind>();
        kind->m_nKind = info.nKind;
        m_kinds.push_back(std::move(kind));
    }
}

CPictureFolder* HandsetPictures::FindFolderByDir(CPictureKind& kind, const std::u16string& key) const
{
    for (std::size_t i = 0; i < kind.m_Folders.size(); ++i) {
        if (kind.m_Folders[i]->m_strKey == key) {
            kind.m_nCurFolder = static_cast<int>(i);
            return kind.m_Folders[i].get();
        }
    }
    // With no match the old marker must not stay, or PictureEntry would append to an unrelated
    // folder.
    kind.m_nCurFolder = -1;
    return nullptr;
}

HandsetPictures::FolderEntryResult HandsetPictures::FolderEntry(
    CPictureKind& kind, const relay::ME_PICTURE& entry, int lastError)
{
    // An ordinary entry clears the mark again, so the list counts as complete only once the end
    // code has arrived.
    kind.m_bFoldersListed = lastError == mediashelf::kErrEndOfList;
    if (kind.m_bFoldersListed)
        return {};
    // The engine names folders by their path and leaves the uid empty.
    const std::u16string key = FolderKeyFromUid(entry.szUid.empty() ? entry.szName : entry.szUid);
    if (!IsSingleComponent(key))
        return {};
    FolderEntryResult result;
    for (std::size_t i = 0; i < kind.m_Folders.size(); ++i) {
        if (kind.m_Folders[i]->m_strKey == key) {
            // The folder is known already: its rows and listed mark stay, while handle and name
            // follow the new reply.
            kind.m_Folders[i]->m_hHandle = entry.hHandle;
            kind.m_Folders[i]->m_strPhoneName = lastComponent(entry.szName);
            kind.m_nCurFolder = static_cast<int>(i);
            result.folder = kind.m_Folders[i].get();
            return result;
        }
    }
    auto folder = std::make_unique<CPictureFolder>();
    // For an entry named "/pic/cam" with no uid, the phone name is "cam" and the key "pic_cam".
    folder->m_strPhoneName = lastComponent(entry.szName);
    folder->m_strKey = key;
    folder->m_hHandle = entry.hHandle;
    folder->m_dwPermission = entry.dwPermission;
    folder->m_dwFlags = entry.dwFlags;
    // Key and folder are appended together, which keeps both lists in the same order.
    kind.m_FolderDirs.push_back(key);
    kind.m_Folders.push_back(std::move(folder));
    kind.m_nCurFolder = static_cast<int>(kind.m_Folders.size() - 1);
    result.folder = kind.m_Folders.back().get();
    result.added = true;
    return result;
}

bool HandsetPictures::PictureEntry(CPictureKind& kind, const relay::ME_PICTURE& entry, int lastError)
{
    CPictureFolder* folder = kind.CurrentFolder();
    if (!folder)
        return false;
    folder->m_bListed = lastError == mediashelf::kErrEndOfList;
    if (folder->m_bListed)
        return false;
    PictureRow row;
    row.handle = entry.hHandle;
    row.permission = entry.dwPermission;
    // The row is not appended yet, so the current count is its index: the first picture gets 0.
    row.name = DisplayName(kind.m_nKind, folder->m_Rows.size(), entry.szName, lastError);
    row.size = entry.nFileSize;
    row.date = entry.tDate;
    row.takenDate = entry.tDateTaken;
    row.flags = entry.dwFlags;
    folder->m_Rows.push_back(std::move(row));
    return true;
}

std::u16string HandsetPictures::DisplayName(
    std::uint32_t kind, std::size_t row, const std::u16string& phoneName, int lastError)
{
    const auto index = static_cast<long long>(row);
    // The bits are tested in this order and the first match wins: a kind with bits 0x3 gets a
    // group name, not a number.
    if (KindHasFunction(kind, picfun::kCallerGroups))
        return compat::ui::loadString(pictora::ids::kFirstGroupName + static_cast<UINT>(row));
    if (KindHasFunction(kind, picfun::kNumbered))
        return compat::ui::formatInts(compat::ui::loadString(pictora::ids::kNumberedName), {index + 1});
    if (KindHasFunction(kind, picfun::kNamedSlots)) {
        return lastComponent(phoneName);
    }
    IMG_CAP_INFO info{};
    g_cap.GetImgCap(kind, &info);
    const std::u16string reminder = GetRemindMessage(ACTION_PHOTO, ACTION_BY_NUMBER, info.nTextNumber);
    // Row 0 with lastError 55 shows the bare text; with another code it gets " [1]" appended.
    if (lastError == kErrFolderNode && row == 0)
        return reminder;
    return reminder + compat::ui::formatInts(u" [%d]", {index + 1});
}

} // namespace pictora
