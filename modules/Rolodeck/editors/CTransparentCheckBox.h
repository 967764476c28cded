// The editors' voicemail check box: the parent's painted background shows
// around its text. GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/CButton.h"

class ROLODECK_EXPORT CTransparentCheckBox : public CButton
{
public:
    // Attaches to the dialog's check box of that id and clears its
    // background.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
};
