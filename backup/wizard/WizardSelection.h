// What the select page of a run hands on to its process page: the choices
// the user made before pressing Start. The process page asks the wizard's
// first page for them when it starts (backupSelectionOf, restoreSelectionOf);
// nothing else passes between the pages. Plain values; UI thread.
#pragma once

#include "safekeepdll_export.h"

#include "datamodel/PayloadObjects.h"

#include <cstdint>
#include <string>
#include <vector>

class QWizard;

namespace safekeep {

// A phone folder of the backup select page's tree, as the phone listed it:
// its path is folder.hHandle, its name folder.strName.
struct SelectedFolder
{
    relay::ME_FMOBJ folder;
    // The path of the folder it was listed in; empty below the tree's root.
    std::u16string parentPath;
};

struct BackupSelection
{
    // The backup file to write; it ends in ".mbk".
    std::u16string path;
    std::u16string note;
    // ModuleBit values (backup/format/BackupFormat.h).
    std::uint32_t modules = 0;
    // With files chosen: the checked folders to back up and the unchecked
    // ones whose subfolders the walk leaves out, each in tree order (an item
    // after its descendants).
    std::vector<SelectedFolder> checkedFolders;
    std::vector<SelectedFolder> uncheckedFolders;
    // The phone's storage folder, learnt from the root listing.
    std::u16string storageRoot;
};

struct RestoreSelection
{
    // The backup file chosen in the list.
    std::u16string path;
    // The modules to restore: a part of the file's own mask.
    std::uint32_t modules = 0;
};

// The first page of a backup run gives this; so may a test's stand-in page.
class SAFEKEEPDLL_EXPORT BackupSelectionSource
{
public:
    virtual ~BackupSelectionSource() = default;
    virtual BackupSelection backupSelection() const = 0;
};

class SAFEKEEPDLL_EXPORT RestoreSelectionSource
{
public:
    virtual ~RestoreSelectionSource() = default;
    virtual RestoreSelection restoreSelection() const = 0;
};

// The selection of the wizard's first page; empty (modules 0) when that page
// gives none.
SAFEKEEPDLL_EXPORT BackupSelection backupSelectionOf(const QWizard* wizard);
SAFEKEEPDLL_EXPORT RestoreSelection restoreSelectionOf(const QWizard* wizard);

} // namespace safekeep
