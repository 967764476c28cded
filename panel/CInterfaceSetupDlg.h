// "Interface Setup": the phone link's port, model and cable type, shown
// disabled for the user to confirm. Results in the public members after OK.
// UI thread only.
#pragma once

#include "dashletcore_export.h"

#include "compat/ui/CComboBox.h"
#include "compat/ui/CDialog.h"

#include <array>
#include <string>

class DASHLETCORE_EXPORT CInterfaceSetupDlg : public CDialog
{
public:
    enum { IDD = 20060 };
    static constexpr int kInterfaceList = 20054;
    static constexpr int kPortList = 20055;
    static constexpr int kModelList = 20056;

    explicit CInterfaceSetupDlg(CWnd* parent = nullptr);

    std::u16string m_strPort;
    std::u16string m_strModel;
    int m_nModel = 0;
    int m_nCableType = 0;

    // The interface index the engine's adapter codes stand for.
    static int InterfaceIndex(int usb, int bluetooth, int dku2);
    static const std::array<std::u16string_view, 8>& InterfaceNames();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    CComboBox m_ports;
    CComboBox m_models;
    CComboBox m_interfaces;
};
