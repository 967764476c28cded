/*
 * Fills the handset dialog from the shared capability record as it opens, then hides the rows that
 * have nothing to show. An OEM name, when set, replaces the model text from the record.
 */
#include "panel/CHandsetInfoDlg.h"

#include "compat/commonry/CommonryState.h"
#include "compat/mfc/ResourceChain.h"
#include "panel/FieldText.h"

CHandsetInfoDlg::CHandsetInfoDlg(CWnd* parent)
    : CDialog(IDD, parent)
{ }

BOOL CHandsetInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const ME_CAPABILITY& cap = g_cap;
    std::u16string model = g_szOEMName.str();
    // A model "A1" with the name "Star" is shown as "A1 (Star)".
    if (model.empty())
        model = panel::FieldText(cap.szModel) + u" (" + panel::FieldText(cap.szModelName) + u")";
    const std::u16string imei = panel::FieldText(cap.szDeviceId);
    const std::u16string firmware = panel::FieldText(cap.szSysVersion);
    SetDlgItemText(kModel, model.c_str());
    SetDlgItemText(kImei, imei.c_str());
    SetDlgItemText(kFirmware, firmware.c_str());
    // CDMA phones get a different caption for the same number field, loaded from the resources
    // with a colon added.
    if (g_bCdmaTarget) {
        const std::u16string label = compat::ResourceChain::process().loadString(25480) + u":";
        SetDlgItemText(kImeiLabel, label.c_str());
    }
    // A number containing this marker is not shown; the field and its caption are both hidden.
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
