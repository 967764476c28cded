/*
 * Builds the form's controls while the view is constructed and fills them before the base class's
 * first update.
 */
#include "compat/ui/CFormView.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/ui/DialogBuilder.h"

CFormView::CFormView(UINT templateId, QWidget* parent)
    : CView(parent)
    , m_nIDTemplate(templateId)
{
    // A template id that is not found leaves the view without controls.
    if (const compat::DialogTemplate* form = compat::ResourceChain::process().findDialog(templateId))
        compat::ui::buildFromTemplate(this, *form);
}

void CFormView::OnInitialUpdate()
{
    UpdateData(FALSE);
    CView::OnInitialUpdate();
}
