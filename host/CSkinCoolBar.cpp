#include "host/CSkinCoolBar.h"

#include "compat/ui/CImageList.h"
#include "host/SkinConstants.h"
#include "host/panes/SkinCoolBarLimits.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>

// The short lines that join the bar's right border to the tool bar and the
// status bar: drawn over the docking frame, never taking its mouse. The
// widget spans the frame but is masked to the two strips, and it is
// refreshed when the bar moves or resizes, never from a paint: an update of
// it from the bar's paint repainted the whole window for ever.
class CSkinCoolBar::JoinLines : public QWidget
{
public:
    JoinLines(QWidget* frame, CSkinCoolBar* bar)
        : QWidget(frame)
        , m_bar(bar)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        frame->installEventFilter(this);
        bar->installEventFilter(this);
        follow();
    }

    void refresh() { update(strips()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched == parent() && (type == QEvent::Resize || type == QEvent::LayoutRequest))
            follow();
        else if (watched == m_bar && (type == QEvent::Resize || type == QEvent::Move))
            refresh();
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        const host::SkinConstants& skin = host::hostSkin();
        // Only the part beside the bar: from its left edge to its border.
        const int right = m_bar->geometry().right() - 3;
        const int top = skin.MainTopBg_H;
        const int bottom = height() - skin.MainBtmBg_H;
        QPainter painter(this);
        painter.fillRect(QRect(1, top, std::max(right - 1, 0), 2), keystone::CoolBarTopLineColour());
        painter.fillRect(QRect(1, bottom - 2, std::max(right - 1, 0), 2), keystone::CoolBarBottomLineColour());
        for (const int y : {top, bottom - 2}) {
            painter.fillRect(QRect(right, y, 4, 2), Qt::white);
            painter.fillRect(QRect(right + 1, y, 1, 2), QColor(0xA8, 0xA8, 0xA8));
        }
    }

private:
    // The two rows the lines are drawn in; the mask keeps every other
    // repaint of the frame (an animated picture) away from this widget.
    QRegion strips() const
    {
        const host::SkinConstants& skin = host::hostSkin();
        return QRegion(0, skin.MainTopBg_H, width(), 2) + QRegion(0, height() - skin.MainBtmBg_H - 2, width(), 2);
    }

    void follow()
    {
        if (auto* frame = parentWidget()) {
            setGeometry(0, 0, frame->width(), frame->height());
            setMask(strips());
            raise();
        }
    }

    CSkinCoolBar* m_bar;
};

BEGIN_MESSAGE_MAP(CSkinCoolBar, CCoolDialogBar)
ON_MESSAGE(WM_LBUTTONUP, &CSkinCoolBar::OnLButtonUp)
END_MESSAGE_MAP()

CSkinCoolBar::CSkinCoolBar() = default;

CSkinCoolBar::~CSkinCoolBar()
{
    delete m_joinLines.data();
}

BOOL CSkinCoolBar::Create(CFrameWnd* frame, CWnd* dialog, UINT id, DWORD style, int size)
{
    if (!CCoolDialogBar::Create(frame, dialog, id, style, size))
        return FALSE;
    if (frame && frame->widget())
        m_joinLines = new JoinLines(frame->widget(), this);
    return TRUE;
}

void CSkinCoolBar::SetTitleBitmap(UINT id)
{
    const QImage picture = compat::ui::loadImage(id);
    m_bmpTitle = picture;
    if (!picture.isNull()) {
        m_nTitleW = picture.width();
        m_nTitleH = picture.height();
        // The line along the top takes the title's colour.
        keystone::TakeCoolBarTopLineColour(m_bmpTitle);
    }
    update();
    if (m_joinLines)
        static_cast<JoinLines*>(m_joinLines.data())->refresh();
}

void CSkinCoolBar::ApplySizeLimits()
{
    CFrameWnd* frame = GetDockSite();
    if (!frame || !frame->widget())
        return;
    const int extent = IsHorz() ? frame->widget()->height() : frame->widget()->width();
    SetDockedSize(keystone::ClampDockedSize(extent, m_nMinOther, m_nMinSize, GetDockedSize()));
}

LRESULT CSkinCoolBar::OnLButtonUp(WPARAM, LPARAM)
{
    if (!IsTracking())
        return 0;
    StopTracking(TRUE);
    ApplySizeLimits();
    if (m_joinLines)
        static_cast<JoinLines*>(m_joinLines.data())->refresh();
    return 0;
}

void CSkinCoolBar::DrawNonClient(QPainter& painter)
{
    painter.fillRect(rect(), QColor(0xF0, 0xF0, 0xF0));
    if (!parentWidget())
        return;
    const int left = 1;
    const int stripWidth = width() - left;
    if (!m_bmpTitle.isNull()) {
        painter.drawImage(QPoint(left, 0), m_bmpTitle);
        const int tail = std::min(32, m_bmpTitle.width());
        painter.drawImage(QRect(left + m_nTitleW, 0, std::max(stripWidth - m_nTitleW, 0), m_nTitleH), m_bmpTitle,
            QRect(m_bmpTitle.width() - tail, 0, tail, m_nTitleH));
    }
    // The right border, left to right: white, grey, white, white.
    const int x = width() - 4;
    painter.fillRect(QRect(x, 0, 1, height()), Qt::white);
    painter.fillRect(QRect(x + 1, 0, 1, height()), QColor(0xA8, 0xA8, 0xA8));
    painter.fillRect(QRect(x + 2, 0, 2, height()), Qt::white);
}
