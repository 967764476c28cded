/*
 * Describes the installer's tasks and decides which of them are enabled. Each task reads its own
 * section of the loaded configuration when constructed; CTaskList builds the tasks through a
 * factory, in a fixed order, and then adjusts them to the selected interface. The list owns its
 * tasks, so pointers from At and Find are good only until Clear or the next Build.
 */
#include "setup/cdinstall/CInstallTask.h"

#include "setup/cdinstall/InstallTexts.h"
#include "setup/cdinstall/SystemChecks.h"

namespace setup {

CInstallTask::CInstallTask(
    const CInstallConfig& config, std::string section, std::string displayTextName, int displayResource)
    : m_section(std::move(section))
    , m_displayTextName(std::move(displayTextName))
    , m_displayResource(displayResource)
{
    const IniFile& ini = config.installIni();
    const char* folder = config.programFolder.c_str();
    m_tag = ini.GetString(m_section, "Tag", m_section);
    const std::string program = ini.GetString(m_section, "EXE Path", "");
    // An empty value names no program (resolved, it would be the disc's folder).
    m_program = program.empty() ? std::string() : GetFullPathIn(program.c_str(), folder);
    const std::string source = ini.GetString(m_section, "Source Dir", "");
    m_sourceFolder = source.empty() ? std::string() : GetFullPathIn(source.c_str(), folder);
    m_uiMode = UpperAscii(ini.GetString(m_section, "UI Mode", ""));
    const std::string background = ini.GetString(m_section, "Background Bitmap", "");
    m_backgroundFile = background.empty() ? std::string() : GetFullPathIn(background.c_str(), folder);
    // A bitmap that does not exist is treated like one that was not configured.
    if (!FileExists(m_backgroundFile))
        m_backgroundFile.clear();
    const std::string os = ini.GetString(m_section, "OS Spec", "");
    m_osAllowed = os.empty() || MatchOSList(os, true);
    // The key has the opposite sense of the field, so the default is inverted on the way in and
    // the result on the way out. A missing key thus leaves m_enabled as it was; "Hide ARP" works
    // the same way.
    m_enabled = ini.GetInt(m_section, "Disabled by Default", m_enabled ? 0 : 1) == 0;
    m_showInAddRemove = ini.GetInt(m_section, "Hide ARP", m_showInAddRemove ? 0 : 1) == 0;
    m_postAction = ini.GetString(m_section, "Post-Action", "");
    // A system that does not match overrides the file's setting. The default is saved after this,
    // so it includes the result.
    if (!m_osAllowed)
        m_enabled = false;
    m_defaultEnabled = m_enabled;
}

std::string CInstallTask::DisplayName() const
{
    return m_displayTextName.empty() ? std::string() : LookupText(m_displayTextName, m_displayResource);
}

std::string UiSwitch(const std::string& mode, const std::string& defaultMode)
{
    struct Row
    {
        const char* mode;
        const char* uiSwitch;
    };
    static constexpr Row kSwitches[] = {{"FULL", "/qf"}, {"BASIC", "/qb"}, {"REDUCED", "/qr"}, {"NONE", "/qn"}};
    // An empty or unknown mode falls through to the default mode, and if that is unknown too, to
    // "/qf". For example, an empty mode with default "basic" gives "/qb".
    for (const std::string& candidate : {mode, defaultMode}) {
        for (const Row& row : kSwitches) {
            if (EqualNoCase(candidate, row.mode))
                return row.uiSwitch;
        }
    }
    return "/qf";
}

void CTaskList::Build(const TaskFactory& factory)
{
    Clear();
    // This order is also the order of the list and of the indexes At takes. Sections for which the
    // factory returns null are left out.
    for (const char* section :
        {kDriverSection, kAppSection, kSamplesSection, kModemSection, kMiscSection, kNotListedSection}) {
        std::unique_ptr<CInstallTask> task = factory ? factory(section) : nullptr;
        if (!task)
            continue;
        // A driver task without its source folder is kept apart in m_driver. Find, At and
        // ApplySelection work on m_tasks and so do not see it.
        if (task->SectionName() == kDriverSection && !FolderExists(task->SourceFolder())) {
            m_driver = std::move(task);
            continue;
        }
        Add(std::move(task));
    }
    // Linked after the loop, when the list is complete; the link is null if there is no
    // application task.
    if (CInstallTask* samples = Find(kSamplesSection))
        samples->SetLinkedTask(Find(kAppSection));
}

void CTaskList::Clear()
{
    m_tasks.clear();
    m_driver.reset();
}

void CTaskList::Add(std::unique_ptr<CInstallTask> task)
{
    if (task)
        m_tasks.push_back(std::move(task));
}

CInstallTask* CTaskList::At(int index) const
{
    return index >= 0 && index < Count() ? m_tasks[std::size_t(index)].get() : nullptr;
}

CInstallTask* CTaskList::Find(const std::string& section) const
{
    for (const auto& task : m_tasks) {
        if (task->SectionName() == section)
            return task.get();
    }
    return nullptr;
}

void CTaskList::ApplySelection(CInstallConfig& config)
{
    INTERFACE_INFO* selected = config.SelectedInterface();
    if (!selected)
        return;
    for (const auto& task : m_tasks) {
        // Starting from the default keeps an earlier selection from leaking in. Inclusion is
        // applied last and wins: with "All" ignored and one tag included, only that task ends up
        // enabled.
        task->ResetEnabled();
        if (CInstallConfig::ListNamesTask(selected->ignoredTasks, task->SectionName(), task->Tag()))
            task->SetEnabled(false);
        if (CInstallConfig::ListNamesTask(selected->includedTasks, task->SectionName(), task->Tag()))
            task->SetEnabled(true);
    }
    // This can only switch the modem task off, never on: without modem arguments it has nothing to
    // work with.
    if (CInstallTask* modem = Find(kModemSection); modem && config.SelectedHandset())
        modem->SetEnabled(modem->IsEnabled() && !selected->modemArguments.empty());
}

void CTaskList::AdaptCatalogue(CInstallConfig& config, int phase)
{
    for (const auto& task : m_tasks)
        task->AdaptCatalogue(config, phase);
}

} // namespace setup
