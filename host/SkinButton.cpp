/*
 * Keeps up to four pictures and chooses one at each paint from the enabled, pressed, checked and
 * hover states. SetSkin and SetPicture replace the pictures, the enter and leave events keep
 * m_hover current, and each of these asks for a repaint.
 */
#include "host/SkinButton.h"

#include "host/SkinImages.h"

#include <QPainter>

SkinButton::SkinButton(int id, QWidget* parent, std::function<void(int id)> onClick)
    : CWndT<QAbstractButton>(parent)
{
    compat::ui::setControlId(this, id);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    if (onClick)
        QObject::connect(this, &QAbstractButton::clicked, this, [id, onClick] { onClick(id); });
}

void SkinButton::SetSkin(unsigned normal, unsigned down, unsigned over, unsigned disabled)
{
    m_normal = host::skinBitmap(normal, true);
    m_down = down ? host::skinBitmap(down, true) : QPixmap();
    m_over = over ? host::skinBitmap(over, true) : QPixmap();
    m_disabled = disabled ? host::skinBitmap(disabled, true) : QPixmap();
    update();
}

void SkinButton::SetPicture(const QPixmap& picture)
{
    m_normal = picture;
    // Cleared so that no state picture left from SetSkin can replace the still one.
    m_down = m_over = m_disabled = QPixmap();
    update();
}

void SkinButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap* picture = &m_normal;
    // A state without its own picture falls through to the next test and ends at the normal one. A
    // disabled, checked button with no disabled picture thus shows m_down, under the veil below.
    if (!isEnabled() && !m_disabled.isNull())
        picture = &m_disabled;
    else if ((isDown() || isChecked()) && !m_down.isNull())
        picture = &m_down;
    else if (m_hover && isEnabled() && !m_over.isNull())
        picture = &m_over;
    if (picture->isNull())
        return;
    painter.drawPixmap(QRect(QPoint(0, 0), picture->size()), *picture);
    if (!isEnabled() && m_disabled.isNull()) {
        // Without a disabled picture, a veil tells the state.
        painter.fillRect(QRect(QPoint(0, 0), picture->size()), QColor(240, 240, 240, 140));
    }
}

void SkinButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SkinButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}
