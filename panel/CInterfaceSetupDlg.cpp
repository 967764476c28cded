/*
 * Fills three combo boxes from the engine's globals and the caller's m_strPort, selects the
 * current entries and disables the boxes. A port to preselect has to be in m_strPort before the
 * dialog opens. OnInitDialog reads it, and OnOK overwrites it with the selected list text along
 * with the model and cable indexes.
 */
#include "panel/CInterfaceSetupDlg.h"

#include "compat/commonry/CommonryState.h"
#include "compat/ui/CDataExchange.h"
#include "compat/win/SerialPorts.h"
#include "panel/FieldText.h"

CInterfaceSetupDlg::CInterfaceSetupDlg(CWnd* parent)
    : CDialog(IDD, parent)
{ }

const std::array<std::u16string_view, 8>& CInterfaceSetupDlg::InterfaceNames()
{
    // The order is fixed: InterfaceIndex returns positions in this array, and m_nCableType is one
    // too.
    static const std::array<std::u16string_view, 8> names = {u"USB cable (ADB)", u"WiFi", u"Bluetooth", u"Serial cable",
        u"Infrared", u"USB modem cable", u"Data cable (DKU-2)", u"Other"};
    return names;
}

// The checks run by precedence: dku2 wins over bluetooth, and both win over usb. So (1, 1, 0)
// gives 2 (Bluetooth), and (2, 0, 0) gives 1 (WiFi). An unknown usb code falls back to 0.
int CInterfaceSetupDlg::InterfaceIndex(int usb, int bluetooth, int dku2)
{
    if (dku2)
        return 6;
    if (bluetooth)
        return 2;
    // USB code 1 is the ADB forward, 2 the agent over WiFi.
    if (usb == 1)
        return 0;
    if (usb == 2)
        return 1;
    return 0;
}

void CInterfaceSetupDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kPortList, m_ports);
    DDX_Control(pDX, kModelList, m_models);
    DDX_Control(pDX, kInterfaceList, m_interfaces);
}

BOOL CInterfaceSetupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The template's own items: the serial ports, then infrared and PhoNet.
    if (m_ports.GetCount() == 0) {
        for (int i = 1; i <= 8; ++i)
            m_ports.AddString(compat::serialPortName(i).c_str());
        m_ports.AddString(compat::kInfraredPortName);
        m_ports.AddString(compat::kPhonetPortName);
    }
    // With driver model 0 the list is rebuilt with the eight serial ports alone, which drops
    // infrared and PhoNet.
    if (g_nDrvModel == 0) {
        m_ports.ResetContent();
        for (int i = 1; i <= 8; ++i)
            m_ports.AddString(compat::serialPortName(i).c_str());
    }
    m_interfaces.ResetContent();
    for (std::u16string_view name : InterfaceNames())
        m_interfaces.AddString(std::u16string(name).c_str());
    m_interfaces.SetCurSel(InterfaceIndex(g_nVX_USB, 0, 0));

    std::u16string port = m_strPort;
    // The device prefix is four characters once unescaped, so \\.\COM3 becomes COM3.
    if (port.starts_with(u"\\\\.\\"))
        port.erase(0, 4);
    int selected = -1;
    for (int i = 0; i < m_ports.GetCount() && selected < 0; ++i) {
        std::u16string item;
        m_ports.GetLBText(i, item);
        // A prefix match is enough, and the first one wins. An empty port matches the first item.
        if (item.starts_with(port))
            selected = i;
    }
    // A port missing from the list is appended, so that SetCurSel has an entry to select.
    if (selected < 0)
        selected = m_ports.AddString(port.c_str());
    m_ports.SetCurSel(selected);

    m_models.ResetContent();
    std::u16string model = g_szOEMName.str();
    if (model.empty())
        model = panel::FieldText(g_cap.szModelName);
    m_models.AddString(model.c_str());
    m_models.SetCurSel(0);
    m_nModel = 0;
    m_ports.EnableWindow(FALSE);
    m_models.EnableWindow(FALSE);
    m_interfaces.EnableWindow(FALSE);
    return TRUE;
}

void CInterfaceSetupDlg::OnOK()
{
    const int port = m_ports.GetCurSel();
    // Without a selected port the base OnOK is not reached, and the dialog stays open with its
    // members unchanged.
    if (port < 0)
        return;
    m_ports.GetLBText(port, m_strPort);
    m_nModel = m_models.GetCurSel();
    m_nCableType = m_interfaces.GetCurSel();
    CDialog::OnOK();
}
