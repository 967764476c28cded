// The Connection dialog: the WiFi PIN shared with the phone's agent and an
// optional handset address, stored in the engine's settings (ENGINE\Agent)
// where the engine reads them; the PIN goes through the PIN store, never
// in clear and never into a log. GUI thread only; one DoModal per object.
#pragma once

#include "keystonepanes_export.h"

#include "compat/ui/CDialog.h"
#include "compat/ui/CEdit.h"
#include "compat/ui/CIPAddressCtrl.h"
#include "sdk/CxRegSDK.h"
#include "sdk/PinStore.h"

#include <memory>
#include <string>

class KEYSTONEPANES_EXPORT CConnectionDlg : public CDialog
{
public:
    enum { IDD = 112 };
    static constexpr int kPinEdit = 929;
    static constexpr int kAddress = 930;
    static constexpr int kOk = 935;
    static constexpr int kMaxPin = 20;

    // registryRoot: the suite's root key (g_szRegRootPath when null or empty).
    explicit CConnectionDlg(CWnd* parent = nullptr, const char16_t* registryRoot = nullptr);
    ~CConnectionDlg() override;

    std::u16string m_strPin;
    std::u16string m_strStoredPin;
    CEdit m_editPin;
    CIPAddressCtrl m_ipAddress;
    bool m_bWiFiOnly = false;

    void UpdateOkButton();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    virtual void OnChangePin();
    virtual void OnConnectOk();

    DECLARE_MESSAGE_MAP()

private:
    std::u16string m_root;
    std::unique_ptr<CxRegSDK> m_pProfile;
    basalt::PinStore m_pins;
    bool m_bReady = false; // the controls hold the stored values
    DWORD m_dwShownAddress = 0; // the address shown at opening; 0 for none
};
