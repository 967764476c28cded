#include "host/CSkinCoolBar.h"

#include "compat/ui/CImageList.h"
#include "host/SkinConstants.h"
#include "host/panes/SkinCoolBarLimits.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

// The short lines that join the bar's right border to the tool bar and the
// status bar: drawn over the docking frame, never taking its mouse.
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
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
            follow();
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
    void follow()
    {
        if (auto* frame = parentWidget()) {
            setGeometry(0, 0, frame->width(), frame->height());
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
    }
    update();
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
        m_joinLines->update();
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
        keystone::TakeCoolBarTopLineColour(m_bmpTitle);
    }
    // The right border, left to right: white, grey, white, white.
    const int x = width() - 4;
    painter.fillRect(QRect(x, 0, 1, height()), Qt::white);
    painter.fillRect(QRect(x + 1, 0, 1, height()), QColor(0xA8, 0xA8, 0xA8));
    painter.fillRect(QRect(x + 2, 0, 2, height()), Qt::white);
    if (m_joinLines)
        m_joinLines->update();
}
