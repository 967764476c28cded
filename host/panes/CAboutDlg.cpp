/*
 * Fills the About box. The constructor gathers the three texts into members, DoDataExchange ties
 * these to their controls, and OnInitDialog adds the program icon if one is found.
 */
#include "host/panes/CAboutDlg.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/ResourceImages.h"
#include "compat/win/TextCodec.h"
#include "host/panes/AboutTexts.h"
#include "host/panes/ConnectionCap.h"
#include "sdk/CxString.h"
#include "sdk/SystemHelpers.h"

#include <QLabel>

namespace {

constexpr compat::ResourceId kProgramIcon = 101;

std::filesystem::path ownFolder()
{
    CxString folder;
    GetCurrentExecPath(folder);
    return std::filesystem::path(compat::utf16ToUtf8(static_cast<const char16_t*>(folder)));
}

} // namespace

CAboutDlg::CAboutDlg(CWnd* parent, const std::filesystem::path& programFolder)
    : CDialog(IDD, parent)
{
    // The texts are read once, here, so the members are filled before the dialog is initialised.
    m_strVersion = keystone::ReadAboutVersion(programFolder.empty() ? ownFolder() : programFolder);
    m_strProduct = keystone::AboutProductLine(keystone::IsWiFiOnlyPhone());
    m_strModel = keystone::CurrentAboutModelLine();
}

void CAboutDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kVersion, m_strVersion);
    DDX_Text(pDX, kProduct, m_strProduct);
    DDX_Text(pDX, kModel, m_strModel);
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The program icon when a library of the chain carries it.
    if (const compat::ImageEntry* icon = compat::ResourceChain::process().findImage(kProgramIcon)) {
        // A missing control or one that is not a label ends up as null here, and the box then
        // opens without the icon. The picture is fitted to the label's current size with its
        // proportions kept.
        if (auto* place
            = qobject_cast<QLabel*>(GetDlgItem(kProgramIcon) ? GetDlgItem(kProgramIcon)->widget() : nullptr))
            place->setPixmap(compat::ui::loadResourcePixmap(*icon).scaled(place->size(), Qt::KeepAspectRatio));
    }
    return TRUE;
}
