/*
 * Keeps the folder pairs in memory and in a profile file with one list section, which holds the
 * count, and one numbered section per pair. Load replaces the list with what the file holds and
 * Save writes the list as it stands; Add and Remove change memory only, so a caller saves after
 * them. Each task lives on the heap behind a unique_ptr, so growing the vector does not move a
 * task that a caller points to.
 */
#include "modules/substitutes/Twinner/FolderTasks.h"

#include "compat/win/Paths.h"
#include "sdk/ProfileFile.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace twinner {

namespace {

constexpr char16_t kListSection[] = u"Folders";
// A pair's section takes more than this many bytes of the file, so a larger
// count is damage and is not looked up section by section.
constexpr std::uintmax_t kSectionBytes = 40;

// Sections count from 1: index 0 gives "Pair1". Load and Save both take the name from here, so
// they agree.
std::u16string pairSection(std::size_t index)
{
    const std::string digits = std::to_string(index + 1);
    return u"Pair" + std::u16string(digits.begin(), digits.end());
}

std::u16string readText(const char16_t* section, const char16_t* key, DWORD handle)
{
    const CxString text = RD_STRING(section, key, u"", handle, false);
    return std::u16string(static_cast<const char16_t*>(text));
}

} // namespace

fs::path FolderTasks::DefaultFile()
{
    return compat::dataFolder() / "sync" / "folders.ini";
}

FolderTasks::FolderTasks(fs::path file)
    : m_file(std::move(file))
{ }

bool FolderTasks::Load()
{
    m_tasks.clear();
    std::error_code error;
    // Only a file that is surely absent counts as an empty list; when the check itself fails, the
    // answer is false and nothing is renamed.
    if (!fs::exists(m_file, error))
        return !error;
    const DWORD handle = fs::is_regular_file(m_file, error) ? RD_BEGIN(m_file.u16string().c_str(), true) : 0;
    // The count is the list's own mark: without it the file is no list of ours.
    const int count = handle ? static_cast<int>(RD_INT(kListSection, u"Count", -1, handle)) : -1;
    const auto size = fs::file_size(m_file, error);
    // With a file of 400 bytes a count of 10 passes and 11 is damage.
    if (count < 0 || error || static_cast<std::uintmax_t>(count) > size / kSectionBytes) {
        if (handle)
            RD_END(handle);
        fs::path aside = m_file;
        aside += ".damaged";
        fs::rename(m_file, aside, error);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const std::u16string section = pairSection(static_cast<std::size_t>(i));
        auto task = std::make_unique<dossola::FOLDERSYNC_TASK>();
        task->mode = static_cast<int>(RD_INT(section.c_str(), u"Mode", 0, handle));
        task->pcFolder = readText(section.c_str(), u"PC", handle);
        task->hsFolder = readText(section.c_str(), u"Handset", handle);
        // A missing key counts as on, and a nonzero number becomes 1.
        task->enabled = RD_INT(section.c_str(), u"Enabled", 1, handle) ? 1 : 0;
        // A skipped entry leaves no gap: the next Save numbers the kept pairs from 1 again.
        if (task->mode < dossola::SYNC_MODE_PC_TO_HANDSET || task->mode > dossola::SYNC_MODE_BOTH
            || task->pcFolder.empty() || task->hsFolder.empty())
            continue;
        m_tasks.push_back(std::move(task));
    }
    RD_END(handle);
    return true;
}

bool FolderTasks::Save() const
{
    std::error_code error;
    fs::create_directories(m_file.parent_path(), error);
    const DWORD handle = WR_BEGIN(m_file.u16string().c_str(), false);
    if (!handle)
        return false;
    WR_INT(kListSection, u"Count", static_cast<int>(m_tasks.size()), handle);
    for (std::size_t i = 0; i < m_tasks.size(); ++i) {
        const std::u16string section = pairSection(i);
        const dossola::FOLDERSYNC_TASK& task = *m_tasks[i];
        WR_INT(section.c_str(), u"Mode", task.mode, handle);
        WR_STRING(section.c_str(), u"PC", task.pcFolder.c_str(), handle);
        WR_STRING(section.c_str(), u"Handset", task.hsFolder.c_str(), handle);
        WR_INT(section.c_str(), u"Enabled", task.enabled, handle);
    }
    return WR_END(handle) != 0;
}

dossola::FOLDERSYNC_TASK* FolderTasks::Add(std::unique_ptr<dossola::FOLDERSYNC_TASK> task)
{
    m_tasks.push_back(std::move(task));
    // The pointer is borrowed: the task is destroyed by Remove, by the next Load or with the list.
    return m_tasks.back().get();
}

void FolderTasks::Remove(const dossola::FOLDERSYNC_TASK* task)
{
    // Matches by address, not by content, and destroys the task; an address that is not in the
    // list changes nothing.
    std::erase_if(m_tasks, [task](const auto& kept) { return kept.get() == task; });
}

std::vector<dossola::FOLDERSYNC_TASK*> FolderTasks::Pointers() const
{
    std::vector<dossola::FOLDERSYNC_TASK*> out;
    out.reserve(m_tasks.size());
    for (const auto& task : m_tasks)
        out.push_back(task.get());
    return out;
}

} // namespace twinner
