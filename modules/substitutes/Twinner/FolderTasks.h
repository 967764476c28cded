// The folder pairs the Sync page keeps: each a task of the file manager's
// folder sync (PC folder, phone folder, direction, on or off), kept in one
// profile file under the suite's data folder. The list owns its tasks; a
// task's address stays while it is in the list. GUI thread.
#pragma once

#include "modules/Dossola/sync/FolderSyncMessage.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace twinner {

class FolderTasks
{
public:
    // "<data folder>/sync/folders.ini".
    static std::filesystem::path DefaultFile();

    explicit FolderTasks(std::filesystem::path file = DefaultFile());

    // Reads the file; a missing file is an empty list. A file that cannot be
    // read as a list is renamed with ".damaged" added (never overwritten by
    // the next save): false then, and the list is empty. Entries without
    // both folders or with an unknown direction are left out.
    bool Load();
    // Writes the whole list (temporary file, then renamed); false when it
    // could not be written, the old file then stays as it was.
    bool Save() const;

    const std::vector<std::unique_ptr<dossola::FOLDERSYNC_TASK>>& Tasks() const { return m_tasks; }
    dossola::FOLDERSYNC_TASK* Add(std::unique_ptr<dossola::FOLDERSYNC_TASK> task);
    void Remove(const dossola::FOLDERSYNC_TASK* task);
    // The tasks as the file manager's request lists them.
    std::vector<dossola::FOLDERSYNC_TASK*> Pointers() const;
    const std::filesystem::path& File() const { return m_file; }

private:
    std::filesystem::path m_file;
    std::vector<std::unique_ptr<dossola::FOLDERSYNC_TASK>> m_tasks;
};

} // namespace twinner
