/*
 * Opens the package store in the module's folder on construction and keeps the pending marks in a
 * plain vector, searched from the front by exact package name.
 */
#include "modules/Wareshelf/CWareshelfDoc.h"

#include "compat/commonry/CommonryState.h"

#include <algorithm>

CWareshelfDoc::CWareshelfDoc()
{
    m_store.Open(ModuleFolder());
}

CWareshelfDoc::~CWareshelfDoc() = default;

std::filesystem::path CWareshelfDoc::ModuleFolder()
{
    // g_szAppDataPath must be filled before the first document is made, since the constructor
    // opens the store here.
    return std::filesystem::path(std::u16string(g_szAppDataPath)) / "Appmgr";
}

int CWareshelfDoc::GetPendingMark(const std::u16string& package) const
{
    for (const Mark& entry : m_marks) {
        if (entry.package == package)
            return entry.mark;
    }
    return -1;
}

void CWareshelfDoc::SetPendingMark(const std::u16string& package, int mark, const std::u16string* newName)
{
    auto found = std::find_if(m_marks.begin(), m_marks.end(), [&](const Mark& m) { return m.package == package; });
    if (found == m_marks.end()) {
        m_marks.push_back({newName ? *newName : package, mark});
        return;
    }
    // The entry is found by its old name and then renamed, so later lookups must use the new one.
    // An empty newName keeps the old name.
    found->mark = mark;
    if (newName && !newName->empty())
        found->package = *newName;
}

void CWareshelfDoc::RemoveMark(const std::u16string& package)
{
    auto found = std::find_if(m_marks.begin(), m_marks.end(), [&](const Mark& m) { return m.package == package; });
    // Removing a package that has no mark does nothing.
    if (found != m_marks.end())
        m_marks.erase(found);
}
