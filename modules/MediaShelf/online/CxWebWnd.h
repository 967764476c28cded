// A window that shows web pages: the web engine (Chromium through Qt) when
// it can start, loaded on the first page shown; otherwise a plain text view
// that says where the page went instead. The engine cannot start when its
// library is missing, or for the root user, whom Chromium refuses while its
// sandbox is on. Host UI thread.
#pragma once

#include "mediashelf_export.h"

#include "compat/ui/CWnd.h"
#include "compat/win/WinTypes.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QStackedLayout;
class QTextBrowser;

namespace mediashelf {
class WebEngineView;
}

class MEDIASHELF_EXPORT CxWebWnd : public CWndT<QWidget>
{
public:
    CxWebWnd(const char* className, QWidget* parent);
    ~CxWebWnd() override;

    // Shows the page at url: in the engine when it runs (started here on the
    // first call with a web address), else "about:blank" empties the window;
    // false when no engine shows the page.
    bool Navigate(const std::u16string& url);
    // The address shown (the engine's after redirects).
    std::u16string GetLocationURL() const;
    void SetDocHostInfoFlag(DWORD flag, bool on);
    void SetShowContextMenu(bool show);
    void SetEnableDropTarget(bool enable);

    // Starts the engine once; true while it runs. Why it cannot is kept.
    bool StartEngine();
    bool EngineRuns() const { return m_engine != nullptr; }
    const std::string& EngineRefusal() const { return m_refusal; }
    // The engine's widget, null without the engine.
    QWidget* EngineWidget() const;
    // The page's text, handed to done (at once without the engine).
    void PageText(std::function<void(const QString&)> done) const;

    // The engine's library file; an empty path stands for none.
    static void SetEngineLibrary(const std::filesystem::path& file);
    // Why the engine may not start for this user with these settings of
    // the environment (QTWEBENGINE_DISABLE_SANDBOX,
    // QTWEBENGINE_CHROMIUM_FLAGS); empty when it may.
    static std::string SandboxRefusal(bool asRoot, std::string_view disableSandbox, std::string_view chromiumFlags);

protected:
    // A page that failed, with its HTTP status (0 when not an HTTP answer).
    virtual void OnNavigateError(const std::u16string& url, int status);
    // HTML from memory, in the engine when it runs.
    void ShowHtml(const QString& html, const std::u16string& address);
    QTextBrowser* TextView() const { return m_text; }

    std::u16string m_address;

private:
    QStackedLayout* m_stack = nullptr;
    QTextBrowser* m_text = nullptr;
    std::unique_ptr<mediashelf::WebEngineView> m_engine;
    bool m_tried = false;
    std::string m_refusal;
    DWORD m_hostFlags = 0;
    bool m_contextMenu = true;
    bool m_drops = true;
};
