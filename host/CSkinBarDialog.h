// A bar of the main frame (tool bar, status bar, sidebar, left edge) that
// paints its background from a rectangle of the skin picture, repeating a
// segment of it when the bar is longer than the picture. The picture is
// not owned. GUI thread only.
#pragma once

#include "keystoneframe_export.h"

#include "compat/ui/CWnd.h"

#include <QImage>
#include <QString>
#include <QWidget>

class KEYSTONEFRAME_EXPORT CSkinBarDialog : public CWndT<QWidget>
{
public:
    explicit CSkinBarDialog(QWidget* parent = nullptr);
    ~CSkinBarDialog() override;

    // A non-zero rh makes the bar vertical.
    virtual void SetBkImage(const QImage* image, int x, int y, int w, int h, int rx, int ry, int rw, int rh);
    // The part before the first line feed (all of it without one).
    static QString GetTipTitle(const QString& text);
    // The part after the first line feed (empty without one).
    static QString GetTipText(const QString& text);

    // Draws the background for a client of the given size.
    void paintBackground(QPainter& painter, const QSize& client) const;

    int m_bHorz = 1;
    const QImage* m_pBkImage = nullptr;
    int m_nX = 0, m_nY = 0, m_nW = 0, m_nH = 0;
    int m_nRX = 0, m_nRY = 0, m_nRW = 0, m_nRH = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};
