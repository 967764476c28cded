/*
 * Turns the image picker into one that returns a picture converted to a chosen size. The size
 * buttons, the number boxes and the up-down controls all end in m_size, and convertAgain then
 * sends the list's selection through OnSelChange, which loads the file again and converts it.
 * Writing to one control can signal another, so m_bWriting marks the class's own writes and stops
 * the handlers from answering them. When the window is destroyed, size and picture go to the
 * caller's ExtraLogoRet before the base class cleans up.
 */
#include "datamodel/ui/CxLogoOpenDlg.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "datamodel/ui/ImageFolderPane.h"
#include "datamodel/ui/LogoPicture.h"
#include "sdk/CxRegSDK.h"
#include "sdk/SystemHelpers.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QScrollBar>
#include <algorithm>

namespace {

constexpr int kSize16 = 519;
constexpr int kSize32 = 520;
constexpr int kSizeOwn = 521;
constexpr int kWidthEdit = 522;
constexpr int kHeightEdit = 523;
constexpr int kWidthSpin = 524;
constexpr int kHeightSpin = 527;
constexpr int kWidthLabel = 528;
constexpr int kHeightLabel = 529;

} // namespace

BEGIN_MESSAGE_MAP(CxLogoOpenDlg, CxImageOpenDlg)
ON_BN_CLICKED(kSize16, &CxLogoOpenDlg::OnSize16)
ON_BN_CLICKED(kSize32, &CxLogoOpenDlg::OnSize32)
ON_BN_CLICKED(kSizeOwn, &CxLogoOpenDlg::OnSizeOwn)
END_MESSAGE_MAP()

CxLogoOpenDlg::CxLogoOpenDlg(CWnd* parent, int maxWidth, int maxHeight)
    : CxImageOpenDlg(IDD, parent)
    , m_nMaxWidth(maxWidth)
    , m_nMaxHeight(maxHeight)
{ }

BOOL CxLogoOpenDlg::OnInitDialog()
{
    // The base call already runs this class's loadRecentFolders, which therefore cannot count on
    // the controls attached below.
    CxImageOpenDlg::OnInitDialog();
    m_nMaxWidth = sundrix::ui::logoMaxWidth(m_nMaxWidth);
    if (auto* own = qobject_cast<QAbstractButton*>(compat::ui::findControl(this, kSizeOwn)))
        own->setChecked(true);
    m_widthEdit.SubclassDlgItem(kWidthEdit, this);
    m_heightEdit.SubclassDlgItem(kHeightEdit, this);
    m_widthSpin.SubclassDlgItem(kWidthSpin, this);
    m_heightSpin.SubclassDlgItem(kHeightSpin, this);
    m_widthSpin.SetBuddy(GetDlgItem(kWidthEdit));
    m_heightSpin.SetBuddy(GetDlgItem(kHeightEdit));
    m_widthSpin.SetRange32(8, m_nMaxWidth);
    // The outer max keeps the range valid when the caller gives a maximum height of 0: min gives
    // 0, max makes it 1.
    m_heightSpin.SetRange32(1, std::max(1, std::min(m_nMaxHeight, sundrix::ui::kLogoMaxHeight)));
    if (QScrollBar* bar = m_widthSpin.control())
        bar->setSingleStep(8);
    m_bWriting = true;
    m_widthEdit.SetValue(32);
    m_heightEdit.SetValue(32);
    m_widthSpin.SetPos32(32);
    m_heightSpin.SetPos32(32);
    m_bWriting = false;
    m_size = {32, 32};
    // A typed number counts once the user leaves the box or presses Enter
    // (each keystroke would turn a "1" on its way to "100" into 8); steps of
    // the up-down controls count at once.
    for (int id : {kWidthEdit, kHeightEdit}) {
        if (auto* edit = qobject_cast<QLineEdit*>(compat::ui::findControl(this, id)))
            QObject::connect(edit, &QLineEdit::editingFinished, edit, [this, id] { applyRule(id == kWidthEdit); });
    }
    for (CSpinButtonCtrl* spin : {&m_widthSpin, &m_heightSpin}) {
        if (QScrollBar* bar = spin->control()) {
            const bool width = spin == &m_widthSpin;
            QObject::connect(bar, &QScrollBar::valueChanged, bar, [this, width](int value) { OnSpin(width, value); });
        }
    }
    return TRUE;
}

void CxLogoOpenDlg::loadRecentFolders()
{
    CxString program;
    GetCurrentExecPath(program);
    CxRegSDK profile(HKEY_CURRENT_USER, g_szRegRootPath);
    // The program's sample pictures (the original pointed at its melodies).
    program += u"/Pictures";
    const CxString sample = profile.GetProfileStringW(u"SAMPLE", u"IMAGE", program);
    auto& recent = pane().recent();
    recent.load(m_hRegHive, recentKey(), u"IMAGE", sundrix::ui::RecentFolders::kKept);
    // Put in after the load, so the sample folder stands ahead of the stored ones.
    recent.putFirst(static_cast<const char16_t*>(sample));
    pane().fillLocationList();
}

sundrix::ui::LogoSize CxLogoOpenDlg::editSize() const
{
    return {m_widthEdit.GetValue(), m_heightEdit.GetValue()};
}

void CxLogoOpenDlg::enableOwnSize(bool enable)
{
    for (int id : {kWidthEdit, kHeightEdit, kWidthSpin, kHeightSpin, kWidthLabel, kHeightLabel})
        GetDlgItem(id)->EnableWindow(enable);
}

// Leaves the number boxes alone: after 64 x 32 was typed, a switch to 16 x 16 and back to the own
// size takes 64 x 32 from them again.
void CxLogoOpenDlg::OnSize16()
{
    enableOwnSize(false);
    m_size = {16, 16};
    convertAgain();
}

void CxLogoOpenDlg::OnSize32()
{
    enableOwnSize(false);
    m_size = {32, 32};
    convertAgain();
}

void CxLogoOpenDlg::OnSizeOwn()
{
    enableOwnSize(true);
    applyRule(true);
}

void CxLogoOpenDlg::OnSpin(bool width, int position)
{
    if (m_bWriting)
        return;
    // applyRule reads the boxes, not the up-down controls, so the new position must be in the box
    // first.
    m_bWriting = true;
    (width ? m_widthEdit : m_heightEdit).SetValue(position);
    m_bWriting = false;
    applyRule(width);
}

void CxLogoOpenDlg::applyRule(bool widthTyped)
{
    if (m_bWriting)
        return;
    const sundrix::ui::LogoSize typed = editSize();
    const sundrix::ui::LogoSize size = widthTyped ? sundrix::ui::logoWidthEdited(typed, m_nMaxWidth, m_nMaxHeight)
                                                  : sundrix::ui::logoHeightEdited(typed, m_nMaxWidth, m_nMaxHeight);
    // Setting the positions below can call OnSpin, which would start this method again without the
    // flag.
    m_bWriting = true;
    if (size.width != typed.width)
        m_widthEdit.SetValue(size.width);
    if (size.height != typed.height)
        m_heightEdit.SetValue(size.height);
    m_widthSpin.SetPos32(size.width);
    m_heightSpin.SetPos32(size.height);
    m_bWriting = false;
    m_size = size;
    if (auto* own = qobject_cast<QAbstractButton*>(compat::ui::findControl(this, kSizeOwn)))
        own->setChecked(true);
    enableOwnSize(true);
    convertAgain();
}

void CxLogoOpenDlg::convertAgain()
{
    // Names the list as sender, or OnSelChange would ignore the call.
    if (m_pane)
        OnSelChange(0, reinterpret_cast<LPARAM>(&pane().list().ctrl()));
}

LRESULT CxLogoOpenDlg::OnSelChange(WPARAM, LPARAM lParam)
{
    if (!m_pane || !pane().list().isSender(lParam))
        return 0;
    auto& list = pane().list();
    const int row = list.GetSelectedRow();
    // The same row is converted again when the size differs: row 2 converted at 32 x 32 and then
    // switched to 16 x 16 still has m_last at 32 x 32 and goes on.
    if (row == m_nSelected && m_size == m_last)
        return 0;
    m_nSelected = row;
    if (list.GetItemCount() == 0 || row < 0) {
        clearPreview();
        GetDlgItem(IDOK)->EnableWindow(FALSE);
        return 0;
    }
    // Each conversion starts from the file, so going from 16 x 16 to 32 x 32 does not enlarge an
    // already reduced logo.
    std::unique_ptr<CPixmill> picture = pane().loadRow(row);
    if (!picture) {
        clearPreview();
        GetDlgItem(IDOK)->EnableWindow(FALSE);
        return 0;
    }
    m_last = m_size;
    CPixmill* logo = sundrix::ui::makeLogoPicture(*picture, m_size);
    GetDlgItem(IDOK)->EnableWindow(logo != nullptr);
    setCurrentPicture(logo);
    return 0;
}

void CxLogoOpenDlg::OnDestroy()
{
    // The base class sets m_destroyed. Without the test here a second WM_DESTROY would overwrite
    // the caller's picture pointer with null.
    if (m_destroyed || !m_pane)
        return;
    if (m_pRet) {
        m_pRet->nWidth = m_size.width;
        m_pRet->nHeight = m_size.height;
        if (m_pRet->ppPicture) {
            *m_pRet->ppPicture = m_pPicture;
            // The picture now belongs to the caller, after Cancel as well as OK; left set, it
            // would be deleted by the base call below.
            m_pPicture = nullptr;
        }
    }
    CxImageOpenDlg::OnDestroy();
}

CxString LogoOpenDlg(const char16_t* regRoot, const char16_t* regSection, const char16_t* regKey,
    const char16_t* initFolder, const char16_t* initType, int showEdit, ExtraLogoRet* ret, CWnd* parent, int maxWidth,
    int maxHeight)
{
    CxLogoOpenDlg dialog(parent, maxWidth, maxHeight);
    dialog.m_strRegRoot = regRoot ? regRoot : u"";
    // A null section replaces the default "GUI" with an empty one, and recentKey then leaves that
    // part out of the key.
    dialog.m_strRegSection = regSection ? regSection : u"";
    dialog.m_strToolKey = regKey ? regKey : u"";
    dialog.m_strInitFolder = initFolder ? initFolder : u".";
    dialog.m_strInitType = initType ? initType : u"";
    dialog.m_bShowEdit = showEdit;
    dialog.m_pRet = ret;
    dialog.DoModal();
    return dialog.m_strResult;
}
