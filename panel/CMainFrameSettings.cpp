// The frame's settings commands: run at log-on, language, handset
// information, interface setup, name order, about and help, and its small
// message handlers.
#include "panel/CMainFrame.h"

#include "compat/commonry/Autostart.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/OpenService.h"
#include "datamodel/SundrixGlobals.h"
#include "panel/CAboutDlg.h"
#include "panel/CHandsetInfoDlg.h"
#include "panel/CInterfaceSetupDlg.h"
#include "panel/CNameOrderDlg.h"
#include "panel/PanelLog.h"
#include "panel/PanelMessages.h"
#include "panel/PanelSettings.h"
#include "sdk/CxRegSDK.h"

#include <algorithm>

using namespace panel;
using namespace commonry;

namespace {

// Maps the two names a language goes by: m_languages holds the display names, while m_uiLanguage
// and the .lng file names hold the internal ones.
struct LanguageName
{
    std::u16string internal;
    std::u16string display;
};

// Strings from 25300 up, "<internal>\n<display>", until the first that
// cannot be loaded or has no line feed after its first character.
std::vector<LanguageName> languageNames()
{
    std::vector<LanguageName> names;
    const compat::ResourceChain& chain = compat::ResourceChain::process();
    for (unsigned id = 25300;; ++id) {
        const std::u16string text = chain.loadString(id);
        const std::size_t feed = text.find(u'\n');
        // The ids have no upper bound, so this break is the loop's one way out; a gap in the
        // string ids hides the languages after it.
        if (text.empty() || feed == std::u16string::npos || feed == 0)
            break;
        // Splits at the first line feed and drops it: "German\nDeutsch" has its feed at 6, so
        // internal is "German" and display is "Deutsch".
        names.push_back({text.substr(0, feed), text.substr(feed + 1)});
    }
    return names;
}

// Undoes toDisplay. Text without a match comes back unchanged, so a language that has a .lng file
// but no string still survives the trip there and back.
std::u16string toInternal(const std::u16string& display)
{
    for (const LanguageName& name : languageNames()) {
        if (name.display == display)
            return name.internal;
    }
    return display;
}

std::u16string toDisplay(const std::u16string& internal)
{
    for (const LanguageName& name : languageNames()) {
        if (name.internal == internal)
            return name.display;
    }
    return internal;
}

} // namespace

void CMainFrame::OnRunAtLogon()
{
    // A write that failed leaves the setting as it was, and the check mark
    // keeps telling the truth.
    if (SetAutostart(!m_runAtStartup, m_setup.programFolder))
        m_runAtStartup = !m_runAtStartup;
    else
        PANEL_LOG(u"the log-on start entry could not be changed\n");
}

void CMainFrame::OnUpdateRunAtLogon(CCmdUI* ui)
{
    ui->SetCheck(m_runAtStartup ? 1 : 0);
}

// Greys a command while g_bRestartPhone is set, the same flag OnHandsetInfo and OnInterfaceSetup
// test before they open their dialogs.
void CMainFrame::OnUpdateWhileLinkSteady(CCmdUI* ui)
{
    ui->Enable(!g_bRestartPhone);
}

// Rebuilds m_languages from scratch. A name's position is its command's offset from
// ID_LANGUAGE_FIRST, so OnLanguage depends on this order.
std::vector<std::u16string> CMainFrame::languageList()
{
    // English first, then each "Panel(<name>).lng" of the program folder.
    m_languages.clear();
    m_languages.push_back(toDisplay(u"English"));
    std::vector<std::u16string> files;
    std::error_code error;
    // With the error_code overload a folder that cannot be opened gives an empty range instead of
    // an exception, and the list then holds English alone.
    for (const auto& item : std::filesystem::directory_iterator(m_setup.programFolder, error)) {
        const std::u16string name = item.path().filename().u16string();
        // The prefix takes 6 units and the suffix 5: "Panel(German).lng" has 17, so 17 - 6 - 5 = 6
        // units from position 6 give "German".
        if (name.starts_with(u"Panel(") && name.ends_with(u").lng"))
            files.push_back(name.substr(6, name.size() - 6 - 5));
    }
    for (const std::u16string& internal : files)
        m_languages.push_back(toDisplay(internal));
    return m_languages;
}

void CMainFrame::OnLanguage(UINT id)
{
    if (m_languages.empty())
        languageList();
    // Id 25402 gives offset 2, the third name. An id below the first wraps to a huge unsigned
    // offset, which the range test below refuses too.
    const std::size_t offset = id - ID_LANGUAGE_FIRST;
    if (offset >= m_languages.size())
        return;
    m_uiLanguage = toInternal(m_languages[offset]);
    AfxMessageBox(25016, MB_OK);
}

void CMainFrame::OnHandsetInfo()
{
    if (g_bRestartPhone)
        return;
    CHandsetInfoDlg dialog;
    dialog.DoModal();
}

void CMainFrame::OnInterfaceSetup()
{
    if (g_bRestartPhone)
        return;
    CInterfaceSetupDlg dialog;
    dialog.m_strPort = g_szComPort.str();
    dialog.m_strModel = g_szTL_Model.str();
    dialog.m_nCableType = g_nCableType;
    if (dialog.DoModal() != IDOK)
        return;
    // The comparison has to come before the three globals are overwritten, since afterwards no
    // change could be seen.
    const std::u16string oldPort(g_szComPort);
    if (oldPort.find(dialog.m_strPort) == std::u16string::npos || dialog.m_strModel != std::u16string(g_szTL_Model)
        || dialog.m_nCableType != g_nCableType)
        g_bRestartPhone = 1;
    g_szComPort.set(dialog.m_strPort.c_str());
    g_szTL_Model.set(dialog.m_strModel.c_str());
    g_nCableType = dialog.m_nCableType;
    CxString phoneKey = g_szRegRootPath;
    phoneKey += u"\\";
    // The model was stored just above, so the port goes under the newly chosen model: section
    // "Phone" and model "T100" would give "Phone-T100".
    CxString section;
    section.Format(u"%s-%s", g_szRegSecPhone.str().c_str(), g_szTL_Model.str().c_str());
    phoneKey += section;
    CxRegSDK(HKEY_CURRENT_USER, phoneKey).WriteProfileStringW(u"", u"ComPort", dialog.m_strPort.c_str());
    CxRegSDK gui(HKEY_CURRENT_USER, GuiSettingsKey());
    gui.WriteProfileStringW(u"", u"TLModel", dialog.m_strModel.c_str());
    gui.WriteProfileInt(u"", u"CableType", dialog.m_nCableType);
}

void CMainFrame::OnNameOrder()
{
    CNameOrderDlg dialog(std::u16string(g_NameOrder.load().handset));
    if (dialog.DoModal() != IDOK)
        return;
    // Dialog indexes run from 0 to 4. StoreHandsetTemplate ignores others, but the array access
    // after it has no check of its own and relies on that range.
    StoreHandsetTemplate(dialog.m_nSelected);
    const std::u16string chosen(kHandsetTemplates[static_cast<std::size_t>(dialog.m_nSelected)]);
    g_NameOrder.update(
        [&](NAMEORDER_INFO& order) { commonry::copyText(order.handset, std::size(order.handset), chosen.c_str()); });
}

void CMainFrame::OnAbout()
{
    CAboutDlg dialog(m_setup.programFolder);
    dialog.DoModal();
}

void CMainFrame::OnHelp()
{
    OpenHelpFile();
}

LRESULT CMainFrame::OnShowErrorText(WPARAM, LPARAM lParam)
{
    // The message carries ownership of a heap CxString: it is freed here once the box is closed,
    // so the sender must not use it after posting.
    std::unique_ptr<CxString> text(reinterpret_cast<CxString*>(lParam));
    if (text)
        AfxMessageBox(std::u16string_view(static_cast<const char16_t*>(*text)), MB_OK | MB_ICONERROR);
    return 0;
}

LRESULT CMainFrame::OnForwardToChildren(WPARAM wParam, LPARAM lParam)
{
    SendMessageToDescendants(WM_ENGINE_CONNECT, wParam, lParam, TRUE);
    return 0;
}
