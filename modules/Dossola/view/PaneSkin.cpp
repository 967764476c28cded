/*
 * Applies the skin's pictures to lists, trees and buttons, and supplies file-type icons for lists.
 * The skinning functions load from the global g_hSkinInstance, while ReadFuncButtonPlace takes the
 * skin as an argument; the place it reads is what SkinFuncButton needs to cut the band behind a
 * button. FileTypeImages stands apart and grows its image list as new extensions turn up.
 */
#include "modules/Dossola/view/PaneSkin.h"

#include "compat/commonry/ResourceLoader.h"
#include "compat/trellis/CxListCtrl.h"
#include "compat/trellis/CxSkinButton.h"
#include "compat/trellis/SkinWndScroll.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CTreeCtrl.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Dossola/handset/FileTypes.h"

#include <QFileIconProvider>
#include <QIcon>
#include <QMimeDatabase>
#include <QWidget>

namespace dossola {

bool SkinListScrollBars(CxListCtrl& list)
{
    const auto& s = kScrollBitmaps;
    return list.InitSkinScrollBar(g_hSkinInstance, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8]) != FALSE;
}

CWnd* SkinTreeScrollBars(CTreeCtrl& tree)
{
    const auto& s = kScrollBitmaps;
    return SkinWndScroll(&tree, g_hSkinInstance, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8]);
}

void MoveControl(CWnd& control, CWnd* wrapper, int x, int y, int width, int height)
{
    if (wrapper && wrapper->widget())
        wrapper->MoveWindow(x, y, width, height);
    else
        control.MoveWindow(x, y, width, height);
}

QRect RectIn(const QWidget* ancestor, const QWidget* control)
{
    if (!ancestor || !control)
        return {};
    return QRect(control->mapTo(ancestor, QPoint(0, 0)), control->size());
}

bool ReadFuncButtonPlace(HINSTANCE skin, FuncButtonPlace& place)
{
    // Reading stops at the first constant missing, so after false the place may be partly filled.
    return ReadSkinConst(skin, "AppSkinFuncBtn_X", place.x) && ReadSkinConst(skin, "AppSkinFuncBtn_Y", place.y)
        && ReadSkinConst(skin, "AppSkinFuncBtn_W", place.width)
        && ReadSkinConst(skin, "AppSkinFuncBtn_H", place.height);
}

bool SkinFuncButton(CxSkinButton& button, const ButtonPictures& p, const FuncButtonPlace& place)
{
    if (!g_hSkinInstance)
        return false;
    button.SetTransparentBG(0xFF00FF);
    if (!button.SetSkin(g_hSkinInstance, p.normal, p.down, p.over, p.disabled, 0, 0, 0, 0, 0, p.captionNormal,
            p.captionDown, p.captionOver, p.captionDisabled, 0))
        return false;
    // A skin without the band still counts as success. The loaded bitmap is the caller's to
    // delete, once the button has been prepared from it.
    if (HBITMAP band = LoadBitmap(g_hSkinInstance, u"FM_BKCOLOR")) {
        button.PrepareTransBtnBmp(band, 0, place.y, place.width, place.height);
        DeleteObject(band);
    }
    return true;
}

FileTypeImages::FileTypeImages()
{
    m_list.Create(16, 16, 0, 16, 4);
}

int FileTypeImages::ImageOf(const std::u16string& name)
{
    const std::u16string extension = GetFileType(name);
    // One picture serves an extension: after "a.jpg" has added one, "b.JPG" gets the same index
    // without a new lookup.
    if (const auto it = m_images.find(extension); it != m_images.end())
        return it->second;
    static const QMimeDatabase types;
    const QMimeType type = types.mimeTypeForFile(QString::fromStdU16String(name), QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull())
        icon = QFileIconProvider().icon(QFileIconProvider::File);
    // An icon may yield a pixmap smaller than asked for; scaling brings it to the 16 by 16 the
    // list was created with.
    const QImage picture = icon.pixmap(QSize(16, 16)).toImage().scaled(16, 16);
    const int index = m_list.Add(picture);
    m_images[extension] = index;
    return index;
}

} // namespace dossola
