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
    auto show = [&] {
        return compat::showMessageBox(
            0, compat::utf8ToUtf16(text), compat::utf8ToUtf16(LookupText("IDS_APPNAME", 200)), type);
    };
    BoxRunner runner;
    {
        std::lock_guard lock(g_hookLock);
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

std::string UiSwitch(const std::string& mode, const std::string& defaultMode)
{
    static const std::pair<const char*, const char*> kSwitches[]
        = {{"FULL", "/qf"}, {"BASIC", "/qb"}, {"REDUCED", "/qr"}, {"NONE", "/qn"}};
    for (const auto& [name, flag] : kSwitches) {
        if (EqualNoCase(mode, name))
            return flag;
    }
    for (const auto& [name, flag] : kSwitches) {
        if (EqualNoCase(defaultMode, name))
            return flag;
    }
    return "/qf";
}

CInstallTask::CInstallTask(CInstallConfig& config, std::string section, const char* displayTextName, int displayTextId)
    : m_config(config)
    , m_section(std::move(section))
{
    if (displayTextName)
        m_displayName = LookupText(displayTextName, displayTextId);
    readSection();
}

void CInstallTask::readSection()
{
    const IniFile& ini = m_config.installIni();
    const std::string& folder = m_config.programFolder;
    m_tag = ini.GetString(m_section, "Tag", m_section);
    const std::string program = ini.GetString(m_section, "EXE Path", "");
    m_program = program.empty() ? std::string() : GetFullPathIn(program.c_str(), folder.c_str());
    const std::string source = ini.GetString(m_section, "Source Dir", "");
    m_sourceFolder = source.empty() ? std::string() : GetFullPathIn(source.c_str(), folder.c_str());
    m_uiMode = UpperAscii(ini.GetString(m_section, "UI Mode", ""));
    const std::string background = ini.GetString(m_section, "Background Bitmap", "");
    m_backgroundFile = background.empty() ? std::string() : GetFullPathIn(background.c_str(), folder.c_str());
    if (!m_backgroundFile.empty() && !FileExists(m_backgroundFile))
        m_backgroundFile.clear();
    const std::string osSpec = ini.GetString(m_section, "OS Spec", "");
    if (!osSpec.empty() && !MatchOSList(osSpec, false))
        m_osAllowed = false;
    m_enabled = ini.GetInt(m_section, "Disabled by Default", m_enabled ? 0 : 1) == 0;
    m_showInMenu = ini.GetInt(m_section, "Hide ARP", m_showInMenu ? 0 : 1) == 0;
    m_postAction = ini.GetString(m_section, "Post-Action", "");
    if (!m_osAllowed)
        m_enabled = false;
    m_defaultEnabled = m_enabled;
}

std::string CInstallTask::GetMessage() const
{
    std::lock_guard lock(m_messageLock);
    return m_message;
}

void CInstallTask::setMessage(std::string message)
{
    std::lock_guard lock(m_messageLock);
    m_message = std::move(message);
}

bool CInstallTask::Check(int& status)
{
    status = kStatusInstalled;
    return true;
}

StartedCallback CInstallTask::runningCallback()
{
    return [this](pid_t pid) { SetRunningProcess(pid); };
}

// The runtimes.

CMiscTask::CMiscTask(CInstallConfig& config)
    : CInstallTask(config, kMiscSection, "IDS_INST_MISC", 815)
{ }

bool CMiscTask::Check(int& status)
{
    LogMessage("DirectX Version: Reqired=%s, Current=%s\n",
        m_config.installIni().GetString(kMiscSection, "DirectX Version Required", "0.0").c_str(), "0");
    status = kStatusNoNeed;
    return false;
}

int CMiscTask::Install()
{
    return kStatusNoNeed;
}

// The unlisted handset.

CNotListedTask::CNotListedTask(CInstallConfig& config, const std::string& suffix)
    : CInstallTask(config,
        suffix.empty() ? std::string(kNotListedSection) : FormatText("%s - %s", kNotListedSection, suffix.c_str()),
        nullptr, 0)
{
    const IniFile& ini = m_config.installIni();
    m_url = ini.GetString(m_section, "URL", kDefaultSupportAddress);
    m_listItem = ini.GetString(m_section, "Handset List Item", "");
    const std::string tipName = ini.GetString(m_section, "Tip", "");
    m_tip = tipName.empty() ? std::string() : LookupText(tipName, -1, true);
    m_enabled = false;
    m_defaultEnabled = false;
}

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
        return kStatusFailed;
    }
    const std::string text = FormatText(LookupText("IDS_MSG_NOT_LISTED", 320).c_str(), address.c_str());
    if (InstallMessage(text, box::MB_ICONINFORMATION | box::MB_OKCANCEL) == box::IDOK)
        OpenAddress(address);
    return kStatusInstalled;
}

void CNotListedTask::AdaptCatalogue(std::vector<VENDOR_INFO>& vendors, std::vector<HANDSET_INFO>& handsets, int phase)
{
    if (phase != 0 || m_listItem.empty())
        return;
    const std::string item = ExpandText(m_listItem);
    for (VENDOR_INFO& vendor : vendors) {
        if (vendor.displayName == item)
            continue;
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
        entry.key = m_listItem;
        entry.displayName = item;
        entry.vendorName = vendor.name;
        entry.tip = m_tip;
        INTERFACE_INFO only;
        only.number = 0;
        only.kind = 0;
        only.driverNumber = -1;
        only.ignoredTasks = {"All"};
        only.includedTasks = {kNotListedSection};
        entry.interfaces.push_back(std::move(only));
        vendor.handsetKeys.push_back(m_listItem);
        handsets.push_back(std::move(entry));
    }
}

// The list.

void CTaskList::Clear()
{
    m_tasks.clear();
    m_owned.clear();
    m_driver.reset();
}

void CTaskList::Add(std::unique_ptr<CInstallTask> task)
{
    if (!task)
        return;
    m_tasks.push_back(task.get());
    m_owned.push_back(std::move(task));
}

CInstallTask* CTaskList::GetAt(int index) const
{
    return index >= 0 && index < int(m_tasks.size()) ? m_tasks[std::size_t(index)] : nullptr;
}

CNotListedTask* CTaskList::notListedTask() const
{
    for (CInstallTask* task : m_tasks) {
        if (auto* found = dynamic_cast<CNotListedTask*>(task))
            return found;
    }
    return nullptr;
}

void CTaskList::Build()
{
    Clear();
    m_driver = std::make_unique<CDriverTask>(m_config);
    auto app = std::make_unique<CAppTask>(m_config);
    auto samples = std::make_unique<CSamplesTask>(m_config);
    samples->SetLinkedTask(app.get());
    if (FolderExists(m_driver->sourceFolder()))
        m_tasks.push_back(m_driver.get());
    Add(std::move(app));
    Add(std::move(samples));
    Add(std::make_unique<CModemTask>(m_config));
    Add(std::make_unique<CMiscTask>(m_config));
    Add(std::make_unique<CNotListedTask>(m_config, ""));
}

void CTaskList::AdaptCatalogue(int phase)
{
    for (CInstallTask* task : m_tasks)
        task->AdaptCatalogue(m_config.vendors, m_config.handsets, phase);
}

void CTaskList::ApplySelection()
{
    INTERFACE_INFO* selected = m_config.SelectedInterface();
    if (!selected)
        return;
    for (CInstallTask* task : m_tasks) {
        task->ResetEnabled();
        if (CInstallConfig::ListNamesTask(selected->ignoredTasks, task->section(), task->tag()))
            task->SetEnabled(false);
        if (CInstallConfig::ListNamesTask(selected->includedTasks, task->section(), task->tag()))
            task->SetEnabled(true);
        if (dynamic_cast<CModemTask*>(task) && m_config.SelectionComplete())
            task->SetEnabled(task->IsEnabled() && !selected->modemArguments.empty());
    }
}

bool CTaskList::CheckEngine()
{
    ApplySelection();
    return true;
}

// The worker.

namespace {

bool laterTaskEnabled(const CTaskList& list, int index)
{
    for (int later = index + 1; later < list.GetCount(); ++later) {
        if (list.GetAt(later)->IsEnabled())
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
    for (int index = 0; index < list.GetCount(); ++index) {
        CInstallTask* task = list.GetAt(index);
        if (!task->IsEnabled())
            continue;
        if (abort) {
            task->SetStatus(kStatusCanceled);
            changed();
            continue;
        }
        bool ran = false;
        setCurrent(task);
        const bool last = !laterTaskEnabled(list, index);
        if (last && hooks.clearResume)
            hooks.clearResume();
        task->SetStatus(kStatusChecking);
        changed();
        int status = kStatusInstalled;
        if (task->Check(status)) {
            ran = true;
            ShowWaitCursor(true);
            task->SetStatus(kStatusInstalling);
            changed();
            task->SetStatus(task->Install());
            changed();
            ShowWaitCursor(false);
        } else {
            task->SetStatus(status);
            changed();
        }
        if (task->flags() & kFlagRestartBeforeNext) {
            if (askRestart() && hooks.requestRestart)
                hooks.requestRestart();
            break;
        }
        if (task->flags() & kFlagRestartAtEnd)
            restartAtEnd = true;
        const int result = task->GetStatus();
        std::string message = task->GetMessage();
        UINT icon = 0;
        if (result == kStatusCanceled) {
            if (message.empty())
                message = FormatText(LookupText("IDS_MSG_TASK_CANCELED", 313).c_str(), task->GetDisplayName().c_str());
            icon = box::MB_ICONWARNING;
        } else if (result == kStatusFailed) {
            if (message.empty())
                message = FormatText(LookupText("IDS_MSG_TASK_ERROR", 312).c_str(), task->GetDisplayName().c_str());
            icon = box::MB_ICONERROR;
        }
        if (icon && ran && !last) {
            message += "\n\n" + LookupText("IDS_MSG_ASK_CONTINUE_INSTALL", 311);
            if (InstallMessage(message, icon | box::MB_YESNO) == box::IDNO)
                abort = true;
        }
    }
    setCurrent(nullptr);
    changed();
    if (restartAtEnd && askRestart() && hooks.requestRestart)
        hooks.requestRestart();
}

} // namespace setup
