/*
 * Binds a skinned button to a dialog control and dresses it, giving up silently when the control
 * is missing or cannot be attached.
 */
#include "datamodel/ui/SkinButton.h"

#include "compat/ui/CWnd.h"

namespace sundrix::ui {

void skinButton(CxSkinButton& button, QWidget* dialog, int id, HINSTANCE skin, const std::array<UINT, 5>& ids,
    const std::u16string& tip)
{
    QWidget* control = compat::ui::findControl(dialog, id);
    // A button already on this control is not attached twice, so repeated calls only refresh tip
    // and pictures.
    if (!control || (button.widget() != control && !button.Attach(control)))
        return;
    button.SetToolTipText(tip.c_str());
    if (skin && button.SetSkin(skin, ids[0], ids[1], ids[2], ids[3], ids[4]))
        button.SetWindowText(u"");
}

} // namespace sundrix::ui
