/*
 * Fills the two text lines of the about box as it opens. The version line joins the engine's
 * version numbers, the compile date and a suffix chosen from the phone settings' section name. The
 * title line is a fixed string until a phone model is known, then a pattern with the model put in.
 */
#include "panel/CAboutDlg.h"

#include "compat/commonry/CommonryState.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/win/TextCodec.h"
#include "sdk/ResourceInfo.h"

#include <cstdio>

CAboutDlg::CAboutDlg(std::filesystem::path programFolder, CWnd* parent)
    : CDialog(IDD, parent)
    , m_folder(std::move(programFolder))
{ }

std::u16string CAboutDlg::ConnectionSuffix(std::u16string_view section)
{
    // The match is exact, including case; an unknown section yields an empty suffix.
    if (section == u"Bluetooth Manager")
        return u"- BT";
    if (section == u"USB Type")
        return u"- USB";
    if (section == u"Cable Type")
        return u"- COM";
    if (section == u"DLR3 Type")
        return u"- DLR3";
    if (section == u"Phone Type")
        return u"- IR";
    return {};
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    int a = 0, b = 0, c = 0, d = 0;
    const std::u16string engine = (m_folder / "Veyor").u16string();
    if (!GetVersionFromResource(VERTYPE_FILE, engine.c_str(), &a, &b, &c, &d)) {
        GetVersionFromResource(VERTYPE_FILE, nullptr, &a, &b, &c, &d);
        c = d = 0;
    }
    char line[128];
    std::snprintf(line, sizeof line, "%d.%d Build %d.%d (%s) ", a, b, c, d, __DATE__);
    std::u16string version = compat::utf8ToUtf16(line) + ConnectionSuffix(g_szRegSecPhone.str());
    SetDlgItemText(kVersionLine, version.c_str());
    const compat::ResourceChain& chain = compat::ResourceChain::process();
    std::u16string title = chain.loadString(57344);
    if (!g_szTL_Model.empty()) {
        std::u16string model = g_szOEMName.str();
        if (model.empty()) {
            // The loop stops at a zero or at the end of the array, so a name filling the whole
            // field is not read past its end.
            const ME_CAPABILITY cap = g_cap;
            for (std::size_t i = 0; i < std::size(cap.szModelName) && cap.szModelName[i]; ++i)
                model += cap.szModelName[i];
        }
        title = chain.loadString(25478);
        // A loaded title without "%1" is shown unchanged.
        if (const std::size_t at = title.find(u"%1"); at != std::u16string::npos)
            title.replace(at, 2, model);
    }
    SetDlgItemText(kTitleLine, title.c_str());
    return TRUE;
}
