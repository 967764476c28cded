// What the page window asks of the web engine, which lives in a library of
// its own (libMediaShelfWeb.so) loaded on the first page shown: the host's
// start and the modules' load never map the engine. No engine type crosses
// here. Host UI thread.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace mediashelf {

class WebEngineView
{
public:
    virtual ~WebEngineView() = default;
    virtual QWidget* widget() = 0;
    virtual void load(const QString& url) = 0;
    virtual void setHtml(const QString& html) = 0;
    virtual QString url() const = 0;
    virtual void setShowContextMenu(bool show) = 0;
    virtual void setAcceptDrops(bool accept) = 0;
    // The shown page's text, handed to done once the page gives it.
    virtual void text(std::function<void(const QString&)> done) = 0;

    // A page that failed: its address and the HTTP status (0 when the
    // failure was not an HTTP answer).
    std::function<void(const QString& url, int status)> navigateError;
    // A page that finished loading.
    std::function<void(const QString& url)> loaded;
};

// The library's one entry: a view inside parent, or null.
using CreateWebEngineView = WebEngineView* (*)(QWidget* parent);
inline constexpr const char* kCreateWebEngineView = "mediashelfCreateWebEngineView";

} // namespace mediashelf
