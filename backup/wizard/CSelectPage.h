// What the two select pages share: the page picture with its five module
// rows, the label fonts of the string table, the wizard's Start button that
// the page enables (Next under the name "Start", no Back), and the
// language-aware message box. A page of one run; GUI thread only.
#pragma once

#include "safekeepdll_export.h"

#include "backup/controls/CTransparentBitmap.h"
#include "backup/wizard/CSafekeep.h"
#include "compat/ui/CWnd.h"

#include <QFont>
#include <QPixmap>

#include <array>
#include <string>

class CLabel;
class CxSkinButton;

namespace safekeep {

// PSM_SETWIZBUTTONS flags.
inline constexpr DWORD PSWIZB_NEXT = 0x2;

// Skin pictures of the pages.
inline constexpr UINT kBitmapPage = 10622;
inline constexpr UINT kBitmapBrowse = 10624;
inline constexpr UINT kBitmapRowBand = 10625;
inline constexpr UINT kBitmapTreeShown = 10634;
inline constexpr UINT kBitmapTreeHidden = 10635;

// The module rows in screen order: bit, name string, row index.
struct ModuleRow
{
    std::uint32_t bit;
    UINT nameString;
};
SAFEKEEPDLL_EXPORT const std::array<ModuleRow, 5>& moduleRows();

class SAFEKEEPDLL_EXPORT CSelectPage : public CWndT<CSafekeepPage>
{
public:
    static constexpr int kColumnWidth = 368;
    // The page picture's size, which the pages' arithmetic is laid out for.
    static constexpr int kPageWidth = 412;
    static constexpr int kPageHeight = 453;

    CSelectPage(int index, const QString& caption);
    ~CSelectPage() override;

    // PSM_SETWIZBUTTONS: PSWIZB_NEXT enables Start.
    void SetWizardButtons(DWORD flags);
    DWORD WizardButtons() const { return m_buttons; }
    bool isComplete() const override;
    void initializePage() override;
    // The page is laid out for its picture's size.
    QSize sizeHint() const override { return QSize(kPageWidth, kPageHeight); }
    QSize minimumSizeHint() const override { return QSize(kPageWidth, kPageHeight); }

    // The row picture of a module row (0 to 4), for the pages and tests.
    const CTransparentBitmap& rowBand(int row) const { return m_rowBands[std::size_t(row)]; }

protected:
    // The column's left edge for the page's width.
    int columnLeft() const { return (width() - kColumnWidth) / 2; }
    // The system font's height plus 2: an edit box's height.
    int lineHeight() const;
    // Title (large) and label (small, minus delta) fonts of the string table.
    QFont titleFont() const;
    QFont labelFont(int delta = 0) const;
    // centred: in the middle of its height (the module rows' names).
    void setUpLabel(CLabel& label, UINT id, const std::u16string& text, const QFont& font, bool centred = false);
    // A module's toggle: chosen or not.
    static void showChosen(CxSkinButton& button, bool chosen);
    // The application's box, right to left for Arabic.
    int ShowMessage(const std::u16string& text, UINT style);

    void paintEvent(QPaintEvent* event) override;

    std::array<CTransparentBitmap, 5> m_rowBands;

private:
    DWORD m_buttons = 0;
    QPixmap m_page;
};

} // namespace safekeep
