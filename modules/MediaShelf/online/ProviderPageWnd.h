// A media view's page window for an online content provider (control
// 0xE900), named by its view (such as "CMusicWebWnd"). The suite embeds no web engine: a provider's page is handed to
// the desktop's web browser (once per address) and this window says where it
// went; the deny pages are rendered here from memory. Links, drops and the
// context menu are off. Host UI thread.
#pragma once

#include "mediashelf_export.h"

#include "compat/ui/CWnd.h"

#include <QTextBrowser>

#include <string>

class MEDIASHELF_EXPORT CProviderPageWnd : public CWndT<QTextBrowser>
{
public:
    static constexpr UINT kId = 0xE900;
    static constexpr UINT kStrOpenedInBrowser = 11340;

    CProviderPageWnd(const char* className, QWidget* parent);
    ~CProviderPageWnd() override;

    static std::u16string BlankPage() { return u"about:blank"; }
    // A web address goes to the desktop's browser unless it is the address
    // already shown; "about:blank" empties the window. False when the
    // browser refused the address (the window then shows the blank page).
    bool Navigate(const std::u16string& address, const std::u16string& title = {});
    // The deny page with text, rendered from memory.
    void ShowDenyPage(const std::u16string& text);

    const std::u16string& Address() const { return m_address; }
    bool ShowsDenyPage() const { return m_deny; }

private:
    std::u16string m_address;
    bool m_deny = false;
};
