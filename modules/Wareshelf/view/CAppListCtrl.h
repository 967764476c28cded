// The application manager's icon grid: each row drawn by hand as a tile of
// the application's icon, its state picture in the corner (installed, not
// installed, or the mark for the next sync) and its label fitted into two
// lines. A click on the state picture, or a double click anywhere on a
// row, toggles the row's mark; the agent's own packages refuse it. The rows'
// item data are the view's APP_LIST_ITEMs. Host UI thread.
#pragma once

#include "wareshelf_export.h"

#include "compat/trellis/CxListCtrl.h"

#include <QImage>
#include <QRect>

#include <array>
#include <string>

class QFontMetrics;
struct APP_LIST_ITEM;

namespace wareshelf {

// A label as the tile shows it: cut to at most two lines of width, a word
// too long for a line broken once and then ended with "...".
struct FittedLabel
{
    std::u16string text;
    int lines = 1;
};
WARESHELF_EXPORT FittedLabel FitAppLabel(const std::u16string& label, const QFontMetrics& metrics, int width);

// Where a tile's parts stand in its cell, for a label of lines lines.
struct TileParts
{
    QRect frame; // the selection frame, before it is fitted to the label
    QRect icon; // the 48 x 48 square
    QRect stateBox;
    QRect label;
};
WARESHELF_EXPORT TileParts TilePartsOf(const QRect& cell, int lineHeight, int lines);

} // namespace wareshelf

class WARESHELF_EXPORT CAppListCtrl : public CxListCtrl
{
public:
    // The state pictures by shown state (0 not installed, 1 installed, 2 to
    // uninstall, 3 to install), and the icon of a row without one.
    static constexpr int kDefaultIconSlot = 9;
    using SelectCallback = void (*)(void* parameter, int row);

    CAppListCtrl();
    ~CAppListCtrl() override;

    // Takes the skin's pictures and the tiles' spacing; call once the list
    // shows its icons.
    void InitPictures();
    void SetSelectCallback(SelectCallback callback, void* parameter);
    // Clears a mark or sets the one that changes the phone, redraws the row
    // and tells the callback; the agent's packages keep theirs (said). The
    // row's new shown state, -1 without a row.
    int ToggleMark(int row);
    void RedrawRow(int row);

    const APP_LIST_ITEM* itemAt(int row) const;
    // The picture of a slot; null when the skin had none.
    const QImage& picture(int slot) const { return m_pictures[std::size_t(slot)]; }
    // The row's state box in list coordinates; empty when it is not shown.
    QRect stateBoxOf(int row) const;

protected:
    void OnRowDoubleClicked(int row) override;

private:
    friend class AppTileDelegate;
    class ClickFilter;

    std::array<QImage, 10> m_pictures;
    SelectCallback m_callback = nullptr;
    void* m_callbackParameter = nullptr;
};
