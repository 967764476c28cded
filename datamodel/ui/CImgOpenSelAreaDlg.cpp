/*
 * Adds a folder browser to the area-select dialog. An ImageFolderPane runs the file list, the
 * location and type boxes and the recent folders; this class passes the controls' messages to it
 * and hands the chosen row's picture to the base through _UpdateImageView. m_nSelected remembers
 * the row on show and returns to -1 when the folder or filter changes. The pane exists from
 * OnInitDialog on, so handlers check for it first.
 */
#include "datamodel/ui/CImgOpenSelAreaDlg.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/pixmill/CPixmill.h"
#include "compat/ui/ResourceImages.h"
#include "compat/win/Messages.h"
#include "datamodel/SundrixGlobals.h"
#include "datamodel/ui/ImageFolderPane.h"
#include "datamodel/ui/SkinButton.h"
#include "sdk/SystemHelpers.h"

#include <QTreeWidget>

namespace {

// Control ids of the dialog template, shared by the message map, the pane and relayout.
constexpr int kFileList = 538;
constexpr int kLocation = 540;
constexpr int kType = 537;
constexpr int kBrowser = 539;
constexpr int kLocationLabel = 553;
constexpr int kTypeLabel = 552;

constexpr UINT kBrowserTip = 3023;
constexpr UINT kSizeWord = 3024;
constexpr UINT kUnknown = 3025;
constexpr UINT kFolderTitle = 3031;

std::u16string loadString(UINT id)
{
    return compat::ResourceChain::process().loadString(id);
}

} // namespace

BEGIN_MESSAGE_MAP(CImgOpenSelAreaDlg, CImgSelAreaDlg)
ON_MESSAGE(CImgOpenSelAreaDlg::kSelChange, &CImgOpenSelAreaDlg::OnSelChange)
ON_MESSAGE(CImgOpenSelAreaDlg::kThumbnailReady, &CImgOpenSelAreaDlg::OnThumbnailReady)
ON_CBN_SELCHANGE(kType, &CImgOpenSelAreaDlg::OnTypeChange)
ON_CBN_EDITCHANGE(kLocation, &CImgOpenSelAreaDlg::OnLocationEditChange)
ON_CBN_SELCHANGE(kLocation, &CImgOpenSelAreaDlg::OnTypeChange)
ON_BN_CLICKED(kBrowser, &CImgOpenSelAreaDlg::OnBrowser)
END_MESSAGE_MAP()

CImgOpenSelAreaDlg::CImgOpenSelAreaDlg(CWnd* parent)
    : CImgSelAreaDlg(IDD, parent)
{
    // Besides being the caption, the title is the name under which the recent folders are loaded
    // and saved, so changing it leads to a different list.
    m_strTitle = u"Open & Select Area";
}

CImgOpenSelAreaDlg::~CImgOpenSelAreaDlg()
{
    if (m_pane)
        m_pane->stop();
}

// Joins path and key with a backslash; if either is empty, the other stands alone without a
// separator.
std::u16string CImgOpenSelAreaDlg::recentKey() const
{
    std::u16string key = static_cast<const char16_t*>(m_strRegPath);
    if (!m_strRegKey.IsEmpty()) {
        if (!key.empty())
            key += u'\\';
        key += static_cast<const char16_t*>(m_strRegKey);
    }
    return key;
}

BOOL CImgOpenSelAreaDlg::OnInitDialog()
{
    // The base must run first: it creates the source window that a chosen picture is shown in.
    CImgSelAreaDlg::OnInitDialog();
    if (m_strFolder.IsEmpty()) {
        GetCurrentExecPath(m_strFolder);
        m_strFolder += u"/Pictures";
    }
    m_pane = std::make_unique<sundrix::ui::ImageFolderPane>(
        this, m_hWnd, sundrix::ui::ImageFolderPane::Ids{kFileList, kLocation, kType, kBrowser});
    auto& recent = m_pane->recent();
    // Without a registry root the recent folders are neither loaded here nor saved in OnDestroy.
    if (m_hRegRoot) {
        recent.load(
            m_hRegRoot, recentKey(), static_cast<const char16_t*>(m_strTitle), sundrix::ui::RecentFolders::kKept);
        recent.putFirst(static_cast<const char16_t*>(m_strFolder));
    }
    m_pane->list().SetColors(QColor(0xF5, 0xF7, 0xE8), Qt::black);
    m_pane->list().SetIconList(compat::ui::loadModuleBitmap(g_hSkinInstance, 1336, true).toImage(),
        compat::ui::loadModuleBitmap(g_hSkinInstance, 1338, true).toImage(), 32);
    m_pane->list().control()->setDragEnabled(false);
    m_pane->list().control()->setAcceptDrops(false);
    m_pane->list().control()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sundrix::ui::skinButton(
        m_btnBrowser, this, kBrowser, g_hSkinInstance, {1316, 1315, 1317, 1318, 0}, loadString(kBrowserTip));
    // Comes last, after the recent folders are loaded and the list has its colours and icons.
    m_pane->init(static_cast<const char16_t*>(m_strFolder), {});
    return TRUE;
}

void CImgOpenSelAreaDlg::_UpdateFileListBox()
{
    if (!m_pane)
        return;
    // Row numbers of the old list mean nothing in the new one. With -1, choosing the same row
    // number again still loads its picture in OnSelChange.
    if (m_pane->changed(m_pane->locationEditText()))
        m_nSelected = -1;
}

void CImgOpenSelAreaDlg::OnTypeChange()
{
    _UpdateFileListBox();
}

void CImgOpenSelAreaDlg::OnLocationEditChange()
{
    if (m_pane && m_pane->changed(m_pane->locationEditText(), false))
        m_nSelected = -1;
}

void CImgOpenSelAreaDlg::OnBrowser()
{
    if (m_pane && m_pane->browse(loadString(kFolderTitle)))
        m_nSelected = -1;
}

LRESULT CImgOpenSelAreaDlg::OnThumbnailReady(WPARAM, LPARAM lParam)
{
    // The record is adopted before the pane is checked, so it is freed even when there is no pane
    // to take it.
    auto record = compat::adoptPosted<sundrix::ui::ThumbnailRecord>(lParam);
    if (!m_pane)
        return 0;
    // Read now, because the record is moved away in the next call.
    const int row = record ? record->row : -1;
    QSize size;
    if (!m_pane->thumbnailReady(std::move(record), &size))
        return 0;
    auto& list = m_pane->list();
    // Width and height are packed into one number: 640 x 480 becomes 640 * 65536 + 480 = 41943520.
    list.SetItemData(row, static_cast<qulonglong>(size.width()) * 65536 + (size.height() % 65536));
    if (QTreeWidgetItem* item = list.control()->topLevelItem(row)) {
        const QString word = compat::ui::toQString(loadString(kSizeWord));
        item->setToolTip(0,
            size.isEmpty() ? QStringLiteral("%1: %2").arg(word, compat::ui::toQString(loadString(kUnknown)))
                           : QStringLiteral("%1: %2 x %3").arg(word).arg(size.width()).arg(size.height()));
    }
    return 0;
}

LRESULT CImgOpenSelAreaDlg::OnSelChange(WPARAM, LPARAM lParam)
{
    if (!m_pane || !m_pane->list().isSender(lParam))
        return 0;
    auto& list = m_pane->list();
    // An empty list clears the picture.
    if (list.GetItemCount() == 0) {
        _UpdateImageView(nullptr);
        return 0;
    }
    const int row = list.GetSelectedRow();
    // A repeated notice for the same row would reload the file and throw away the zoom and
    // selection.
    if (row == m_nSelected)
        return 0;
    m_nSelected = row;
    if (row < 0)
        return 0;
    // Must be set before _UpdateImageView, because an animated picture is loaded again from this
    // path by the base's player.
    m_strSrcFile = m_pane->rowPath(row).c_str();
    _UpdateImageView(m_pane->loadRow(row));
    return 0;
}

void CImgOpenSelAreaDlg::relayout(int dx, int dy)
{
    CImgSelAreaDlg::relayout(dx, dy);
    // The list moves with the right edge and takes up the added height; the other controls here
    // move sideways and keep their size.
    moveControl(kFileList, dx, 0, 0, dy);
    for (int id : {kLocation, kBrowser, kType, kLocationLabel, kTypeLabel})
        moveControl(id, dx, 0, 0, 0);
}

void CImgOpenSelAreaDlg::OnDestroy()
{
    // The base sets m_destroyed, so this block has to come before the base call and is skipped on
    // a second pass.
    if (m_pane && !m_destroyed) {
        m_pane->stop();
        // The current folder is noted before the list is saved, and m_strFolder is filled while
        // the pane can still tell it.
        m_pane->rememberCurrent();
        if (m_hRegRoot)
            m_pane->recent().save(m_hRegRoot, recentKey(), static_cast<const char16_t*>(m_strTitle));
        m_strFolder = m_pane->folder().c_str();
    }
    CImgSelAreaDlg::OnDestroy();
}
