/*
 * Performs the file manager's work on PC files and folders through std::filesystem. The four
 * object functions take paths and names from an ME_FMOBJ, call the plain path functions for the
 * disk work, and update the object afterwards. Names for new or renamed entries pass through
 * SafeChildPath, which gives an empty path as its refusal. Many helpers report only true or false,
 * so the object functions set a suitable last error before the call and clear it on success. No
 * state is kept between calls.
 */
#include "engine/PcFileOps.h"

#include "compat/win/AtomicFile.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"

#include <fstream>
#include <span>
#include <vector>

namespace engine {

namespace fs = std::filesystem;

namespace {

// Pieces of 1 MiB bound the memory a copy from a source file needs, however large the file is.
constexpr std::size_t kWritePiece = 1u << 20;
// Larger PC files travel by path instead of as a block in memory.
constexpr std::int64_t kMaxBlockFile = 256ll << 20;

bool hidden(const fs::path& path)
{
    const std::string name = path.filename().string();
    return !name.empty() && name[0] == '.';
}

std::uint32_t folderPermission(const fs::path& path)
{
    std::error_code ec;
    // Only the owner's write bit decides: mode 0555 gives read alone, 0755 the full set.
    const auto perms = fs::status(path, ec).permissions();
    if (!ec && (perms & fs::perms::owner_write) == fs::perms::none)
        return kPermRead;
    return kPermRead | kPermWrite | kPermDelete | kPermModify | kPermCreate;
}

// Deletes depth first, since fs::remove takes only an empty directory. It stops at the first
// failure, and what was removed by then stays removed. A missing path counts as a failure.
bool removeTree(const fs::path& path)
{
    std::error_code ec;
    const auto st = fs::symlink_status(path, ec);
    if (ec)
        return false;
    // A symbolic link is removed as itself; what it points at stays.
    if (fs::is_directory(st)) {
        // The children are collected first because changing a directory while iterating over it
        // makes the listing unreliable. It also closes the iterator before the recursion, so a
        // deep tree does not hold one open directory per level.
        std::vector<fs::path> children;
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            children.push_back(it->path());
        if (ec)
            return false;
        for (const auto& child : children)
            if (!removeTree(child))
                return false;
    }
    return fs::remove(path, ec) && !ec;
}

} // namespace

fs::path PcPath(const std::u16string& text)
{
    return fs::path(compat::utf16ToUtf8(text));
}

std::u16string PcText(const fs::path& path)
{
    return compat::utf8ToUtf16(path.string());
}

bool IsSafeName(std::u16string_view name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    // Looks at single UTF-16 units. Surrogates lie outside the tested ranges, so a character made
    // of a valid pair passes here, and the round trip at the end catches a lone half.
    for (const char16_t c : name) {
        // Control characters (C0, DEL, C1), line and paragraph separators,
        // and the bidirectional controls that make a name read as another.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == u'/' || c == u'\\' || c == 0x2028 || c == 0x2029 || c == 0x061C
            || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
            return false;
    }
    // A name with a lone surrogate would reach the disk as another name.
    return compat::utf8ToUtf16(compat::utf16ToUtf8(name)) == name;
}

fs::path SafeChildPath(const fs::path& folder, std::u16string_view name)
{
    if (!IsSafeName(name) || folder.empty())
        return {};
    std::error_code ec;
    // Resolves links in the folder itself, which must exist. If /a is a link to /data/a, the child
    // "x" comes back as /data/a/x, so the result may be spelled differently from the folder passed
    // in.
    const fs::path base = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(base, ec))
        return {};
    const fs::path child = base / compat::utf16ToUtf8(name);
    // The child need not exist yet, and an existing file or folder is accepted; only a link
    // holding the name is refused. The parent test makes sure the join added exactly one level.
    if (child.parent_path() != base || fs::is_symlink(fs::symlink_status(child, ec)))
        return {};
    return child;
}

int ListPcFolder(const fs::path& path, ME_FMOBJ& parent)
{
    std::error_code ec;
    // Uses increment with an error code because the plain ++ would throw when the folder cannot be
    // read on.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (hidden(p))
            continue;
        auto object = std::make_shared<ME_FMOBJ>();
        object->strName = compat::utf8ToUtf16(p.filename().string());
        object->hHandle = PcText(p);
        // A plain pointer back to the parent, so parent must stay at its address for as long as
        // its children are used.
        object->parent = &parent;
        // Follows links, so a link to a directory is listed as a folder, whereas removeTree
        // deletes such a link as itself.
        if (it->is_directory(ec)) {
            object->objType = kObjFolder;
            object->dwDirModule = kModulePcFolder;
            object->dwPermission = folderPermission(p);
            object->allowedKinds = parent.allowedKinds;
            parent.folders.push_back(std::move(object));
        } else {
            object->objType = kObjFile;
            // When the size cannot be had, as for a dangling link, file_size gives the largest
            // unsigned value, which the cast turns into -1.
            object->nFileSize = static_cast<std::int64_t>(it->file_size(ec));
            object->dwPermission = kPermRead | kPermWrite | kPermDelete | kPermModify;
            object->dwDirModule = kModulePcFile;
            parent.files.push_back(std::move(object));
        }
    }
    return 1;
}

bool ReadPcFile(const fs::path& path, DataBlock& block, std::int64_t& size, int& lastError)
{
    std::error_code ec;
    // Tested before the open, because opening a pipe could block until a writer came.
    if (!fs::is_regular_file(path, ec)) {
        lastError = kErrPcFileMissing;
        return false;
    }
    size = static_cast<std::int64_t>(fs::file_size(path, ec));
    // An empty file ends here as well. This and the later failures leave lastError alone, so the
    // caller sets it beforehand, as GetPcObject does.
    if (ec || size <= 0)
        return false;
    try {
        auto data = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(size));
        std::ifstream in(path, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(data->data()), static_cast<std::streamsize>(size)))
            return false;
        // Handed over only after the whole file was read, so a failed read leaves the caller's
        // block as it was.
        block = std::move(data);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool GetPcFreeSpace(const fs::path& path, std::uint64_t& freeBytes)
{
    std::error_code ec;
    const auto space = fs::space(path, ec);
    if (ec)
        return false;
    // Takes available, not free: the part an ordinary process may use, without what the system
    // reserves.
    freeBytes = space.available;
    return true;
}

bool WritePcFile(
    const fs::path& path, const DataBlock& block, const fs::path& source, std::int64_t size, int& lastError)
{
    // A block takes precedence over source; one of the two must be there.
    if (path.empty() || size < 0 || (!block && source.empty()))
        return false;
    std::error_code ec;
    std::ifstream in;
    if (!block) {
        // Checked before the open: a pipe named there would hold it until a
        // writer came.
        if (fs::is_regular_file(source, ec))
            in.open(source, std::ios::binary);
        if (!in.is_open()) {
            lastError = kErrNoSourceFile;
            return false;
        }
        // The file's real size replaces the one the caller gave.
        size = static_cast<std::int64_t>(fs::file_size(source, ec));
    } else {
        // Never reads past the block: a size of 500 with a block of 300 bytes writes 300.
        size = std::min<std::int64_t>(size, static_cast<std::int64_t>(block->size()));
    }
    std::uint64_t freeBytes = 0;
    if (!GetPcFreeSpace(path.parent_path(), freeBytes)) {
        lastError = kErrNoFreeSpace;
        return false;
    }
    // The bytes of a file about to be replaced do not count as free, since the old copy stays on
    // the disk until the rename.
    if (static_cast<std::uint64_t>(size) > freeBytes) {
        lastError = kErrStoreFull;
        return false;
    }
    // A link is never written through, wherever it points.
    const auto existing = fs::symlink_status(path, ec);
    if (fs::is_directory(existing) || fs::is_symlink(existing)) {
        lastError = kErrPcWriteFailed;
        return false;
    }
    // Written beside the target, synced and renamed over it: a cut-off or
    // failed write never looks complete and never costs the old file.
    compat::AtomicFile out;
    if (!out.open(path)) {
        lastError = kErrPcWriteFailed;
        return false;
    }
    std::vector<char> piece;
    std::int64_t done = 0;
    while (done < size) {
        // A file of 2.5 MiB goes out as 1, 1 and 0.5 MiB. With size 0 the loop does not run and an
        // empty file is committed.
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size - done, kWritePiece));
        const char* from = nullptr;
        if (block) {
            // A block is written straight from its memory; only a source file needs the piece
            // buffer.
            from = reinterpret_cast<const char*>(block->data()) + done;
        } else {
            piece.resize(n);
            if (!in.read(piece.data(), static_cast<std::streamsize>(n))) {
                // The source shrank or failed under us.
                lastError = kErrPcReadFailed;
                return false;
            }
            from = piece.data();
        }
        if (!out.write(std::span(reinterpret_cast<const std::uint8_t*>(from), n))) {
            lastError = kErrPcWriteFailed;
            return false;
        }
        done += static_cast<std::int64_t>(n);
    }
    // The target changes only here, so each return before this point leaves the old file in place.
    if (!out.commit()) {
        lastError = kErrPcWriteFailed;
        return false;
    }
    return true;
}

bool MakePcFolders(const fs::path& path)
{
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return true;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The return value is ignored because it is false for a folder that already exists, for
        // instance when another process made it first. Looking at the path again decides instead.
        fs::create_directories(path, ec);
        if (fs::is_directory(path, ec))
            return true;
    }
    return false;
}

bool DeletePcFile(const fs::path& path)
{
    std::error_code ec;
    const auto st = fs::symlink_status(path, ec);
    // Directories are refused because fs::remove would delete an empty one. The status does not
    // follow links, so a link to a directory is still removed, as a link.
    if (ec || fs::is_directory(st))
        return false;
    // Read-only files go too, as the owner asked for them to.
    if (!fs::is_symlink(st))
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
    // This call sets ec anew, so a failed permission change alone does not count as a failure.
    return fs::remove(path, ec) && !ec;
}

bool RenamePcPath(const fs::path& from, const fs::path& to)
{
    if (from.empty() || to.empty())
        return false;
    // Refused by the kernel when anything, a dangling link included, holds
    // the new name, with no gap between a check and the rename.
    return compat::renameNoReplace(from, to);
}

bool DeletePcFolderTree(const fs::path& path)
{
    return removeTree(path);
}

int GetPcObject(ME_FMOBJ& object, int& lastError)
{
    const fs::path path = PcPath(object.hHandle);
    if (object.isFolder()) {
        // Entries are appended, so the object should come with empty lists; a second call on the
        // same object would list everything twice.
        ListPcFolder(path, object);
        lastError = 0;
        return 1;
    }
    if (object.isFile()) {
        std::error_code ec;
        // Anything but a regular file gives -1, which passes the limit test and lets ReadPcFile
        // report the missing file.
        const auto size = fs::is_regular_file(path, ec) ? static_cast<std::int64_t>(fs::file_size(path, ec)) : -1;
        // Exactly 268435456 bytes still travel as a block; one byte more goes by path.
        if (size > kMaxBlockFile) {
            // Too large for a block in memory: the caller copies from the path.
            object.pData.reset();
            object.nFileSize = size;
            object.sDataFilePath = object.hHandle;
            lastError = 0;
            return 1;
        }
        lastError = kErrPcReadFailed;
        if (!ReadPcFile(path, object.pData, object.nFileSize, lastError))
            return 0;
    }
    lastError = 0;
    return 1;
}

// Puts source into the folder destination under its own name. On success source describes the PC
// copy: handle, permissions and module are replaced. For a folder only the folder itself is made;
// its children are not visited here.
int PutPcObject(ME_FMOBJ& source, const ME_FMOBJ& destination, int& lastError)
{
    lastError = kErrPcWriteFailed;
    const fs::path path = SafeChildPath(PcPath(destination.hHandle), source.strName);
    if (source.isFile()) {
        if (path.empty())
            return 0;
        // Left empty when there is a block, which WritePcFile then uses.
        const fs::path from = source.pData ? fs::path() : PcPath(source.sDataFilePath);
        if (!WritePcFile(path, source.pData, from, source.nFileSize, lastError))
            return 0;
        source.hHandle = PcText(path);
        source.dwPermission = kPermRead | kPermWrite | kPermDelete | kPermModify;
        source.dwDirModule = kModulePcFile;
    } else if (source.isFolder()) {
        // A folder that already exists is accepted, so its contents stay and new entries join
        // them.
        if (path.empty() || !MakePcFolders(path))
            return 0;
        source.hHandle = PcText(path);
        source.dwPermission = kPermRead | kPermWrite | kPermDelete | kPermModify | kPermCreate;
        source.dwDirModule = kModulePcFolder;
    }
    lastError = 0;
    return 1;
}

int RemovePcObject(ME_FMOBJ& object, int& lastError)
{
    const fs::path path = PcPath(object.hHandle);
    if (object.isFolder()) {
        // Set before the call because the helper returns only true or false.
        lastError = kErrPcFolderDeleteFailed;
        if (!DeletePcFolderTree(path))
            return 0;
    } else if (object.isFile()) {
        lastError = kErrPcDeleteFailed;
        if (!DeletePcFile(path))
            return 0;
    }
    lastError = 0;
    return 1;
}

int RenamePcObject(ME_FMOBJ& object, int& lastError)
{
    lastError = object.isFolder() ? kErrPcRenameFolder : kErrPcRenameFile;
    const fs::path from = PcPath(object.hHandle);
    // The object arrives with the new name in strName and the old path still in hHandle. The
    // target is built in the old path's parent, so a rename cannot move the entry to another
    // folder.
    const fs::path to = SafeChildPath(from.parent_path(), object.strName);
    if (to.empty() || !RenamePcPath(from, to))
        return 0;
    // Updated only after the rename succeeded, so after a failure the handle still names the
    // entry's old path.
    object.hHandle = PcText(to);
    lastError = 0;
    return 1;
}

} // namespace engine
