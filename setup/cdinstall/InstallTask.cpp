/*
 * Runs the enabled tasks in list order, installing those whose Check asks for it, and reports
 * through statuses, hooks and message boxes. The window side plugs in how boxes are shown,
 * addresses opened and the wait cursor switched; these functions live in globals under one lock
 * and are copied out before they are called. The factory turns section names into task objects.
 * CNotListedTask also adds its own entry to the catalogue, and choosing that entry is what brings
 * the task into the run.
 */
#include "compat/win/HostSystem.h"
#include "compat/win/MessageBoxHook.h"
#include "compat/win/TextCodec.h"
#include "compat/win/WinMessages.h"
#include "setup/cdinstall/InstallLog.h"
#include "setup/cdinstall/InstallTasks.h"
#include "setup/cdinstall/InstallTexts.h"
#include "setup/cdinstall/SystemChecks.h"

namespace setup {

namespace {

std::mutex g_hookLock;
BoxRunner g_boxRunner;
AddressOpener g_opener;
WaitCursorHook g_waitCursor;

} // namespace

int InstallMessage(const std::string& text, UINT type)
{
    // Borrows text and type from this call, so a runner must be done with it before it returns.
    auto show = [&] {
        return compat::showMessageBox(
            0, compat::utf8ToUtf16(text), compat::utf8ToUtf16(LookupText("IDS_APPNAME", 200)), type);
    };
    BoxRunner runner;
    {
        std::lock_guard lock(g_hookLock);
        // Copied so that the box opens without the lock: it stays up until the user answers, and
        // holding the lock that long would block every other hook call.
        runner = g_boxRunner;
    }
    return runner ? runner(show) : show();
}

void SetBoxRunner(BoxRunner runner)
{
    std::lock_guard lock(g_hookLock);
    g_boxRunner = std::move(runner);
}

void SetAddressOpener(AddressOpener opener)
{
    std::lock_guard lock(g_hookLock);
    g_opener = std::move(opener);
}

bool OpenAddress(const std::string& address)
{
    AddressOpener opener;
    {
        std::lock_guard lock(g_hookLock);
        opener = g_opener;
    }
    return opener && opener(address);
}

void SetWaitCursorHook(WaitCursorHook hook)
{
    std::lock_guard lock(g_hookLock);
    g_waitCursor = std::move(hook);
}

void ShowWaitCursor(bool on)
{
    WaitCursorHook hook;
    {
        std::lock_guard lock(g_hookLock);
        hook = g_waitCursor;
    }
    if (hook)
        hook(on);
}

// The runtimes.

CMiscTask::CMiscTask(CInstallConfig& config)
    : CSetupTask(config, kMiscSection, "IDS_INST_MISC", 815)
{ }

std::string CMiscTask::DirectXVersionText()
{
    compat::DirectXVersion version;
    if (!compat::detectDirectXVersion(version))
        return {};
    std::string text = std::to_string(version.major) + "." + std::to_string(version.minor);
    // A blank letter means there is none: 9, 0 and 'c' give "9.0c", 9, 0 and ' ' give "9.0".
    if (version.letter != ' ')
        text += version.letter;
    return text;
}

bool CMiscTask::Check(int& status)
{
    LogMessage("DirectX Version: Reqired=%s, Current=%s\n",
        m_config.installIni().GetString(kMiscSection, "DirectX Version Required", "0.0").c_str(),
        DirectXVersionText().c_str());
    // The two versions are logged but not compared. Returning false makes RunTasks show this
    // status without calling Install.
    status = kTaskNoNeed;
    return false;
}

int CMiscTask::Install()
{
    return kTaskNoNeed;
}

// The unlisted handset.

CNotListedTask::CNotListedTask(CInstallConfig& config, const std::string& suffix)
    : CSetupTask(config,
        suffix.empty() ? std::string(kNotListedSection) : FormatText("%s - %s", kNotListedSection, suffix.c_str()),
        nullptr, 0)
{
    const IniFile& ini = m_config.installIni();
    m_url = ini.GetString(SectionName(), "URL", kDefaultSupportAddress);
    m_listItem = ini.GetString(SectionName(), "Handset List Item", "");
    const std::string tipName = ini.GetString(SectionName(), "Tip", "");
    m_tip = tipName.empty() ? std::string() : LookupText(tipName, -1, true);
    SetEnabled(false);
}

// Leaves the status alone: RunTasks reads it only when Check returns false.
bool CNotListedTask::Check(int&)
{
    return true;
}

int CNotListedTask::Install()
{
    const INTERFACE_INFO* selected = m_config.SelectedInterface();
    const std::string address = selected && !selected->url.empty() ? selected->url : m_url;
    // Only a web page of its own goes to the desktop: nothing local, no other scheme.
    if (address.rfind("https://", 0) != 0 || address.find_first_of(" \t\r\n\"'<>") != std::string::npos) {
        LogMessage("[Task:NotListed] Address refused: %s\n", address.c_str());
        return kTaskFailed;
    }
    const std::string text = FillText(LookupText("IDS_MSG_NOT_LISTED", 320), {address});
    if (InstallMessage(text, box::MB_ICONINFORMATION | box::MB_OKCANCEL) == box::IDOK)
        OpenAddress(address);
    // Counts as installed once the offer was shown, even if the user cancels or nothing opens.
    return kTaskInstalled;
}

void CNotListedTask::AdaptCatalogue(CInstallConfig& config, int phase)
{
    std::vector<VENDOR_INFO>& vendors = config.vendors;
    std::vector<HANDSET_INFO>& handsets = config.handsets;
    if (phase != 0 || m_listItem.empty())
        return;
    const std::string item = ExpandText(m_listItem);
    for (VENDOR_INFO& vendor : vendors) {
        if (vendor.displayName == item)
            continue;
        // Two or more handsets always earn the extra entry. A single one does so only if its key
        // is not in the catalogue or its display name is not empty; a vendor without handsets gets
        // none.
        bool wanted = vendor.handsetKeys.size() >= 2;
        if (!wanted && !vendor.handsetKeys.empty()) {
            const HANDSET_INFO* first = nullptr;
            for (const HANDSET_INFO& handset : handsets) {
                if (EqualNoCase(handset.key, vendor.handsetKeys.front())) {
                    first = &handset;
                    break;
                }
            }
            wanted = !first || !first->displayName.empty();
        }
        if (!wanted)
            continue;
        HANDSET_INFO entry;
        // The key is the unexpanded item text, the same under each vendor; vendorName tells the
        // entries apart.
        entry.key = m_listItem;
        entry.displayName = item;
        entry.vendorName = vendor.name;
        entry.tip = m_tip;
        INTERFACE_INFO only;
        only.number = 0;
        only.kind = 0;
        only.driverNumber = -1;
        // Ignoring "All" and including this section leaves the not-listed task as the one this
        // interface asks for.
        only.ignoredTasks = {"All"};
        only.includedTasks = {kNotListedSection};
        entry.interfaces.push_back(std::move(only));
        vendor.handsetKeys.push_back(m_listItem);
        // May move the handsets in memory, so the pointer found above must not be used after this;
        // it is looked up afresh for each vendor.
        handsets.push_back(std::move(entry));
    }
}

// The factory.

CTaskList::TaskFactory InstallTaskFactory(CInstallConfig& config)
{
    // The factory and the tasks it makes keep a reference to config, which must outlive them. A
    // section without a task gives null.
    return [&config](const std::string& section) -> std::unique_ptr<CInstallTask> {
        if (section == kDriverSection)
            return std::make_unique<CDriverTask>(config);
        if (section == kAppSection)
            return std::make_unique<CAppTask>(config);
        if (section == kSamplesSection)
            return std::make_unique<CSamplesTask>(config);
        if (section == kModemSection)
            return std::make_unique<CModemTask>(config);
        if (section == kMiscSection)
            return std::make_unique<CMiscTask>(config);
        if (section == kNotListedSection)
            return std::make_unique<CNotListedTask>(config, "");
        return nullptr;
    };
}

// The worker.

namespace {

bool laterTaskEnabled(const CTaskList& list, int index)
{
    for (int later = index + 1; later < list.Count(); ++later) {
        if (list.At(later)->IsEnabled())
            return true;
    }
    return false;
}

bool askRestart()
{
    const std::string text = LookupText("IDS_MSG_NEED_REBOOT", 317) + "\n\n" + LookupText("IDS_MSG_ASK_REBOOT", 308);
    return InstallMessage(text, box::MB_ICONQUESTION | box::MB_YESNO) == box::IDYES;
}

} // namespace

void RunTasks(CTaskList& list, const TaskRunHooks& hooks)
{
    auto changed = [&] {
        if (hooks.statusChanged)
            hooks.statusChanged();
    };
    auto setCurrent = [&](CInstallTask* task) {
        if (hooks.currentChanged)
            hooks.currentChanged(task);
    };
    setCurrent(nullptr);
    bool abort = false;
    bool restartAtEnd = false;
    for (int index = 0; index < list.Count(); ++index) {
        CInstallTask* task = list.At(index);
        if (!task->IsEnabled())
            continue;
        // After the user has declined to continue, the remaining enabled tasks are marked canceled
        // without being checked; disabled ones keep their status.
        if (abort) {
            task->SetStatus(kTaskCanceled);
            changed();
            continue;
        }
        bool ran = false;
        setCurrent(task);
        // Worked out afresh for each task, so a task switched on or off by an earlier one is
        // counted correctly. Once the last one starts there is nothing left to resume, so the
        // resume entry can go before its Check.
        const bool last = !laterTaskEnabled(list, index);
        if (last && hooks.clearResume)
            hooks.clearResume();
        task->SetStatus(kTaskChecking);
        changed();
        // Stands if Check returns false without setting a status.
        int status = kTaskInstalled;
        if (task->Check(status)) {
            ran = true;
            ShowWaitCursor(true);
            task->SetStatus(kTaskInstalling);
            changed();
            task->SetStatus(task->Install());
            changed();
            ShowWaitCursor(false);
        } else {
            task->SetStatus(status);
            changed();
        }
        // The flags are read after Install, so a task can set them while it works. The break
        // leaves later tasks as they are, not canceled, and skips the failure question below.
        if (task->Flags() & kFlagRestartBeforeNext) {
            if (askRestart() && hooks.requestRestart)
                hooks.requestRestart();
            break;
        }
        if (task->Flags() & kFlagRestartAtEnd)
            restartAtEnd = true;
        const int result = task->GetStatus();
        std::string message = task->Message();
        // Stays 0 unless the task was canceled or failed, so it also tells whether there is
        // anything to ask about.
        UINT icon = 0;
        if (result == kTaskCanceled) {
            if (message.empty())
                message = FillText(LookupText("IDS_MSG_TASK_CANCELED", 313), {task->DisplayName()});
            icon = box::MB_ICONWARNING;
        } else if (result == kTaskFailed) {
            if (message.empty())
                message = FillText(LookupText("IDS_MSG_TASK_ERROR", 312), {task->DisplayName()});
            icon = box::MB_ICONERROR;
        }
        // Asks only after a real install attempt with more tasks to come. If the second of three
        // fails in Install, the user is asked, and No cancels the third; if the third fails, only
        // its status shows it.
        if (icon && ran && !last) {
            message += "\n\n" + LookupText("IDS_MSG_ASK_CONTINUE_INSTALL", 311);
            if (InstallMessage(message, icon | box::MB_YESNO) == box::IDNO)
                abort = true;
        }
    }
    setCurrent(nullptr);
    changed();
    // Asked once for the whole run, however many tasks set the flag, and after the window has been
    // told that no task is current.
    if (restartAtEnd && askRestart() && hooks.requestRestart)
        hooks.requestRestart();
}

} // namespace setup
