// Where the suite keeps its files and names its objects. VERDIGO_ROOT, when
// set, relocates all of it (temp folder, XDG folders, registry store, object
// namespace) under one folder, so tests never touch the real user's state.
// Any thread; the environment is read on every call.
#pragma once

#include "compat/win/UniqueFd.h"
#include "verdigowin_export.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace compat {

enum class UserFolder { Documents, Music, Videos, Pictures, Home, Desktop, Downloads };

VERDIGOWIN_EXPORT std::optional<std::filesystem::path> suiteRoot();
// Points VERDIGO_ROOT elsewhere for this process (null: unsets it) and moves
// rootGeneration() on, so state resolved under the old root is resolved again.
VERDIGOWIN_EXPORT void setSuiteRoot(const char* root);
// Changes with each setSuiteRoot; what depends on the root may be cached per value.
VERDIGOWIN_EXPORT unsigned rootGeneration();

// The suite's private temp folder, created on demand: <root>/tmp, else
// "verdigo/tmp" in the user's cache folder. A folder there that is a link,
// not the user's, or writable by group or others stops the program with a
// message that names it and says what to do (another user could plant files
// in it); one of the user's that others may only read is closed to 0700.
VERDIGOWIN_EXPORT std::filesystem::path tempFolder();

// $XDG_DATA_HOME/Veltrax/Verdigo: application data. Not created.
VERDIGOWIN_EXPORT std::filesystem::path dataFolder();

// $XDG_CONFIG_HOME/Veltrax/Verdigo: the registry store lives here. Created 0700.
VERDIGOWIN_EXPORT std::filesystem::path configFolder();

// Per-user folder for named kernel objects and local sockets: <root>/run,
// else $XDG_RUNTIME_DIR/verdigo, else "verdigo/run" in the user's cache
// folder. Checked and stopped on as tempFolder() is.
VERDIGOWIN_EXPORT std::filesystem::path runtimeFolder();

// Why folder cannot be trusted as a private folder of user, from what lstat
// says of it and of its parent; empty when it can. The folder must be a real
// folder (not a link) of the user that neither group nor others may write;
// its parent must be the user's or root's and, when group or others may
// write it, sticky.
VERDIGOWIN_EXPORT std::string privateFolderProblem(
    const std::filesystem::path& folder, const struct stat& self, const struct stat& parent, uid_t user);

// Makes the missing folders of folder (0700), checks it as above and sets
// its mode to 0700; the reason when it fails.
VERDIGOWIN_EXPORT std::optional<std::string> checkPrivateFolder(const std::filesystem::path& folder);

// Under VERDIGO_ROOT, points the XDG folders the libraries under the suite
// write to (Qt's settings of its file dialog, GStreamer's and the font
// caches) into the root too: XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME
// and XDG_STATE_HOME become <root>/config, cache, data and state, made 0700.
// Nothing without a root. Changes the environment: call first thing in
// main, before any thread starts; the programs it starts inherit it.
VERDIGOWIN_EXPORT void keepLibraryFoldersUnderRoot();

// The user's home and XDG folders. Under VERDIGO_ROOT every one of them is
// the root's: Home is <root>/home, the others <root>/home/<name>. Not created.
VERDIGOWIN_EXPORT std::filesystem::path userFolder(UserFolder which);

// Where the installer puts the suite: <root>/opt/Verdigo under VERDIGO_ROOT,
// else ~/.local/opt/Verdigo. Not created.
VERDIGOWIN_EXPORT std::filesystem::path installPrefix();
// Where udev rules are installed: <root>/udev/rules.d under VERDIGO_ROOT (so
// tests and trial installs need no root rights), else /etc/udev/rules.d.
VERDIGOWIN_EXPORT std::filesystem::path udevRulesFolder();
// Where the kernel lists the Bluetooth adapters BlueZ serves (one entry each):
// <root>/sys/class/bluetooth under VERDIGO_ROOT, else /sys/class/bluetooth.
VERDIGOWIN_EXPORT std::filesystem::path bluetoothAdaptersFolder();

// A temp file just made, with the descriptor its exclusive create returned:
// write through fd, never by reopening path (which another process could
// have replaced meanwhile).
struct MadeTempFile
{
    std::filesystem::path path;
    UniqueFd fd;

    bool valid() const { return fd.valid(); }
    explicit operator bool() const { return valid(); }
};

// GetTempFileName: a new empty file "<prefix (3 chars at most)><hex>.tmp" in
// folder, created exclusively with mode 0600 and opened for reading and
// writing. Empty path and no descriptor on failure.
VERDIGOWIN_EXPORT MadeTempFile makeTempFile(const std::filesystem::path& folder, std::string_view prefix);

// A file written whole before anyone sees it under its name. Where the file
// system can, it has no name at all until published (O_TMPFILE), so a writer
// that stops leaves nothing behind and a new name costs one folder change;
// elsewhere it is a temp file as makeTempFile makes. Dropped unpublished, it
// leaves nothing.
class VERDIGOWIN_EXPORT PendingFile
{
public:
    enum class Kind { Unnamed, Named };

    PendingFile() = default;
    // Unnamed falls back to Named where the folder's file system lacks it.
    PendingFile(const std::filesystem::path& folder, std::string_view prefix, Kind kind = Kind::Unnamed);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    explicit operator bool() const { return m_fd.valid(); }
    int fd() const { return m_fd.get(); }
    bool named() const { return !m_temp.empty(); }

    // The file's modification time (seconds since 1970) and mode, set through
    // the descriptor before it is published.
    bool setModified(std::int64_t seconds);
    bool setMode(std::filesystem::perms mode);

    // Gives the file the name target (in the same folder), replacing a file
    // there. The descriptor is closed either way; false leaves target as it
    // was and no file behind.
    bool publishAs(const std::filesystem::path& target);

private:
    std::filesystem::path m_folder;
    std::string m_prefix;
    std::filesystem::path m_temp;
    UniqueFd m_fd;
};

// A new folder "<prefix>XXXXXX" in folder, made by mkdtemp (mode 0700, a
// name no one else holds); empty on failure.
VERDIGOWIN_EXPORT std::filesystem::path makeTempFolder(const std::filesystem::path& folder, std::string_view prefix);

// Writes all of bytes through fd; false on any short or failed write.
VERDIGOWIN_EXPORT bool writeAll(int fd, const void* bytes, std::size_t size);

// Which file a path leads to now (links followed): equal identities are one
// file. Empty when nothing is there.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
VERDIGOWIN_EXPORT std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);
// Renames from to to unless something (a dangling link included) has that
// name: renameat2 with RENAME_NOREPLACE; on a file system without it, a
// check just before the rename.
VERDIGOWIN_EXPORT bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
// Appends the bytes of the regular file source to fd; false when any is missing.
VERDIGOWIN_EXPORT bool copyFileInto(const std::filesystem::path& source, int fd);
// Copies from into a temporary file beside to and gives it the name only when
// whole, never over something there: a failed copy leaves nothing behind.
// error is file_exists when to was taken, else why the copy failed.
VERDIGOWIN_EXPORT bool copyToNewFile(
    const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);

// True for a regular file (not a link) directly inside tempFolder() whose name
// begins with one of the suite's temp prefixes. Paths handed between processes
// are honoured only when this holds.
VERDIGOWIN_EXPORT bool isSuiteTempFile(const std::filesystem::path& file);

// Creates folder (and parents) and makes sure it is a real folder of ours with
// mode 0700. False when it is a link, another user's, or cannot be made.
VERDIGOWIN_EXPORT bool ensurePrivateFolder(const std::filesystem::path& folder);

// Every file and folder the process makes from now on is the user's alone
// (umask 077), whatever umask it was started with. For a program's main.
VERDIGOWIN_EXPORT void usePrivateFileModes();

} // namespace compat
