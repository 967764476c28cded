/*
 * Resolves the suite's folders from the environment and does the careful file work inside them.
 * Path lookups ask suiteRoot() first, then an XDG variable or the home folder. Temp and runtime
 * folders also pass through checkedOrStop, which ends the program rather than hand out a folder
 * that fails the ownership and mode checks. New files start under a claimed temporary name or with
 * no name, are written through their descriptor, and get their final name last. Failure reasons
 * travel in errno between these functions, so the order of system calls matters.
 */
#include "compat/win/Paths.h"

#include "compat/win/ContainedFiles.h"
#include "compat/win/UniqueFd.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace compat {

namespace {

// Prefixes of the temporary files the suite hands between processes.
constexpr std::array<std::string_view, 1> kSuiteTempPrefixes = {"TMx"};

// A variable that is set but empty counts as unset, so no caller builds a relative path from an
// empty string.
std::optional<fs::path> envPath(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return fs::path(value);
}

std::optional<fs::path> knownHome()
{
    if (auto home = envPath("HOME"))
        return home;
    // getpwuid returns storage that a later call may overwrite, so the folder is copied into a
    // path at once.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return fs::path(entry->pw_dir);
    return std::nullopt;
}

fs::path homeFolder()
{
    if (auto home = knownHome())
        return *home;
    // The user id keeps users apart: user 1000 gets /tmp/verdigo-home-1000.
    return fs::path("/tmp") / ("verdigo-home-" + std::to_string(getuid()));
}

// The root wins even over a variable that is set: with VERDIGO_ROOT=/r, "data" gives /r/data
// whatever XDG_DATA_HOME says.
fs::path xdgFolder(const char* variable, const char* rootSubfolder, const char* homeDefault)
{
    if (auto root = suiteRoot())
        return *root / rootSubfolder;
    if (auto value = envPath(variable))
        return *value;
    return homeFolder() / homeDefault;
}

} // namespace

std::optional<fs::path> suiteRoot()
{
    return envPath("VERDIGO_ROOT");
}

namespace {

std::atomic<unsigned> g_rootGeneration{1};

} // namespace

void setSuiteRoot(const char* root)
{
    if (root)
        ::setenv("VERDIGO_ROOT", root, 1);
    else
        ::unsetenv("VERDIGO_ROOT");
    // Moved on after the variable has changed; with the acquire load in rootGeneration(), whoever
    // reads the new number also sees that change.
    g_rootGeneration.fetch_add(1, std::memory_order_acq_rel);
}

unsigned rootGeneration()
{
    return g_rootGeneration.load(std::memory_order_acquire);
}

namespace {

// Makes the missing folders of path, each 0700 whatever the umask; folders
// that exist already are left as they are.
void makeFolders(const fs::path& folder)
{
    struct stat st
    { };
    // lstat makes a dangling link count as existing, so nothing is created through it.
    if (folder.empty() || ::lstat(folder.c_str(), &st) == 0)
        return;
    const fs::path parent = folder.parent_path();
    // The parent of "/" is "/" itself, which would otherwise recurse without end.
    if (parent != folder)
        makeFolders(parent);
    // The umask can take bits from mkdir's mode, hence the chmod. Failure is not reported here:
    // the callers lstat the folder afterwards and judge what they find.
    if (::mkdir(folder.c_str(), 0700) == 0)
        ::chmod(folder.c_str(), 0700);
}

} // namespace

bool ensurePrivateFolder(const fs::path& folder)
{
    makeFolders(folder);
    struct stat st
    { };
    // lstat does not follow a link, so a link to a proper folder fails the S_ISDIR test.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    if ((st.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

// Works on the stat results alone and touches no file, so the verdict depends only on its
// arguments. The first rule broken is the one reported.
std::string privateFolderProblem(const fs::path& folder, const struct stat& self, const struct stat& parent, uid_t user)
{
    const std::string name = folder.string();
    if (S_ISLNK(self.st_mode))
        return name + " is a link, not a folder";
    if (!S_ISDIR(self.st_mode))
        return name + " is not a folder";
    if (self.st_uid != user)
        return name + " belongs to user " + std::to_string(self.st_uid) + ", not to this user (" + std::to_string(user)
            + ")";
    // Group or others could have planted entries in it; a folder of ours
    // that others may only read is closed (checkPrivateFolder) and used.
    if ((self.st_mode & 022) != 0) {
        // Four octal digits and the terminator fit. Mode 0775 has the group write bit (020) and
        // ends up here; 0755 has neither write bit and passes.
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(self.st_mode & 07777));
        return name + " has mode " + mode + ", not 0700";
    }
    const std::string parentName = folder.parent_path().string();
    if (parent.st_uid != user && parent.st_uid != 0)
        return "the folder above " + name + " (" + parentName + ") belongs to user " + std::to_string(parent.st_uid)
            + ", neither this user nor root";
    // In a sticky folder other users cannot rename or remove an entry they do not own, so /tmp
    // with 01777 passes where plain 0777 is refused.
    if ((parent.st_mode & 022) != 0 && (parent.st_mode & S_ISVTX) == 0)
        return "others may write the folder above " + name + " (" + parentName + ") and it is not sticky";
    return {};
}

std::optional<std::string> checkPrivateFolder(const fs::path& folder)
{
    makeFolders(folder);
    struct stat self
    { };
    struct stat parent
    { };
    if (::lstat(folder.c_str(), &self) != 0)
        return folder.string() + " cannot be made: " + std::strerror(errno);
    // A bare relative name such as "run" has an empty parent path; its real parent is the current
    // folder.
    fs::path above = folder.parent_path();
    if (above.empty())
        above = ".";
    // stat, unlike the lstat above, follows links: what counts is the folder that really holds the
    // entry.
    if (::stat(above.c_str(), &parent) != 0)
        return above.string() + " cannot be read: " + std::strerror(errno);
    std::string problem = privateFolderProblem(folder, self, parent, getuid());
    if (!problem.empty())
        return problem;
    // All twelve mode bits are compared, so 0755 and 02700 are both reset to 0700.
    if ((self.st_mode & 07777) != 0700) {
        // The mode is set through a descriptor opened with O_NOFOLLOW, so a link put there since
        // the lstat makes the open fail instead of having its target changed.
        const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd || ::fchmod(fd.get(), 0700) != 0)
            return folder.string() + " cannot be made private (mode 0700): " + std::strerror(errno);
    }
    return std::nullopt;
}

void usePrivateFileModes()
{
    ::umask(077);
}

namespace {

// The suite's own folder when no root is set: in the user's cache folder
// (never a name in a folder that others share), or, for a user without a
// home, in the temporary folder, whose parent check then matters.
fs::path defaultSuiteFolder()
{
    if (auto cache = envPath("XDG_CACHE_HOME"))
        return *cache / "verdigo";
    if (auto home = knownHome())
        return *home / ".cache" / "verdigo";
    return envPath("TMPDIR").value_or("/tmp") / ("verdigo-" + std::to_string(getuid()));
}

// The folder, checked, or the end of the program: files made in a folder
// another user controls could be read, replaced or turned into links.
fs::path checkedOrStop(const fs::path& folder, const fs::path& top)
{
    // The outer folder comes first, since the inner one is only as private as the folder holding
    // it. When both are the same path, one check does.
    std::optional<std::string> problem = checkPrivateFolder(top);
    if (!problem && folder != top)
        problem = checkPrivateFolder(folder);
    if (!problem)
        return folder;
    std::fprintf(stderr,
        "verdigo: %s. Remove it or make it yours with mode 0700 (chmod 700), or set VERDIGO_ROOT (or "
        "XDG_RUNTIME_DIR) to a folder of your own, then start again.\n",
        problem->c_str());
    // _Exit runs no destructors or atexit handlers and need not flush streams, so the message is
    // flushed beforehand.
    std::fflush(stderr);
    std::_Exit(78);
}

} // namespace

fs::path tempFolder()
{
    // Under a root only its tmp folder is checked in full; the root itself is looked at as the
    // parent, for its owner and write bits.
    if (auto root = suiteRoot())
        return checkedOrStop(*root / "tmp", *root / "tmp");
    const fs::path top = defaultSuiteFolder();
    return checkedOrStop(top / "tmp", top);
}

fs::path dataFolder()
{
    return xdgFolder("XDG_DATA_HOME", "data", ".local/share") / "Veltrax" / "Verdigo";
}

fs::path configFolder()
{
    fs::path folder = xdgFolder("XDG_CONFIG_HOME", "config", ".config") / "Veltrax" / "Verdigo";
    // Unlike the temp and runtime folders, a failed check does not end the program here.
    ensurePrivateFolder(folder);
    return folder;
}

fs::path runtimeFolder()
{
    if (auto root = suiteRoot())
        return checkedOrStop(*root / "run", *root / "run");
    if (auto runtime = envPath("XDG_RUNTIME_DIR"))
        return checkedOrStop(*runtime / "verdigo", *runtime / "verdigo");
    const fs::path top = defaultSuiteFolder();
    return checkedOrStop(top / "run", top);
}

void keepLibraryFoldersUnderRoot()
{
    const std::optional<fs::path> root = suiteRoot();
    if (!root)
        return;
    // Values already in the environment are replaced: under /r, XDG_CACHE_HOME becomes /r/cache
    // whatever it was.
    for (const auto& [variable, folder] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_CACHE_HOME", "cache"},
             std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_STATE_HOME", "state"}}) {
        const fs::path path = *root / folder;
        ensurePrivateFolder(path);
        ::setenv(variable, path.c_str(), 1);
    }
}

fs::path userFolder(UserFolder which)
{
    // These defaults serve Documents, whose case only breaks out. Home returns inside the switch
    // because it has no variable or subfolder of its own.
    const char* variable = "XDG_DOCUMENTS_DIR";
    const char* name = "Documents";
    switch (which) {
    case UserFolder::Documents:
        break;
    case UserFolder::Music:
        variable = "XDG_MUSIC_DIR";
        name = "Music";
        break;
    case UserFolder::Videos:
        variable = "XDG_VIDEOS_DIR";
        name = "Videos";
        break;
    case UserFolder::Pictures:
        variable = "XDG_PICTURES_DIR";
        name = "Pictures";
        break;
    case UserFolder::Desktop:
        variable = "XDG_DESKTOP_DIR";
        name = "Desktop";
        break;
    case UserFolder::Downloads:
        variable = "XDG_DOWNLOAD_DIR";
        name = "Downloads";
        break;
    case UserFolder::Home:
        if (auto root = suiteRoot())
            return *root / "home";
        return homeFolder();
    }
    if (auto root = suiteRoot())
        return *root / "home" / name;
    if (auto value = envPath(variable))
        return *value;
    return homeFolder() / name;
}

fs::path installPrefix()
{
    if (auto root = suiteRoot())
        return *root / "opt" / "Verdigo";
    return homeFolder() / ".local" / "opt" / "Verdigo";
}

fs::path udevRulesFolder()
{
    if (auto root = suiteRoot())
        return *root / "udev" / "rules.d";
    return "/etc/udev/rules.d";
}

fs::path bluetoothAdaptersFolder()
{
    if (auto root = suiteRoot())
        return *root / "sys" / "class" / "bluetooth";
    return "/sys/class/bluetooth";
}

namespace {

// Tries "<prefix (3 chars at most)><hex>.tmp" names in folder until claim
// takes one (true) or fails for another reason than the name being taken.
template<class Claim>
fs::path claimTempName(const fs::path& folder, std::string_view prefix, Claim claim)
{
    // The random start makes it unlikely that two processes try the same names; the atomic step
    // gives threads different numbers.
    static std::atomic<unsigned> counter{std::random_device{}()};
    const std::string head(prefix.substr(0, 3));
    for (int attempt = 0; attempt < 0x10000; ++attempt) {
        // Masking to 16 bits leaves at most four hex digits. Counter 0x1002F with prefix "TMxyz"
        // gives "TMx2F.tmp".
        char unique[8];
        std::snprintf(unique, sizeof unique, "%X", counter.fetch_add(1) & 0xFFFF);
        fs::path candidate = folder / (head + unique + ".tmp");
        if (claim(candidate))
            return candidate;
        // claim must leave errno as its failed system call set it, since only EEXIST leads to
        // another try.
        if (errno != EEXIST)
            return {};
    }
    return {};
}

} // namespace

MadeTempFile makeTempFile(const fs::path& folder, std::string_view prefix)
{
    UniqueFd fd;
    fs::path path = claimTempName(folder, prefix, [&](const fs::path& candidate) {
        // With O_CREAT, O_EXCL refuses any existing name, links included, with EEXIST, which sends
        // claimTempName on to the next name.
        fd.reset(::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        return fd.valid();
    });
    if (path.empty())
        return {};
    return {std::move(path), std::move(fd)};
}

namespace {

// Linking an unnamed file by its descriptor goes through /proc (linkat with
// AT_EMPTY_PATH needs a capability); without /proc the file stays named.
bool canLinkUnnamed()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

} // namespace

PendingFile::PendingFile(const fs::path& folder, std::string_view prefix, Kind kind)
    : m_folder(folder)
    , m_prefix(prefix)
{
    if (kind == Kind::Unnamed && canLinkUnnamed()) {
        // O_EXCL is left out on purpose: with O_TMPFILE it would forbid linking the file to a name
        // later.
        m_fd.reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (m_fd)
            return;
    }
    // If this fails too, m_fd stays empty and the object tests false.
    MadeTempFile temp = makeTempFile(folder, prefix);
    m_temp = std::move(temp.path);
    m_fd = std::move(temp.fd);
}

PendingFile::~PendingFile()
{
    // For an unnamed file, closing the last descriptor is what frees it; only a file that still
    // has a temp name needs the unlink.
    m_fd.reset();
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
}

bool PendingFile::setModified(std::int64_t seconds)
{
    // The first entry is the access time, which UTIME_OMIT leaves alone.
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), 0}};
    return ::futimens(m_fd.get(), times) == 0;
}

bool PendingFile::setMode(fs::perms mode)
{
    return ::fchmod(m_fd.get(), static_cast<mode_t>(mode)) == 0;
}

bool PendingFile::publishAs(const fs::path& target)
{
    // A second call ends here too, because the first one closed the descriptor.
    if (!m_fd)
        return false;
    if (m_temp.empty()) {
        // This /proc entry is itself a link, so AT_SYMLINK_FOLLOW is needed to link the open file
        // rather than the entry. It works only while m_fd is open, which is why the descriptor is
        // closed after the last linkat.
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd.get());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_fd.reset();
            return true;
        }
        if (errno != EEXIST) {
            m_fd.reset();
            return false;
        }
        // Something has the name: take a temp name and rename over it, so the
        // old file is replaced in one step.
        m_temp = claimTempName(m_folder, m_prefix, [&](const fs::path& candidate) {
            return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0;
        });
        if (m_temp.empty()) {
            m_fd.reset();
            return false;
        }
    }
    m_fd.reset();
    if (::rename(m_temp.c_str(), target.c_str()) != 0)
        return false; // the destructor removes the temp file
    // The temp name is gone after the rename; forgetting it keeps the destructor from unlinking a
    // name that another process may since have taken.
    m_temp.clear();
    return true;
}

fs::path makeTempFolder(const fs::path& folder, std::string_view prefix)
{
    // The prefix is used whole here, not cut to three characters. mkdtemp writes the chosen name
    // over the X's, so pattern must be a modifiable string.
    std::string pattern = (folder / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return {};
    return fs::path(pattern);
}

bool writeAll(int fd, const void* bytes, std::size_t size)
{
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(fd, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write may take only part: 100 of 300 bytes leaves 200 for the next round. Zero counts
        // as failure, as retrying it could loop forever.
        if (written <= 0)
            return false;
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool renameNoReplace(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS say that the file system or the kernel lacks the flag. Any other error,
    // EEXIST among them, is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st
    { };
    // Only a clear ENOENT lets the rename go on; if lstat fails otherwise, the name may be taken.
    if (::lstat(to.c_str(), &st) == 0 || errno != ENOENT)
        return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool copyToNewFile(const fs::path& from, const fs::path& to, std::error_code& error)
{
    error.clear();
    // The temp file sits in the target's folder so that the final rename stays within one file
    // system.
    MadeTempFile temp = makeTempFile(to.parent_path(), "cp");
    if (!temp) {
        error.assign(errno, std::generic_category());
        return false;
    }
    bool done = copyFileInto(from, temp.fd.get());
    // Saved before the close, which may change errno.
    int failure = errno;
    temp.fd.reset();
    if (done) {
        done = renameNoReplace(temp.path, to);
        failure = errno;
    }
    if (done)
        return true;
    std::error_code ignored;
    fs::remove(temp.path, ignored);
    // A taken name is reported ahead of any other failure, and symlink_status lets a dangling link
    // count as taken.
    if (fs::exists(fs::symlink_status(to, ignored)))
        error = std::make_error_code(std::errc::file_exists);
    else
        error.assign(failure != 0 ? failure : EIO, std::generic_category());
    return false;
}

bool copyFileInto(const fs::path& source, int fd)
{
    // Refused before any wait: a pipe named there would hold the open until
    // a writer came.
    const UniqueFd from = openRegularFileForReading(source);
    if (!from)
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(from.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        // End of file, so an empty source succeeds with nothing written.
        if (got == 0)
            return true;
        if (!writeAll(fd, buffer, static_cast<std::size_t>(got)))
            return false;
    }
}

bool isSuiteTempFile(const fs::path& file)
{
    struct stat st
    { };
    if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid())
        return false;
    std::error_code ec;
    // Both folders are resolved, so different spellings of one folder compare equal. Only the
    // parent is resolved: the file itself was already refused if it is a link.
    const fs::path parent = fs::canonical(file.parent_path(), ec);
    if (ec || parent != fs::canonical(tempFolder(), ec) || ec)
        return false;
    const std::string name = file.filename().string();
    for (auto prefix : kSuiteTempPrefixes) {
        if (name.starts_with(prefix))
            return true;
    }
    return false;
}

std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path)
{
    struct stat status
    { };
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    // Inode numbers are unique only within one file system, so the device belongs to the identity.
    return FileIdentity{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
}

} // namespace compat
