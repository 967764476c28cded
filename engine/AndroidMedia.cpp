// The agent phone's picture and video pages: the trees read with agent
// commands 601 and 602, fetching a file (401), uploading into a page's
// upload folder (604) and deleting by media id (605).
#include "engine/C_AndroidME.h"

#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "engine/MediaReplies.h"

#include <ctime>
#include <fstream>

namespace engine {

namespace {

// Each command carries its own payload: 601 a two-byte kind, 602 a folder id string, 604 a phone
// path followed by the file itself, and 605 a media id string.
constexpr std::uint16_t kCmdMediaFolders = 601;
constexpr std::uint16_t kCmdMediaFiles = 602;
constexpr std::uint16_t kCmdUploadPackage = 604;
constexpr std::uint16_t kCmdMediaDelete = 605;
constexpr int kErrUploadFailed = 65;
constexpr int kErrNoPackageFile = 89;

// These values serve two purposes: they are sent as the payload of command 601, and they are or-ed
// with the directory bit to form a root folder's content type. Changing one therefore changes both
// the request and the type of the tree built from it.
constexpr int kKindPictures = 10;
constexpr int kKindVideos = 20;

} // namespace

// ---- pages

int C_AndroidME::BuildPicturePages()
{
    // The old pages go before the phone is asked, and the new page joins the family only once its
    // tree is loaded. After a failed load the family has no page at all, so lookups find nothing
    // rather than a half-built tree.
    ClearMediaPages(m_pictures.pages);
    auto page = std::make_unique<_MediaPageInfo>(static_cast<int>(kPicturePage));
    if (!LoadMediaPage(kKindPictures, *page, true))
        return 0;
    m_pictures.pages.push_back(std::move(page));
    return 1;
}

int C_AndroidME::BuildMelodyPages()
{
    ClearMediaPages(m_melodies.pages);
    // Ringtones reach this phone through the music family: the page is empty.
    m_melodies.pages.push_back(std::make_unique<_MediaPageInfo>(static_cast<int>(kMelodyPage)));
    return 1;
}

int C_AndroidME::BuildVideoPages()
{
    ClearMediaPages(m_videos.pages);
    auto page = std::make_unique<_MediaPageInfo>(static_cast<int>(kVideoPage));
    if (!LoadMediaPage(kKindVideos, *page, true))
        return 0;
    m_videos.pages.push_back(std::move(page));
    return 1;
}

// Fills a page with a fresh folder tree for one kind. A kind other than pictures or videos counts
// as success and leaves the page untouched. Only folders are fetched here; the files of a folder
// come later through ListMediaFiles.
int C_AndroidME::LoadMediaPage(int kind, _MediaPageInfo& page, bool)
{
    if (kind != kKindPictures && kind != kKindVideos)
        return 1;
    // The new root stays in the unique_ptr until the listing has succeeded, so the early return
    // frees it and the page keeps what it had.
    auto root = std::make_unique<CMediaDir>(3);
    root->m_dwContentType = CMediaFile::kDirectoryBit | static_cast<DWORD>(kind);
    if (!ListMediaFolders(kind, *root))
        return 0;
    page.SetRoot(root.release());
    // The current folder and the folder list are reset together with the root, so that neither
    // goes on referring to the tree that was replaced.
    page.m_pCurDir = page.m_pRoot;
    page.m_dirList.RemoveAll();
    return 1;
}

// Rebuilds the folder tree below root with command 601. Root is emptied and the family's record of
// changes is cleared before the request goes out, so both are gone even when the phone fails to
// answer. Callers that want to keep a working tree pass a new root and swap it in afterwards.
int C_AndroidME::ListMediaFolders(int kind, CMediaDir& root)
{
    (kind == kKindVideos ? m_videos : m_pictures).changed.clear();
    root.Reset();
    Bytes payload;
    PutBeU16(payload, static_cast<std::uint16_t>(kind));
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdMediaFolders, payload);
    const int result = transact(t);
    // There are two levels of failure: result tells whether the exchange itself worked, and the
    // header status is the phone's own verdict on the command. Both must be zero before the
    // reply's payload may be parsed.
    if (result != 0 || t.reply.header().status != 0)
        return fail(TransactionError(result, kErrMediaCommand));
    if (!ParseMediaFolders(t.reply.memory(), root, m_folder11Lower))
        return fail(kErrMediaCommand);
    return 1;
}

// Replaces the files of one folder with what command 602 reports. The folder is marked unlisted
// first and listed again only after a complete parse, so a failure at any step leaves it marked as
// not listed. The old entries are dropped only after a good reply; a failed request keeps them.
int C_AndroidME::ListMediaFiles(CMediaDir& folder)
{
    SetListed(folder, false);
    Bytes payload;
    WriteAdString(payload, static_cast<const char16_t*>(folder.m_szUid), false);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdMediaFiles, payload);
    const int result = transact(t);
    if (result != 0 || t.reply.header().status != 0)
        return fail(TransactionError(result, kErrMediaCommand));
    // Files only: the folder's sub-folders belong to the page's folder list.
    while (folder.GetCount(CMediaDir::kFileList) > 0)
        folder.DeleteEntry(folder.GetHead(CMediaDir::kFileList));
    if (!ParseMediaFiles(t.reply.memory(), folder))
        return fail(kErrMediaCommand);
    SetListed(folder, true);
    return 1;
}

int C_AndroidME::DeleteMediaFile(const std::u16string& mediaId)
{
    Bytes payload;
    WriteAdString(payload, mediaId, false);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdMediaDelete, payload);
    const int result = transact(t);
    if (result != 0 || t.reply.header().status != 0)
        return fail(TransactionError(result, kErrMediaCommand));
    return 1;
}

// Sends a PC file to the given phone path and returns the media id the phone assigns. mediaId is
// cleared at the start, so it is empty after a failure that comes before the reply is read. A null
// time means the caller does not want the file's time.
int C_AndroidME::UploadPackageFile(const std::u16string& phonePath, const std::filesystem::path& pcPath,
    std::u16string& mediaId, std::int32_t* time, bool checkSpace)
{
    mediaId.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(pcPath, ec))
        return fail(kErrNoPackageFile);
    if (checkSpace) {
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(pcPath, ec));
        int fits = 0;
        // The upload is refused only when the storage query worked and the file does not fit; if
        // the query itself fails, the upload is still tried. A file of 5000000 bytes needs more
        // than 6048576 free bytes, because CheckPhoneSpace adds a margin of 1048576 and compares
        // strictly.
        if (CheckPhoneSpace(1, size, &fits) && !fits)
            return 0;
    }
    Bytes head;
    WriteAdString(head, phonePath, false);
    CAdTransaction t;
    if (t.request.SetWithFile(kCmdUploadPackage, head, pcPath) != 0)
        return fail(kErrNoPackageFile);
    // With no retries, a failed exchange is reported at once instead of sending the whole file
    // again.
    t.SetRetries(0);
    const int result = transact(t);
    int status = result != 0 ? result : t.reply.header().status;
    // Success without a usable id is of no use to the callers, so a reply of two bytes or fewer is
    // turned into status 2 and goes through the same error mapping as a refusal by the phone.
    if (status == 0 && t.reply.memory().size() <= 2)
        status = 2;
    if (!MapAgentStatus(status, true, kErrUploadFailed))
        return 0;
    // The reply holds the media id first and then, optionally, a four-byte time. The id must be
    // read even by callers that ignore it, since that moves the reader on to the time. If the time
    // is missing, the PC's clock stands in for it.
    PayloadReader r(t.reply.memory());
    ReadAdString(r, mediaId, false);
    if (time) {
        std::uint32_t value = 0;
        *time = ReadBeU32(r, value) ? static_cast<std::int32_t>(value) : static_cast<std::int32_t>(std::time(nullptr));
    }
    return 1;
}

// Looks a handle up in the tree of the picture or video page and gives null if there is no such
// page or entry. The result may also be a folder, which is why callers test IsDir before they read
// or delete.
CMediaFile* C_AndroidME::IsMediaEntry(bool picture, std::uint32_t handle)
{
    _MediaPageInfo* page = FindMediaPage(picture ? m_pictures : m_videos, picture ? kPicturePage : kVideoPage);
    return page ? FindMediaEntry(page->m_pRoot, handle) : nullptr;
}

CMediaFile* C_AndroidME::FindMediaFileByName(CMediaDir& folder, const std::u16string& name)
{
    // Files are compared by full phone path, not by display name, and the comparison is exact, so
    // a name that differs only in case is not a match. Sub-folders are not searched.
    const std::u16string path = JoinAgentPath(static_cast<const char16_t*>(folder.m_szID), name);
    for (int i = 0; i < folder.GetCount(CMediaDir::kFileList); ++i) {
        CMediaFile* file = folder.GetItem(CMediaDir::kFileList, i);
        if (path == static_cast<const char16_t*>(file->m_szID))
            return file;
    }
    return nullptr;
}

// Finds the first folder below the page's root that carries the upload bit. The pointer belongs to
// the page's tree, so it must not be kept across a reload of the page. Null means the page is
// missing or has no such folder, which callers report as kErrNoUploadFolder.
CMediaDir* C_AndroidME::uploadFolder(bool picture)
{
    _MediaPageInfo* page = FindMediaPage(picture ? m_pictures : m_videos, picture ? kPicturePage : kVideoPage);
    if (!page || !page->m_pRoot)
        return nullptr;
    CxPtrList folders;
    page->m_pRoot->GetLinearSubDirList(folders);
    for (int i = 0; i < folders.GetCount(); ++i) {
        auto* folder = static_cast<CMediaDir*>(folders.GetItem(i));
        if (folder->m_dwPermission & kUploadFolderBit)
            return folder;
    }
    return nullptr;
}

// Uploads a local file and records it in the folder's list. For a song, name is already the full
// phone path; for other tags it is a bare file name that is joined to the folder's path. The local
// file is left in place, and the returned entry is owned by the folder.
CMediaFile* C_AndroidME::UploadMediaFile(CMediaDir& folder, std::uint32_t tag, std::uint32_t format,
    const std::u16string& name, const std::filesystem::path& local)
{
    std::u16string path;
    std::u16string fileName;
    if (tag == kTagSong) {
        path = name;
        fileName = GetAgentFileName(name);
    } else {
        fileName = AppendMediaExtension(tag, format, name);
        // A name from a client is a file name, never a path of its own.
        if (fileName.empty() || fileName == u"." || fileName == u".."
            || fileName.find_first_of(u"/\\") != std::u16string::npos) {
            fail(kErrNoUploadFolder);
            return nullptr;
        }
        path = JoinAgentPath(static_cast<const char16_t*>(folder.m_szID), fileName);
    }
    std::u16string mediaId;
    std::int32_t time = 0;
    if (!UploadPackageFile(path, local, mediaId, &time, true))
        return nullptr;
    std::unique_ptr<CMediaFile> entry;
    if (tag == kTagSong) {
        auto song = std::make_unique<CAudioFile>();
        song->SetMemoryHandle();
        song->m_sDeviceDataPath = path.c_str();
        entry = std::move(song);
    } else {
        // The new entry takes over the folder's content type without the directory bit: a folder
        // typed as directory bit plus 10 gives a file of type 10.
        entry = std::make_unique<CMediaFile>(folder.m_dwContentType & ~CMediaFile::kDirectoryBit, 7);
        entry->m_szID = path.c_str();
    }
    entry->m_szUid = mediaId.c_str();
    CMediaFile* kept = nullptr;
    // The phone may return an id that the folder already lists, for example after a file was
    // overwritten. The existing entry is then reused and the new one is freed on return, so the
    // list does not gain a second entry with the same id.
    for (int i = 0; i < folder.GetCount(CMediaDir::kFileList) && !kept; ++i) {
        CMediaFile* file = folder.GetItem(CMediaDir::kFileList, i);
        if (file->m_szUid == entry->m_szUid)
            kept = file;
    }
    if (!kept) {
        kept = entry.release();
        folder.AddEntry(kept);
    }
    kept->m_szName = fileName.c_str();
    kept->m_szHandsetName = fileName.c_str();
    std::error_code ec;
    const auto size = std::filesystem::file_size(local, ec);
    // The size field is an int, so larger files are capped: a file of 3000000000 bytes is recorded
    // as 2147483647. A size that cannot be read becomes 0 and does not fail the upload, which is
    // already done.
    kept->m_nSize = ec ? 0 : static_cast<int>(std::min<std::uintmax_t>(size, 0x7FFFFFFF));
    kept->m_tCreatedTime = kept->m_tModifyTime = static_cast<LONG>(time);
    return kept;
}

// Adds the extension that fits tag and format unless the name already ends in it. The same format
// value means different things per tag: 0x8 is .png for a picture, .mid for a sound and .mp4 for a
// video. An unknown format, including the 0 passed by AddPicture and AddVideo, leaves the name as
// it is.
std::u16string C_AndroidME::AppendMediaExtension(std::uint32_t tag, std::uint32_t format, const std::u16string& name)
{
    const char16_t* ext = nullptr;
    if (tag == kTagPicture) {
        ext = format == 0x4  ? u".jpg"
            : format == 0x80 ? u".gif"
            : format == 0x2  ? u".bmp"
            : format == 0x8  ? u".png"
                             : nullptr;
    } else if (tag == kTagSound || tag == kTagSong) {
        ext = format == 0x80   ? u".wav"
            : format == 0x8    ? u".mid"
            : format == 0x2000 ? u".mp3"
            : format == 0x8000 ? u".aac"
                               : nullptr;
    } else if (tag == kTagVideo) {
        ext = format == 0x4 ? u".3gp" : format == 0x8 ? u".mp4" : format == 0x10 ? u".wmv" : nullptr;
    }
    if (!ext)
        return name;
    // Every extension here is four characters long, so comparing the last four is enough. With
    // .jpg wanted, "A.JPG" stays unchanged because the tail is lowered first, while "a.jpeg" has
    // the tail "jpeg" and becomes "a.jpeg.jpg".
    std::u16string tail = name.size() >= 4 ? name.substr(name.size() - 4) : name;
    for (auto& c : tail)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return tail == ext ? name : name + ext;
}

// Gives the entry's phone path as its name, not the display name. In mode 1 the upload folder is
// marked by adding 2 to flags; bits the caller has already set are kept.
void C_AndroidME::DecorateMediaEntry(const CMediaFile& entry, int mode, std::u16string& name, std::uint32_t& flags)
{
    name = static_cast<const char16_t*>(entry.m_szID);
    if (mode == 1 && (entry.m_dwPermission & kUploadFolderBit))
        flags |= 2;
}

// ---- pictures

int C_AndroidME::BeginPictureList(int sessionType, int mode, const MediaStatus& status)
{
    if (!CMobileEquipment::BeginPictureList(sessionType, mode, status))
        return 0;
    return reloadPage(sessionType, mode, true);
}

// Refreshes a page's folder tree from the phone, but only for session type 4 in mode 1; other
// sessions succeed at once with the tree they have. The new tree is swapped in only after a full
// listing, so a failed refresh keeps the previous one.
int C_AndroidME::reloadPage(int sessionType, int mode, bool picture)
{
    if (sessionType != 4 || mode != 1)
        return 1;
    MediaFamily& family = picture ? m_pictures : m_videos;
    _MediaPageInfo* page = FindMediaPage(family, picture ? kPicturePage : kVideoPage);
    if (!page) {
        // The link's cable type may not have asked for this family's pages:
        // the first listing makes the page rather than finding none.
        family.pages.push_back(std::make_unique<_MediaPageInfo>(int(picture ? kPicturePage : kVideoPage)));
        page = family.pages.back().get();
    }
    auto root = std::make_unique<CMediaDir>(3);
    root->m_dwContentType = CMediaFile::kDirectoryBit | static_cast<DWORD>(picture ? kKindPictures : kKindVideos);
    if (!ListMediaFolders(picture ? kKindPictures : kKindVideos, *root))
        return 0;
    page->SetRoot(root.release());
    page->m_pCurDir = page->m_pRoot;
    page->m_dirList.RemoveAll();
    return 1;
}

int C_AndroidME::GetPicture(ME_PICTURE& picture)
{
    CMediaFile* entry = IsMediaEntry(true, picture.hHandle);
    if (!entry || entry->IsDir())
        return fail(kErrInvalidHandle);
    Bytes data;
    // The whole file is read into memory before picture is changed, so a failed read leaves the
    // caller's object as it was.
    if (!ReadPhoneFile(static_cast<const char16_t*>(entry->m_szID), data))
        return 0;
    // The size must be taken before the data is moved into the image a few lines below, since the
    // vector can no longer be relied on for it afterwards.
    picture.image.nSize = static_cast<std::uint32_t>(data.size());
    picture.image.nWidth = picture.image.nHeight = picture.image.nDepth = 0;
    picture.image.nFormat = 0x10000000;
    picture.image.pImage = std::move(data);
    picture.szName = static_cast<const char16_t*>(entry->m_szName);
    picture.szFullPathName.clear();
    picture.nFileSize = picture.image.nSize;
    // An entry time of 0 means that no time is known and is passed on as 0xFFFFFFFF, so it is not
    // shown as a date in 1970.
    picture.tDate = entry->m_tModifyTime ? static_cast<std::uint32_t>(entry->m_tModifyTime) : 0xFFFFFFFFu;
    picture.tDateTaken = entry->m_tCreatedTime ? static_cast<std::uint32_t>(entry->m_tCreatedTime) : 0xFFFFFFFFu;
    picture.dwPermission = entry->m_dwPermission;
    picture.szDescription = static_cast<const char16_t*>(entry->m_sDescription);
    m_lastError = 0;
    return 1;
}

// Uploads from one of two sources: with an empty szFullPathName the image bytes in memory go
// through a temporary file, otherwise the named PC file is sent under its own file name. Only the
// temporary file is removed afterwards, whether or not the upload worked.
int C_AndroidME::AddPicture(ME_PICTURE& picture)
{
    CMediaDir* folder = uploadFolder(true);
    if (!folder)
        return fail(kErrNoUploadFolder);
    CMediaFile* entry = nullptr;
    if (picture.szFullPathName.empty()) {
        auto made = compat::makeTempFile(m_tempFolder, "eng");
        const auto temp = made.path;
        bool written = made.valid();
        if (written) {
            // The stated image size is limited to the bytes really held, so a too large nSize
            // cannot make the write run past the buffer.
            written = compat::writeAll(made.fd.get(), picture.image.pImage.data(),
                std::min<std::size_t>(picture.image.nSize, picture.image.pImage.size()));
            // The close comes first in the expression so that it happens even after a failed
            // write; its own result counts too, as a write error may show up only then.
            written = made.fd.close() && written;
        }
        if (!written) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return fail(kErrNoUploadFolder);
        }
        entry = UploadMediaFile(*folder, kTagPicture, 0, picture.szName, temp);
        std::error_code ec;
        std::filesystem::remove(temp, ec);
    } else {
        const std::filesystem::path local = compat::utf16ToUtf8(picture.szFullPathName);
        entry = UploadMediaFile(*folder, kTagPicture, 0, compat::utf8ToUtf16(local.filename().string()), local);
    }
    if (!entry)
        return 0;
    picture.hHandle = MediaHandleOf(*entry);
    picture.szName = static_cast<const char16_t*>(entry->m_szName);
    picture.szUid = static_cast<const char16_t*>(entry->m_szID);
    picture.tDate = entry->m_tModifyTime ? static_cast<std::uint32_t>(entry->m_tModifyTime) : 0xFFFFFFFFu;
    picture.tDateTaken = entry->m_tCreatedTime ? static_cast<std::uint32_t>(entry->m_tCreatedTime) : 0xFFFFFFFFu;
    picture.dwPermission = entry->m_dwPermission;
    m_lastError = 0;
    return 1;
}

// Replaces a picture by deleting the same-named file in the upload folder and then adding the new
// one. If no such file exists, this is a plain add.
int C_AndroidME::ModifyPicture(ME_PICTURE& picture)
{
    CMediaDir* folder = uploadFolder(true);
    if (!folder)
        return fail(kErrNoUploadFolder);
    const std::u16string name = picture.szFullPathName.empty()
        ? picture.szName
        : compat::utf8ToUtf16(std::filesystem::path(compat::utf16ToUtf8(picture.szFullPathName)).filename().string());
    if (CMediaFile* old = FindMediaFileByName(*folder, name)) {
        // The handle is taken while the old entry still exists, because removeMedia deletes it. An
        // invalid-handle failure is tolerated below, as it means there is nothing left to delete;
        // other failures stop before the upload.
        if (picture.hHandle == 0)
            picture.hHandle = MediaHandleOf(*old);
        // The same-named file goes, never whatever else the handle names.
        if (!removeMedia(true, MediaHandleOf(*old)) && m_lastError != kErrInvalidHandle)
            return 0;
    }
    return AddPicture(picture);
}

int C_AndroidME::RemovePicture(ME_PICTURE& picture)
{
    return removeMedia(true, picture.hHandle);
}

// Deletes on the phone first and drops the local entry only when that worked, so the tree keeps
// showing a file the phone still has. Folders are refused. Deletion goes by the media id in
// m_szUid, while reading a file uses the path in m_szID.
int C_AndroidME::removeMedia(bool picture, std::uint32_t handle)
{
    CMediaFile* entry = IsMediaEntry(picture, handle);
    if (!entry || entry->IsDir())
        return fail(kErrInvalidHandle);
    if (!DeleteMediaFile(static_cast<const char16_t*>(entry->m_szUid)))
        return 0;
    if (CMediaDir* parent = entry->GetParent())
        parent->DeleteEntry(entry);
    m_lastError = 0;
    return 1;
}

// ---- videos

int C_AndroidME::BeginVideoList(int sessionType, int mode, const MediaStatus& status)
{
    if (!CMobileEquipment::BeginVideoList(sessionType, mode, status))
        return 0;
    return reloadPage(sessionType, mode, false);
}

// Fetches a video into a local file instead of memory, since it can be large. The file is not
// removed here: its path is handed over in szFullPathName, and the caller decides how long it is
// needed.
int C_AndroidME::GetVideo(ME_VIDEO& video)
{
    CMediaFile* entry = IsMediaEntry(false, video.hHandle);
    if (!entry || entry->IsDir())
        return fail(kErrInvalidHandle);
    std::filesystem::path local;
    if (!OpenPhoneFile(static_cast<const char16_t*>(entry->m_szID), local))
        return 0;
    std::error_code ec;
    const auto size = std::filesystem::file_size(local, ec);
    video.szFullPathName = compat::utf8ToUtf16(local.string());
    // The size field has 32 bits, so a file of 5000000000 bytes is reported as 4294967295, and an
    // unreadable size as 0.
    video.nFileSize = ec ? 0 : static_cast<std::uint32_t>(std::min<std::uintmax_t>(size, 0xFFFFFFFFu));
    video.szName = static_cast<const char16_t*>(entry->m_szName);
    m_lastError = 0;
    return 1;
}

// Unlike AddPicture, this takes its source only from szFullPathName; there is no path for video
// data held in memory.
int C_AndroidME::AddVideo(ME_VIDEO& video)
{
    CMediaDir* folder = uploadFolder(false);
    if (!folder)
        return fail(kErrNoUploadFolder);
    const std::filesystem::path local = compat::utf16ToUtf8(video.szFullPathName);
    CMediaFile* entry = UploadMediaFile(*folder, kTagVideo, 0, compat::utf8ToUtf16(local.filename().string()), local);
    if (!entry)
        return 0;
    video.hHandle = MediaHandleOf(*entry);
    video.szName = static_cast<const char16_t*>(entry->m_szID);
    video.tDate = entry->m_tModifyTime ? static_cast<std::uint32_t>(entry->m_tModifyTime) : 0xFFFFFFFFu;
    video.dwPermission = entry->m_dwPermission;
    m_lastError = 0;
    return 1;
}

// Works like ModifyPicture, except that the name to replace comes only from the local path, which
// is the same name AddVideo then uploads under.
int C_AndroidME::ModifyVideo(ME_VIDEO& video)
{
    CMediaDir* folder = uploadFolder(false);
    if (!folder)
        return fail(kErrNoUploadFolder);
    const std::u16string name
        = compat::utf8ToUtf16(std::filesystem::path(compat::utf16ToUtf8(video.szFullPathName)).filename().string());
    if (CMediaFile* old = FindMediaFileByName(*folder, name)) {
        if (video.hHandle == 0)
            video.hHandle = MediaHandleOf(*old);
        // The same-named file goes, never whatever else the handle names.
        if (!removeMedia(false, MediaHandleOf(*old)) && m_lastError != kErrInvalidHandle)
            return 0;
    }
    return AddVideo(video);
}

int C_AndroidME::RemoveVideo(ME_VIDEO& video)
{
    return removeMedia(false, video.hHandle);
}

} // namespace engine
