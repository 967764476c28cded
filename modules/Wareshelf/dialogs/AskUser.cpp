/*
 * Puts questions, messages and the multi-file open dialog before the user through the compat
 * services. AskUser consults the settings from AppMgrSettings before it shows a box and writes to
 * them after a positive answer, so a question once silenced skips the box on later calls.
 * FormatText fills resource texts that callers can hand to the message functions.
 */
#include "modules/Wareshelf/dialogs/AskUser.h"

#include "compat/ui/FileDialogService.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/SundrixGlobals.h"
#include "datamodel/ui/LanguageMessageBox.h"
#include "sdk/CxRegSDK.h"
#include "sdk/VXLibConfig.h"
#include "wareshelf_ids.h"

namespace wareshelf {

CxRegSDK AppMgrSettings()
{
    std::u16string root(static_cast<const char16_t*>(g_szRegRootPath));
    if (root.empty())
        root = u"Software\\Veltrax\\Verdigo";
    return CxRegSDK(HKEY_CURRENT_USER, (root + u"\\GUI\\[AppMgr]").c_str());
}

int AskUser(const std::u16string& text, UINT type, const std::u16string& valueName)
{
    // The button set sits in the low four bits, below the icon: MB_YESNO | MB_ICONQUESTION is
    // 0x24, and the mask leaves 4, which is MB_YESNO.
    const UINT buttons = type & 0x0F;
    const bool yesNo = buttons == MB_YESNO || buttons == MB_YESNOCANCEL;
    // Only a stored 1 skips the box; a missing value reads as 0 and the question is asked.
    if (!valueName.empty() && AppMgrSettings().GetProfileIntW(u"", valueName.c_str(), 0) == 1)
        return yesNo ? IDYES : IDOK;

    compat::ui::MessageBoxRequest request;
    request.text = text;
    request.caption = u"Verdigo";
    request.style = type;
    if (std::u16string_view(VXLibConfig::GetUILanguage()) == u"Arabic")
        request.style |= MB_RTLREADING | MB_RIGHT;
    bool silence = false;
    if (!valueName.empty()) {
        request.checkText = compat::ui::loadString(ids::kDontShowAgain);
        request.checked = &silence;
    }
    int answer = compat::ui::MessageBoxService::current().show(request);
    // The button set decides what each button means.
    if (answer == IDYES && buttons == MB_OKCANCEL)
        answer = IDOK;
    else if (answer == IDNO && buttons == MB_OKCANCEL)
        answer = IDCANCEL;
    else if (answer == IDCANCEL && buttons == MB_YESNO)
        answer = IDNO;
    const bool positive = answer == IDYES || answer == IDOK;
    // A tick given along with No or Cancel is not stored, because a silenced question later
    // answers as Yes or OK.
    if (positive && silence && !valueName.empty())
        AppMgrSettings().WriteProfileInt(u"", valueName.c_str(), 1);
    return answer;
}

std::u16string FormatText(UINT id, std::initializer_list<std::u16string_view> args)
{
    const std::u16string format = compat::ui::loadString(id);
    std::u16string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A '%' before any other character, or at the very end, is copied as it is. Inserted
        // arguments are not scanned again, so a "%s" inside one survives.
        if (format[i] == u'%' && i + 1 < format.size() && (format[i + 1] == u's' || format[i + 1] == u'd')) {
            // A placeholder with no argument left vanishes from the text; surplus arguments are
            // ignored.
            if (next != args.end())
                out += *next++;
            ++i;
            continue;
        }
        out += format[i];
    }
    return out;
}

int ShowModuleMessage(const std::u16string& text, UINT style, UINT helpId)
{
    return sundrix::ui::ShowLanguageMessage(text, style, helpId);
}

CAppMultiFileDialog::CAppMultiFileDialog(std::u16string initialFolder, std::u16string filter, HWND owner)
    : m_folder(std::move(initialFolder))
    , m_filter(std::move(filter))
    , m_owner(owner)
{ }

int CAppMultiFileDialog::DoModal()
{
    // Cleared before the dialog opens, so a cancelled second run does not leave the first run's
    // paths behind.
    m_paths.clear();
    compat::ui::FileDialogRequest request;
    request.kind = compat::ui::FileDialogRequest::Kind::OpenMany;
    request.owner = m_owner;
    request.folder = m_folder;
    request.filter = m_filter;
    const auto chosen = compat::ui::FileDialogService::current().choose(request);
    if (!chosen)
        return IDCANCEL;
    m_paths = compat::ui::splitChosenPaths(*chosen);
    return IDOK;
}

} // namespace wareshelf
