// A button drawn from skin pictures for its states (normal, pressed,
// hovered, disabled); a checked button shows its pressed picture. Clicks
// call the owner's handler with the control id. GUI thread only.
#pragma once

#include "keystoneframe_export.h"

#include "compat/ui/CWnd.h"

#include <QAbstractButton>
#include <QPixmap>

#include <functional>

class KEYSTONEFRAME_EXPORT SkinButton : public CWndT<QAbstractButton>
{
public:
    SkinButton(int id, QWidget* parent, std::function<void(int id)> onClick);

    // Picture ids of the skin library; 0 for a state without its own picture.
    void SetSkin(unsigned normal, unsigned down, unsigned over, unsigned disabled = 0);
    // Shows a still picture (the engine status) in place of the states.
    void SetPicture(const QPixmap& picture);
    int GetBmpWidth() const { return m_normal.isNull() ? 0 : m_normal.width(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_normal;
    QPixmap m_down;
    QPixmap m_over;
    QPixmap m_disabled;
    bool m_hover = false;
};
