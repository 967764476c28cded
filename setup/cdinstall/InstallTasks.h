// The installation tasks: each reads its own "Install.ini" section, checks
// whether it must run and runs its setup program from the distribution. The
// task list holds them in their fixed order; the selected interface switches
// them on and off. Statuses and the running process id are written by the
// worker that runs the tasks and read by the window that shows them.
#pragma once

#include "setup/cdinstall/CInstallConfig.h"
#include "setup/cdinstall/shared/CRegistryKey.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace setup {

enum TaskStatus {
    kStatusNotStarted = 0,
    kStatusInstalled = 1,
    kStatusCanceled = 2,
    kStatusFailed = 3,
    kStatusInstalling = 4,
    kStatusChecking = 5,
    kStatusAlreadyInstalled = 6,
    kStatusPackageNewer = 7,
    kStatusInstalledNewer = 8,
    kStatusNoNeed = 9,
};

enum TaskFlags {
    // A new login is needed before the next task runs.
    kFlagRestartBeforeNext = 1,
    // A new login is needed at the end.
    kFlagRestartAtEnd = 2,
};

inline constexpr const char* kDriverSection = "Tellurio Driver";
inline constexpr const char* kAppSection = "Tellurio Application";
inline constexpr const char* kSamplesSection = "Tellurio Samples";
inline constexpr const char* kModemSection = "Tellurio Modem";
inline constexpr const char* kMiscSection = "Misc";
inline constexpr const char* kNotListedSection = "Not Listed Task";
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

class CInstallTask
{
public:
    CInstallTask(CInstallConfig& config, std::string section, const char* displayTextName, int displayTextId);
    virtual ~CInstallTask() = default;
    CInstallTask(const CInstallTask&) = delete;
    CInstallTask& operator=(const CInstallTask&) = delete;

    virtual std::string GetDisplayName() const { return m_displayName; }
    virtual int GetStatus() const { return m_status.load(); }
    virtual void SetStatus(int status) { m_status.store(status); }
    virtual int GetRunningProcessId() const { return m_runningProcess.load(); }
    virtual std::string GetMessage() const;
    // True when the task must be installed; otherwise the status to show.
    virtual bool Check(int& status);
    virtual bool IsEnabled() const { return m_enabled; }
    virtual void SetEnabled(bool enabled) { m_enabled = enabled; }
    virtual void ResetEnabled() { m_enabled = m_defaultEnabled; }
    virtual int Install() = 0;
    virtual void SetRunningProcess(pid_t processId) { m_runningProcess.store(int(processId)); }
    // Phase 0 once after loading; phase 1 at every refill of the interface list.
    virtual void AdaptCatalogue(std::vector<VENDOR_INFO>&, std::vector<HANDSET_INFO>&, int /*phase*/) { }

    const std::string& section() const { return m_section; }
    const std::string& tag() const { return m_tag; }
    const std::string& program() const { return m_program; }
    const std::string& sourceFolder() const { return m_sourceFolder; }
    const std::string& uiMode() const { return m_uiMode; }
    const std::string& backgroundFile() const { return m_backgroundFile; }
    bool showInMenu() const { return m_showInMenu; }
    bool osAllowed() const { return m_osAllowed; }
    bool defaultEnabled() const { return m_defaultEnabled; }
    int flags() const { return m_flags.load(); }
    void SetFlags(int flags) { m_flags.store(flags); }
    void SetLinkedTask(CInstallTask* task) { m_linked = task; }

protected:
    // Reads the section's keys; call from the derived constructor's end when
    // its own defaults differ.
    void readSection();
    StartedCallback runningCallback();
    void addFlag(int flag) { m_flags.fetch_or(flag); }
    void setMessage(std::string message);

    CInstallConfig& m_config;
    std::string m_section;
    std::string m_tag;
    std::string m_displayName;
    std::string m_program;
    std::string m_sourceFolder;
    std::string m_uiMode;
    std::string m_postAction;
    std::string m_backgroundFile;
    bool m_enabled = true;
    bool m_defaultEnabled = true;
    bool m_showInMenu = true;
    bool m_osAllowed = true;
    CInstallTask* m_linked = nullptr;

private:
    std::atomic<int> m_status{0};
    std::atomic<int> m_flags{0};
    std::atomic<int> m_runningProcess{0};
    mutable std::mutex m_messageLock;
    std::string m_message;
};

class CDriverTask : public CInstallTask
{
public:
    explicit CDriverTask(CInstallConfig& config);
    ~CDriverTask() override;

    bool Check(int& status) override;
    int Install() override;
    void AdaptCatalogue(std::vector<VENDOR_INFO>& vendors, std::vector<HANDSET_INFO>& handsets, int phase) override;
    std::string WarningText(const HANDSET_INFO& handset, const INTERFACE_INFO& anInterface);

    const StringList& supportedHandsets() const { return m_supported; }
    int bluetoothState() const { return m_bluetoothState.load(); }
    // Waits for the detection thread (tests).
    void WaitForDetection();

    // The request's arguments after the switch: vendor, model, kind, number.
    static StringList HandsetArguments(const HANDSET_INFO& handset, const INTERFACE_INFO& anInterface);

private:
    int askState(const HANDSET_INFO& handset, const INTERFACE_INFO& anInterface);
    int stateRequest(StringList arguments);
    void detect();

    CRegistryKey m_answers{kMachineRoot, kDriverSetupKey};
    StringList m_supported;
    std::atomic<int> m_bluetoothState{-9};
    std::atomic<int> m_ownStackId{1};
    std::atomic<int> m_otherStackId{9};
    std::mutex m_detectionLock;
    std::thread m_detection;
};

class CPackageTask : public CInstallTask
{
public:
    using CInstallTask::CInstallTask;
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
    void AdaptCatalogue(std::vector<VENDOR_INFO>& vendors, std::vector<HANDSET_INFO>& handsets, int phase) override;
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

class CModemTask : public CInstallTask
{
public:
    explicit CModemTask(CInstallConfig& config);
    int Install() override;
    // The code of the language file whose list holds languageId; "0" for none.
    static std::string LanguageCode(const std::string& languageFile, WORD languageId);
};

// The runtimes (DirectX, .NET) have no meaning here: never needed.
class CMiscTask : public CInstallTask
{
public:
    explicit CMiscTask(CInstallConfig& config);
    bool Check(int& status) override;
    int Install() override;
};

class CNotListedTask : public CInstallTask
{
public:
    CNotListedTask(CInstallConfig& config, const std::string& suffix);
    bool Check(int& status) override;
    int Install() override;
    void AdaptCatalogue(std::vector<VENDOR_INFO>& vendors, std::vector<HANDSET_INFO>& handsets, int phase) override;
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

// The installer engine's switch for a UI mode.
std::string UiSwitch(const std::string& mode, const std::string& defaultMode);

class CTaskList
{
public:
    explicit CTaskList(CInstallConfig& config)
        : m_config(config)
    { }
    ~CTaskList() { Clear(); }

    void Build();
    void Clear();
    void Add(std::unique_ptr<CInstallTask> task);
    CInstallTask* GetAt(int index) const;
    int GetCount() const { return int(m_tasks.size()); }
    // Phase 0 of every task, in list order (after Build).
    void AdaptCatalogue(int phase);
    void ApplySelection();
    // The installer engine needs no update here: applies the selection.
    bool CheckEngine();
    // The driver task, also when it is not in the list.
    CDriverTask* driverTask() const { return m_driver.get(); }
    CNotListedTask* notListedTask() const;

private:
    CInstallConfig& m_config;
    std::vector<CInstallTask*> m_tasks;
    std::vector<std::unique_ptr<CInstallTask>> m_owned;
    std::unique_ptr<CDriverTask> m_driver;
};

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
