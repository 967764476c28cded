/*
 * Gives the select pages their common look and their Start button. The constructor loads the page
 * picture and sets up the row bands, which paintEvent draws under the child controls; derived
 * pages make their labels and toggles with the helpers here. Whether Start is enabled rests on
 * m_buttons alone: SetWizardButtons stores the flags, and QWizard reads them back through
 * isComplete.
 */
#include "backup/wizard/CSelectPage.h"

#include "backup/format/BackupFormat.h"
#include "backup/wizard/WizardShared.h"
#include "compat/trellis/CLabel.h"
#include "compat/trellis/CxSkinButton.h"
#include "compat/ui/ResourceImages.h"
#include "datamodel/SundrixGlobals.h"
#include "datamodel/ui/LanguageMessageBox.h"
#include "safekeepdll_ids.h"

#include <QLabel>
#include <QPainter>
#include <QWizard>

#include <algorithm>

namespace safekeep {

namespace {

// A module that is chosen, and one that is not.
constexpr UINT kBitmapChosenModule = 10637;
constexpr UINT kBitmapModuleLeftOut = 10638;

} // namespace

const std::array<ModuleRow, 5>& moduleRows()
{
    // Built on the first call and kept for the program's life, so callers may hold the reference.
    static const std::array<ModuleRow, 5> rows{{
        {kModuleContacts, safekeepdll::ids::kStrContacts},
        {kModuleMessages, safekeepdll::ids::kStrMessages},
        {kModuleCalendar, safekeepdll::ids::kStrCalendar},
        {kModuleBookmarks, safekeepdll::ids::kStrBookmarks},
        {kModuleFiles, safekeepdll::ids::kStrFiles},
    }};
    return rows;
}

CSelectPage::CSelectPage(int index, const QString& caption)
    : CWndT<CSafekeepPage>(index, caption)
{
    setCaptionShown(false);
    setMinimumSize(kPageWidth, kPageHeight);
    m_page = compat::ui::loadModuleBitmap(g_hSkinInstance, kBitmapPage);
    for (CTransparentBitmap& band : m_rowBands) {
        band.SetBitmaps(kBitmapRowBand, kBitmapRowBand);
        band.SetResourceInstance(g_hSkinInstance);
    }
}

CSelectPage::~CSelectPage() = default;

void CSelectPage::SetWizardButtons(DWORD flags)
{
    // Only a change of the Next bit is signalled: flags going from 0 to 2 emit completeChanged,
    // from 2 to 3 they do not.
    const bool was = isComplete();
    m_buttons = flags;
    if (was != isComplete())
        emit completeChanged();
}

bool CSelectPage::isComplete() const
{
    // Replaces QWizardPage's check of mandatory fields. The flags begin at 0, so Start stays
    // disabled until SetWizardButtons passes PSWIZB_NEXT.
    return (m_buttons & PSWIZB_NEXT) != 0;
}

void CSelectPage::initializePage()
{
    // wizard() is null for a page that has not been added to a wizard.
    if (QWizard* sheet = wizard())
        sheet->setOption(QWizard::NoBackButtonOnStartPage, true);
    // Set on the page, not on the wizard, so the button is named Start only while this page is
    // current.
    setButtonText(QWizard::NextButton, QString::fromStdU16String(LoadStringText(safekeepdll::ids::kStrStart)));
    SetWizardPageTitle(wizard(), index(), kPageTitleString);
}

int CSelectPage::lineHeight() const
{
    return fontMetrics().height() + 2;
}

// The string table's sizes are character heights in pixels, as a font
// record made with them has.
QFont CSelectPage::titleFont() const
{
    QFont face(QString::fromStdU16String(LoadStringText(safekeepdll::ids::kPageFontFace)));
    face.setPixelSize(std::max(LoadStringInt(safekeepdll::ids::kPageTitleSize), 8));
    return face;
}

QFont CSelectPage::labelFont(int delta) const
{
    QFont face(QString::fromStdU16String(LoadStringText(safekeepdll::ids::kPageFontFace)));
    // A table size of 12 with delta 2 gives 10 pixels; with delta 6 the lower bound makes it 8.
    face.setPixelSize(std::max(LoadStringInt(safekeepdll::ids::kPageTextSize) - delta, 8));
    return face;
}

void CSelectPage::setUpLabel(CLabel& label, UINT id, const std::u16string& text, const QFont& font, bool centred)
{
    // The label is created once; later calls only restyle it and change its text. The rectangle is
    // a starting size, as this method does not place the label.
    if (!label.widget())
        label.Create(text.c_str(), 0x50000000, RECT{0, 0, 10, 10}, this, id);
    label.SetTransparent(TRUE);
    label.SetTextColor(0x303030);
    label.SetFontName(compat::ui::fromQString(font.family()).c_str());
    // Converts pixels to points at 96 dots per inch, with 48 added to round: 14 pixels give 1056 /
    // 96 = 11. A font sized in points reports a pixel size of -1 and ends at the minimum of 6.
    label.SetFontSize(std::max((font.pixelSize() * 72 + 48) / 96, 6));
    label.SetText(text.c_str());
    // Names sit in the middle of their rows, as a static centred on its image.
    if (auto* shown = qobject_cast<QLabel*>(label.widget()))
        shown->setAlignment(Qt::AlignLeft | (centred ? Qt::AlignVCenter : Qt::AlignTop));
}

void CSelectPage::showChosen(CxSkinButton& button, bool chosen)
{
    const UINT id = chosen ? kBitmapChosenModule : kBitmapModuleLeftOut;
    button.SetSkin(g_hSkinInstance, id, id, id, id);
    button.SetTransparentBG(0xFFFFFF);
}

int CSelectPage::ShowMessage(const std::u16string& text, UINT style)
{
    return sundrix::ui::ShowLanguageMessage(text, style, 0);
}

void CSelectPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The picture is stretched to the page. The bands come after it, since it would cover them.
    if (!m_page.isNull())
        painter.drawPixmap(rect(), m_page);
    else
        painter.fillRect(rect(), QColor(0xF0, 0xF0, 0xF0));
    for (const CTransparentBitmap& band : m_rowBands)
        band.Draw(&painter);
}

} // namespace safekeep
