// A media view's page window for an online content provider (control
// 0xE900), named by its view (such as "CMusicWebWnd"). A provider's page
// shows in the web engine; where the engine cannot start it is handed to the
// desktop's web browser (once per address) and this window says where it
// went. Deny pages are rendered from memory. The context menu and drops are
// off. Host UI thread.
#pragma once

#include "modules/MediaShelf/online/CxWebWnd.h"

class MEDIASHELF_EXPORT CProviderPageWnd : public CxWebWnd
{
public:
    static constexpr UINT kId = 0xE900;

    CProviderPageWnd(const char* className, QWidget* parent);
    ~CProviderPageWnd() override;

    static std::u16string BlankPage() { return u"about:blank"; }
    // Shows a web address unless it is the address already shown;
    // "about:blank" empties the window. False when neither the engine nor
    // the browser took the address (the window then shows the blank page).
    bool Navigate(const std::u16string& address, const std::u16string& title = {});
    // The deny page with text.
    void ShowDenyPage(const std::u16string& text);

    const std::u16string& Address() const { return m_address; }
    bool ShowsDenyPage() const { return m_deny; }

protected:
    // A page that did not come whole leaves the blank page.
    void OnNavigateError(const std::u16string& url, int status) override;

private:
    bool m_deny = false;
};
