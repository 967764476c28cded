// The bar between the sidebar's upper (PC) and lower (handset) panes: drawn
// from a skin picture, dragged by the user within the limits, animated open
// and closed, and laying both panes out. Only the horizontal bar between an
// upper and a lower pane is used. GUI thread only.
#pragma once

#include "keystonepanes_export.h"

#include "compat/win/WinTypes.h"
#include "host/panes/SplitterLayout.h"

#include <QBasicTimer>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

class KEYSTONEPANES_EXPORT CBarSplitter : public QWidget
{
public:
    explicit CBarSplitter(QWidget* owner);
    ~CBarSplitter() override;

    // False when the bar picture is missing.
    bool Create(const QRect& rect, UINT barBitmap, UINT secondBitmap, int capStart = 0, int capEnd = 0);
    void AddFirstPane(QWidget* pane) { m_firstPanes.push_back(pane); }
    void AddSecondPane(QWidget* pane) { m_secondPanes.push_back(pane); }
    void Layout(const QRect& rect);
    void Animate(int from, int to, int type);
    // open: open (non-zero) or close the lower pane; pairHeight bounds the
    // opened pane.
    // firstWants: the first pane's size that shows all it holds (0: none).
    void TogglePane(int open, int immediate, int pairHeight, int firstWants = 0);

    keystone::SplitterLimits m_limits;
    int m_nDragStart = -1;
    int m_nPos = -1;
    int m_nPosAtPress = -1;
    QRect m_rcLayout{QPoint(-1, -1), QPoint(-2, -2)};
    bool m_bLaidOut = false;
    bool m_bFixedFirst = false;
    bool m_bFixedSecond = false;
    keystone::SplitterOpen m_open;
    bool animating() const { return m_timer.isActive(); }
    int extent() const { return m_rcLayout.height(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void layoutPanes();
    void updateCursor();

    QPixmap m_bmpBar;
    QPixmap m_bmpSecond; // kept, not drawn
    int m_nCapStart = 0;
    int m_nCapEnd = 0;
    std::vector<QPointer<QWidget>> m_firstPanes;
    std::vector<QPointer<QWidget>> m_secondPanes;
    std::vector<int> m_steps;
    std::size_t m_nStep = 0;
    QBasicTimer m_timer;
};
