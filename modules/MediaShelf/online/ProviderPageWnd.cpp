/*
 * Adds a provider's rules to the web window: which addresses may be shown, what happens without an
 * engine, and a deny page. Navigate tries the engine first, then the desktop's browser with a note
 * in the text view, and blanks the window when neither works.
 */
#include "modules/MediaShelf/online/ProviderPageWnd.h"

#include "compat/ui/OpenService.h"
#include "compat/ui/UiStrings.h"
#include "mediashelf_ids.h"
#include "modules/MediaShelf/online/OnlineContent.h"

#include <QString>
#include <QTextBrowser>

namespace {

constexpr DWORD kDocHostNoBorder = 4;

bool isWebAddress(const std::u16string& address)
{
    return address.rfind(u"https://", 0) == 0 || address.rfind(u"http://", 0) == 0;
}

} // namespace

CProviderPageWnd::CProviderPageWnd(const char* className, QWidget* parent)
    : CxWebWnd(className, parent)
{
    compat::ui::setControlId(this, static_cast<int>(kId));
    // The control id names the widget; the window class is its name here.
    setObjectName(QString::fromLatin1(className));
    SetDocHostInfoFlag(kDocHostNoBorder, true);
    SetShowContextMenu(false);
    SetEnableDropTarget(false);
}

CProviderPageWnd::~CProviderPageWnd() = default;

bool CProviderPageWnd::Navigate(const std::u16string& address, const std::u16string& title)
{
    // Compares with the address last asked for, so a repeated call neither reloads the page nor
    // opens the browser again. Blanking resets it, and the same address can then be tried anew.
    if (address == m_address)
        return true;
    m_deny = false;
    if (address == BlankPage()) {
        CxWebWnd::Navigate(address);
        return true;
    }
    // Only http and https addresses are shown; anything else leaves the
    // window blank.
    if (!compat::ui::isOpenableTarget(address) || !isWebAddress(address)) {
        CxWebWnd::Navigate(BlankPage());
        return false;
    }
    if (CxWebWnd::Navigate(address))
        return true;
    // Without the engine the desktop's browser shows the page.
    if (!compat::ui::OpenService::current().open(address)) {
        CxWebWnd::Navigate(BlankPage());
        return false;
    }
    m_address = address;
    std::u16string text = compat::ui::loadString(mediashelf::ids::kStrOpenedInBrowser);
    const auto at = text.find(u"%1");
    // A string without the placeholder is shown as it is.
    if (at != std::u16string::npos)
        text.replace(at, 2, title.empty() ? address : title);
    // Title and address are escaped so that they cannot act as markup. The arg call with two
    // values fills both places in one pass, so a "%2" within the title stays text.
    TextView()->setHtml(
        QStringLiteral("<p>%1</p><p>%2</p>")
            .arg(QString::fromStdU16String(text).toHtmlEscaped(), QString::fromStdU16String(address).toHtmlEscaped()));
    return true;
}

void CProviderPageWnd::ShowDenyPage(const std::u16string& text)
{
    // ShowHtml does not start the engine itself. The result is not needed, since the text view
    // takes the page otherwise.
    StartEngine();
    m_deny = true;
    ShowHtml(QString::fromStdString(mediashelf::MakeDenyPage(text)), u"deny:");
}

void CProviderPageWnd::OnNavigateError(const std::u16string&, int status)
{
    // A status of 0, where no HTTP answer came, blanks the window just as 404 does.
    if (status != 200)
        CxWebWnd::Navigate(BlankPage());
}
