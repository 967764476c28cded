// The MDI frame's client area: the child frames as pages, one in front and
// the others hidden. Unlike QStackedWidget it shows a page only while the
// area itself is visible: a page shown behind a hidden window is laid out
// at once (Qt lays a widget out when it is shown), so the pages of modules
// opened before the main window first shows would all be laid out at start.
// Here only the page in front is, when the window shows; the others when
// they first come to the front. GUI thread only.
#pragma once

#include "verdigoui_export.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace compat::ui {

class VERDIGOUI_EXPORT MdiClient : public QWidget
{
public:
    explicit MdiClient(QWidget* parent = nullptr);

    // Takes the page (hidden unless it becomes the current one); the first
    // page becomes current. Returns its index.
    int addWidget(QWidget* page);
    // The page stays alive, hidden; the next page in order becomes current
    // when it was.
    void removeWidget(QWidget* page);
    void setCurrentWidget(QWidget* page);
    QWidget* currentWidget() const { return m_current; }
    int count() const { return static_cast<int>(m_pages.size()); }
    int indexOf(QWidget* page) const;
    QWidget* widget(int index) const;
    // Painted where no page covers the area. A colour rather than a style
    // sheet: a sheet here would pass Qt's style-sheet style on to every
    // widget of every page.
    void setBackgroundColour(const QColor& colour);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showCurrent();
    // Takes the page out of the list; the next in order, or the last, comes
    // to the front when it was current. False when it was not a page.
    bool dropPage(QObject* page);

    std::vector<QWidget*> m_pages;
    QPointer<QWidget> m_current;
    QColor m_background;
};

} // namespace compat::ui
