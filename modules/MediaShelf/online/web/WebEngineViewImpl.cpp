// The web engine behind the page window; built as its own library so that
// only a page shown maps it.
#include "modules/MediaShelf/online/WebEngineView.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtGui/private/qopenglcontext_p.h>

namespace {

class PageView : public QWebEngineView
{
public:
    using QWebEngineView::QWebEngineView;
    bool showMenu = true;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (showMenu)
            QWebEngineView::contextMenuEvent(event);
        else
            event->accept();
    }
};

class WebEngineViewImpl final : public mediashelf::WebEngineView
{
public:
    explicit WebEngineViewImpl(QWidget* parent)
        : m_view(new PageView(parent))
    {
        QObject::connect(
            m_view->page(), &QWebEnginePage::loadingChanged, m_view, [this](const QWebEngineLoadingInfo& info) {
                if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && navigateError) {
                    const bool http = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
                    navigateError(info.url().toString(), http ? info.errorCode() : 0);
                } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && loaded) {
                    loaded(info.url().toString());
                }
            });
    }
    // The view belongs to its parent widget.
    ~WebEngineViewImpl() override = default;

    QWidget* widget() override { return m_view; }
    void load(const QString& url) override { m_view->load(QUrl(url)); }
    void setHtml(const QString& html) override { m_view->setHtml(html, QUrl(QStringLiteral("about:blank"))); }
    QString url() const override { return m_view->url().toString(); }
    void setShowContextMenu(bool show) override
    {
        m_view->showMenu = show;
        m_view->setContextMenuPolicy(show ? Qt::DefaultContextMenu : Qt::NoContextMenu);
    }
    void setAcceptDrops(bool accept) override { m_view->setAcceptDrops(accept); }
    void text(std::function<void(const QString&)> done) override { m_view->page()->toPlainText(std::move(done)); }

private:
    PageView* m_view;
};

} // namespace

extern "C" Q_DECL_EXPORT mediashelf::WebEngineView* mediashelfCreateWebEngineView(QWidget* parent)
{
    // The engine needs the application's shared OpenGL context, which Qt
    // makes at the application's start only when asked to: the suite's start
    // stays free of OpenGL, and the context is made here on the first page.
    // Without OpenGL (as offscreen) pages render in software.
    if (!qt_gl_global_share_context()) {
        auto* shared = new QOpenGLContext(QCoreApplication::instance());
        shared->create();
        qt_gl_set_global_share_context(shared);
        if (!shared->isValid())
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    return new WebEngineViewImpl(parent);
}
