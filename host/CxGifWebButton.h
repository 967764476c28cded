// The sidebar's animated logo button (control 937): a skinned button of the
// control library that shows the skin's hand cursor. Its pictures and
// animation are set by the sidebar. GUI thread only.
#pragma once

#include "keystoneframe_export.h"

#include "compat/trellis/CxSkinButton.h"

class KEYSTONEFRAME_EXPORT CxGifWebButton : public CxSkinButton
{
public:
    CxGifWebButton();
    ~CxGifWebButton() override;

    BOOL Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
};
