/*
 * Does the work of the custom actions: detecting a running suite, recording the language, putting
 * that language's help files in place and cleaning up on uninstall. Input comes from the session,
 * and in a repair the language comes from the registry. The two language actions share
 * chooseLanguage() and report success even when there is no language to apply. File work goes only
 * into real folders and treats a link as a link, so it does not reach through one to other places.
 * The running check can be replaced by a probe, which a mutex guards.
 */
#include "setup/customactions/core/TidewellActions.h"

#include "compat/commonry/Autostart.h"
#include "compat/win/NamedMutex.h"
#include "compat/win/TextCodec.h"
#include "setup/cdinstall/shared/CRegistryKey.h"
#include "setup/cdinstall/shared/SetupHelpers.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tidewell {

namespace fs = std::filesystem;

namespace {

// Guards g_probe. An empty probe means that the process list is searched.
std::mutex g_probeMutex;
std::function<bool()> g_probe;

// The programs of the suite whose running keeps its files in use.
constexpr const char* kSuitePrograms[] = {"Dashlet", "Keystone", "Veyor"};

// The VERDIGO_ROOT a process runs under ("" for none): a suite under another
// root is another installation, whose files ours never touch.
std::string rootOf(const std::string& pid)
{
    std::ifstream environment("/proc/" + pid + "/environ", std::ios::binary);
    for (std::string entry; std::getline(environment, entry, '\0');) {
        if (entry.rfind("VERDIGO_ROOT=", 0) == 0)
            return entry.substr(13);
    }
    return {};
}

bool suiteProcessRuns()
{
    const char* ownRoot = std::getenv("VERDIGO_ROOT");
    const std::string root = ownRoot ? ownRoot : "";
    const uid_t me = ::getuid();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        // Only the folders of /proc whose names are all digits stand for processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat info;
        // Processes of other users are passed over, as is one that ended since the folder was
        // read.
        if (::stat(("/proc/" + name).c_str(), &info) != 0 || info.st_uid != me)
            continue;
        char path[PATH_MAX];
        // readlink adds no terminator, so the text is built from the returned length.
        const ssize_t length = ::readlink(("/proc/" + name + "/exe").c_str(), path, sizeof path - 1);
        if (length <= 0)
            continue;
        std::string image(path, std::size_t(length));
        // Linux adds this to the link when the program file was removed or replaced while running.
        // "/opt/Veyor (deleted)" becomes "/opt/Veyor" and is still recognised.
        const std::string deleted = " (deleted)";
        if (image.size() > deleted.size() && image.compare(image.size() - deleted.size(), deleted.size(), deleted) == 0)
            image.resize(image.size() - deleted.size());
        for (const char* program : kSuitePrograms) {
            if (fs::path(image).filename() == program && rootOf(name) == root)
                found = true;
        }
        if (found)
            break;
    }
    ::closedir(proc);
    return found;
}

bool suiteRuns()
{
    std::function<bool()> probe;
    {
        // The probe is copied under the lock and called after it is released, so a slow probe
        // holds up nobody and one that sets a new probe does not deadlock.
        std::lock_guard lock(g_probeMutex);
        probe = g_probe;
    }
    return probe ? probe() : suiteProcessRuns();
}

// The language of an install from its property; of a repair from the key.
bool chooseLanguage(InstallerSession& session, const char* key, std::string& language)
{
    std::string mode;
    session.GetProperty("InstallMode", mode);
    // The property was read into 256 bytes.
    if (mode.size() > 255)
        mode.resize(255);
    Trace(mode + "\n");
    // Only a mode starting with R counts as a repair. An unset or unreadable mode is empty and is
    // handled as an install.
    if (mode.empty() || mode[0] != 'R') {
        if (!session.GetProperty("LANGUAGE", language) || language.empty())
            return false;
        return true;
    }
    setup::CRegistryKey registry(HKEY_CURRENT_USER, key);
    if (!registry.Open("", false, KEY_ALL_ACCESS))
        return false;
    language = registry.ReadText("", "LANGUAGE", "");
    return !language.empty();
}

bool isRealFolder(const fs::path& path)
{
    // lstat looks at the entry itself, so a link to a folder does not count as a folder.
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool hasWildcard(const std::string& text)
{
    return text.find_first_of("*?[") != std::string::npos;
}

// Copies source over target; a link at target is replaced, never followed.
void copyOver(const fs::path& source, const fs::path& target)
{
    struct stat info;
    // A link is removed first because the copy would otherwise write into the file it points to. A
    // read-only file is made writable for its owner, and anything else, such as a folder, is left
    // alone. With nothing at the target the copy simply creates it.
    if (::lstat(target.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode))
            ::unlink(target.c_str());
        else if (S_ISREG(info.st_mode))
            ::chmod(target.c_str(), info.st_mode | S_IWUSR);
        else
            return;
    }
    std::error_code error;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
    // A failed copy is traced and not thrown, so the remaining files still get their turn.
    if (error)
        Trace("Cannot copy " + source.string() + " to " + target.string() + ": " + error.message() + "\n");
}

} // namespace

void Trace(const std::string& text)
{
    std::fputs(text.c_str(), stderr);
}

void SetSuiteRunningProbe(std::function<bool()> probe)
{
    std::lock_guard lock(g_probeMutex);
    g_probe = std::move(probe);
}

unsigned CheckProgramRunning(InstallerSession& session)
{
    // Opens the object without creating it, so the check cannot make the suite look as if it were
    // running. The processes are searched only when the object is missing.
    const compat::NamedMutex object = compat::NamedMutex::openExisting(compat::utf8ToUtf16(kRunningObjectName));
    const bool running = object.isValid() || suiteRuns();
    return session.SetProperty("IsProgramRunning", running ? "1" : "0") ? kSuccess : kFunctionFailed;
}

unsigned SetRegLang(InstallerSession& session)
{
    Trace(">>> SetRegLang\n");
    std::string language;
    // Without a language the stored value stays as it was, and the action still succeeds.
    if (chooseLanguage(session, kSuiteGuiKey, language)) {
        setup::CRegistryKey registry(HKEY_CURRENT_USER, kSuiteGuiKey);
        registry.WriteText("", "LANGUAGE", language.c_str());
    }
    Trace("<<< SetRegLang\n");
    return kSuccess;
}

unsigned TuneLanguage(InstallerSession& session)
{
    Trace(">>> TuneLanguage\n");
    std::string language;
    if (chooseLanguage(session, kTuneLanguageKey, language)) {
        Trace(language + "\n");
        std::string folder;
        if (session.GetTargetPath("TLDIR", folder)) {
            Trace(folder + "\n");
            InstallLanguageHelpFile(folder, language, "*.chm", false);
        }
    }
    Trace("<<< TuneLanguage\n");
    return kSuccess;
}

// Copies each file whose name carries the language to the same name without it. "Chinese
// (Simplified)" gives the tag "Chinese_Simplified", so "Guide_Chinese_Simplified.chm" is copied to
// "Guide.chm" in the same folder. The original stays.
void InstallLanguageHelpFile(
    const std::string& folder, const std::string& language, const std::string& pattern, bool descend)
{
    std::string tag;
    for (char c : language) {
        if (c == '(' || c == ')')
            continue;
        tag += c == ' ' ? '_' : c;
    }
    if (tag.empty() || !isRealFolder(folder))
        return;
    std::error_code error;
    // The names are collected before anything is copied, because the copies add entries to the
    // folder being read.
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const fs::file_status status = entry.symlink_status(error);
        if (fs::is_directory(status))
            folders.push_back(entry.path());
        else if (fs::is_regular_file(status) && ::fnmatch(pattern.c_str(), entry.path().filename().c_str(), 0) == 0)
            files.push_back(entry.path());
    }
    if (descend) {
        for (const fs::path& sub : folders)
            InstallLanguageHelpFile(sub.string(), language, pattern, descend);
    }
    for (const fs::path& file : files) {
        // The tag is looked for in the file's own name, so the target stays
        // beside it whatever the folders are called.
        const std::string name = file.filename().string();
        const auto at = name.find(tag);
        // The character before the tag is dropped as its separator, so a tag at the very start is
        // skipped. In the example the tag is found at 6, and the first 5 characters, "Guide", are
        // kept.
        if (at == std::string::npos || at == 0)
            continue;
        const std::string target = name.substr(0, at - 1) + name.substr(at + tag.size());
        copyOver(file, file.parent_path() / target);
    }
}

// Returns false only for a refused pattern. A pattern that matches nothing, or a file that cannot
// be deleted, still gives true.
bool RemoveMatchingFiles(const std::string& installFolder, const std::string& pattern)
{
    const fs::path piece(pattern);
    // An absolute pattern would replace the install folder when joined to it, so it is refused at
    // once.
    bool refused = piece.empty() || piece.is_absolute();
    fs::path folder(installFolder);
    std::vector<std::string> parts;
    for (const fs::path& part : piece)
        parts.push_back(part.string());
    // Each folder part must be a plain name of a real folder: no "..", no
    // wildcard, no link.
    for (std::size_t i = 0; !refused && i + 1 < parts.size(); ++i) {
        if (parts[i].empty() || parts[i] == "." || parts[i] == ".." || hasWildcard(parts[i]))
            refused = true;
        else
            folder /= parts[i];
        if (!refused && !isRealFolder(folder))
            refused = true;
    }
    const std::string last = parts.empty() ? std::string() : parts.back();
    if (!refused && (last.empty() || last == "." || last == ".."))
        refused = true;
    if (refused) {
        Trace("REMOVE_FILES pattern refused: " + pattern + "\n");
        return false;
    }
    std::error_code error;
    // Matches are listed first and deleted afterwards, so the folder does not change while it is
    // being read.
    std::vector<fs::path> matches;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (::fnmatch(last.c_str(), name.c_str(), 0) != 0)
            continue;
        // Folders stay; a link goes as a link.
        if (!fs::is_directory(entry.symlink_status(error)))
            matches.push_back(entry.path());
    }
    for (const fs::path& match : matches) {
        const bool deleted = ::unlink(match.c_str()) == 0;
        Trace("Delete " + match.string() + (deleted ? " [OK]\n" : " [Failed]\n"));
    }
    return true;
}

unsigned OnUninstall(InstallerSession& session)
{
    std::string target;
    if (!session.GetTargetPath("TLDIR", target))
        return 1;
    // A trailing slash would survive the normalising below as an empty last part. A lone "/" is
    // kept, and the root test then refuses it.
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    // Everything below is deleted relative to this folder: it must be one.
    const fs::path folder = fs::path(target).lexically_normal();
    if (!folder.is_absolute() || folder == folder.root_path() || !isRealFolder(folder)) {
        Trace("OnUninstall: no install folder: " + target + "\n");
        return 1;
    }
    const std::string installFolder = folder.string();

    // An autostart entry that starts a program of this folder goes with it.
    const std::string command = setup::UpperAscii(commonry::AutostartCommandLine());
    // The added slash keeps "/opt/suite" from matching a program in "/opt/suite2". Both sides are
    // in upper case, so ASCII case makes no difference.
    if (command.find(setup::UpperAscii(installFolder + "/")) != std::string::npos)
        commonry::SetAutostart(false, installFolder);

    setup::StringList pieces;
    // Spaces separate patterns just as line ends and tabs do, so a single pattern cannot contain
    // one.
    setup::SplitText(session.PropertyTableValue("REMOVE_FILES").c_str(), &pieces, "\r\n \t", false);
    for (const std::string& piece : pieces) {
        const std::string pattern = setup::TrimWhite(piece);
        // The result is not used: a refused pattern is traced and the others are still carried
        // out.
        if (!pattern.empty())
            RemoveMatchingFiles(installFolder, pattern);
    }
    return kSuccess;
}

std::string ComposeSetupCommandLine(const std::string& path)
{
    const std::string folder = setup::FolderOf(path);
    const bool cab = setup::FileExists(setup::GetFullPathIn("Help.cab", folder.c_str()));
    const bool download = setup::FileExists(setup::GetFullPathIn("DOWNLOAD", folder.c_str()));
    // The extra argument is left out only when Help.cab lies beside the setup program and DOWNLOAD
    // does not. If both are there, or neither, the result is "DOWNLOAD=1".
    return cab && !download ? std::string() : std::string("DOWNLOAD=1");
}

} // namespace tidewell
