/*
 * Stores items as separate files by turning an id into a path and asking the file system afresh on
 * each call; the object holds just the folder and the extension, with no cache to keep in step.
 * Reading, writing, removing and choosing an id go through pathOf, which answers a bad id with an
 * empty path. Listing applies the same name test to what it finds, so an id it returns is accepted
 * by the other calls. Writing does not make the folder, so ensureExists has to come first when it
 * may be missing. Failures come back as false or an empty optional, with the reason in why if the
 * caller passed one.
 */
#include "compat/pim/VdirFolder.h"

#include "compat/win/AtomicFile.h"
#include "compat/win/TextCodec.h"
#include "compat/win/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <span>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace compat::pim {

namespace {

void setWhy(std::string* why, std::string text)
{
    if (why)
        *why = std::move(text);
}

// Builds text such as "cannot read /c/a.vcf: No such file or directory". The error number is a
// parameter because some callers report a condition they found themselves, such as EFBIG, and not
// one left in errno.
std::string failure(std::string_view what, const fs::path& path, int error)
{
    std::string text(what);
    text += ' ';
    text += path.string();
    text += ": ";
    text += std::strerror(error);
    return text;
}

// Syncing the directory itself is what makes a changed entry durable; syncing a file does not
// cover its name.
bool syncFolder(const fs::path& folder)
{
    compat::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

} // namespace

bool isPlainItemId(std::string_view id)
{
    // The limit counts bytes, not characters. With ".vcf" added, the longest id gives a 244-byte
    // name, under the 255 bytes that common Linux file systems allow.
    if (id.empty() || id.size() > 240 || id.front() == '.')
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(id.data());
    const auto* end = p + id.size();
    while (p < end) {
        bool malformed = false;
        // The loop relies on this call moving p past the character it decoded. Refusing values
        // below 0x20 also shuts out an embedded NUL, which would cut the name short once it is
        // passed as a C string.
        const char32_t c = compat::decodeUtf8(p, end, &malformed);
        if (malformed || c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

std::string randomUuid()
{
    std::uint8_t bytes[16];
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on from what it already has.
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // No kernel randomness: the time and the address space still
            // give a name unlikely to repeat, and newId checks it is free.
            const auto seed = std::uint64_t(::getpid()) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(::time(nullptr))
                ^ reinterpret_cast<std::uintptr_t>(&got);
            // Fills only the bytes still missing. The seed has 8 bytes and is used twice; the XOR
            // keeps the halves from being equal: bytes 0 and 8 share a seed byte, but are mixed
            // with 0x00 and 0x18 (8 * 131 = 0x418, cut to a byte).
            for (std::size_t i = got; i < sizeof bytes; ++i)
                bytes[i] = std::uint8_t(seed >> ((i % 8) * 8)) ^ std::uint8_t(i * 131);
            break;
        }
        got += std::size_t(n);
    }
    // Sets the version and variant bits of a version 4 UUID, leaving the others random: 0xAB
    // becomes 0x4B here, and 0xFF becomes 0xBF in byte 8.
    bytes[6] = std::uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = std::uint8_t((bytes[8] & 0x3F) | 0x80);
    // 32 hex digits, 4 hyphens and the closing NUL.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
        bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11],
        bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

VdirFolder::VdirFolder(fs::path folder, std::string extension)
    : m_folder(std::move(folder))
    , m_extension(std::move(extension))
{ }

fs::path VdirFolder::pathOf(std::string_view id) const
{
    if (!isPlainItemId(id))
        return {};
    std::string name(id);
    name += m_extension;
    return m_folder / name;
}

bool VdirFolder::ensureExists(std::string* why) const
{
    struct stat st
    { };
    if (::stat(m_folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        setWhy(why, failure("cannot use the folder", m_folder, ENOTDIR));
        return false;
    }
    // Made one level at a time, so each new folder is the user's alone.
    fs::path made;
    // For "/a/b" this tries "/", "/a" and "/a/b". EEXIST is passed over even if the name belongs
    // to a file, so the stat after the loop decides whether a folder is really there.
    for (const auto& part : m_folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            setWhy(why, failure("cannot make the folder", made, errno));
            return false;
        }
    }
    if (::stat(m_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        setWhy(why, failure("cannot make the folder", m_folder, ENOTDIR));
        return false;
    }
    return true;
}

std::optional<std::vector<std::string>> VdirFolder::list(std::string* why) const
{
    compat::UniqueFd folderFd(::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd) {
        setWhy(why, failure("cannot read the folder", m_folder, errno));
        return std::nullopt;
    }
    DIR* dir = ::fdopendir(folderFd.get());
    if (!dir) {
        setWhy(why, failure("cannot read the folder", m_folder, errno));
        return std::nullopt;
    }
    // On success the directory stream owns the descriptor and closedir closes it; keeping it in
    // folderFd as well would close it twice. Before this point a failed fdopendir leaves the
    // closing to folderFd.
    folderFd.release();
    std::vector<std::string> ids;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() <= m_extension.size() || !name.ends_with(m_extension))
            continue;
        const std::string_view id = name.substr(0, name.size() - m_extension.size());
        if (!isPlainItemId(id))
            continue;
        struct stat st
        { };
        // Looked up relative to the open directory and without following links, so a link to a
        // regular file is left out too.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        ids.emplace_back(id);
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) {
        setWhy(why, failure("cannot read the folder", m_folder, error));
        return std::nullopt;
    }
    // readdir gives entries in no set order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<std::string> VdirFolder::read(std::string_view id, std::string* why) const
{
    const fs::path path = pathOf(id);
    if (path.empty()) {
        setWhy(why, "not an item name: " + std::string(id));
        return std::nullopt;
    }
    // O_NOFOLLOW makes opening a link fail. O_NONBLOCK keeps the open from waiting for a writer if
    // the name belongs to a FIFO, which the type check below then refuses.
    compat::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        setWhy(why, failure("cannot read", path, errno));
        return std::nullopt;
    }
    struct stat st
    { };
    // Checks the opened descriptor, not the path, so the file examined is the one read even if the
    // name is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        setWhy(why, failure("cannot read", path, EINVAL));
        return std::nullopt;
    }
    if (std::uint64_t(st.st_size) > kVdirMaxItemBytes) {
        setWhy(why, failure("cannot read", path, EFBIG));
        return std::nullopt;
    }
    std::string bytes;
    bytes.resize(std::size_t(st.st_size));
    std::size_t got = 0;
    // A file of 100 bytes fills the buffer, which then grows to 4196; the next read returns 0 and
    // the final resize cuts it back to 100. A file that shrank ends the same way, with fewer
    // bytes.
    for (;;) {
        if (got == bytes.size()) {
            // The file may have grown since fstat: read on, within the cap.
            if (bytes.size() >= kVdirMaxItemBytes) {
                char probe;
                if (::read(fd.get(), &probe, 1) > 0) {
                    setWhy(why, failure("cannot read", path, EFBIG));
                    return std::nullopt;
                }
                break;
            }
            bytes.resize(std::min(kVdirMaxItemBytes, bytes.size() + 4096));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setWhy(why, failure("cannot read", path, errno));
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    bytes.resize(got);
    return bytes;
}

bool VdirFolder::write(std::string_view id, std::string_view bytes, VdirWrite mode, std::string* why) const
{
    const fs::path path = pathOf(id);
    if (path.empty()) {
        setWhy(why, "not an item name: " + std::string(id));
        return false;
    }
    struct stat st
    { };
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    // Only ENOENT means the name is free; after another error, such as a denied search, nothing is
    // known about it, so the write is refused.
    if (!exists && errno != ENOENT) {
        setWhy(why, failure("cannot write", path, errno));
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A link (its target could be anywhere), a folder or a device.
        setWhy(why, failure("cannot write", path, S_ISLNK(st.st_mode) ? ELOOP : EINVAL));
        return false;
    }
    if (exists && mode == VdirWrite::New) {
        setWhy(why, failure("cannot write", path, EEXIST));
        return false;
    }
    if (!exists && mode == VdirWrite::Existing) {
        setWhy(why, failure("cannot write", path, ENOENT));
        return false;
    }
    return compat::replaceFileContents(
        path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), why);
}

bool VdirFolder::remove(std::string_view id, std::string* why) const
{
    const fs::path path = pathOf(id);
    if (path.empty()) {
        setWhy(why, "not an item name: " + std::string(id));
        return false;
    }
    struct stat st
    { };
    // lstat looks at the entry itself, so a link is seen as one and refused, whatever it points
    // to.
    if (::lstat(path.c_str(), &st) != 0) {
        setWhy(why, failure("cannot delete", path, errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        setWhy(why, failure("cannot delete", path, S_ISLNK(st.st_mode) ? ELOOP : EINVAL));
        return false;
    }
    if (::unlink(path.c_str()) != 0) {
        setWhy(why, failure("cannot delete", path, errno));
        return false;
    }
    // The removal is done; a folder that cannot be synced only leaves it
    // less sure to survive a crash.
    syncFolder(m_folder);
    return true;
}

std::string VdirFolder::newId() const
{
    std::string id = randomUuid();
    // A clash is next to impossible; the few tries only guard a broken
    // random source, and a write with VdirWrite::New still refuses a taken id.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat st
        { };
        // Only ENOENT accepts the id; another lstat error leads to a new one. A missing folder
        // also gives ENOENT. Nothing is created here, so the id is not reserved until it is
        // written.
        if (::lstat(pathOf(id).c_str(), &st) != 0 && errno == ENOENT)
            break;
        id = randomUuid();
    }
    return id;
}

} // namespace compat::pim
