#include "host/CxGifWebButton.h"

#include "host/SkinImages.h"

#include <QEvent>
#include <QWidget>

namespace {

// Gives the button the skin's hand cursor when the mouse first comes over
// it. The cursor file is read by one of Qt's image plugins; reading it at
// creation loaded the plugins' list and that library before the first paint.
class HandCursorOnEnter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Enter) {
            watched->removeEventFilter(this);
            static_cast<QWidget*>(watched)->setCursor(host::skinHandCursor());
            deleteLater();
        }
        return false;
    }
};

} // namespace

CxGifWebButton::CxGifWebButton() = default;
CxGifWebButton::~CxGifWebButton() = default;

BOOL CxGifWebButton::Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CxSkinButton::Create(text, style, rect, parent, id))
        return FALSE;
    // Qt asks for the cursor once per widget; no WM_SETCURSOR round trip.
    widget()->installEventFilter(new HandCursorOnEnter(widget()));
    return TRUE;
}
