// The base phone's media pages: building the page lists after a connection,
// the listing walk shared by pictures, ringtones and videos, folder choice,
// and "not supported" for what a phone kind does not provide.
#include "engine/CMobileEquipment.h"

#include "compat/commonry/Commonry.h"
#include "engine/MediaReplies.h"

namespace engine {

namespace {

// Slots of the media operations (for their base answers).
enum : int {
    // Numbers handed to CallSlotDefault, which gives the base answer for that slot. They are not
    // consecutive (149 is absent between 148 and 150), so each needs its explicit value.
    kSlotGetPicture = 69,
    kSlotAddPicture = 70,
    kSlotModifyPicture = 71,
    kSlotRemovePicture = 72,
    kSlotGetVideo = 86,
    kSlotAddVideo = 87,
    kSlotModifyVideo = 88,
    kSlotRemoveVideo = 89,
    kSlotOpenApps = 134,
    kSlotReadAppHandles = 135,
    kSlotReadAppProperty = 136,
    kSlotReadAppIcon = 137,
    kSlotReadAppPackage = 138,
    kSlotInstallApp = 139,
    kSlotUninstallApp = 140,
    kSlotCloseApps = 141,
    kSlotBeginMusic = 144,
    kSlotGetMusicFolder = 145,
    kSlotGetSongData = 146,
    kSlotAddSong = 147,
    kSlotAddPlaylist = 148,
    kSlotModifyPlaylist = 150,
    kSlotRenamePlaylist = 151,
    kSlotRemoveSong = 152,
    kSlotSetRingtone = 153,
    kSlotEndMusic = 154,
    kSlotLoadMediaPage = 165,
};

// Zero stands for a time that isn't known and becomes 0xFFFFFFFF, so the reader doesn't take it
// for the start of the time scale.
std::uint32_t timeOrInvalid(LONG t)
{
    return t ? static_cast<std::uint32_t>(t) : 0xFFFFFFFFu;
}

// Takers copy one entry into the caller's object. The object arrives as void* and is cast without
// a check, so a picture taker must be paired with an ME_PICTURE, and likewise for the other two.
int takePicture(CMobileEquipment& phone, CMediaFile& entry, int mode, bool last, void* object);
int takeVideo(CMobileEquipment& phone, CMediaFile& entry, int mode, bool last, void* object);
int takeMelody(CMobileEquipment& phone, CMediaFile& entry, int mode, bool last, void* object);

} // namespace

// ---- pages

int CMobileEquipment::BuildMediaPages()
{
    // Builds the families whose bits are set in the connection flags, in a fixed order. A failure
    // in pictures, ringtones or the file root stops the build with 0, and later families are then
    // not built.
    if ((m_connectionFlags & kMediaPictures) && !BuildPicturePages())
        return 0;
    if ((m_connectionFlags & kMediaMelodies) && !BuildMelodyPages())
        return 0;
    // The results for the extra page and the videos are not looked at, so a failing video page
    // doesn't make the whole build fail.
    if (m_connectionFlags & kMediaExtra)
        BuildExtraMediaPage();
    if ((m_connectionFlags & kMediaFileRoot) && !BuildFileRoot())
        return 0;
    if (m_connectionFlags & kMediaVideos)
        BuildVideoPages();
    return 1;
}

// Makes one page per picture capability, with the capability's kind as page id. If loading fails,
// the page at hand is dropped, while those already added stay in the list.
int CMobileEquipment::BuildPicturePages()
{
    ClearMediaPages(m_pictures.pages);
    for (int i = 0; i < g_cap.GetImgCapCount(); ++i) {
        IMG_CAP_INFO entry{};
        // An unreadable capability is skipped and doesn't end the build.
        if (!g_cap.GetImgCapByIndex(i, &entry))
            continue;
        auto page = std::make_unique<_MediaPageInfo>(static_cast<int>(entry.nKind));
        // The page joins the list only after loading, so a lookup can't find a half-loaded one.
        // The last argument is true for capability index 0 alone.
        if (!LoadMediaPage(10, *page, i == 0))
            return 0;
        m_pictures.pages.push_back(std::move(page));
    }
    return 1;
}

// Ringtone pages are created from the capabilities without a load step, so this can't fail and
// returns 1 even with no capability at all.
int CMobileEquipment::BuildMelodyPages()
{
    ClearMediaPages(m_melodies.pages);
    for (int i = 0; i < g_cap.GetMdyCapCount(); ++i)
        if (xMDY_CAP_INFO entry{}; g_cap.GetMdyCapByIndex(i, &entry))
            m_melodies.pages.push_back(std::make_unique<_MediaPageInfo>(static_cast<int>(entry.nKind)));
    return 1;
}

// One page with the fixed id 8, independent of the capabilities.
int CMobileEquipment::BuildExtraMediaPage()
{
    ClearMediaPages(m_extra.pages);
    m_extra.pages.push_back(std::make_unique<_MediaPageInfo>(8));
    return 1;
}

// Works as for pictures, but loads with 20 as first argument where pictures use 10.
int CMobileEquipment::BuildVideoPages()
{
    ClearMediaPages(m_videos.pages);
    for (int i = 0; i < g_cap.GetVideoCapCount(); ++i) {
        VIDEO_CAP_INFO entry{};
        if (!g_cap.GetVideoCapByIndex(i, &entry))
            continue;
        auto page = std::make_unique<_MediaPageInfo>(static_cast<int>(entry.nKind));
        if (!LoadMediaPage(20, *page, i == 0))
            return 0;
        m_videos.pages.push_back(std::move(page));
    }
    return 1;
}

int CMobileEquipment::BuildFileRoot()
{
    // The file manager's root is built by the file-manager family; a phone
    // without one has nothing to build.
    return 1;
}

// The base phone has no loader. The picture and video builders treat a 0 from here as failure.
int CMobileEquipment::LoadMediaPage(int, _MediaPageInfo&, bool)
{
    return CallSlotDefault(kSlotLoadMediaPage);
}

// The list owns its pages, so clearing destroys them; page pointers from FindMediaPage are invalid
// afterwards.
void CMobileEquipment::ClearMediaPages(MediaPages& pages)
{
    pages.clear();
}

// Gives the first page with this id, or null. The page stays owned by the family, so the pointer
// is good only until the pages are rebuilt.
_MediaPageInfo* CMobileEquipment::FindMediaPage(MediaFamily& family, std::uint32_t pageId)
{
    for (const auto& page : family.pages)
        if (static_cast<std::uint32_t>(page->m_nPageId) == pageId)
            return page.get();
    return nullptr;
}

// Gives an entry its number on first request and returns the same one from then on. An entry
// nobody has asked about has 0 in these bits.
std::uint32_t CMobileEquipment::MediaHandleOf(CMediaFile& entry)
{
    // Addresses do not fit 32 bits: entries carry a number of their own in
    // the extra-data word, above the folder's listed mark.
    if ((entry.m_pExtData >> 1) == 0) {
        // Bit 0 is the listed mark and must survive, hence the OR. With number 5 and the mark set,
        // the word becomes 1 | 10 = 11, and 11 >> 1 gives 5 again.
        entry.m_pExtData |= m_nextMediaHandle << 1;
        // Only 31 bits are left for the number. After 0x7FFFFFFF it starts again at 1, as 0 means
        // "no handle".
        m_nextMediaHandle = m_nextMediaHandle >= 0x7FFFFFFFu ? 1 : m_nextMediaHandle + 1;
    }
    return entry.m_pExtData >> 1;
}

// Searches depth first: the folder itself, then its files, then each subfolder in turn. It can
// find only entries that MediaHandleOf has already numbered.
CMediaFile* CMobileEquipment::FindMediaEntry(CMediaDir* root, std::uint32_t handle)
{
    // Without this test a handle of 0 would match the first entry that has no number yet.
    if (!root || handle == 0)
        return nullptr;
    if ((root->m_pExtData >> 1) == handle)
        return root;
    for (int i = 0; i < root->GetCount(CMediaDir::kFileList); ++i) {
        CMediaFile* file = root->GetItem(CMediaDir::kFileList, i);
        if ((file->m_pExtData >> 1) == handle)
            return file;
    }
    for (int i = 0; i < root->GetCount(CMediaDir::kSubDirList); ++i)
        if (CMediaFile* found
            = FindMediaEntry(static_cast<CMediaDir*>(root->GetItem(CMediaDir::kSubDirList, i)), handle))
            return found;
    return nullptr;
}

// ---- the walk

int CMobileEquipment::beginMediaList(MediaFamily& family, int mode)
{
    // Mode 1 walks the folders of a page, modes 2 and 3 the files of its current folder. The mode
    // is stored before it is checked, so after a refusal nextMedia refuses as well.
    family.mode = mode;
    if (mode < 1 || mode > 3)
        return fail(kErrNotSupported);
    m_lastError = 0;
    m_connectionFlags |= family.bit;
    return 1;
}

int CMobileEquipment::endMediaList(MediaFamily& family)
{
    // Clears just this family's bit; the pages, the current folder and the mode stay as they are.
    m_connectionFlags &= ~family.bit;
    m_lastError = 0;
    return 1;
}

// Rewinds the page and hands over to nextMedia for the first entry. An unknown page counts as an
// empty list here: success with kErrEndOfList.
int CMobileEquipment::firstMedia(MediaFamily& family, std::uint32_t pageId, MediaTaker take, void* object)
{
    _MediaPageInfo* page = FindMediaPage(family, pageId);
    if (!page) {
        m_lastError = kErrEndOfList;
        return 1;
    }
    // The flat folder list is made anew at the start of a folder walk. setMediaFolder searches
    // this same list, so a folder can be chosen only once the list has been filled.
    if (family.mode == 1 && page->m_pRoot) {
        page->m_dirList.RemoveAll();
        page->m_pRoot->GetLinearSubDirList(page->m_dirList);
    }
    page->m_nWalkIndex = 0;
    return nextMedia(family, pageId, take, object);
}

// Delivers one entry per call and keeps the position in the page, so walks over different pages
// don't disturb each other. Here an unknown page is an error, unlike in firstMedia.
int CMobileEquipment::nextMedia(MediaFamily& family, std::uint32_t pageId, MediaTaker take, void* object)
{
    _MediaPageInfo* page = FindMediaPage(family, pageId);
    if (!page)
        return fail(kErrNotSupported);
    const int mode = family.mode;
    if (mode < 1 || mode > 3)
        return fail(kErrNotSupported);
    const int index = page->m_nWalkIndex;
    CMediaFile* entry = nullptr;
    int count = 0;
    // The count comes from the same list as the entry, since it decides below whether this entry
    // is the last. Without a current folder it stays 0 and the walk ends at once.
    if (mode == 1) {
        count = page->m_dirList.GetCount();
        if (index >= 0 && index < count)
            entry = static_cast<CMediaFile*>(page->m_dirList.GetItem(index));
    } else if (page->m_pCurDir) {
        count = page->m_pCurDir->GetCount(CMediaDir::kFileList);
        if (index >= 0 && index < count)
            entry = page->m_pCurDir->GetItem(CMediaDir::kFileList, index);
    }
    // Running past the end is a success with kErrEndOfList, so callers must look at the error
    // number and not at the result.
    if (!entry) {
        m_lastError = kErrEndOfList;
        return 1;
    }
    // Moved on before the taker runs, so an entry whose taker fails is not delivered again by the
    // next call.
    page->m_nWalkIndex = index + 1;
    // With 3 entries, index 2 gives 2 + 1 == 3 and is marked as last.
    return take(*this, *entry, mode, index + 1 == count, object);
}

// Hook for changing the name and flags of an entry before it is delivered; the base phone leaves
// both alone.
void CMobileEquipment::DecorateMediaEntry(const CMediaFile&, int, std::u16string&, std::uint32_t&) { }

namespace {

// Mode 1 fills in name, permission and flags, mode 2 adds the file details, and mode 3 fetches the
// whole picture through GetPicture.
int takePicture(CMobileEquipment& phone, CMediaFile& entry, int mode, bool last, void* object)
{
    auto& p = *static_cast<ME_PICTURE*>(object);
    // Set before the mode 3 branch, because GetPicture gets nothing but this object to tell which
    // entry is meant.
    p.hHandle = phone.MediaHandleOf(entry);
    if (mode == 3)
        return phone.GetPicture(p);
    p.szName = static_cast<const char16_t*>(entry.GetFullPathNameW(1, u'\\'));
    p.dwPermission = entry.m_dwPermission;
    // The caller's object may still hold the flags of the previous entry, so the two low bits are
    // cleared before bit 0 is set for a camera picture.
    p.dwFlags &= ~3u;
    if (entry.m_dwContentType & kCameraMark)
        p.dwFlags |= 1;
    if (mode == 2) {
        p.szUid = static_cast<const char16_t*>(entry.m_szUid);
        p.nFileSize = static_cast<std::uint32_t>(entry.m_nSize);
        p.tDate = timeOrInvalid(entry.m_tModifyTime);
        p.tDateTaken = timeOrInvalid(entry.m_tCreatedTime);
        p.szDescription = static_cast<const char16_t*>(entry.m_sDescription);
    }
    return phone.FinishMediaEntry(entry, mode, last, p.szName, p.dwFlags);
}

// Follows takePicture, but mode 2 adds only size and change time.
int takeVideo(CMobileEquipment& phone, CMediaFile& entry, int mode, bool last, void* object)
{
    auto& v = *static_cast<ME_VIDEO*>(object);
    v.hHandle = phone.MediaHandleOf(entry);
    if (mode == 3)
        return phone.GetVideo(v);
    v.szName = static_cast<const char16_t*>(entry.GetFullPathNameW(1, u'\\'));
    v.dwPermission = entry.m_dwPermission;
    v.dwFlags &= ~3u;
    if (entry.m_dwContentType & kCameraMark)
        v.dwFlags |= 1;
    if (mode == 2) {
        v.nFileSize = static_cast<std::uint32_t>(entry.m_nSize);
        // The video list shows when each video was last changed.
        v.tDate = timeOrInvalid(entry.m_tModifyTime);
    }
    return phone.FinishMediaEntry(entry, mode, last, v.szName, v.dwFlags);
}

// Ringtones have no get call, so mode 3 gives the same default answer, slot 52, that a direct get
// command receives.
int takeMelody(CMobileEquipment& phone, CMediaFile& entry, int mode, bool last, void* object)
{
    auto& m = *static_cast<ME_MELODY*>(object);
    m.hHandle = phone.MediaHandleOf(entry);
    if (mode == 3)
        return phone.CallSlotDefault(52);
    m.dwPermission = entry.m_dwPermission;
    // A folder is shown by its full path, a file by its own id.
    if (mode == 1) {
        m.szTitle = static_cast<const char16_t*>(entry.GetFullPathNameW(1, u'\\'));
    } else {
        m.szTitle = static_cast<const char16_t*>(entry.m_szID);
        m.szUid = static_cast<const char16_t*>(entry.m_szUid);
        m.nSize = static_cast<std::uint32_t>(entry.m_nSize);
    }
    // The melody object gets no flags from here: this local only satisfies FinishMediaEntry and
    // its value is dropped.
    std::uint32_t flags = 0;
    return phone.FinishMediaEntry(entry, mode, last, m.szTitle, flags);
}

} // namespace

// Common end of modes 1 and 2 for the takers. Mode 3 returns before reaching it, so the last entry
// isn't marked from here in that mode.
int CMobileEquipment::FinishMediaEntry(
    const CMediaFile& entry, int mode, bool last, std::u16string& name, std::uint32_t& flags)
{
    DecorateMediaEntry(entry, mode, name, flags);
    // The last entry is still delivered with success; kErrLastEntry only saves the caller another
    // request.
    m_lastError = last ? kErrLastEntry : 0;
    return 1;
}

// ---- pictures

int CMobileEquipment::BeginPictureList(int, int mode, const MediaStatus&)
{
    // The mode is the request's m_nOperType; the session type and the status bytes are not used by
    // the base phone.
    return beginMediaList(m_pictures, mode);
}

int CMobileEquipment::EndPictureList()
{
    return endMediaList(m_pictures);
}

int CMobileEquipment::GetFirstPicture(ME_PICTURE& picture)
{
    // The object is both input and output: its nLogoType chooses the page, and the taker then
    // fills in the rest.
    return firstMedia(m_pictures, picture.nLogoType, takePicture, &picture);
}

int CMobileEquipment::GetNextPicture(ME_PICTURE& picture)
{
    return nextMedia(m_pictures, picture.nLogoType, takePicture, &picture);
}

int CMobileEquipment::GetPicture(ME_PICTURE&)
{
    // The slot number must be that of the operation itself, as it selects the base answer; the
    // same holds for the other calls of this shape below.
    return CallSlotDefault(kSlotGetPicture);
}

int CMobileEquipment::AddPicture(ME_PICTURE&)
{
    return CallSlotDefault(kSlotAddPicture);
}

int CMobileEquipment::ModifyPicture(ME_PICTURE&)
{
    return CallSlotDefault(kSlotModifyPicture);
}

int CMobileEquipment::RemovePicture(ME_PICTURE&)
{
    return CallSlotDefault(kSlotRemovePicture);
}

int CMobileEquipment::SetPictureFolder(ME_PICTURE& picture)
{
    return setMediaFolder(m_pictures, picture.nLogoType, picture.hHandle);
}

void CMobileEquipment::DropRemovedPicture(const ME_PICTURE& picture)
{
    dropRemoved(m_pictures, picture.nLogoType, picture.hHandle);
}

// ---- videos

int CMobileEquipment::BeginVideoList(int, int mode, const MediaStatus&)
{
    return beginMediaList(m_videos, mode);
}

int CMobileEquipment::EndVideoList()
{
    return endMediaList(m_videos);
}

int CMobileEquipment::GetFirstVideo(ME_VIDEO& video)
{
    // The taker must match the object: takeVideo casts this pointer back to ME_VIDEO.
    return firstMedia(m_videos, video.nVideoType, takeVideo, &video);
}

int CMobileEquipment::GetNextVideo(ME_VIDEO& video)
{
    return nextMedia(m_videos, video.nVideoType, takeVideo, &video);
}

int CMobileEquipment::GetVideo(ME_VIDEO&)
{
    return CallSlotDefault(kSlotGetVideo);
}

int CMobileEquipment::AddVideo(ME_VIDEO&)
{
    return CallSlotDefault(kSlotAddVideo);
}

int CMobileEquipment::ModifyVideo(ME_VIDEO&)
{
    return CallSlotDefault(kSlotModifyVideo);
}

int CMobileEquipment::RemoveVideo(ME_VIDEO&)
{
    return CallSlotDefault(kSlotRemoveVideo);
}

int CMobileEquipment::SetVideoFolder(ME_VIDEO& video)
{
    return setMediaFolder(m_videos, video.nVideoType, video.hHandle);
}

void CMobileEquipment::DropRemovedVideo(const ME_VIDEO& video)
{
    dropRemoved(m_videos, video.nVideoType, video.hHandle);
}

// ---- ringtones

int CMobileEquipment::BeginMelodyList(int, int mode, const MediaStatus&)
{
    return beginMediaList(m_melodies, mode);
}

int CMobileEquipment::EndMelodyList()
{
    return endMediaList(m_melodies);
}

int CMobileEquipment::GetFirstMelody(ME_MELODY& melody)
{
    return firstMedia(m_melodies, melody.dwMdyType, takeMelody, &melody);
}

int CMobileEquipment::GetNextMelody(ME_MELODY& melody)
{
    return nextMedia(m_melodies, melody.dwMdyType, takeMelody, &melody);
}

void CMobileEquipment::DropRemovedMelody(const ME_MELODY& melody)
{
    dropRemoved(m_melodies, melody.dwMdyType, melody.hHandle);
}

// ---- shared folder bookkeeping

int CMobileEquipment::setMediaFolder(MediaFamily& family, std::uint32_t pageId, std::uint32_t handle)
{
    // Makes the folder with this handle the page's current one, after listing its files if needed.
    // The choice changes only on success, so after a failure the former folder remains current.
    _MediaPageInfo* page = FindMediaPage(family, pageId);
    if (!page)
        return fail(kErrInvalidHandle);
    CMediaDir* folder = nullptr;
    // Folders not yet delivered by a walk have number 0, so a handle of 0 must match none of them.
    for (int i = 0; i < page->m_dirList.GetCount(); ++i) {
        auto* candidate = static_cast<CMediaDir*>(page->m_dirList.GetItem(i));
        if ((candidate->m_pExtData >> 1) == handle && handle != 0)
            folder = candidate;
    }
    if (!folder)
        return fail(kErrInvalidHandle);
    // The folder is listed when it never was, or when its path was marked as changed. The mark is
    // taken away, so the next choice of the same folder can use the list already held.
    const std::u16string path = static_cast<const char16_t*>(folder->m_szID);
    if (!IsListed(*folder) || family.changed.count(path)) {
        family.changed.erase(path);
        if (!ListMediaFiles(*folder))
            return 0;
    }
    page->m_pCurDir = folder;
    m_lastError = 0;
    return 1;
}

void CMobileEquipment::dropRemoved(MediaFamily& family, std::uint32_t pageId, std::uint32_t handle)
{
    // Looks only in the page's current folder. With no page, no such folder or a handle of 0 there
    // is nothing to drop, and no error is set.
    _MediaPageInfo* page = FindMediaPage(family, pageId);
    if (!page || !page->m_pCurDir || handle == 0)
        return;
    CMediaDir* folder = page->m_pCurDir;
    for (int i = 0; i < folder->GetCount(CMediaDir::kFileList); ++i) {
        CMediaFile* file = folder->GetItem(CMediaDir::kFileList, i);
        if ((file->m_pExtData >> 1) == handle) {
            // Deleting changes the list being walked and the file may no longer be used, so the
            // search ends here.
            folder->DeleteEntry(file);
            return;
        }
    }
}

int CMobileEquipment::ListMediaFiles(CMediaDir&)
{
    // A phone kind without its own listing answers with the slot default; on 0, setMediaFolder
    // gives up without changing the current folder.
    return CallSlotDefault(208);
}

// Marks the parent folder of a changed file, so that setMediaFolder lists it again. The family is
// chosen by the file's extension; a name with none, or with an extension in neither list, marks
// nothing.
void CMobileEquipment::MarkMediaFolderChanged(const std::u16string& phonePath)
{
    const std::size_t dot = phonePath.rfind(u'.');
    const std::size_t slash = phonePath.rfind(u'/');
    // A dot before the last slash belongs to a folder name: in "/a.b/c" the file has no extension.
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        return;
    std::u16string ext = phonePath.substr(dot + 1);
    // Only a to z are raised, which is enough for the ASCII names compared below and doesn't
    // depend on a locale.
    for (auto& c : ext)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    // "/a/b.jpg" gives "/a", and "/b.jpg" gives "/" and not an empty path; a name without a slash
    // gives "". The result must be spelled like the folder's m_szID, or the mark is never found.
    const std::u16string parent = slash == std::u16string::npos ? u"" : phonePath.substr(0, slash ? slash : 1);
    for (const char16_t* e : {u"JPG", u"JPEG", u"GIF", u"PNG", u"BMP", u"WBMP", u"TIF"})
        if (ext == e)
            m_pictures.changed.insert(parent);
    for (const char16_t* e : {u"MP4", u"M4V", u"3GP", u"3GPP", u"3GPP2", u"3G2", u"WMV", u"ASF"})
        if (ext == e)
            m_videos.changed.insert(parent);
}

// ---- music and applications: not supported by the base phone

int CMobileEquipment::BeginMusicSession()
{
    // This and the calls below give only the base answer of their slot and leave their arguments
    // untouched.
    return CallSlotDefault(kSlotBeginMusic);
}

int CMobileEquipment::EndMusicSession()
{
    return CallSlotDefault(kSlotEndMusic);
}

int CMobileEquipment::GetMusicFolder(CAudioFolder&)
{
    return CallSlotDefault(kSlotGetMusicFolder);
}

int CMobileEquipment::GetSongData(CAudioFile&)
{
    return CallSlotDefault(kSlotGetSongData);
}

int CMobileEquipment::AddSong(const std::u16string&, CAudioFile&)
{
    return CallSlotDefault(kSlotAddSong);
}

int CMobileEquipment::AddPlaylist(const std::u16string&, CAudioFolder&)
{
    return CallSlotDefault(kSlotAddPlaylist);
}

int CMobileEquipment::ModifyPlaylist(CAudioFolder&)
{
    return CallSlotDefault(kSlotModifyPlaylist);
}

int CMobileEquipment::RenamePlaylist(const std::u16string&, const std::u16string&)
{
    return CallSlotDefault(kSlotRenamePlaylist);
}

int CMobileEquipment::RemoveSong(const std::u16string&)
{
    return CallSlotDefault(kSlotRemoveSong);
}

int CMobileEquipment::SetSongAsRingtone(const std::u16string&)
{
    return CallSlotDefault(kSlotSetRingtone);
}

int CMobileEquipment::OpenAppSession(int)
{
    // ExecuteAppMgrCmdBlk passes this result on as it is and then reads the last error, so the
    // base answer reaches the caller directly.
    return CallSlotDefault(kSlotOpenApps);
}

int CMobileEquipment::CloseAppSession()
{
    return CallSlotDefault(kSlotCloseApps);
}

int CMobileEquipment::ReadAppHandles(ME_APPOBJ&)
{
    return CallSlotDefault(kSlotReadAppHandles);
}

int CMobileEquipment::ReadAppProperty(ME_APPOBJ&)
{
    return CallSlotDefault(kSlotReadAppProperty);
}

int CMobileEquipment::ReadAppIcon(ME_APPOBJ&)
{
    return CallSlotDefault(kSlotReadAppIcon);
}

int CMobileEquipment::ReadAppPackage(ME_APPOBJ&)
{
    return CallSlotDefault(kSlotReadAppPackage);
}

int CMobileEquipment::InstallApp(ME_APPOBJ&)
{
    return CallSlotDefault(kSlotInstallApp);
}

int CMobileEquipment::UninstallApp(ME_APPOBJ&)
{
    return CallSlotDefault(kSlotUninstallApp);
}

} // namespace engine
