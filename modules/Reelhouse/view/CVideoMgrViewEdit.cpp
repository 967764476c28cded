#include "modules/Reelhouse/view/CVideoMgrViewEdit.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/CursorService.h"
#include "compat/ui/UiStrings.h"
#include "modules/MediaShelf/store/ImportRun.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Reelhouse/VideoGlobals.h"
#include "modules/Reelhouse/store/VideoFiles.h"

#include <ctime>

using namespace reelhouse;
using mediashelf::ToPath;

namespace {

constexpr UINT kStrCrop = 11572, kStrDone = 11573, kStrRestore = 11504;

} // namespace

BEGIN_MESSAGE_MAP(CVideoMgrViewEdit, CVideoMgrViewPhoto)
ON_MESSAGE(CVideoMgrViewBase::kUpdateOp, &CVideoMgrViewEdit::OnUpdateOpEdit)
ON_MESSAGE(WM_HSCROLL, &CVideoMgrViewEdit::OnHScrollMsg)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CVideoMgrViewEdit::CVideoMgrViewEdit()
    : CVideoMgrViewEdit(kFormId)
{ }

CVideoMgrViewEdit::CVideoMgrViewEdit(UINT formId)
    : CVideoMgrViewPhoto(formId)
{ }

CVideoMgrViewEdit::~CVideoMgrViewEdit() = default;

void CVideoMgrViewEdit::DoDataExchange(CDataExchange* pDX)
{
    CVideoMgrViewPhoto::DoDataExchange(pDX);
    DDX_Control(pDX, kCropButton, m_btnCrop);
    DDX_Control(pDX, kDoneButton, m_btnDone);
    DDX_Control(pDX, kCropWindow, m_wndCrop);
    DDX_Control(pDX, kZoomCaption, m_stcZoomCaption);
    DDX_Control(pDX, kZoomValue, m_stcZoomValue);
    DDX_Control(pDX, kSizeSelector, m_btnSize);
    DDX_Control(pDX, kResetButton, m_btnReset);
    DDX_Control(pDX, kZoomSlider, m_sldZoom);
    DDX_Control(pDX, kEditStrip, m_strip);
}

void CVideoMgrViewEdit::OnInitialUpdate()
{
    CVideoMgrViewPhoto::OnInitialUpdate();
    m_btnCrop.SetWindowText(compat::ui::loadString(kStrCrop));
    m_btnDone.SetWindowText(compat::ui::loadString(kStrDone));
    m_btnReset.SetWindowText(compat::ui::loadString(kStrRestore));
    m_strip.InsertColumn(0, compat::ui::loadString(11630).c_str(), 0, 200);
    m_bCropMode = false;
    m_pStripNode = nullptr;
    m_nStripIndex = -1;
}

void CVideoMgrViewEdit::OnWindowReady()
{
    CVideoMgrViewPhoto::OnWindowReady();
    FillEditStrip(nullptr);
}

void CVideoMgrViewEdit::LayoutControls(int cx, int cy)
{
    if (m_bWindowReady) {
        // Nothing of the editing shows in the modes the module uses.
        for (CWnd* control : std::initializer_list<CWnd*>{&m_btnCrop, &m_btnDone, &m_wndCrop, &m_btnSize, &m_btnReset,
                 &m_stcZoomCaption, &m_stcZoomValue, &m_sldZoom, &m_strip})
            control->ShowWindow(SW_HIDE);
    }
    CVideoMgrViewPhoto::LayoutControls(cx, cy);
}

bool CVideoMgrViewEdit::FillEditStrip(CFunItemInfo*)
{
    return true;
}

int CVideoMgrViewEdit::TargetMode(WPARAM op, LPARAM param) const
{
    if (op == 1) {
        const auto* node = reinterpret_cast<const CFunItemInfo*>(param);
        if (!node)
            return -1;
        switch (node->m_nKind) {
        case 0:
        case 2:
            return kModeLibrary;
        case 1:
            return kModeVideos;
        case 5:
            return kModeOnline;
        default:
            return kModeHandset;
        }
    }
    if (op == 8 || op == 9)
        return static_cast<int>(param);
    return -1;
}

LRESULT CVideoMgrViewEdit::OnUpdateOpEdit(WPARAM op, LPARAM param)
{
    const bool fromLibrary = m_nViewMode == kModeLibrary && TargetMode(op, param) == kModeVideos;
    const LRESULT answer = OnUpdateOpPhoto(op, param);
    // After the PC layer has filled its list, so the choice is kept.
    if (fromLibrary && m_nViewMode == kModeVideos)
        HandOverStripSelection();
    return answer;
}

void CVideoMgrViewEdit::HandOverStripSelection()
{
    CxFileListCtrl& list = pcList();
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED))
        list.SetItemState(row, 0, LVIS_SELECTED);
    const int stripRow = m_strip.GetNextItem(-1, LVNI_SELECTED);
    if (stripRow >= 0) {
        const std::u16string name = LowerAscii(m_strip.GetItemFileName(stripRow));
        for (int row = 0; row < list.GetItemCount(); ++row) {
            if (LowerAscii(list.GetItemText(row, 0)) == name) {
                list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
                list.EnsureVisible(row, FALSE);
                break;
            }
        }
    }
    OnPcSelectionChanged();
    list.SetFocus();
}

LRESULT CVideoMgrViewEdit::OnHScrollMsg(WPARAM, LPARAM)
{
    // Only the crop window's zoom would take it, and crop mode is never on.
    return 0;
}

void CVideoMgrViewEdit::OnDestroy()
{
    m_bStripStop = true;
    m_strip.RemoveAllContent();
    m_bWindowReady = false;
}

void CVideoMgrViewEdit::EnableStripDrop(bool on)
{
    m_strip.EnableDrop(on ? TRUE : FALSE, this, [](void* self, HWND, const char16_t* path, int index, int count) {
        return static_cast<CVideoMgrViewEdit*>(self)->OnStripFilesDropped(path ? path : u"", index, count);
    });
}

int CVideoMgrViewEdit::OnStripFilesDropped(const std::u16string& path, int index, int count)
{
    if (!m_pStripNode || index < 0 || count <= 0 || index >= count)
        return 0;
    if (index == 0)
        m_dropped.clear();
    m_dropped.push_back(path);
    if (index == count - 1) {
        ImportFilesToNode(*m_pStripNode, m_dropped);
        m_dropped.clear();
    }
    return 1;
}

int CVideoMgrViewEdit::ImportFilesToNode(CFunItemInfo& node, const std::vector<std::u16string>& paths)
{
    const std::u16string folder = mediashelf::GetNodeDataPath(video().layout, &node);
    if (folder.empty())
        return 0;
    auto items = mediashelf::FilesToImport(paths, folder, video().videoFilter);
    if (items.empty())
        return 0;
    const int registered = ImportIntoNode(node, std::move(items));
    // The list shows the new entries when it shows that node.
    if (registered > 0 && m_nViewMode == kModeVideos && listNode() == &node)
        RefreshFileList(nullptr);
    return registered;
}
