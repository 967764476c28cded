/*
 * Gives a button its tool tip, state pictures and the piece of toolbar band behind it. Text and
 * tip are set first and need no skin; the rest is left out when the skin library or its band is
 * not there.
 */
#include "modules/MediaShelf/skin/SkinButtonLook.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/ResourceLoader.h"
#include "compat/trellis/TrellisDraw.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/SundrixGlobals.h"

namespace mediashelf {

void skinButton(CxSkinButton& button, const ButtonSkin& skin)
{
    button.SetWindowText(u"");
    button.SetToolTipText(compat::ui::loadString(skin.tip).c_str());
    if (!g_hSkinInstance)
        return;
    button.SetTransparentBG(kButtonSkinKey);
    button.SetSkin(g_hSkinInstance, skin.states[0], skin.states[1], skin.states[2], skin.states[3], skin.focus, 0, 0, 0,
        0, skin.captions[0], skin.captions[1], skin.captions[2], skin.captions[3], 0);
    HBITMAP band = LoadBitmap(g_hSkinInstance, u"PANEL_TOOLBAR_BMP");
    if (!band)
        return;
    std::int32_t y = 0, w = 0, h = 0;
    if (skin.funcButton) {
        // All three constants are needed; if one is missing the button gets no band piece.
        if (ReadSkinConst(g_hSkinInstance, "AppSkinFuncBtn_Y", y)
            && ReadSkinConst(g_hSkinInstance, "AppSkinFuncBtn_W", w)
            && ReadSkinConst(g_hSkinInstance, "AppSkinFuncBtn_H", h))
            button.PrepareTransBtnBmp(band, 0, y, w, h);
    } else if (HBITMAP own = LoadBitmap(g_hSkinInstance, skin.states[0])) {
        // The normal picture is loaded only to be measured, and freed again at once.
        button.PrepareTransBtnBmp(band, 0, 0, GetBitmapWidth(own), GetBitmapHeight(own));
        DeleteObject(own);
    }
    // Reached on every path once the band is loaded, so it is freed whichever branch ran.
    DeleteObject(band);
}

} // namespace mediashelf
