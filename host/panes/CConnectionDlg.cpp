#include "host/panes/CConnectionDlg.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/ui/CDataExchange.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "host/panes/ConnectionCap.h"
#include "host/panes/ConnectionRules.h"
#include "sdk/CxLogMsg.h"

#include <QLineEdit>

namespace {

constexpr const char16_t* kSection = u"Agent";
constexpr const char16_t* kDefaultRoot = u"Software\\Veltrax\\Verdigo";

std::u16string rootOf(const char16_t* given)
{
    if (given && *given)
        return given;
    if (!g_szRegRootPath.IsEmpty())
        return static_cast<const char16_t*>(g_szRegRootPath);
    return kDefaultRoot;
}

} // namespace

BEGIN_MESSAGE_MAP(CConnectionDlg, CDialog)
ON_EN_CHANGE(CConnectionDlg::kPinEdit, &CConnectionDlg::OnChangePin)
ON_BN_CLICKED(CConnectionDlg::kOk, &CConnectionDlg::OnConnectOk)
END_MESSAGE_MAP()

CConnectionDlg::CConnectionDlg(CWnd* parent, const char16_t* registryRoot)
    : CDialog(IDD, parent)
    , m_root(rootOf(registryRoot))
    , m_pProfile(std::make_unique<CxRegSDK>(HKEY_CURRENT_USER, (m_root + u"\\ENGINE").c_str()))
    , m_pins(m_root.c_str())
{ }

CConnectionDlg::~CConnectionDlg() = default;

void CConnectionDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kPinEdit, m_editPin);
    DDX_Control(pDX, kAddress, m_ipAddress);
    DDX_Text(pDX, kPinEdit, m_strPin);
    DDV_MaxChars(pDX, m_strPin, kMaxPin);
}

BOOL CConnectionDlg::OnInitDialog()
{
    m_bWiFiOnly = keystone::IsWiFiOnlyPhone();

    bool damaged = false;
    const std::string stored = m_pins.Read(&damaged);
    if (damaged && g_pDbgUI)
        g_pDbgUI->LogMsg(u"CConnectionDlg: the stored PIN cannot be read; the PIN field starts empty\n");
    m_strStoredPin = compat::utf8ToUtf16(stored);
    m_strPin = m_strStoredPin;

    CDialog::OnInitDialog(); // binds the controls and loads the PIN into them
    m_ipAddress.ClearAddress();
    const auto last = static_cast<DWORD>(m_pProfile->GetProfileIntW(kSection, u"LastAddr", 0));
    m_dwShownAddress = 0;
    if (last != 0 && last != 0xFFFFFFFFu) {
        m_ipAddress.SetAddress(last);
        m_dwShownAddress = last;
    }
    if (QLineEdit* address = m_ipAddress.control())
        QObject::connect(address, &QLineEdit::textChanged, widget(), [this] { UpdateOkButton(); });
    m_bReady = true;
    UpdateOkButton();
    return TRUE;
}

void CConnectionDlg::UpdateOkButton()
{
    keystone::AddressField address;
    address.blank = m_ipAddress.IsBlank() != FALSE;
    DWORD value = 0;
    address.filledFields = m_ipAddress.GetAddress(value);
    address.address = value;
    const bool pinEmpty = m_editPin.GetWindowText().empty();
    if (CWnd* ok = GetDlgItem(kOk))
        ok->EnableWindow(keystone::IsConnectionOkAllowed(m_bWiFiOnly, pinEmpty, address) ? TRUE : FALSE);
}

void CConnectionDlg::OnChangePin()
{
    if (!m_bReady)
        return; // the stored PIN being loaded
    UpdateData(TRUE);
    UpdateOkButton();
}

void CConnectionDlg::OnConnectOk()
{
    OnOK();
}

void CConnectionDlg::OnOK()
{
    // The length check runs before anything is written, so a refused PIN
    // leaves the settings as they were.
    if (!UpdateData(TRUE))
        return;
    m_pProfile->WriteProfileInt(kSection, u"ConType", static_cast<int>(0xFFFF0000u));
    m_pProfile->WriteProfileInt(kSection, u"UseManAddr", 1);
    DWORD address = 0;
    if (!m_ipAddress.IsBlank())
        m_ipAddress.GetAddress(address);
    // The engine stores the address of every link it makes: an address left
    // as it was shown is not written back over one stored meanwhile.
    const bool addressChanged = address != m_dwShownAddress;
    if (addressChanged)
        m_pProfile->WriteProfileInt(kSection, u"LastAddr", static_cast<int>(address));

    const bool pinChanged = m_strPin != m_strStoredPin;
    if (pinChanged && !m_pins.Write(compat::utf16ToUtf8(m_strPin)) && g_pDbgUI)
        g_pDbgUI->LogMsg(u"CConnectionDlg: the PIN could not be stored; the old one stays\n");
    // The engine reads both when it links: a new PIN, or a new address to
    // link to, needs a new link to take effect. A blanked address only lets
    // the engine search when it next links; the link in use stays.
    if ((pinChanged || (addressChanged && address != 0)) && keystone::IsLinkedOverWiFi())
        g_bRestartPhone = 1;
    EndDialog(IDOK);
}
