#include "panel/CHandsetInfoDlg.h"

#include "compat/commonry/CommonryState.h"
#include "compat/mfc/ResourceChain.h"

namespace {

std::u16string field(const char16_t* text, std::size_t capacity)
{
    std::size_t n = 0;
    while (n < capacity && text[n])
        ++n;
    return std::u16string(text, n);
}

} // namespace

CHandsetInfoDlg::CHandsetInfoDlg(CWnd* parent)
    : CDialog(IDD, parent)
{ }

BOOL CHandsetInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const ME_CAPABILITY& cap = g_cap;
    std::u16string model = field(g_szOEMName, std::size(g_szOEMName));
    if (model.empty())
        model = field(cap.szModel, std::size(cap.szModel)) + u" (" + field(cap.szModelName, std::size(cap.szModelName))
            + u")";
    const std::u16string imei = field(cap.szDeviceId, std::size(cap.szDeviceId));
    const std::u16string firmware = field(cap.szSysVersion, std::size(cap.szSysVersion));
    SetDlgItemText(kModel, model.c_str());
    SetDlgItemText(kImei, imei.c_str());
    SetDlgItemText(kFirmware, firmware.c_str());
    if (g_bCdmaTarget) {
        const std::u16string label = compat::ResourceChain::process().loadString(25480) + u":";
        SetDlgItemText(kImeiLabel, label.c_str());
    }
    if (imei.find(u"EMPTY_") != std::u16string::npos) {
        GetDlgItem(kImei)->ShowWindow(SW_HIDE);
        GetDlgItem(kImeiLabel)->ShowWindow(SW_HIDE);
    }
    if (firmware.empty())
        GetDlgItem(kFirmwareLabel)->ShowWindow(SW_HIDE);
    if (imei.empty())
        GetDlgItem(kImeiLabel)->ShowWindow(SW_HIDE);
    return TRUE;
}
