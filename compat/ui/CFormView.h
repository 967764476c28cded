// A view whose controls come from a dialog template (made when the view is
// constructed); the first update loads the data into them. GUI thread only.
#pragma once

#include "compat/ui/CView.h"

class VERDIGOUI_EXPORT CFormView : public CView
{
public:
    explicit CFormView(UINT templateId, QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    UINT templateId() const { return m_nIDTemplate; }

private:
    UINT m_nIDTemplate;
};
