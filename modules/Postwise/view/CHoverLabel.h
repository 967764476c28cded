// The list mode label of the messages view: a label whose text turns blue
// while the mouse is over it, so that it reads as something to click.
// GUI thread only.
#pragma once

#include "postwise_export.h"

#include "compat/trellis/CLabel.h"

#include <QPointer>

class POSTWISE_EXPORT CHoverLabel : public CLabel
{
public:
    static constexpr COLORREF kHoverText = 0xCB7D49; // RGB(73, 125, 203)
    static constexpr COLORREF kPlainText = 0x303030;

    CHoverLabel();
    ~CHoverLabel() override;

    void Paint(QPainter& painter) override;
    void OnMouseMove();
    void OnMouseLeave();
    bool IsHovering() const { return m_bHover; }

protected:
    void PreSubclassWindow() override;

private:
    void watch();

    bool m_bTracking = false;
    bool m_bHover = false;
    QPointer<QObject> m_mouse;
};
