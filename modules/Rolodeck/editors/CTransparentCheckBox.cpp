#include "modules/Rolodeck/editors/CTransparentCheckBox.h"

#include <QAbstractButton>

BOOL CTransparentCheckBox::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (!CButton::SubclassDlgItem(id, parent))
        return FALSE;
    // No background of its own: the parent's shows through.
    QWidget* box = widget();
    box->setAutoFillBackground(false);
    box->setAttribute(Qt::WA_NoSystemBackground, true);
    box->setAttribute(Qt::WA_TranslucentBackground, true);
    return TRUE;
}
