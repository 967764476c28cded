/*
 * Shows a short text in a small frameless window that closes after a given time. Requests go
 * through current(), which picks the installed service or else the built-in one.
 * showNoticeByMainWindow works out a corner from the main window's place and sends its request the
 * same way.
 */
#include "compat/ui/NoticeService.h"

#include "compat/ui/CWinApp.h"
#include "compat/ui/CWnd.h"

#include <QLabel>
#include <QTimer>

namespace compat::ui {

namespace {

class RealNotice : public NoticeService
{
public:
    void show(const NoticeRequest& request) override
    {
        // The label has no parent; WA_DeleteOnClose frees it when the timer closes it.
        auto* label = new QLabel(toQString(request.text));
        label->setTextFormat(Qt::PlainText);
        label->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        label->setAttribute(Qt::WA_DeleteOnClose);
        label->setAttribute(Qt::WA_ShowWithoutActivating);
        label->setMargin(8);
        label->setStyleSheet(QStringLiteral("background:#FDCE92; color:#303030; border:1px solid #A8A8A8;"));
        // The size must be settled before the move, which subtracts it: a 120 by 30 label with its
        // corner at (800, 600) goes to (680, 570).
        label->adjustSize();
        label->move(request.corner.x - label->width(), request.corner.y - label->height());
        label->show();
        // With the label as context, the timer does nothing if the label is gone first.
        QTimer::singleShot(static_cast<int>(request.durationMs), label, &QWidget::close);
    }
};

NoticeService* g_noticeService = nullptr;

} // namespace

NoticeService& NoticeService::current()
{
    static RealNotice real;
    return g_noticeService ? *g_noticeService : static_cast<NoticeService&>(real);
}

void NoticeService::install(NoticeService* service)
{
    g_noticeService = service;
}

void showNoticeByMainWindow(std::u16string text, UINT durationMs, UINT style)
{
    NoticeRequest notice;
    notice.text = std::move(text);
    notice.durationMs = durationMs;
    notice.style = style;
    QRect place;
    if (CWnd* main = AfxGetMainWnd(); main && main->widget()) {
        QWidget* window = main->widget();
        place = window->isMaximized() ? QRect(window->mapToGlobal(QPoint(0, 0)), window->size())
                                      : window->normalGeometry();
        // Qt may have no valid normal geometry to give; the current one is used then.
        if (!place.isValid())
            place = window->geometry();
    }
    // A window at (100, 100) of 1000 by 700 gives the corner (900, 760).
    notice.corner = POINT{place.x() + place.width() - 200, place.y() + place.height() - 40};
    NoticeService::current().show(notice);
}

} // namespace compat::ui
