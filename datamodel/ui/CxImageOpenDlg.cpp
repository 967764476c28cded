/*
 * Runs a modal picker for image files on top of a folder pane that lists the files and loads them.
 * Opening the dialog builds the pane and its controls, then waits for an idle moment before the
 * first listing. A selection message brings OnSelChange to load the picture and pass it to
 * setCurrentPicture, and from there _UpdateImageView refreshes the texts and the preview.
 * m_nSelected remembers the row last handled, so repeated messages for it do no work. OnOK or
 * OnCancel settles m_strResult, and the window's destruction then writes back the recent folders.
 */
#include "datamodel/ui/CxImageOpenDlg.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/pixmill/CPixmill.h"
#include "compat/ui/IdleHub.h"
#include "compat/ui/ResourceImages.h"
#include "compat/win/Messages.h"
#include "datamodel/SundrixGlobals.h"
#include "datamodel/ui/ImageFolderPane.h"
#include "datamodel/ui/ImagePreviewWnd.h"
#include "datamodel/ui/SkinButton.h"
#include "sdk/ModuleMessages.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPainter>
#include <QTreeWidget>

namespace {

constexpr int kLocation = 525;
constexpr int kType = 515;
constexpr int kFileList = 516;
constexpr int kBrowser = 526;
constexpr int kEdit = 514;
constexpr int kPreviewCheck = 517;
constexpr int kPreviewGroup = 532;
constexpr int kDepthText = 531;
constexpr int kSizeText = 530;

constexpr UINT kBrowserTip = 3029;
constexpr UINT kEditTip = 3030;
constexpr UINT kFolderTitle = 3031;

std::u16string loadString(UINT id)
{
    return compat::ResourceChain::process().loadString(id);
}

// The depth names of strings 3032 ("TrueColor (24 bits)") to 3040.
UINT depthTextId(int bits)
{
    switch (bits) {
    case 1:
        return 3040;
    case 2:
        return 3039;
    case 4:
        return 3038;
    case 6:
        return 3037;
    case 8:
        return 3036;
    case 12:
        return 3035;
    case 15:
        return 3034;
    case 16:
        return 3033;
    case 24:
        return 3032;
    default:
        // An unlisted depth, 32 bits for instance, has no name, and _UpdateImageView then leaves
        // the depth text empty.
        return 0;
    }
}

QImage shownImage(const CPixmill& picture)
{
    return picture.Image().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

BEGIN_MESSAGE_MAP(CxImageOpenDlg, CDialog)
ON_MESSAGE(modmsg::WM_WINDOW_READY, &CxImageOpenDlg::OnWindowCreateOK)
ON_MESSAGE(CxImageOpenDlg::kSelChange, &CxImageOpenDlg::OnSelChange)
ON_MESSAGE(CxImageOpenDlg::kThumbnailReady, &CxImageOpenDlg::OnThumbnailReady)
ON_WM_DESTROY()
ON_CBN_SELCHANGE(kType, &CxImageOpenDlg::OnTypeChange)
ON_CBN_EDITCHANGE(kLocation, &CxImageOpenDlg::OnLocationEditChange)
ON_CBN_SELCHANGE(kLocation, &CxImageOpenDlg::OnLocationSelChange)
ON_BN_CLICKED(kBrowser, &CxImageOpenDlg::OnBrowser)
ON_BN_CLICKED(kEdit, &CxImageOpenDlg::OnEdit)
ON_BN_CLICKED(kPreviewCheck, &CxImageOpenDlg::OnPreview)
END_MESSAGE_MAP()

CxImageOpenDlg::CxImageOpenDlg(CWnd* parent)
    : CxImageOpenDlg(IDD, parent)
{ }

CxImageOpenDlg::CxImageOpenDlg(UINT templateId, CWnd* parent)
    : CDialog(templateId, parent)
{ }

CxImageOpenDlg::~CxImageOpenDlg()
{
    if (m_pane)
        m_pane->stop();
    delete m_pPicture;
}

INT_PTR CxImageOpenDlg::DoModal()
{
    const INT_PTR result = CDialog::DoModal();
    // The end handling (recent folders, the picture) runs on WM_DESTROY.
    DestroyWindow();
    return result;
}

BOOL CxImageOpenDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The pane must exist before loadRecentFolders, which fills the pane's own list of recent
    // folders.
    m_pane = std::make_unique<sundrix::ui::ImageFolderPane>(
        this, m_hWnd, sundrix::ui::ImageFolderPane::Ids{kFileList, kLocation, kType, kBrowser});
    loadRecentFolders();

    GetDlgItem(kEdit)->ShowWindow(m_bShowEdit ? SW_SHOW : SW_HIDE);
    m_pane->list().SetColors(QColor(0xF5, 0xF7, 0xE8), Qt::black);
    m_pane->list().SetIconList(compat::ui::loadModuleBitmap(g_hSkinInstance, 1336, true).toImage(),
        compat::ui::loadModuleBitmap(g_hSkinInstance, 1338, true).toImage(), 32);

    // The drawing surface sits inside the group box's frame.
    if (QWidget* group = compat::ui::findControl(this, kPreviewGroup)) {
        const QRect frame = group->geometry();
        m_preview = new sundrix::ui::ImagePreviewWnd(this);
        // Two pixels stay free at the left, right and bottom and eight at the top: a frame at (10,
        // 20) of 100 x 90 gives a surface at (12, 28) of 96 x 80.
        m_preview->setGeometry(frame.left() + 2, frame.top() + 8, frame.width() - 4, frame.height() - 10);
        m_preview->show();
    }

    m_pane->init(static_cast<const char16_t*>(m_strInitFolder), static_cast<const char16_t*>(m_strInitType));

    // The callback keeps the window handle, not this: the dialog may be gone before the idle
    // moment comes, and IsWindow then drops the message.
    const HWND self = m_hWnd;
    compat::ui::IdleHub::instance().whenIdle([self] {
        if (::IsWindow(self))
            ::SendMessage(self, modmsg::WM_WINDOW_READY, 0, 0);
    });

    m_checkPreview.SubclassDlgItem(kPreviewCheck, this);
    m_textDepth.SubclassDlgItem(kDepthText, this);
    m_textSize.SubclassDlgItem(kSizeText, this);
    if (auto* preview = qobject_cast<QAbstractButton*>(compat::ui::findControl(this, kPreviewCheck)))
        preview->setChecked(true);
    GetDlgItem(IDOK)->EnableWindow(FALSE);
    sundrix::ui::skinButton(m_btnEdit, this, kEdit, g_hSkinInstance, {1325, 1323, 1326, 1324, 1327},
        static_cast<const char16_t*>(_GetComment(loadString(kEditTip).c_str())));
    sundrix::ui::skinButton(
        m_btnBrowser, this, kBrowser, g_hSkinInstance, {1316, 1315, 1317, 1318, 0}, loadString(kBrowserTip));
    return TRUE;
}

// Joins root, section and tool key with backslashes and skips empty parts, so no doubled separator
// appears: section "GUI" and tool key "Paint" give root\GUI\Paint, and an empty tool key gives
// root\GUI.
std::u16string CxImageOpenDlg::recentKey() const
{
    const CxString root = m_strRegRoot.IsEmpty() ? g_szRegRootPath : m_strRegRoot;
    std::u16string key = static_cast<const char16_t*>(root);
    for (const CxString* part : {&m_strRegSection, &m_strToolKey}) {
        if (part->IsEmpty())
            continue;
        if (!key.empty())
            key += u'\\';
        key += static_cast<const char16_t*>(*part);
    }
    return key;
}

void CxImageOpenDlg::loadRecentFolders()
{
    // Sixteen are read, fifteen kept: the list is cut when it is saved.
    m_pane->recent().load(m_hRegHive, recentKey(), u"IMAGE", 16);
}

void CxImageOpenDlg::saveRecentFolders()
{
    m_pane->recent().save(m_hRegHive, recentKey(), u"IMAGE");
}

// For "Edit", a line feed and "Change it", the feed is at index 4, so this returns the first four
// characters and _GetComment the text from index 5. Without a feed the whole text is the caption
// and the comment is empty.
CxString CxImageOpenDlg::_GetCaption(const CxString& text)
{
    const int feed = text.Find(u'\n');
    return feed < 0 ? text : text.Left(feed);
}

CxString CxImageOpenDlg::_GetComment(const CxString& text)
{
    const int feed = text.Find(u'\n');
    return feed < 0 ? CxString() : text.Mid(feed + 1);
}

LRESULT CxImageOpenDlg::OnWindowCreateOK(WPARAM, LPARAM)
{
    OnTypeChange();
    return 0;
}

void CxImageOpenDlg::OnTypeChange()
{
    m_pane->changed(m_pane->locationEditText());
    _UpdateFileListBox();
}

void CxImageOpenDlg::OnLocationEditChange()
{
    m_pane->changed(m_pane->locationEditText(), false);
    _UpdateFileListBox();
}

void CxImageOpenDlg::OnLocationSelChange()
{
    OnTypeChange();
}

void CxImageOpenDlg::_UpdateFileListBox()
{
    // The pane has listed the folder; a new list starts without a selection.
    if (m_pane->list().GetSelectedRow() < 0) {
        // The row count is a number no row has: with three files m_nSelected becomes 3, so
        // selecting row 0, 1 or 2 counts as a change in OnSelChange.
        m_nSelected = m_pane->list().GetItemCount();
        clearPreview();
        GetDlgItem(IDOK)->EnableWindow(FALSE);
    }
}

void CxImageOpenDlg::OnBrowser()
{
    if (m_pane->browse(loadString(kFolderTitle)))
        _UpdateFileListBox();
}

void CxImageOpenDlg::OnEdit()
{
    if (!m_pEditHook)
        return;
    // Takes the dialog's top left 128 x 160 pixels into a local image. The hook gets a pointer
    // that is valid only during the call and must copy what it wants to keep.
    QImage picture(128, 160, QImage::Format_RGB32);
    picture.fill(palette().window().color());
    QPainter painter(&picture);
    render(&painter, QPoint(), QRegion(0, 0, 128, 160));
    painter.end();
    m_pEditHook(&picture);
}

void CxImageOpenDlg::OnPreview()
{
    auto* check = qobject_cast<QAbstractButton*>(compat::ui::findControl(this, kPreviewCheck));
    if (check && check->isChecked()) {
        // Without this OnSelChange would find the row unchanged and return before loading the
        // picture again, which unticking the box had dropped.
        m_nSelected = -1;
        OnSelChange(0, reinterpret_cast<LPARAM>(&m_pane->list().ctrl()));
    } else {
        setCurrentPicture(nullptr);
    }
}

LRESULT CxImageOpenDlg::OnThumbnailReady(WPARAM, LPARAM lParam)
{
    auto record = compat::adoptPosted<sundrix::ui::ThumbnailRecord>(lParam);
    // The row is read first because the next line moves the record away.
    const int row = record ? record->row : -1;
    // A marker set while the list was empty is 0 and equals the first row, so it is set anew when
    // that row's thumbnail arrives; otherwise choosing row 0 would look like no change.
    if (m_pane->thumbnailReady(std::move(record)) && row == 0 && m_pane->list().GetSelectedRow() < 0)
        m_nSelected = m_pane->list().GetItemCount();
    return 0;
}

LRESULT CxImageOpenDlg::OnSelChange(WPARAM, LPARAM lParam)
{
    if (!m_pane->list().isSender(lParam))
        return 0;
    auto& list = m_pane->list();
    if (list.GetItemCount() == 0) {
        clearPreview();
        return 0;
    }
    const int row = list.GetSelectedRow();
    if (row == m_nSelected)
        return 0;
    m_nSelected = row;
    if (row < 0) {
        clearPreview();
        GetDlgItem(IDOK)->EnableWindow(FALSE);
        return 0;
    }
    GetDlgItem(IDOK)->EnableWindow(TRUE);
    setCurrentPicture(m_pane->loadRow(row).release());
    return 0;
}

// Takes ownership of picture, which may be null but must not be the one already held, since that
// is deleted first.
void CxImageOpenDlg::setCurrentPicture(CPixmill* picture)
{
    delete m_pPicture;
    m_pPicture = picture;
    _UpdateImageView();
}

void CxImageOpenDlg::clearPreview()
{
    setCurrentPicture(nullptr);
}

void CxImageOpenDlg::_UpdateImageView()
{
    // m_nSelected alone does not prove a selection, as it may hold the row count, so a picture is
    // needed too.
    const bool shown = m_pPicture && m_nSelected >= 0;
    std::u16string depth;
    std::u16string size;
    if (shown) {
        if (const UINT id = depthTextId(m_pPicture->GetBpp()))
            depth = loadString(id);
        size = compat::ui::fromQString(
            QStringLiteral("%1 x %2").arg(m_pPicture->GetWidth()).arg(m_pPicture->GetHeight()));
    }
    SetDlgItemText(kDepthText, depth);
    SetDlgItemText(kSizeText, size);
    auto* check = qobject_cast<QAbstractButton*>(compat::ui::findControl(this, kPreviewCheck));
    // A template whose check box is missing or hidden previews at all times. With the box
    // unticked, a newly chosen file still gets its depth and size texts.
    const bool previewOn = !check || check->isChecked() || check->isHidden();
    if (m_preview)
        m_preview->setPicture(shown && previewOn ? shownImage(*m_pPicture) : QImage());
}

void CxImageOpenDlg::OnOK()
{
    const int row = m_pane->list().GetSelectedRow();
    if (row < 0) {
        // OK without a selected row has no path to return and ends like Cancel.
        OnCancel();
        return;
    }
    m_strResult = m_pane->rowPath(row).c_str();
    EndDialog(IDOK);
}

void CxImageOpenDlg::OnCancel()
{
    m_strResult.Empty();
    EndDialog(IDCANCEL);
}

void CxImageOpenDlg::OnDestroy()
{
    // Runs its work once; m_pane is null if the dialog was never initialised.
    if (m_destroyed || !m_pane)
        return;
    m_destroyed = true;
    m_pane->stop();
    delete m_pPicture;
    // The destructor deletes this pointer too, so it must be null by then.
    m_pPicture = nullptr;
    // A typed folder counts once the dialog ends on it.
    m_pane->rememberCurrent();
    saveRecentFolders();
}

CxString ImageOpenDlg(
    const char16_t* initFolder, const char16_t* initType, const char16_t* toolKey, int showEdit, CWnd* parent)
{
    CxImageOpenDlg dialog(parent);
    dialog.m_strInitFolder = initFolder ? initFolder : u".";
    dialog.m_strInitType = initType ? initType : u"";
    dialog.m_strToolKey = toolKey ? toolKey : u"";
    dialog.m_bShowEdit = showEdit;
    // The dialog object outlives its window, so the result is still there after DoModal has
    // destroyed the window.
    dialog.DoModal();
    return dialog.m_strResult;
}
