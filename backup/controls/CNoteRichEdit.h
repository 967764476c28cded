// The note box of a backup: a rich edit that makes sure the rich edit is
// started (CRichEditLib) before its window is made. GUI thread only.
#pragma once

#include "safekeepdll_export.h"

#include "compat/ui/CRichEditCtrl.h"

namespace safekeep {

class SAFEKEEPDLL_EXPORT CNoteRichEdit : public CRichEditCtrl
{
public:
    // 0, and no window, when the rich edit cannot be started.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
};

} // namespace safekeep
