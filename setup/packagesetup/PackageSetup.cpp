/*
 * Installs or removes one package as a single command line asks. RunPackageSetup parses the
 * request, loads the package's properties into a session, stops if the suite runs, and passes on
 * to install() or uninstall(). install() reads the whole archive before it changes anything,
 * removes an earlier copy, writes the entries and desktop files, and records their paths under the
 * product code. removeProduct() works from that record alone, so it serves uninstalling, replacing
 * and undoing a failed installation alike. The session also carries the install folder and the
 * settings to the custom actions.
 */
#include "setup/packagesetup/PackageSetup.h"

#include "compat/commonry/Autostart.h"
#include "compat/win/AtomicFile.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "modules/MediaShelf/online/LinkRegistration.h"
#include "modules/Zipkit/ZipReader.h"
#include "setup/cdinstall/IniFile.h"
#include "setup/cdinstall/PackageQueries.h"
#include "setup/cdinstall/shared/CRegistryKey.h"
#include "setup/customactions/MapSession.h"
#include "setup/customactions/core/TidewellActions.h"

#include <cstdio>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

namespace fs = std::filesystem;

namespace {

// The suite's link schemes, whose links the installed panel takes.
constexpr mediashelf::LinkScheme kPackageLinkSchemes[] = {
    {"vxvd-music", "verdigo-music-link.desktop", "Verdigo music link",
        "Downloads music from a provider's page into the Verdigo music library"},
    {"vxvd-video", "verdigo-video-link.desktop", "Verdigo video link",
        "Downloads a video from a provider's page into the Verdigo video library"},
};

// The largest entry the package may hold; the suite's largest library is far below.
constexpr std::uint64_t kMaxEntrySize = std::uint64_t(1) << 31;

void report(const std::string& text)
{
    std::fprintf(stderr, "verdigo-package-setup: %s\n", text.c_str());
}

// The install folder is the one target ("TLDIR") the package's actions ask for.
using PackageSession = tidewell::MapSession;

// The parsed command line. The properties keep their order, so when a name is given twice the
// later value wins as they are applied.
struct Request
{
    bool uninstall = false;
    bool reinstall = false;
    std::string package;
    std::vector<std::pair<std::string, std::string>> properties;
};

// Switches are matched without regard to case. Anything unknown makes the whole line invalid, and
// so does a trailing /s or /o without its value or a line that names no package. The mode after /q
// is one free character: /qf and /qb pass, a bare /q does not.
bool parse(const StringList& arguments, Request& request)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (EqualNoCase(argument, "/x")) {
            request.uninstall = true;
        } else if (EqualNoCase(argument, "/r")) {
            // The files are handled the same way with or without this flag; it only makes the
            // session's InstallMode "Repair".
            request.reinstall = true;
        } else if (argument.size() == 3 && EqualNoCase(argument.substr(0, 2), "/q")) {
            // No windows of its own: every UI mode runs quietly.
        } else if (EqualNoCase(argument, "/s") && i + 1 < arguments.size()) {
            request.package = arguments[++i];
        } else if (EqualNoCase(argument, "/o") && i + 1 < arguments.size()) {
            const std::string& pair = arguments[++i];
            // The split is at the first equals sign: "A=B=C" gives the name A and the value "B=C",
            // "A=" gives an empty value, and "=x" is refused.
            const auto equals = pair.find('=');
            if (equals == std::string::npos || equals == 0)
                return false;
            request.properties.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        } else {
            return false;
        }
    }
    return !request.package.empty();
}

// A name of the archive is a relative path of plain names.
bool safeEntryName(const std::string& name)
{
    // An absolute name must not pass, because joining it to the install folder with the path
    // operator / would drop the folder and keep only the name.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos)
        return false;
    // A line feed in a name would also break the product record, which keeps one path per line.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    // Whole path parts are compared, so "a/../b" is refused while "a..b" is a valid name.
    for (const fs::path& part : fs::path(name)) {
        if (part == ".." || part == ".")
            return false;
    }
    return true;
}

// Tells by the first bytes whether a file gets the execute permission: an ELF header or a script's
// "#!". The literal is split because the E after \x7f would otherwise be read as another hex
// digit. Here rfind with position 0 tests for a prefix.
bool isProgram(const std::string& head)
{
    return head.rfind("\x7f"
                      "ELF",
               0)
        == 0
        || head.rfind("#!", 0) == 0;
}

bool writeWhole(const fs::path& file, const std::string& bytes, bool program)
{
    std::error_code error;
    // The error is not looked at here; if the folder is missing after all, opening the file fails
    // below.
    fs::create_directories(file.parent_path(), error);
    // A link in the way is replaced, never written through.
    struct stat info;
    // lstat looks at the link itself; stat would follow it and report on its target.
    if (::lstat(file.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        ::unlink(file.c_str());
    compat::AtomicFile out;
    if (!out.open(file) || !out.write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
        || !out.commit())
        return false;
    // The mode is set explicitly after the commit, so it does not depend on the process's umask.
    return ::chmod(file.c_str(), program ? 0755 : 0644) == 0;
}

// Collects one entry in memory, in pieces of up to 64 KiB. kZipMoreData means that another piece
// follows, kZipOk that this was the last one, and both deliver bytes to append. The size is
// checked after each piece, so an entry growing past 2 GiB is given up at most one piece beyond
// the limit.
bool extractEntry(zipkit::CZipReader& reader, int index, std::string& bytes)
{
    bytes.clear();
    char piece[65536];
    for (;;) {
        const std::uint32_t rc = reader.Extract(index, piece, sizeof piece, zipkit::kZipMemory);
        if (rc != zipkit::kZipMoreData && rc != zipkit::kZipOk)
            return false;
        bytes.append(piece, reader.LastChunkSize());
        if (bytes.size() > kMaxEntrySize)
            return false;
        if (rc == zipkit::kZipOk)
            return true;
    }
}

// Every entry of the archive is one to install and reads to its end.
bool readableWhole(zipkit::CZipReader& reader)
{
    // Each entry is unpacked and thrown away again. This costs a second read of the archive, but a
    // damaged last entry is found while the installed copy is still untouched.
    for (int index = 0; index < reader.ItemCount(); ++index) {
        zipkit::ZIP_ITEM_INFO info;
        if (reader.GetItem(index, &info) != zipkit::kZipOk)
            return false;
        const std::string name = info.name;
        // The properties file is not installed. Names ending in a slash are folders and are
        // skipped too: writeWhole creates the folders its files need, so an empty folder in the
        // archive does not appear on disk.
        if (EqualNoCase(name, kPackagePropertiesEntry) || (!name.empty() && name.back() == '/'))
            continue;
        std::string bytes;
        if (!safeEntryName(name)) {
            report("refused entry " + name);
            return false;
        }
        if (!extractEntry(reader, index, bytes)) {
            report("cannot read entry " + name);
            return false;
        }
    }
    return true;
}

// Only adds the quotes and escapes nothing, so callers must have checked the text with plainFolder
// first.
std::string desktopQuoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// These characters would need escaping in a quoted Exec value, start a field code (%) or end the
// line. Paths that contain them are kept out of desktop entries altogether.
bool plainFolder(const std::string& folder)
{
    return folder.find_first_of("\"\\$`%\n\r") == std::string::npos;
}

fs::path applicationsFolder()
{
    // Goes up two levels from the data folder: /a/b/c would give /a/applications.
    return compat::dataFolder().parent_path().parent_path() / "applications";
}

// Whether folder lies below top: only those folders are the package's to remove.
bool below(const fs::path& folder, const fs::path& top)
{
    // Compares the text of the paths and resolves no links. With top /opt/v, the folder
    // /opt/v/Manual gives "Manual" and lies below; /opt/v itself gives "." and /opt/vx gives
    // "../vx", and neither does.
    const fs::path relative = folder.lexically_normal().lexically_relative(top.lexically_normal());
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

void removeEmptyFolders(const fs::path& top, const StringList& files)
{
    for (const std::string& file : files) {
        // Climbs from the file's folder towards top and stops at the first folder that rmdir
        // cannot remove, because it still holds something or is already gone. Recorded files
        // outside top, such as menu entries, never enter the loop, so the desktop's folders stay.
        for (fs::path folder = fs::path(file).parent_path(); below(folder, top); folder = folder.parent_path()) {
            if (::rmdir(folder.c_str()) != 0)
                break;
        }
    }
    ::rmdir(top.c_str());
}

StringList recordedFiles(CRegistryKey& products, const std::string& code)
{
    StringList files;
    SplitText(products.ReadText(code.c_str(), kProductFilesValue, "").c_str(), &files, "\n", false);
    return files;
}

// Removes exactly the recorded files and the record; folders only when empty.
void removeProduct(CRegistryKey& products, const std::string& code, const std::string& folder)
{
    // The list must be read before the record is deleted at the end; files go before folders,
    // since rmdir takes only empty ones.
    const StringList files = recordedFiles(products, code);
    for (const std::string& file : files) {
        struct stat info;
        // Looks at the path itself without following a link. A folder that now stands where a
        // recorded file was is left alone.
        if (::lstat(file.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            DeleteFileLogged(file);
    }
    // Without a recorded folder there is no upper bound for the climb, so no folder is removed.
    if (!folder.empty())
        removeEmptyFolders(folder, files);
    products.Delete(code.c_str(), "");
}

int install(const Request& request, PackageSession& session, const std::string& programFolder)
{
    const std::string code = session.table["ProductCode"];
    const std::string folder = PackageInstallFolder(programFolder);
    if (folder.empty())
        return kPackageError;
    // The custom actions called at the end get the install folder from the session.
    session.targets["TLDIR"] = folder;
    CRegistryKey products(HKEY_CURRENT_USER, kProductsKey);
    const std::string oldFolder = products.ReadText(code.c_str(), kProductFolderValue, "");
    // Either a recorded folder or the package's state counts as an earlier copy. This decides both
    // whether to remove one and whether the mode is "Repair".
    const bool wasInstalled = !oldFolder.empty() || GetPackageState(request.package) == kProductInstalled;

    zipkit::CZipReader reader;
    if (reader.Open(compat::utf8ToUtf16(request.package).c_str(), 0, zipkit::kZipFileName) != zipkit::kZipOk)
        return kPackageNotFound;
    // A package that cannot be installed whole leaves an installed copy as it was.
    if (!readableWhole(reader)) {
        reader.Close();
        return kPackageError;
    }
    // The old folder is passed, not the new one: Install.ini may name another place than it did at
    // the last installation.
    if (wasInstalled)
        removeProduct(products, code, oldFolder);
    StringList written;
    bool failed = false;
    for (int index = 0; index < reader.ItemCount() && !failed; ++index) {
        zipkit::ZIP_ITEM_INFO info;
        if (reader.GetItem(index, &info) != zipkit::kZipOk) {
            failed = true;
            break;
        }
        const std::string name = info.name;
        if (EqualNoCase(name, kPackagePropertiesEntry) || (!name.empty() && name.back() == '/'))
            continue;
        if (!safeEntryName(name)) {
            report("refused entry " + name);
            failed = true;
            break;
        }
        std::string bytes;
        const fs::path target = fs::path(folder) / name;
        // Four bytes are enough for isProgram, and an empty entry simply gives an empty head.
        if (!extractEntry(reader, index, bytes) || !writeWhole(target, bytes, isProgram(bytes.substr(0, 4)))) {
            report("cannot write " + target.string());
            failed = true;
            break;
        }
        // A path enters the list only after its file was written completely.
        written.push_back(target.string());
    }
    reader.Close();

    const bool hidden = session.properties["ARPSYSTEMCOMPONENT"] == "1";
    // From here on a failure does not fail the installation: what could not be written is just not
    // recorded. If the install folder has a character that plainFolder refuses, the suite is
    // installed without menu entries, link handlers and autostart.
    if (!failed && plainFolder(folder)) {
        const fs::path menu = applicationsFolder() / kMenuEntryName;
        const std::string name = session.table.count("ProductName") ? session.table["ProductName"] : "Verdigo";
        if (writeWhole(menu,
                "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + desktopQuoted(folder + "/Dashlet")
                    + "\nPath=" + folder + "\nTerminal=false\nCategories=Utility;\n",
                false))
            written.push_back(menu.string());
        const fs::path remove = applicationsFolder() / kUninstallEntryName;
        const std::string setupProgram = programFolder + "/verdigo-package-setup";
        // This entry quotes two more paths, the setup program's and the package's, so both must
        // pass the same check.
        if (plainFolder(setupProgram) && plainFolder(request.package)
            && writeWhole(remove,
                "[Desktop Entry]\nType=Application\nName=Uninstall " + name + "\nExec=" + desktopQuoted(setupProgram)
                    + " /x /qb /s " + desktopQuoted(request.package) + "\nTerminal=false\nCategories=Utility;\n"
                    + (hidden ? "NoDisplay=true\n" : ""),
                false))
            written.push_back(remove.string());
        for (const mediashelf::LinkScheme& link : kPackageLinkSchemes) {
            if (mediashelf::RegisterLinkScheme(link, folder))
                written.push_back(mediashelf::LinkDesktopFile(link).string());
        }
        if (commonry::SetAutostart(true, folder))
            written.push_back(commonry::AutostartFile().string());
    }
    // The record is written even after a failure, because removeProduct learns from it which files
    // to take back.
    std::string list;
    for (const std::string& file : written)
        list += file + "\n";
    products.WriteText(code.c_str(), kProductFilesValue, list.c_str());
    products.WriteText(code.c_str(), kProductFolderValue, folder.c_str());
    if (failed) {
        removeProduct(products, code, folder);
        return kPackageError;
    }
    // The version and the other details follow only once all files are in place.
    products.WriteText(code.c_str(), kProductVersionValue, session.table["ProductVersion"].c_str());
    products.WriteText(code.c_str(), "ProductName",
        (session.table.count("ProductName") ? session.table["ProductName"] : "Verdigo").c_str());
    products.WriteText(code.c_str(), "EDITION", session.table["EDITION"].c_str());
    products.WriteText(code.c_str(), kProductHiddenValue, hidden ? "1" : "0");

    // "Repair" also applies without /r when an earlier copy was replaced. It is set before the
    // language actions receive the session.
    session.SetProperty("InstallMode", request.reinstall || wasInstalled ? "Repair" : "Install");
    tidewell::SetRegLang(session);
    tidewell::TuneLanguage(session);
    return kPackageOk;
}

int uninstall(PackageSession& session)
{
    const std::string code = session.table["ProductCode"];
    CRegistryKey products(HKEY_CURRENT_USER, kProductsKey);
    // The record decides whether there is something to uninstall, so a second uninstall of the
    // same package ends here with an error.
    if (!products.Open(code.c_str(), false, KEY_READ)) {
        report("not installed: " + code);
        return kPackageError;
    }
    const std::string folder = products.ReadText(code.c_str(), kProductFolderValue, "");
    products.Close();
    session.SetProperty("REMOVE", "ALL");
    // The package's own clean-up first: REMOVE_FILES matches and the autostart entry.
    if (!folder.empty()) {
        session.targets["TLDIR"] = folder;
        // Must run before removeProduct: files that match the package's patterns are not in the
        // record, and if they were still there their folders would not be empty and would stay.
        tidewell::OnUninstall(session);
    }
    removeProduct(products, code, folder);
    return kPackageOk;
}

} // namespace

std::string PackageInstallFolder(const std::string& programFolder)
{
    const IniFile ini(programFolder + "/Install.ini");
    std::string folder = ini.GetString("Tellurio Application", kInstallFolderKey, "");
    // The test for "/" is made on the normalised path, so "/opt/.." is turned down as well. A
    // refused folder is reported and the suite's default is used instead.
    if (!folder.empty() && fs::path(folder).is_absolute() && fs::path(folder).lexically_normal() != "/")
        return fs::path(folder).lexically_normal().string();
    if (!folder.empty())
        report("install folder ignored, not absolute: " + folder);
    return compat::installPrefix().string();
}

int RunPackageSetup(const StringList& arguments, const std::string& programFolder)
{
    Request request;
    if (!parse(arguments, request)) {
        report("wrong command line");
        return kPackageError;
    }
    PackageSession session;
    PropertyRequests all;
    // A package that exists but cannot be read as an archive ends with the same code as a missing
    // one.
    if (!ReadAllPackageProperties(request.package, all)) {
        report("no package at " + request.package);
        return kPackageNotFound;
    }
    // The package's own properties go into table, those of the command line into properties. An /o
    // pair therefore cannot replace the ProductCode.
    for (const auto& [name, value] : all)
        session.table[name] = value;
    // The code becomes the name of the registry key that holds the record, so it is checked before
    // anything uses it.
    if (!IsValidProductCode(session.table["ProductCode"])) {
        report("the package has no valid ProductCode");
        return kPackageNotFound;
    }
    // The user's language unless the command line names one.
    session.properties["LANGUAGE"] = GetLanguageName(GetLanguageAbbreviation(GetUserLocale()));
    // Applied after the default above, so that /o LANGUAGE=... overrides the user's language.
    for (const auto& [name, value] : request.properties)
        session.properties[name] = value;
    // Applies to installing and uninstalling alike, before either changes anything.
    tidewell::CheckProgramRunning(session);
    if (session.properties["IsProgramRunning"] == "1") {
        report("the suite runs: close it first");
        return kPackageCanceled;
    }
    // If both /x and /r are given, /x decides.
    return request.uninstall ? uninstall(session) : install(request, session, programFolder);
}

} // namespace setup
