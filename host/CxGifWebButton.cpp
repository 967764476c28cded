#include "host/CxGifWebButton.h"

#include "host/SkinImages.h"

CxGifWebButton::CxGifWebButton() = default;
CxGifWebButton::~CxGifWebButton() = default;

BOOL CxGifWebButton::Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CxSkinButton::Create(text, style, rect, parent, id))
        return FALSE;
    // Qt asks for the cursor once per widget; no WM_SETCURSOR round trip.
    widget()->setCursor(host::skinHandCursor());
    return TRUE;
}
