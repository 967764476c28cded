/*
 * Installs the application, the samples and the modem by running outside programs for the selected
 * interface. The application and the samples share CPackageTask: PackageCheck compares the
 * package's properties with the recorded product, and PackageInstall turns the outcome into
 * questions, a command line and a task status. The modem task builds its own command and reads
 * exit codes by its own rules. The tasks share the configuration, whose selection must be complete
 * before an install, and leave restart requests behind as flags.
 */
#include "compat/win/WinMessages.h"
#include "setup/cdinstall/InstallLog.h"
#include "setup/cdinstall/InstallTasks.h"
#include "setup/cdinstall/InstallTexts.h"
#include "setup/cdinstall/PackageQueries.h"

#include <cstdio>

namespace setup {

namespace {

// An edition that is empty or unknown counts as full.
bool isLite(const std::string& edition)
{
    return EqualNoCase(edition, "Lite");
}

// Every "%s" of the text replaced by the value.
std::string replaceEvery(std::string text, const std::string& value)
{
    // The search resumes behind the inserted value, so a "%s" inside the value is not replaced
    // again and cannot keep the loop going.
    for (std::size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + value.size()))
        text.replace(at, 2, value);
    return text;
}

// A process exit status keeps only the low 8 bits: 1602 arrives as 66, 1641 as 105 and 3010 as
// 194. A code added here needs a low byte that differs from these and from the plain codes 0, 1
// and 2 that PackageInstall handles.
constexpr int kExitCodesAbove255[] = {1602, 1641, 3010};

// A word as the arguments text keeps it: the text is split again when the
// program runs, so a word that lost its quotes to the split gets them back.
std::string asWord(const std::string& word)
{
    const bool splits = word.empty() || word.find_first_of(" \t\n\r\f") != std::string::npos;
    return splits && word.find('"') == std::string::npos ? '"' + word + '"' : word;
}

} // namespace

int PackageExitStatus(int code)
{
    return code & 0xFF;
}

// Undoes PackageExitStatus for the listed codes. A status matching none of their low bytes is
// returned unchanged.
int PackageExitCode(int status)
{
    for (int code : kExitCodesAbove255) {
        if (status == (code & 0xFF))
            return code;
    }
    return status;
}

bool CPackageTask::PackageCheck(const char* taskName, const std::string& package, int& status)
{
    const int state = GetPackageState(package);
    LogMessage("[Task:%s] Product state: %d\n", taskName, state);
    status = kTaskInstalled;
    if (state != kProductInstalled)
        return true;
    PropertyRequests wanted{{"ProductCode", ""}, {"ProductVersion", ""}, {"EDITION", ""}};
    ReadPackageProperties(package, wanted);
    const std::string& code = wanted[0].second;
    const std::string installedVersion = GetInstalledProductInfo(code, kProductVersionValue);
    const std::string installedEdition = GetInstalledProductProperty(code, "EDITION");
    // Versions are compared only between editions of the same kind. Otherwise the status stays
    // kTaskInstalled, and PackageInstall detects the edition change itself.
    if (isLite(wanted[2].second) == isLite(installedEdition)) {
        const int order = CompareVersions(wanted[1].second, installedVersion);
        status = order == 0 ? kTaskInstalled : order > 0 ? kTaskPackageNewer : kTaskInstalledNewer;
    }
    return true;
}

int CPackageTask::PackageInstall(
    const char* taskName, const std::string& package, const char* defaultMode, bool hideEntry)
{
    PropertyRequests wanted{{"ProductCode", ""}, {"EDITION", ""}};
    ReadPackageProperties(package, wanted);
    const std::string& code = wanted[0].second;
    const std::string productName = GetInstalledProductInfo(code, "ProductName");
    const bool packageLite = isLite(wanted[1].second);
    const bool installedLite = isLite(GetInstalledProductProperty(code, "EDITION"));
    const bool installed = GetPackageState(package) == kProductInstalled;
    int versionCode = kTaskInstalled;
    // Only kTaskPackageNewer and kTaskInstalledNewer change the course below. With any other
    // status, an equal version included, the install command runs without a version question.
    Check(versionCode);
    bool reinstall = false;
    bool editionsAgree = true;
    // An edition change takes the place of the version comparison. A Lite package over a full
    // product is refused; a full package over Lite asks first and then runs the uninstall command
    // before the install.
    if (installed && packageLite != installedLite) {
        editionsAgree = false;
        if (packageLite) {
            InstallMessage(replaceEvery(LookupText("IDS_MSG_FULL_EDITION_INSTALLED", 323), productName),
                box::MB_ICONINFORMATION | box::MB_OK);
            return kTaskCanceled;
        }
        if (InstallMessage(replaceEvery(LookupText("IDS_MSG_UPGRADE_LITE_TO_FULL", 324), productName),
                box::MB_ICONQUESTION | box::MB_YESNO)
            == box::IDNO)
            return kTaskCanceled;
        const StringList uninstall{Program(), "/x", "/qb", "/s", package};
        LogMessage("[Task:%s] Command: %s\n", taskName, CommandText(uninstall).c_str());
        // A result of 0 lets a plain install follow; any other result makes the install command
        // carry "/r".
        reinstall = RunAndWait(uninstall, INFINITE, runningCallback()) != 0;
        SetRunningProcess(0);
    }
    if (editionsAgree) {
        if (versionCode == kTaskPackageNewer) {
            const std::string text = FillText(LookupText("IDS_MSG_ASK_REINSTALL", 321), {productName, productName});
            if (InstallMessage(text, box::MB_ICONQUESTION | box::MB_YESNO) == box::IDNO)
                return kTaskAlreadyInstalled;
            reinstall = true;
        } else if (versionCode == kTaskInstalledNewer) {
            InstallMessage(FillText(LookupText("IDS_MSG_NEW_VERSION_FOUND", 322), {productName}),
                box::MB_ICONINFORMATION | box::MB_DEFBUTTON2);
            return kTaskAlreadyInstalled;
        }
    }
    StringList command{Program(), UiSwitch(UiMode(), defaultMode)};
    if (reinstall)
        command.push_back("/r");
    // The package must directly follow "/s", so "/r" goes in before this pair and the property
    // after it.
    command.push_back("/s");
    command.push_back(package);
    if (hideEntry) {
        command.push_back("/o");
        command.push_back("ARPSYSTEMCOMPONENT=1");
    }
    LogMessage("[Task:%s] Command: %s\n", taskName, CommandText(command).c_str());
    std::string output;
    const int exitCode = RunAndCapture(command, output, INFINITE, runningCallback());
    SetRunningProcess(0);
    // The codes are widened again before the choice. 1641 and 3010 are successes that want a
    // restart, so they count as installed and only leave a flag. Codes 1 and 2 show a message;
    // other failures return without one.
    switch (PackageExitCode(exitCode)) {
    case 0:
        return kTaskInstalled;
    case 1641:
    case 3010:
        AddFlag(kFlagRestartBeforeNext);
        return kTaskInstalled;
    case 1602:
        return kTaskCanceled;
    case 1:
        InstallMessage(LookupText("IDS_MSG_INSTALL_ERROR", 309), box::MB_ICONERROR | box::MB_OK);
        return kTaskFailed;
    case 2:
        InstallMessage(LookupText("IDS_MSG_NO_MSI", 310), box::MB_ICONERROR | box::MB_OK);
        return kTaskFailed;
    default:
        return kTaskFailed;
    }
}

// The application.

std::string CAppTask::packageFolder() const
{
    // No "Source Dir": the packages lie beside the program.
    return SourceFolder().empty() ? m_config.programFolder : SourceFolder();
}

CAppTask::CAppTask(CInstallConfig& config)
    : CPackageTask(config, kAppSection, "IDS_INST_TL_APP", 812)
{ }

std::string CAppTask::SelectedPackage()
{
    const INTERFACE_INFO* selected = m_config.SelectedInterface();
    return selected ? GetFullPathIn(selected->package.c_str(), packageFolder().c_str()) : std::string();
}

bool CAppTask::Check(int& status)
{
    if (!m_config.SelectionComplete()) {
        status = kTaskFailed;
        return false;
    }
    return PackageCheck("TL", SelectedPackage(), status);
}

int CAppTask::Install()
{
    if (!IsExecutableFile(Program())) {
        LogMessage("[Task:TL] \"'%s\" is not executable\n", Program().c_str());
        return kTaskFailed;
    }
    if (!m_config.SelectionComplete())
        return kTaskFailed;
    return PackageInstall("TL", SelectedPackage(), "FULL", !ShowInAddRemove());
}

// Sorts each interface's package text in phase 0: an existing file stays a package, a command line
// whose first word is executable becomes a program to run, and the rest may be dropped. The file
// test comes first, so a package name with spaces is not split.
void CAppTask::AdaptCatalogue(CInstallConfig& config, int phase)
{
    std::vector<HANDSET_INFO>& handsets = config.handsets;
    if (phase != 0)
        return;
    for (HANDSET_INFO& handset : handsets) {
        // Walking backwards keeps the indexes still to be visited valid when an entry is erased.
        for (std::size_t i = handset.interfaces.size(); i-- > 0;) {
            INTERFACE_INFO& info = handset.interfaces[i];
            if (IsRegularFile(GetFullPathIn(info.package.c_str(), packageFolder().c_str())))
                continue;
            StringList words;
            SplitCommandLine(info.package.c_str(), &words);
            if (!words.empty()) {
                const std::string program = GetFullPathIn(words.front().c_str(), m_config.programFolder.c_str());
                if (IsExecutableFile(program)) {
                    info.runsProgram = true;
                    info.program = program;
                    info.programArguments.clear();
                    // Each word gets a space in front, so the text starts with one: tool "a b" -q
                    // yields the arguments ' "a b" -q', with the quotes put back by asWord.
                    for (std::size_t word = 1; word < words.size(); ++word)
                        info.programArguments += " " + asWord(words[word]);
                    while (!info.programArguments.empty() && info.programArguments.back() == ' ')
                        info.programArguments.pop_back();
                    continue;
                }
            }
            // An entry not found now is still kept if it ignores this task, if the task is
            // disabled, or if its disc index is above 0. The log line must come before the erase,
            // which invalidates info.
            if (!CInstallConfig::ListNamesTask(info.ignoredTasks, SectionName(), Tag()) && IsEnabled()
                && m_config.DiscIndexOf(info) <= 0) {
                LogMessage("[Task:TL] Remove invalid MSI: %s\n", info.package.c_str());
                handset.interfaces.erase(handset.interfaces.begin() + long(i));
            }
        }
    }
}

// The samples.

CSamplesTask::CSamplesTask(CInstallConfig& config)
    : CPackageTask(config, kSamplesSection, "IDS_INST_TL_SAMPLE", 813)
{
    const std::string file = m_config.installIni().GetString(SectionName(), "Source File", "Samples.msi");
    m_sourceFile = GetFullPathIn(file.c_str(), m_config.programFolder.c_str());
    // From here on m_sourceFile is either a path that existed at construction or empty, and empty
    // means there is no common samples package.
    if (!FileExists(m_sourceFile))
        m_sourceFile.clear();
}

std::string CSamplesTask::selectedPackage()
{
    const INTERFACE_INFO* selected = m_config.SelectedInterface();
    if (!selected)
        return {};
    // The interface's own samples package goes before the common one. Its existence is not tested
    // here, so both callers do that.
    return !selected->samplesPackage.empty() ? selected->samplesPackage : m_sourceFile;
}

bool CSamplesTask::Check(int& status)
{
    // Samples follow the linked task: if that was canceled or failed, they are canceled rather
    // than failed.
    if (LinkedTask() && (LinkedTask()->GetStatus() == kTaskCanceled || LinkedTask()->GetStatus() == kTaskFailed)) {
        status = kTaskCanceled;
        return false;
    }
    const std::string package = m_config.SelectionComplete() ? selectedPackage() : std::string();
    if (package.empty() || !FileExists(package)) {
        status = kTaskFailed;
        return false;
    }
    return PackageCheck("Samples", package, status);
}

int CSamplesTask::Install()
{
    if (!IsExecutableFile(Program())) {
        LogMessage("[Task:Samples] '%s' is not executable\n", Program().c_str());
        return kTaskFailed;
    }
    if (!m_config.SelectionComplete())
        return kTaskFailed;
    const std::string package = selectedPackage();
    if (package.empty() || !FileExists(package)) {
        LogMessage("[Task:Samples] %s not found\n", package.c_str());
        return kTaskFailed;
    }
    return PackageInstall("Samples", package, "BASIC", !ShowInAddRemove());
}

// The modem.

CModemTask::CModemTask(CInstallConfig& config)
    : CSetupTask(config, kModemSection, "IDS_INST_MODEM", 816)
{
    SetEnabled(false);
}

std::string CModemTask::LanguageCode(const std::string& languageFile, WORD languageId)
{
    if (languageFile.empty() || !IsRegularFile(languageFile))
        return "0";
    const IniFile file(languageFile);
    for (const IniFile::Line& line : file.GetSection("LANGUAGE")) {
        if (!line.hasValue)
            continue;
        StringList items;
        SplitCommaList(line.value.c_str(), &items, true);
        // Item 0 is skipped; the ids after it are read as hexadecimal. With "5=Name,0409,0809" and
        // the language id 0x0809, the result is the line's name "5". Without any match it is "0".
        for (std::size_t i = 1; i < items.size(); ++i) {
            unsigned int id = 0;
            if (std::sscanf(items[i].c_str(), "%x", &id) == 1 && id == languageId)
                return line.name;
        }
    }
    return "0";
}

int CModemTask::Install()
{
    const INTERFACE_INFO* selected = m_config.SelectedInterface();
    if (!m_config.SelectionComplete() || !selected || selected->modemArguments.empty())
        return kTaskFailed;
    const std::string& program = selected->modemProgram;
    std::string arguments = selected->modemArguments;
    // The code is joined to the first argument by a comma before the split: code 5 and "a b" give
    // the words "5,a" and "b". The mask keeps the language id, the low 16 bits of the locale.
    // Without a language file no code is added, while a file without a match adds "0,".
    if (!selected->modemLanguageFile.empty() && FileExists(selected->modemLanguageFile))
        arguments = LanguageCode(selected->modemLanguageFile, WORD(m_config.locale & 0xFFFF)) + "," + arguments;
    StringList command{program};
    StringList words;
    SplitCommandLine(arguments.c_str(), &words);
    command.insert(command.end(), words.begin(), words.end());
    // Logged before the test below, so the log shows the command even when the program cannot be
    // run.
    LogMessage("[Task:Modem] Command: %s\n", CommandText(command).c_str());
    if (!IsExecutableFile(program)) {
        LogMessage("[Task:Modem] '%s' is not executable\n", program.c_str());
        return kTaskFailed;
    }
    std::string output;
    const int code = RunAndCapture(command, output, INFINITE, runningCallback());
    SetRunningProcess(0);
    // These codes differ from those of PackageInstall and are not widened: 2 means canceled here,
    // and 3 is a success that asks for a restart at the end instead of before the next task.
    switch (code) {
    case 0:
        return kTaskInstalled;
    case 2:
        return kTaskCanceled;
    case 3:
        AddFlag(kFlagRestartAtEnd);
        return kTaskInstalled;
    default:
        return kTaskFailed;
    }
}

} // namespace setup
