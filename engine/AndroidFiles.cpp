// The phone file operations of the agent phone (commands 400 to 405) and
// the file manager's operations on phone objects built on them.
#include "engine/C_AndroidME.h"

#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"

#include <chrono>
#include <cstdio>
#include <fstream>

namespace engine {

namespace {

constexpr std::uint16_t kCmdList = 400;
constexpr std::uint16_t kCmdRead = 401;
constexpr std::uint16_t kCmdWrite = 402;
constexpr std::uint16_t kCmdDelete = 403;
constexpr std::uint16_t kCmdMakeFolder = 404;
constexpr std::uint16_t kCmdStorage = 405;

constexpr int kErrDeleteFailed = 60;
constexpr int kErrReadFailed = 62;
constexpr int kErrListFailed = 63;
constexpr int kErrWriteFailed = 65;
constexpr int kErrStorageFailed = 70;
constexpr int kErrNoSource = 74;
constexpr int kErrStorageUnusable = 96;

// Room kept free on the phone beyond the file itself.
constexpr std::int64_t kSpaceMargin = 1048576;

// Folders at the top of the phone's storage whose names the suite has a
// folder text for (its number in the message-text library's general group):
// they are shown in the user's language.
struct FolderText
{
    std::u16string_view name;
    int number;
};
constexpr FolderText kFolderTexts[] = {
    {u"Alarms", 59},
    {u"Documents", 12},
    {u"Music", 80},
    {u"Pictures", 78},
    {u"Recordings", 82},
    {u"Ringtones", 77},
};

// A top-level folder's name as the file manager shows it: marked
// "@$@name,n,@$@" when folder text n stands for it, else the phone's own
// name. Each keeps a name of its own, so a shown path leads to one folder.
std::u16string topFolderName(const std::u16string& name)
{
    for (const FolderText& text : kFolderTexts)
        if (text.name == name)
            return u"@$@" + name + u"," + compat::utf8ToUtf16(std::to_string(text.number)) + u",@$@";
    return name;
}

std::int64_t now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Bytes pathPayload(const std::u16string& path)
{
    Bytes payload;
    WriteAdString(payload, path, false);
    return payload;
}

int selectorOf(const std::u16string& path)
{
    return path.starts_with(u"~/") ? 0 : 1;
}

} // namespace

int C_AndroidME::ListPhoneFolder(const std::u16string& path, PhoneFolder& folder)
{
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdList, pathPayload(path));
    const int result = transact(t);
    if (result != 0) {
        MapAgentStatus(result, true, kErrListFailed);
        return 0;
    }
    folder = PhoneFolder{};
    folder.id = path.empty() ? u"/" : path;
    folder.name = GetAgentFileName(folder.id);
    return ParseFolderListing(t.reply, folder);
}

int C_AndroidME::ParseFolderListing(const CAdPacket& reply, PhoneFolder& folder)
{
    int status = reply.header().status;
    if (status == 0 && reply.memory().size() < 4)
        status = 2;
    if (!MapAgentStatus(status, true, kErrListFailed))
        return 0;
    if (!ParseListingPayload(reply.memory(), folder))
        return fail(kErrListFailed);
    return 1;
}

int C_AndroidME::ReadPhoneFile(const std::u16string& path, Bytes& data)
{
    data.clear();
    CAdTransaction t;
    t.maxReplyBytes = CAdTransaction::kFileInMemoryLimit;
    t.request.SetFromBuffer(kCmdRead, pathPayload(path));
    const int result = transact(t);
    if (!MapAgentStatus(result != 0 ? result : t.reply.header().status, true, kErrReadFailed))
        return 0;
    try {
        data.resize(t.reply.header().length);
    } catch (const std::bad_alloc&) {
        return fail(kErrReadFailed);
    }
    const long got = t.reply.ReadPayload(data.data(), data.size(), 0);
    if (got < 0 || static_cast<std::size_t>(got) != data.size())
        return fail(kErrReadFailed);
    return 1;
}

int C_AndroidME::OpenPhoneFile(const std::u16string& path, std::filesystem::path& file)
{
    file.clear();
    CAdTransaction t;
    t.maxReplyBytes = CAdTransaction::kAnyFileReply; // streamed to a file
    t.request.SetFromBuffer(kCmdRead, pathPayload(path));
    const int result = transact(t);
    if (!MapAgentStatus(result != 0 ? result : t.reply.header().status, true, kErrReadFailed))
        return 0;
    if (t.reply.isLarge() && t.reply.hasFile() && t.reply.memory().empty()) {
        // The reply already landed in a file of ours: hand that on, once
        // all of it is on the disk.
        std::filesystem::path landed;
        std::error_code ec;
        const bool whole = t.reply.ReleaseFile(landed);
        if (!whole || std::filesystem::file_size(landed, ec) != t.reply.header().length || ec) {
            std::filesystem::remove(landed, ec);
            return fail(kErrReadFailed);
        }
        file = landed;
        return 1;
    }
    auto made = compat::makeTempFile(m_tempFolder, "eng");
    if (!made)
        return fail(kErrReadFailed);
    std::array<std::uint8_t, kPieceSize> piece{};
    std::uint64_t done = 0;
    bool written = true;
    while (written && done < t.reply.header().length) {
        const long got = t.reply.ReadPayload(piece.data(), piece.size(), static_cast<long long>(done));
        written = got > 0 && compat::writeAll(made.fd.get(), piece.data(), static_cast<std::size_t>(got));
        done += got > 0 ? static_cast<std::uint64_t>(got) : 0;
    }
    written = made.fd.close() && written;
    if (!written || done != t.reply.header().length) {
        std::error_code ec;
        std::filesystem::remove(made.path, ec);
        return fail(kErrReadFailed);
    }
    file = made.path;
    return 1;
}

int C_AndroidME::WritePhoneFile(
    const std::u16string& phonePath, const std::filesystem::path& pcPath, std::int32_t* time, bool checkSpace)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(pcPath, ec))
        return fail(kErrNoSource);
    if (checkSpace) {
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(pcPath, ec));
        int fits = 0;
        if (CheckPhoneSpace(selectorOf(phonePath), size, &fits) && !fits)
            return 0;
    }
    CAdTransaction t;
    if (t.request.SetWithFile(kCmdWrite, pathPayload(phonePath), pcPath) != 0)
        return fail(kErrNoSource);
    t.SetRetries(0);
    const int result = transact(t);
    if (!MapAgentStatus(result != 0 ? result : t.reply.header().status, true, kErrWriteFailed))
        return 0;
    if (time) {
        PayloadReader r(t.reply.memory());
        std::uint32_t value = 0;
        *time = ReadBeU32(r, value) ? static_cast<std::int32_t>(value) : static_cast<std::int32_t>(now());
    }
    return 1;
}

int C_AndroidME::MakePhoneFolder(const std::u16string& path)
{
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdMakeFolder, pathPayload(path));
    const int result = transact(t);
    return MapAgentStatus(result != 0 ? result : t.reply.header().status, true, kErrWriteFailed) ? 1 : 0;
}

int C_AndroidME::DeletePhonePath(const std::u16string& path)
{
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdDelete, pathPayload(path));
    const int result = transact(t);
    return MapAgentStatus(result != 0 ? result : t.reply.header().status, true, kErrDeleteFailed) ? 1 : 0;
}

int C_AndroidME::QueryPhoneStorage(int selector, StorageRecord& record)
{
    record = StorageRecord{};
    const std::uint8_t wire = selector == 1 ? 16 : 0;
    CAdTransaction t;
    t.request.Set(kCmdStorage, &wire, 1);
    const int result = transact(t);
    if (!MapAgentStatus(result != 0 ? result : t.reply.header().status, true, kErrStorageFailed))
        return 0;
    return ParseStorageInfo(t.reply.memory(), record, now()) ? 1 : 0;
}

int C_AndroidME::CheckPhoneSpace(int selector, std::int64_t size, int* fits)
{
    if (fits)
        *fits = 0;
    StorageRecord& record = m_storage[selector != 0 ? 1 : 0];
    if (!QueryPhoneStorage(selector, record))
        return 0;
    if (record.state != 1) {
        m_lastError = kErrStorageUnusable;
        return 1;
    }
    if (size >= 0 && fits) {
        if (static_cast<std::uint64_t>(size) + kSpaceMargin < record.freeBytes)
            *fits = 1;
        else
            m_lastError = kErrStoreFull;
    }
    return 1;
}

int C_AndroidME::BuildFileObjects(const PhoneFolder& folder, ME_FMOBJ& parent)
{
    parent.allowedKinds = {u"*"};
    parent.folders.clear();
    parent.files.clear();
    int added = 0;
    const auto make = [&](const PhoneEntry& entry) {
        auto object = std::make_shared<ME_FMOBJ>();
        m_fileCache.push_back(object);
        object->strName = entry.name;
        object->strHandsetName = entry.name;
        object->objType = entry.folder ? kObjFolder : kObjFile;
        object->hHandle = entry.id;
        object->parent = &parent;
        object->nFileSize = static_cast<std::int64_t>(entry.size);
        object->tDate = entry.time == 0 ? -1 : static_cast<std::int32_t>(entry.time);
        object->dwDirModule = kModulePhone;
        object->dwPermission = entry.permission;
        object->allowedKinds = parent.allowedKinds;
        if (parent.hHandle.empty() && entry.folder) {
            object->strName = topFolderName(entry.name);
            object->dwDirModule = kModuleCard;
        }
        (entry.folder ? parent.folders : parent.files).push_back(std::move(object));
        ++added;
    };
    for (const auto& entry : folder.folders)
        make(entry);
    for (const auto& entry : folder.files)
        make(entry);
    if (parent.isFolder() && added > 0)
        parent.dwPermission &= ~kPermDelete;
    return added;
}

int C_AndroidME::BeginFileManager(int, int)
{
    m_lastError = 0;
    return 1;
}

int C_AndroidME::EndFileManager()
{
    m_lastError = 0;
    return 1;
}

int C_AndroidME::GetFileObject(ME_FMOBJ& object)
{
    if (object.isFolder()) {
        PhoneFolder folder;
        // A root the phone will not list shows empty; a lost link is no
        // empty root.
        if (!ListPhoneFolder(object.hHandle, folder) && (!object.hHandle.empty() || m_linkLost))
            return 0;
        // Objects of earlier listings live on where a request still holds them.
        m_fileCache.clear();
        BuildFileObjects(folder, object);
        return 1;
    }
    std::filesystem::path file;
    if (!OpenPhoneFile(object.hHandle, file))
        return 0;
    std::error_code ec;
    object.pData.reset();
    object.nFileSize = static_cast<std::int64_t>(std::filesystem::file_size(file, ec));
    object.sDataFilePath = compat::utf8ToUtf16(file.string());
    return 1;
}

int C_AndroidME::PutFileObject(ME_FMOBJ& source, ME_FMOBJ& destination)
{
    const std::u16string path = destination.hHandle + u"/" + source.strName;
    if (source.isFolder()) {
        if (!MakePhoneFolder(path))
            return 0;
        source.dwPermission = kPermRead | kPermWrite | kPermDelete | kPermCreate;
        source.dwDirModule = kModulePhone;
    } else if (source.isFile()) {
        if (source.sDataFilePath.empty())
            return fail(kErrNoSource);
        const std::filesystem::path pcFile(compat::utf16ToUtf8(source.sDataFilePath));
        if (!WritePhoneFile(path, pcFile, &source.tDate, true))
            return 0;
        MarkMediaFolderChanged(path);
        source.dwPermission = kPermRead | kPermWrite | kPermDelete;
        // The object now names a phone file: left marked as a PC file, a
        // later delete or rename of it would act on the PC.
        if (source.onPc())
            source.dwDirModule = kModulePhone;
    }
    source.hHandle = path;
    m_lastError = 0;
    return 1;
}

int C_AndroidME::RemoveFileObject(ME_FMOBJ& object, ME_FMOBJ&)
{
    if (!DeletePhonePath(object.hHandle))
        return fail(kErrDeleteFailed);
    MarkMediaFolderChanged(object.hHandle);
    return 1;
}

int C_AndroidME::RenameFileObject(ME_FMOBJ&, ME_FMOBJ&)
{
    // The agent has no rename command.
    return fail(kErrNotSupported);
}

int C_AndroidME::GetTotalSpace(ME_FMOBJ&, std::uint64_t& bytes)
{
    StorageRecord& record = m_storage[1];
    if (now() - record.readAt >= 1 && !QueryPhoneStorage(1, record))
        return 0;
    bytes = record.totalBytes;
    return 1;
}

int C_AndroidME::GetFreeSpace(ME_FMOBJ&, std::uint64_t& bytes)
{
    bytes = m_storage[1].freeBytes;
    return 1;
}

int C_AndroidME::GetFileCache(ME_FMOBJ& object)
{
    // The root is built after connecting only for some link kinds; for the
    // others the first asker builds it, so the file manager's first listing
    // shows the phone's folders and not an empty root.
    if (!m_fileRoot) {
        auto root = std::make_shared<ME_FMOBJ>();
        root->objType = kObjFolder;
        if (!GetFileObject(*root))
            return 0;
        // The sizes as far as the phone tells them; the listing is what counts.
        if (GetTotalSpace(*root, root->dwDiskSpace))
            GetFreeSpace(*root, root->dwDiskFreeSpace);
        if (m_linkLost)
            return 0;
        m_fileRoot = std::move(root);
        m_lastError = 0;
    } else if (!GetFileObject(*m_fileRoot) && m_linkLost) {
        return 0;
    }
    object = *m_fileRoot;
    return 1;
}

int C_AndroidME::BuildFileRoot()
{
    auto root = std::make_shared<ME_FMOBJ>();
    root->objType = kObjFolder;
    if (!GetFileObject(*root) || !GetTotalSpace(*root, root->dwDiskSpace)
        || !GetFreeSpace(*root, root->dwDiskFreeSpace))
        return 0;
    m_fileRoot = std::move(root);
    return 1;
}

} // namespace engine
