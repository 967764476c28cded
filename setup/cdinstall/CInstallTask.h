// The installer's tasks: each one thing to install (driver, application,
// samples, modem, miscellany, the unlisted-handset offer) with its own
// "Install.ini" section, and the list that holds them in their fixed order.
// The selected interface switches tasks on and off. The list owns its tasks;
// the task list's worker and the GUI thread take turns with them.
#pragma once

#include "setup/cdinstall/CInstallConfig.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace setup {

// Task statuses, as the task list shows them.
enum TaskStatus {
    kTaskNotStarted = 0,
    kTaskInstalled = 1,
    kTaskCanceled = 2,
    kTaskFailed = 3,
    kTaskInstalling = 4,
    kTaskChecking = 5,
    kTaskAlreadyInstalled = 6,
    kTaskNoNeed = 9,
};

inline constexpr const char* kDriverSection = "Tellurio Driver";
inline constexpr const char* kAppSection = "Tellurio Application";
inline constexpr const char* kSamplesSection = "Tellurio Samples";
inline constexpr const char* kModemSection = "Tellurio Modem";
inline constexpr const char* kMiscSection = "Misc";
inline constexpr const char* kNotListedSection = "Not Listed Task";

class CInstallTask
{
public:
    // Reads the task's section of "Install.ini".
    CInstallTask(const CInstallConfig& config, std::string section, std::string displayTextName, int displayResource);
    virtual ~CInstallTask() = default;
    CInstallTask(const CInstallTask&) = delete;
    CInstallTask& operator=(const CInstallTask&) = delete;

    virtual std::string DisplayName() const;
    virtual int GetStatus() const { return m_status; }
    virtual void SetStatus(int status) { m_status = status; }
    virtual pid_t RunningProcessId() const { return m_runningProcess; }
    virtual std::string Message() const { return m_message; }
    // True when the task must be installed; otherwise status gets what to show.
    virtual bool Check(int& status)
    {
        status = kTaskInstalled;
        return true;
    }
    virtual bool IsEnabled() const { return m_enabled; }
    virtual void SetEnabled(bool enabled) { m_enabled = enabled; }
    virtual void ResetEnabled() { m_enabled = m_defaultEnabled; }
    // Runs the task; the resulting status.
    virtual int Install() = 0;
    virtual void SetRunningProcess(pid_t processId) { m_runningProcess = processId; }
    // Phase 0 once after loading, phase 1 whenever the selection refills its interfaces.
    virtual void AdaptCatalogue(CInstallConfig&, int) { }
    // What the selection dialog shows before OK (the driver task's question); empty for none.
    virtual std::string WarningText() const { return {}; }

    const std::string& SectionName() const { return m_section; }
    const std::string& Tag() const { return m_tag; }
    const std::string& Program() const { return m_program; }
    const std::string& SourceFolder() const { return m_sourceFolder; }
    const std::string& UiMode() const { return m_uiMode; }
    const std::string& PostAction() const { return m_postAction; }
    const std::string& BackgroundFile() const { return m_backgroundFile; }
    bool ShowInAddRemove() const { return m_showInAddRemove; }
    bool OsAllowed() const { return m_osAllowed; }
    bool DefaultEnabled() const { return m_defaultEnabled; }
    CInstallTask* LinkedTask() const { return m_linked; }
    void SetLinkedTask(CInstallTask* task) { m_linked = task; }
    // Bit 0: a new login is needed before the next task; bit 1: at the end.
    int Flags() const { return m_flags; }
    void AddFlag(int flag) { m_flags |= flag; }

protected:
    std::string m_message;

private:
    std::string m_section;
    std::string m_displayTextName;
    int m_displayResource;
    std::string m_tag;
    // Written by the worker that runs the task, read by the window's painting.
    std::atomic<int> m_status{kTaskNotStarted};
    std::atomic<pid_t> m_runningProcess{0};
    std::atomic<int> m_flags{0};
    bool m_enabled = true;
    bool m_defaultEnabled = true;
    std::string m_program;
    std::string m_sourceFolder;
    std::string m_uiMode;
    bool m_showInAddRemove = true;
    bool m_osAllowed = true;
    std::string m_postAction;
    std::string m_backgroundFile;
    CInstallTask* m_linked = nullptr;
};

// The installer's switch for a UI mode: FULL /qf, BASIC /qb, REDUCED /qr,
// NONE /qn; another mode takes the default mode's switch, "/qf" at last.
std::string UiSwitch(const std::string& mode, const std::string& defaultMode);

class CTaskList
{
public:
    // Makes the task of a section (null when this build has none for it).
    using TaskFactory = std::function<std::unique_ptr<CInstallTask>(const std::string& section)>;

    // Makes the six tasks in their order; the driver task joins the list only
    // when its source folder exists, but stays reachable through DriverTask().
    void Build(const TaskFactory& factory);
    void Clear();
    void Add(std::unique_ptr<CInstallTask> task);
    CInstallTask* At(int index) const;
    int Count() const { return int(m_tasks.size()); }
    CInstallTask* Find(const std::string& section) const;
    CInstallTask* DriverTask() const { return m_driver.get() ? m_driver.get() : Find(kDriverSection); }
    // Each task's default, then the selected interface's ignored and included
    // tasks (included wins); the modem task needs modem arguments.
    void ApplySelection(CInstallConfig& config);
    // Each task adapts the catalogue, in list order.
    void AdaptCatalogue(CInstallConfig& config, int phase);

private:
    std::vector<std::unique_ptr<CInstallTask>> m_tasks;
    std::unique_ptr<CInstallTask> m_driver; // a driver task left out of the list
};

} // namespace setup
