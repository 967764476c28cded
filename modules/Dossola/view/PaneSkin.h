// The skin's pieces the panes and the sync dialog share: skinned scroll bars
// on their lists and trees, and function buttons drawn from the skin's
// pictures over a piece of the band behind them. Host UI thread.
#pragma once

#include "dossola_export.h"

#include "compat/ui/CImageList.h"
#include "compat/win/WinGdiTypes.h"
#include "compat/win/WinHandles.h"

#include <QRect>

#include <array>
#include <cstdint>
#include <map>
#include <string>

class CWnd;
class CTreeCtrl;
class CxListCtrl;
class CxSkinButton;
class QWidget;

namespace dossola {

// The skin's scroll-bar pictures in the order the skinning takes them.
inline constexpr std::array<UINT, 9> kScrollBitmaps = {779, 789, 793, 790, 794, 791, 795, 788, 792};

// Skinned scroll bars on a list; the list moves its wrapper itself.
DOSSOLA_EXPORT bool SkinListScrollBars(CxListCtrl& list);
// Skinned scroll bars on a tree. The tree moves into a wrapper that takes
// its place: the caller moves the wrapper from then on (MoveControl).
// Null when the tree has no window.
DOSSOLA_EXPORT CWnd* SkinTreeScrollBars(CTreeCtrl& tree);
// Moves the wrapper that holds a control, or the control when it has none.
DOSSOLA_EXPORT void MoveControl(CWnd& control, CWnd* wrapper, int x, int y, int width, int height);
// A control's rectangle in the coordinates of one of its ancestors, however
// deep it sits (a wrapper in between).
DOSSOLA_EXPORT QRect RectIn(const QWidget* ancestor, const QWidget* control);

// A function button's pictures: the four states and their four captions.
struct ButtonPictures
{
    UINT normal, down, over, disabled;
    UINT captionNormal, captionDown, captionOver, captionDisabled;
};

// The skin's function-button place, when the skin gives it.
struct FuncButtonPlace
{
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};
// False when the skin misses one of the four constants.
DOSSOLA_EXPORT bool ReadFuncButtonPlace(HINSTANCE skin, FuncButtonPlace& place);

// Skins a button from g_hSkinInstance with magenta transparent over the
// piece (0, y, width, height) of the skin's "FM_BKCOLOR" band. False when
// the skin lacks the normal picture: the button then stays a plain one.
DOSSOLA_EXPORT bool SkinFuncButton(CxSkinButton& button, const ButtonPictures& pictures, const FuncButtonPlace& place);

// The small pictures of a file list, one per file type as it is first
// asked for: the type's icon from the desktop's theme by the name alone,
// else the plain file icon. No file is opened to ask.
class DOSSOLA_EXPORT FileTypeImages
{
public:
    FileTypeImages();
    CImageList& List() { return m_list; }
    // The list's picture for a file of this name.
    int ImageOf(const std::u16string& name);

private:
    CImageList m_list;
    std::map<std::u16string, int> m_images; // by upper-cased extension
};

} // namespace dossola
