// The application manager's document: what the module knows while it runs:
// its folder, the PC library's store and the pending marks (install or
// uninstall at the next sync), which live only in memory. Host UI thread.
#pragma once

#include "wareshelf_export.h"

#include "compat/ui/CDocument.h"
#include "modules/Wareshelf/store/CAppRecordStore.h"

#include <filesystem>
#include <string>
#include <vector>

class WARESHELF_EXPORT CWareshelfDoc : public CDocument
{
public:
    CWareshelfDoc();
    ~CWareshelfDoc() override;

    // "<application data>/Appmgr".
    static std::filesystem::path ModuleFolder();

    wareshelf::CAppRecordStore& Store() { return m_store; }

    // -1 when package has no mark.
    int GetPendingMark(const std::u16string& package) const;
    // Adds the package's entry when there is none; newName renames it.
    void SetPendingMark(const std::u16string& package, int mark, const std::u16string* newName = nullptr);
    void RemoveMark(const std::u16string& package);

    // The first switch to an empty library hints once per run.
    bool m_hintWhenEmpty = true;
    // Set while the view's own rows are dragged: drops then are no import.
    bool m_ownDrag = false;

private:
    struct Mark
    {
        std::u16string package;
        int mark = -1;
    };
    wareshelf::CAppRecordStore m_store;
    std::vector<Mark> m_marks;
};
