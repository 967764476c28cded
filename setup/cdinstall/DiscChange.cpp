/*
 * Hands an installation over to another disc through two processes linked by a folder. The parent
 * fills a new folder with its program, the libraries, the INI files and an information file, then
 * starts the copy. The copy reads that information from its own folder, waits for the parent to
 * end, restores the choice from its arguments and asks for the disc. Each confirmed prompt
 * searches the calling program's folder and then the mounted volumes for the tag file. Cancelling
 * or giving up leads back to the calling program when its path is known.
 */
#include "setup/cdinstall/DiscChange.h"

#include "compat/win/MessageBoxHook.h"
#include "compat/win/Process.h"
#include "setup/cdinstall/InstallLog.h"
#include "setup/cdinstall/InstallStart.h"
#include "setup/cdinstall/InstallTasks.h"
#include "setup/cdinstall/InstallTexts.h"
#include "setup/cdinstall/SystemChecks.h"
#include "setup/cdinstall/shared/CRegistryKey.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace setup {

namespace fs = std::filesystem;

namespace {

std::mutex g_volumeLock;
// Empty means that the mount table is read instead. g_volumeLock is held both to replace the
// source and to call it.
VolumeSource g_volumes;

// The shared libraries beside the program: a distribution carries the ones
// its programs run on, and the copy must find them beside itself.
StringList librariesIn(const fs::path& folder)
{
    StringList found;
    std::error_code error;
    // A folder that cannot be opened yields no entries, so the list stays empty. The ".so" may
    // stand anywhere in the name, which lets versioned names such as "libx.so.1" through.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

bool copyInto(const std::string& file, const fs::path& folder)
{
    std::error_code error;
    fs::copy_file(file, folder / fs::path(file).filename(), fs::copy_options::overwrite_existing, error);
    return !error;
}

void startDetached(const StringList& command)
{
    LogMessage("[DiscChange] Start: %s\n", CommandText(command).c_str());
    // No waiting here: the started copy waits for this process to end, so waiting for it in turn
    // would hold both up.
    RunAndWait(command, 0);
}

// A tag names a file inside the disc: no way out of it.
bool tagPresentIn(const std::string& folder, const std::string& tag)
{
    if (tag.empty() || tag.front() == '/')
        return false;
    // Whole path parts are compared: "a/../b" is refused, while "a..b" passes.
    for (const fs::path& part : fs::path(tag)) {
        if (part == "..")
            return false;
    }
    return FileExists(GetFullPathIn(tag.c_str(), folder.c_str()));
}

bool processWithImage(long pid, const std::string& image)
{
    // Numbers 0 and 1 stand for no process and for init. Comparing the path guards against a
    // process number that another program has taken over.
    return pid > 1 && !image.empty() && GetProcessImagePath(pid) == image;
}

} // namespace

void SetVolumeSource(VolumeSource source)
{
    std::lock_guard lock(g_volumeLock);
    g_volumes = std::move(source);
}

StringList MountedVolumes()
{
    {
        // The source runs with the lock held, so it must not call SetVolumeSource or
        // MountedVolumes itself: a std::mutex cannot be taken twice by one thread.
        std::lock_guard lock(g_volumeLock);
        if (g_volumes)
            return g_volumes();
    }
    StringList volumes;
    std::ifstream mounts("/proc/self/mounts");
    for (std::string line; std::getline(mounts, line);) {
        StringList fields;
        // A line such as "/dev/sr0 /media/disc iso9660 ro 0 0" has the mount point as its second
        // field.
        SplitText(line.c_str(), &fields, " ", false);
        if (fields.size() < 2)
            continue;
        const std::string& point = fields[1];
        // Removable media and the user's mounts; the system's own are no discs.
        if (point.rfind("/media/", 0) == 0 || point.rfind("/run/media/", 0) == 0 || point.rfind("/mnt", 0) == 0)
            volumes.push_back(point);
    }
    return volumes;
}

bool PromptChangeDisc(const CInstallConfig& config, int discIndex, const std::string& program)
{
    if (discIndex < 0 || std::size_t(discIndex) >= config.discs.size())
        return false;
    const std::string made = MakeTempFileName("vxt");
    // The file's name becomes the folder's: one of the installer's own.
    const std::string folder = made;
    std::error_code error;
    // The temporary file must go first, since no directory can take the path of an existing file.
    // create_directory also gives false for a folder already there, so the copy goes into one made
    // by this call.
    if (!made.empty())
        fs::remove(made, error);
    if (folder.empty() || !fs::create_directory(folder, error)) {
        LogMessage("[PromptChangeDisc] Failed to create directory \"%s\"\n", folder.c_str());
        return false;
    }
    fs::permissions(folder, fs::perms::owner_all, error);
    bool copied = copyInto(program, folder);
    // A missing INI file is passed over, but a failed copy of an existing one clears the flag.
    // copyInto stands to the left of && so that the remaining files are still tried after a
    // failure.
    for (const std::string& file : {config.installFile, config.stringsFile, config.modelsFile}) {
        if (FileExists(file))
            copied = copyInto(file, folder) && copied;
    }
    for (const std::string& library : librariesIn(fs::path(program).parent_path()))
        copied = copyInto(library, folder) && copied;
    const DISC_INFO& disc = config.discs[std::size_t(discIndex)];
    WriteTextFile(folder + "/" + kDiscInfoFile,
        FormatText("[*]\nCalling EXE = %s\nCalling PID = %u\nTag = %s\nPrompt = %s\n", program.c_str(),
            unsigned(::getpid()), disc.tag.c_str(), disc.prompt.c_str()),
        "w");
    const std::string copy = folder + "/" + fs::path(program).filename().string();
    if (!copied || !IsExecutableFile(copy)) {
        LogMessage("[PromptChangeDisc] \"%s\" is not executable\n", copy.c_str());
        return false;
    }
    // SelectedInterface is not const although it changes nothing, hence the cast. Without a choice
    // the number passed on is -1, a value SelectFromArguments does not act on.
    const INTERFACE_INFO* chosen = const_cast<CInstallConfig&>(config).SelectedInterface();
    startDetached({copy, "-c", config.selectedHandsetKey, std::to_string(chosen ? chosen->number : -1)});
    return true;
}

int RunDiscChangeChild(CInstallConfig& config, const DiscChangeOptions& options)
{
    ShowWaitCursor(true);
    const std::string ownFolder = FolderOf(options.program);
    CRegistryKey(kMachineRoot, kCdInstallKey).WriteText("", "TempDir", ownFolder.c_str());

    const IniFile info(ownFolder + "/" + kDiscInfoFile);
    const std::string callingExe = info.GetString(kDiscInfoSection, "Calling EXE", "");
    const long callingPid = ToInt(info.GetString(kDiscInfoSection, "Calling PID", "0"));
    // The parent that started us may have ended already and left us to init:
    // the process is the parent only while it still runs the calling program.
    long parentPid = GetParentProcessId();
    // When neither the parent nor the recorded process matches, 0 is left and the wait below is
    // skipped.
    if (!processWithImage(parentPid, callingExe))
        parentPid = processWithImage(callingPid, callingExe) ? callingPid : 0;
    const std::string parentPath = callingExe;
    StringList fallback;
    if (!parentPath.empty())
        fallback = {parentPath};
    const std::string fatal = FillText(LookupText("IDS_MSG_FATAL_ERROR", 301), {LookupText("IDS_APPNAME", 200)});
    // Captures by reference, so it uses what fallback holds at the time of the call: the bare
    // calling program, or nothing, and then the error message is shown.
    auto giveUp = [&] {
        ShowWaitCursor(false);
        if (!fallback.empty())
            startDetached(fallback);
        else
            InstallMessage(fatal, box::MB_ICONERROR | box::MB_OK);
        return 0;
    };

    if (parentPid > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.parentWaitMs);
        while (compat::processRuns(DWORD(parentPid)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The loop ends on either condition, so this tells a finished parent from a timeout, by
        // default after 300000 ms or five minutes.
        if (compat::processRuns(DWORD(parentPid)))
            return giveUp();
    }

    config.SelectFromArguments();
    const std::string tag = info.GetString(kDiscInfoSection, "Tag", "");
    const std::string prompt = info.GetString(kDiscInfoSection, "Prompt", "");
    const INTERFACE_INFO* chosen = config.SelectedInterface();
    if (!config.SelectedHandset() || !chosen || parentPath.empty())
        return giveUp();
    const std::string key = config.selectedHandsetKey;
    const std::string number = std::to_string(chosen->number);
    // From here the way back carries the handset and interface, so a cancelled prompt does not
    // lose the choice.
    fallback = {parentPath, "-s", key, number};
    const std::string message = FillText(LookupText("IDS_MSG_INSERT_DISC", 319), {prompt});
    ShowWaitCursor(false);
    for (;;) {
        compat::beep(0, 0);
        if (InstallMessage(message, box::MB_OKCANCEL) != box::IDOK)
            break;
        StringList places{FolderOf(parentPath)};
        for (const std::string& volume : MountedVolumes())
            places.push_back(volume);
        // The original folder comes first. A place that has the tag but no executable installer of
        // the same file name is passed over, and if no place fits the prompt appears again.
        for (const std::string& place : places) {
            if (!tagPresentIn(place, tag))
                continue;
            const std::string installer = place + "/" + fs::path(parentPath).filename().string();
            if (IsExecutableFile(installer)) {
                startDetached({installer, key, number});
                return 0;
            }
        }
    }
    startDetached(fallback);
    return 0;
}

} // namespace setup
