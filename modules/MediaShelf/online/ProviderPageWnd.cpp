#include "modules/MediaShelf/online/ProviderPageWnd.h"

#include "compat/ui/OpenService.h"
#include "compat/ui/UiStrings.h"
#include "modules/MediaShelf/online/OnlineContent.h"

#include <QString>

CProviderPageWnd::CProviderPageWnd(const char* className, QWidget* parent)
    : CWndT<QTextBrowser>(parent)
{
    compat::ui::setControlId(this, static_cast<int>(kId));
    setObjectName(QString::fromLatin1(className));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(16);
    m_address = BlankPage();
}

CProviderPageWnd::~CProviderPageWnd() = default;

bool CProviderPageWnd::Navigate(const std::u16string& address, const std::u16string& title)
{
    if (address == m_address)
        return true;
    m_deny = false;
    m_address = address;
    if (address == BlankPage()) {
        clear();
        return true;
    }
    // Only http and https addresses reach the browser; anything else is
    // refused by the open service and leaves the window blank.
    if (!compat::ui::isOpenableTarget(address)
        || (address.rfind(u"https://", 0) != 0 && address.rfind(u"http://", 0) != 0)
        || !compat::ui::OpenService::current().open(address)) {
        m_address = BlankPage();
        clear();
        return false;
    }
    std::u16string text = compat::ui::loadString(kStrOpenedInBrowser);
    const auto at = text.find(u"%1");
    if (at != std::u16string::npos)
        text.replace(at, 2, title.empty() ? address : title);
    setHtml(
        QStringLiteral("<p>%1</p><p>%2</p>")
            .arg(QString::fromStdU16String(text).toHtmlEscaped(), QString::fromStdU16String(address).toHtmlEscaped()));
    return true;
}

void CProviderPageWnd::ShowDenyPage(const std::u16string& text)
{
    m_address = u"deny:";
    m_deny = true;
    setHtml(QString::fromStdString(mediashelf::MakeDenyPage(text)));
}
