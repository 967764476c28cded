// The recently used folders of one image dialog caller, newest first, as the
// registry store keeps them: one section, values "[0]", "[1]", ... with no
// gaps. Loading skips empty values; saving rewrites the whole section with at
// most kKept entries. GUI thread only (one object per dialog).
#pragma once

#include "sundrixui_export.h"

#include "compat/win/Registry.h"

#include <string>
#include <vector>

namespace sundrix::ui {

class SUNDRIXUI_EXPORT RecentFolders
{
public:
    static constexpr int kKept = 15;

    // Appends the non-empty values "[0]" to "[valueCount - 1]" of key\section.
    int load(HKEY hive, const std::u16string& key, const std::u16string& section, int valueCount);
    // Removes key\section and writes the first kKept entries anew.
    bool save(HKEY hive, const std::u16string& key, const std::u16string& section) const;

    // Puts folder first, drops every equal entry and keeps kKept.
    void remember(const std::u16string& folder);
    // Puts folder first and drops every equal entry; no cut (the start list).
    void putFirst(const std::u16string& folder);

    const std::vector<std::u16string>& items() const { return m_items; }
    bool empty() const { return m_items.empty(); }

private:
    std::vector<std::u16string> m_items;
};

// The folder as the list keeps it: absolute, trailing separators trimmed;
// empty when it is not an existing directory.
SUNDRIXUI_EXPORT std::u16string recentFolderText(const std::u16string& folder);

} // namespace sundrix::ui
