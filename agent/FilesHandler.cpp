#include "agent/FilesHandler.h"

#include "compat/win/UniqueFd.h"

#include "agent/PhoneImage.h"
#include "agent/Transport.h"
#include "agent/Wire.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>

namespace agent {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::uint16_t, 6> kFileCommands
    = {cmd::kListFolder, cmd::kReadFile, cmd::kWriteFile, cmd::kDeletePath, cmd::kMakeFolder, cmd::kStorageSize};
constexpr std::uint32_t kBlockSize = 4096;
constexpr std::size_t kCopyPiece = 1u << 20;

std::uint32_t fileTime(const fs::path& path)
{
    struct stat st
    { };
    if (::lstat(path.c_str(), &st) != 0 || st.st_mtime < 0)
        return 0;
    return static_cast<std::uint32_t>(std::min<long long>(st.st_mtime, 0xFFFFFFFFll));
}

// "folder/" + name of the root gives "//name": one slash is meant.
void collapseSlashes(std::string& path)
{
    path.erase(std::unique(path.begin(), path.end(), [](char a, char b) { return a == '/' && b == '/'; }), path.end());
}

bool isRoot(std::string_view path)
{
    return path.empty() || path == "/";
}

// A folder or file that must already be inside storage (symlinks followed).
std::optional<fs::path> existingInside(const fs::path& storage, std::string_view path)
{
    // -- media and applications: "~" is the phone's home, the top of its storage.
    if (path == "~" || path.starts_with("~/"))
        path.remove_prefix(1);
    if (isRoot(path))
        return storage;
    return resolveInside(storage, path);
}

// The parent resolved inside storage and the last name unresolved, so the
// entry itself is never followed when it is a symbolic link.
struct Target
{
    fs::path parent;
    std::string name;
    fs::path full() const { return parent / name; }
};

std::optional<Target> targetInside(const fs::path& storage, std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (isRoot(path))
        return std::nullopt;
    const auto slash = path.rfind('/');
    const std::string_view parentPath = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\')
            return std::nullopt;
    auto parent = existingInside(storage, parentPath);
    if (!parent)
        return std::nullopt;
    std::error_code ec;
    if (!fs::is_directory(*parent, ec))
        return std::nullopt;
    return Target{*parent, std::string(name)};
}

Reply listFolder(const fs::path& storage, std::string_view path, bool hostile)
{
    const auto folder = existingInside(storage, path);
    std::error_code ec;
    if (!folder || !fs::is_directory(*folder, ec))
        return withStatus(status::kNotFound);
    struct Entry
    {
        std::uint16_t flags;
        std::uint32_t size;
        std::uint32_t time;
        std::string name;
    };
    std::vector<Entry> entries;
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        // A link is shown as what it points at, and only when that stays inside.
        if (it->is_symlink(ec) && !resolveInside(storage, fs::relative(p, storage, ec).string()))
            continue;
        std::uint16_t flags = kEntryReadable;
        if (::access(p.c_str(), W_OK) == 0)
            flags |= kEntryWritable;
        std::uint64_t size = 0;
        if (it->is_directory(ec))
            flags |= kEntryFolder;
        else if (it->is_regular_file(ec))
            size = it->file_size(ec);
        else
            continue;
        entries.push_back({flags, static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu)), fileTime(p),
            p.filename().string()});
    }
    if (ec)
        return withStatus(status::kStorageError);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    if (hostile)
        for (const auto& name : hostileNames())
            entries.push_back({kEntryReadable | kEntryWritable, sizeof(kHostileContent) - 1, fileTime(*folder), name});
    Writer w;
    w.u32(static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) {
        w.u16(e.flags);
        w.u32(e.size);
        w.u32(e.time);
        w.text(e.name);
    }
    return withPayload(w.take());
}

Reply readFile(const fs::path& storage, std::string_view path, bool hostile, const fs::path& temp)
{
    if (hostile) {
        // Any path reads, so the engine gets bytes under the hostile names.
        const fs::path file = temp / "hostile-content";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << kHostileContent;
        Reply reply;
        reply.file = file;
        return reply;
    }
    const auto file = existingInside(storage, path);
    std::error_code ec;
    if (!file || !fs::exists(*file, ec))
        return withStatus(status::kNotFound);
    if (!fs::is_regular_file(*file, ec))
        return withStatus(status::kFailed);
    // Streamed straight from storage as a large reply.
    Reply reply;
    reply.file = *file;
    return reply;
}

// Writes the bytes from offset to the end of source into out: in the
// kernel where it can, so a large upload is not copied through user space.
bool copyTail(const fs::path& source, std::uint64_t offset, const fs::path& out)
{
    const compat::UniqueFd fromFd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    compat::UniqueFd toFd(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const int from = fromFd.get();
    const int to = toFd.get();
    bool ok = fromFd.valid() && toFd.valid();
    off_t at = static_cast<off_t>(offset);
    bool kernel = true;
    std::vector<char> piece;
    while (ok) {
        ssize_t n = kernel ? ::copy_file_range(from, &at, to, nullptr, kCopyPiece * 64, 0) : 0;
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            kernel = false;
            continue;
        }
        if (!kernel) {
            piece.resize(kCopyPiece);
            n = ::pread(from, piece.data(), piece.size(), at);
            if (n > 0 && ::write(to, piece.data(), static_cast<std::size_t>(n)) != n)
                n = -1;
            if (n > 0)
                at += n;
        }
        if (n == 0)
            break;
        ok = n > 0;
    }
    return toFd.close() && ok;
}

// Moves a streamed payload file to the temporary name: a rename when it
// lies on the same file system, else a copy.
bool takeFile(const fs::path& source, const fs::path& part)
{
    std::error_code ec;
    fs::rename(source, part, ec);
    return !ec || copyTail(source, 0, part);
}

// Puts the bytes under a temporary name, then renames it over the target:
// a cut-off upload never shows up as a file. The bytes are memory, or
// source from offset on.
bool storeFile(const PhoneImage& image, const Target& target, const fs::path& source, std::uint64_t offset,
    std::span<const std::uint8_t> memory)
{
    const fs::path part = image.newTempPath();
    bool ok = true;
    if (!source.empty()) {
        ok = offset == 0 ? takeFile(source, part) : copyTail(source, offset, part);
    } else {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(memory.data()), static_cast<std::streamsize>(memory.size()));
        out.close();
        ok = !out.fail();
    }
    std::error_code ec;
    // The phone's storage is private to the agent's user, whatever the umask
    // and however the bytes came.
    if (ok)
        fs::permissions(part, fs::perms::owner_read | fs::perms::owner_write, ec);
    ok = ok && !ec;
    if (ok && fs::is_directory(fs::symlink_status(target.full(), ec)))
        ok = false;
    if (!ok) {
        fs::remove(part, ec);
        return false;
    }
    return PhoneImage::placeFile(part, target.full());
}

// Size of a regular file at path (not followed when a link), else 0.
std::uint64_t regularFileSize(const fs::path& path)
{
    struct stat status
    { };
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size)
                                                                          : 0;
}

Reply writeFile(PhoneImage& image, const Request& request)
{
    const fs::path& storage = image.storageFolder();
    const auto lead = readLeadingText(request);
    // Bytes both after the path and in a file are no stream we send.
    if (!lead || (!lead->memoryRest.empty() && !request.file.empty()))
        return withStatus(status::kMalformed);
    std::string path = lead->text;
    collapseSlashes(path);
    const auto target = targetInside(storage, path);
    if (!target)
        return withStatus(status::kNotFound);
    // The storage total follows the write, so no query has to walk the tree.
    const std::uint64_t replaced = regularFileSize(target->full());
    if (!storeFile(image, *target, request.file, lead->fileOffset, lead->memoryRest))
        return withStatus(status::kStorageError);
    image.storageChanged(replaced, regularFileSize(target->full()));
    Writer w;
    w.u32(fileTime(target->full()));
    return withPayload(w.take());
}

// Removes a tree without following symbolic links: a link is removed as a
// link, never what it points at.
bool removeTree(const fs::path& path)
{
    std::error_code ec;
    const auto st = fs::symlink_status(path, ec);
    if (ec)
        return false;
    if (fs::is_directory(st)) {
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

Reply deletePath(const fs::path& storage, std::string_view path)
{
    const auto target = targetInside(storage, path);
    std::error_code ec;
    if (!target || !fs::exists(fs::symlink_status(target->full(), ec)))
        return withStatus(status::kNotFound);
    return withStatus(removeTree(target->full()) ? status::kOk : status::kStorageError);
}

Reply makeFolder(const fs::path& storage, std::string_view path)
{
    const auto target = targetInside(storage, path);
    if (!target)
        return withStatus(status::kNotFound);
    std::error_code ec;
    const auto st = fs::symlink_status(target->full(), ec);
    if (fs::is_directory(st))
        return withStatus(status::kOk);
    if (fs::exists(st))
        return withStatus(status::kFailed);
    return withStatus(fs::create_directory(target->full(), ec) && !ec ? status::kOk : status::kStorageError);
}

Reply storageSize(PhoneImage& image)
{
    const auto info = image.deviceInfo();
    const std::uint64_t total = info ? info->internalTotal : 0;
    std::uint64_t free = info ? image.internalFree(*info) : 0;
    // Never promise more than the disk under the image holds.
    std::error_code ec;
    const auto space = fs::space(image.storageFolder(), ec);
    if (!ec)
        free = std::min<std::uint64_t>(free, space.available);
    const auto blocks = [](std::uint64_t bytes) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes / kBlockSize, 0xFFFFFFFFu));
    };
    Writer w;
    w.u8(total > 0 ? 1 : 0);
    w.u32(blocks(total));
    w.u32(blocks(free));
    w.u32(kBlockSize);
    return withPayload(w.take());
}

} // namespace

std::vector<std::string> hostileNames()
{
    return {"../x", "a/b",
        "c\x01"
        "d",
        "..", "e\\f"};
}

std::span<const std::uint16_t> FilesHandler::commands() const
{
    return kFileCommands;
}

Reply FilesHandler::handle(const Request& request, PhoneImage& image)
{
    const fs::path& storage = image.storageFolder();
    if (request.command == cmd::kWriteFile)
        return writeFile(image, request);
    if (!request.file.empty())
        return withStatus(status::kMalformed);
    Reader r(request.payload);
    if (request.command == cmd::kStorageSize) {
        r.u8();
        return r.atEnd() ? storageSize(image) : withStatus(status::kMalformed);
    }
    std::string path = r.text();
    collapseSlashes(path);
    if (!r.atEnd())
        return withStatus(status::kMalformed);
    switch (request.command) {
    case cmd::kListFolder:
        return listFolder(storage, path, request.hostileNames);
    case cmd::kReadFile:
        return readFile(storage, path, request.hostileNames, image.tempFolder());
    case cmd::kDeletePath:
        image.forgetStorageUsed();
        return deletePath(storage, path);
    case cmd::kMakeFolder:
        return makeFolder(storage, path);
    default:
        return withStatus(status::kUnknownCommand);
    }
}

} // namespace agent
