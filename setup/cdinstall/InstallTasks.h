// The installation tasks: the driver, the application and samples packages,
// the modem, the runtimes and the unlisted-handset offer, each running its
// setup program from the distribution; the factory that makes them for the
// task list, and the worker's run through the list.
#pragma once

#include "setup/cdinstall/CInstallTask.h"
#include "setup/cdinstall/shared/CRegistryKey.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace setup {

// Version codes of a package check, shown as already installed.
inline constexpr int kTaskPackageNewer = 7;
inline constexpr int kTaskInstalledNewer = 8;

enum TaskFlags {
    // A new login is needed before the next task runs.
    kFlagRestartBeforeNext = 1,
    // A new login is needed at the end.
    kFlagRestartAtEnd = 2,
};

// Where the driver setup program answers an install run (the user's store).
inline constexpr const char* kDriverSetupKey = "SOFTWARE\\Veltrax\\Driver Setup";

// Win32 message box bits and answers, which the box handler of compat/win
// takes; the window layer's own header is out of this library's reach.
namespace box {
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
} // namespace box

// A message box of the installer: the text with its caption "IDS_APPNAME";
// type: Win32 box bits. Returns the button id. Any thread.
int InstallMessage(const std::string& text, UINT type);
// Where a box is shown: a window that runs the tasks on a worker hands the
// box to its own thread. Null: on the calling thread.
using BoxRunner = std::function<int(const std::function<int()>& show)>;
void SetBoxRunner(BoxRunner runner);
// Opens a web address through the desktop; the window side sets it (tests
// set a fake). Without one nothing opens and false comes back.
using AddressOpener = std::function<bool(const std::string& address)>;
void SetAddressOpener(AddressOpener opener);
bool OpenAddress(const std::string& address);
// The wait cursor while a task works; the window side sets it.
using WaitCursorHook = std::function<void(bool on)>;
void SetWaitCursorHook(WaitCursorHook hook);
void ShowWaitCursor(bool on);

// A task of this installer: the configuration it reads its choice from.
class CSetupTask : public CInstallTask
{
public:
    CSetupTask(CInstallConfig& config, const std::string& section, const char* displayTextName, int displayTextId)
        : CInstallTask(config, section, displayTextName ? displayTextName : "", displayTextId)
        , m_config(config)
    { }

protected:
    StartedCallback runningCallback()
    {
        return [this](pid_t pid) { SetRunningProcess(pid); };
    }

    CInstallConfig& m_config;
};

class CDriverTask : public CSetupTask
{
public:
    explicit CDriverTask(CInstallConfig& config);
    ~CDriverTask() override;

    bool Check(int& status) override;
    int Install() override;
    void AdaptCatalogue(CInstallConfig& config, int phase) override;
    // The driver setup program's warning for the selected handset and interface.
    std::string WarningText() const override;

    const StringList& supportedHandsets() const { return m_supported; }
    int bluetoothState() const { return m_bluetoothState.load(); }
    // Waits for the detection thread (tests).
    void WaitForDetection();

    // The request's arguments after the switch: vendor, model, kind, number.
    static StringList HandsetArguments(const HANDSET_INFO& handset, const INTERFACE_INFO& anInterface);

private:
    int askState(const HANDSET_INFO& handset, const INTERFACE_INFO& anInterface);
    int stateRequest(StringList arguments) const;
    void detect();

    CRegistryKey m_answers{kMachineRoot, kDriverSetupKey};
    StringList m_supported;
    std::atomic<int> m_bluetoothState{-9};
    std::atomic<int> m_ownStackId{1};
    std::atomic<int> m_otherStackId{9};
    std::mutex m_detectionLock;
    std::thread m_detection;
};

class CPackageTask : public CSetupTask
{
public:
    using CSetupTask::CSetupTask;
    // Always true; the status is the version code (1, 7 or 8).
    bool PackageCheck(const char* taskName, const std::string& package, int& status);
    int PackageInstall(const char* taskName, const std::string& package, const char* defaultMode, bool hideEntry);
};

class CAppTask : public CPackageTask
{
public:
    explicit CAppTask(CInstallConfig& config);
    bool Check(int& status) override;
    int Install() override;
    void AdaptCatalogue(CInstallConfig& config, int phase) override;
    std::string SelectedPackage();

private:
    std::string packageFolder() const;
};

class CSamplesTask : public CPackageTask
{
public:
    explicit CSamplesTask(CInstallConfig& config);
    bool Check(int& status) override;
    int Install() override;
    const std::string& sourceFile() const { return m_sourceFile; }

private:
    std::string selectedPackage();
    std::string m_sourceFile;
};

class CModemTask : public CSetupTask
{
public:
    explicit CModemTask(CInstallConfig& config);
    int Install() override;
    // The code of the language file whose list holds languageId; "0" for none.
    static std::string LanguageCode(const std::string& languageFile, WORD languageId);
};

// The runtimes (DirectX, .NET) have no meaning here: never needed.
class CMiscTask : public CSetupTask
{
public:
    explicit CMiscTask(CInstallConfig& config);
    bool Check(int& status) override;
    int Install() override;
    // "major.minor" and the letter when there is one; empty when the
    // detection fails.
    static std::string DirectXVersionText();
};

class CNotListedTask : public CSetupTask
{
public:
    CNotListedTask(CInstallConfig& config, const std::string& suffix);
    bool Check(int& status) override;
    int Install() override;
    // Never on by default: only an interface's included tasks turn it on.
    void ResetEnabled() override { SetEnabled(false); }
    void AdaptCatalogue(CInstallConfig& config, int phase) override;
    const std::string& url() const { return m_url; }

private:
    std::string m_url;
    std::string m_listItem;
    std::string m_tip;
};

// The maker's web site, offered when the catalogue gives no address.
inline constexpr const char* kDefaultSupportAddress = "https://www.veltrax.example/support/handsets";

// The package setup program's exit codes (0 success, 1 installation error,
// 2 package not found, 1602 canceled, 1641 and 3010 success with a new login
// needed) pass through an 8-bit exit status: the program exits with
// PackageExitStatus and the installer reads PackageExitCode of the status.
int PackageExitStatus(int code);
int PackageExitCode(int status);

// Makes this installer's task of a section for the task list.
CTaskList::TaskFactory InstallTaskFactory(CInstallConfig& config);

// Runs the enabled tasks one after another as the task list's worker does.
// Everything the window needs comes through the hooks; the worker shows its
// own message boxes. The restart question at the end is asked before done,
// so a window that ends on done never leaves it behind.
struct TaskRunHooks
{
    std::function<void(CInstallTask* current)> currentChanged;
    std::function<void()> statusChanged;
    std::function<void()> clearResume;
    std::function<void()> requestRestart;
};
void RunTasks(CTaskList& list, const TaskRunHooks& hooks);

} // namespace setup
