// The application manager's question box: a message box whose answer the
// user may silence with "Don't show this message again."; a silenced
// question answers at once, as its Yes (or OK) would. The silenced answers
// are integers under GUI\[AppMgr] of the suite's registry root, one per
// question. GUI thread only.
#pragma once

#include "wareshelf_export.h"

#include "compat/ui/UiTypes.h"
#include "compat/win/WinTypes.h"

#include "sdk/CxRegSDK.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace wareshelf {

// The module's settings: GUI\[AppMgr] under the suite's registry root, read
// and written with an empty section name.
WARESHELF_EXPORT CxRegSDK AppMgrSettings();

// type: MB_OK, MB_OKCANCEL, MB_YESNOCANCEL or MB_YESNO, with an icon; an
// empty valueName can never be silenced. Returns IDOK, IDCANCEL, IDYES or
// IDNO as the question's button set maps them.
WARESHELF_EXPORT int AskUser(const std::u16string& text, UINT type, const std::u16string& valueName);

// The open dialog for several APK files at once: DoModal gives IDOK with
// the chosen full paths in paths, in the order the dialog reports them.
class WARESHELF_EXPORT CAppMultiFileDialog
{
public:
    CAppMultiFileDialog(std::u16string initialFolder, std::u16string filter, HWND owner = nullptr);
    int DoModal();
    const std::vector<std::u16string>& paths() const { return m_paths; }

private:
    std::u16string m_folder;
    std::u16string m_filter;
    HWND m_owner;
    std::vector<std::u16string> m_paths;
};

// A string resource with its %s and %d filled in order by args.
WARESHELF_EXPORT std::u16string FormatText(UINT id, std::initializer_list<std::u16string_view> args);
// The application's message box, read right to left for Arabic.
WARESHELF_EXPORT int ShowModuleMessage(const std::u16string& text, UINT style, UINT helpId);

} // namespace wareshelf
