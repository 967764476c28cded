/*
 * Runs the page from set-up to display. OnInitialUpdate reads the skin's button metrics, replaces
 * the form's placeholders by panels and sets m_ready, without which layout and display do nothing.
 * A connect message or Refresh then queues one request; its reply is stored in the document and
 * drawn from there. The connected, pending, shown and failed flags live in the document too, so
 * handlers reach them through state(). Once set-up has failed, no request is sent.
 */
#include "modules/Devicard/view/CDevicardView.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/commonry/ResourceLoader.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/MessageMap.h"
#include "compat/ui/UiStrings.h"
#include "compat/ui/UiTypes.h"
#include "compat/win/Messages.h"
#include "datamodel/CmdBlkRecords.h"
#include "datamodel/SundrixGlobals.h"
#include "devicard_ids.h"
#include "modules/Devicard/CDevicardDoc.h"
#include "sdk/CxLogMsg.h"
#include "sdk/CxMsgQueue.h"
#include "sdk/ModuleMessages.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <array>

using namespace devicard;

namespace {

// The host's status-bar buttons and its search box: off on this page.
constexpr std::array<UINT, 5> kHostControlsOff = {919, 920, 921, 922, 924};
constexpr int kEngineReady = 3;
constexpr COLORREF kButtonKey = 0xFF00FF;

// Skin bitmaps: the Refresh button's states and captions, the gauges' background.
constexpr std::array<UINT, 4> kButtonStates = {16344, 16345, 16346, 16347};
constexpr std::array<UINT, 4> kButtonCaptions = {16340, 16341, 16342, 16343};
constexpr UINT kGaugeBackground = 16348;

// The line is passed as an argument and not as the format, so a percent sign in it is printed as
// it stands.
void logLine(const char16_t* line)
{
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(u"%s", line);
}

} // namespace

BEGIN_MESSAGE_MAP(CDevicardView, CFormView)
ON_BN_CLICKED(ids::kRefreshButton, &CDevicardView::OnRefresh)
ON_COMMAND(ids::kCmdRefresh, &CDevicardView::OnRefresh)
ON_UPDATE_COMMAND_UI(ids::kCmdRefresh, &CDevicardView::OnUpdateRefresh)
ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrintDirect)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CView::OnFilePrintPreview)
ON_MESSAGE(modmsg::WM_ENGINE_CONNECT, &CDevicardView::OnEngineConnect)
ON_MESSAGE(relay::WM_DEVINFO_REPLY, &CDevicardView::OnDevInfoReply)
ON_MESSAGE(modmsg::WM_QUERY_CMD_UI, &CDevicardView::OnQueryCmdUI)
END_MESSAGE_MAP()

CDevicardView::CDevicardView()
    : CFormView(ids::kFormId)
{
    // The form was built with the template's fixed size; the view fills its
    // frame at any size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

CDevicardView::~CDevicardView() = default;

CDevicardDoc* CDevicardView::GetDocument() const
{
    return dynamic_cast<CDevicardDoc*>(CView::GetDocument());
}

// Lets the handlers run without a null check when the view has no document of this type. The
// substitute is made on first use; if a document is attached later, that one is used and nothing
// is copied over from the substitute.
CDevicardDoc& CDevicardView::state()
{
    if (CDevicardDoc* doc = GetDocument())
        return *doc;
    if (!m_ownState)
        m_ownState = std::make_unique<CDevicardDoc>();
    return *m_ownState;
}

template<class Panel>
bool CDevicardView::replacePlaceholder(UINT id, Panel& window)
{
    QWidget* placeholder = compat::ui::findControl(widget(), static_cast<int>(id));
    if (!placeholder)
        return false;
    const QRect at = placeholder->geometry();
    // Its handle ends with the widget.
    delete placeholder;
    // QRect's right() and bottom() are the last pixels inside, RECT's are one past them. A
    // placeholder at x = 10 and 100 wide has right() 109 and needs 110.
    const RECT rect{at.left(), at.top(), at.right() + 1, at.bottom() + 1};
    return window.Create(kChildStyle, rect, this, id) != FALSE;
}

void CDevicardView::DoDataExchange(CDataExchange* pDX)
{
    CFormView::DoDataExchange(pDX);
    DDX_Control(pDX, ids::kRefreshButton, m_btnRefresh);
}

bool CDevicardView::readSkin()
{
    const std::array<std::pair<const char*, std::int32_t*>, 4> names = {{{"AppSkinFuncBtn_X", &m_skin.x},
        {"AppSkinFuncBtn_Y", &m_skin.y}, {"AppSkinFuncBtn_W", &m_skin.w}, {"AppSkinFuncBtn_H", &m_skin.h}}};
    for (const auto& [name, value] : names) {
        if (!ReadSkinConst(g_hSkinInstance, name, *value)) {
            // The page stays empty and asks the phone nothing; the host and
            // its other modules go on.
            if (g_pDbgUI)
                g_pDbgUI->LogMsg(u"Devicard: the skin has no %s; the handset information page is not available\n",
                    QString::fromLatin1(name).toStdU16String().c_str());
            return false;
        }
    }
    return true;
}

void CDevicardView::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    // A second initial update must not run the set-up again: the placeholders are gone after the
    // first, and a failed page stays failed.
    if (m_ready || state().m_bFailed)
        return;
    if (!readSkin()) {
        state().m_bFailed = true;
        if (m_btnRefresh.widget()) {
            m_btnRefresh.EnableWindow(FALSE);
            m_btnRefresh.ShowWindow(SW_HIDE);
        }
        return;
    }
    if (HBITMAP header = g_hSkinInstance ? LoadBitmap(g_hSkinInstance, u"PANEL_TOOLBAR_BMP") : nullptr) {
        m_header = BitmapImage(header);
        DeleteObject(header);
    }
    // Needs the metrics that readSkin has just filled in.
    setupButton();
    // Stops at the first panel that cannot be made. m_ready then stays false, so the panels made
    // before it are neither laid out nor filled.
    if (!replacePlaceholder(ids::kIdentityPanel, m_infoPanel) || !replacePlaceholder(ids::kInternalGauge, m_intGauge)
        || !replacePlaceholder(ids::kExternalGauge, m_extGauge)) {
        logLine(u"Devicard: the page's panels could not be made\n");
        state().m_bFailed = true;
        return;
    }
    m_intGauge.LoadBackground(kGaugeBackground);
    m_extGauge.LoadBackground(kGaugeBackground);
    m_ready = true;
    // Forgets the last size, so the layout below cannot be skipped as unchanged. m_ready has to be
    // set before it for the same reason.
    m_lastLayout = QRect();
    RecalcLayout();
}

void CDevicardView::setupButton()
{
    if (!m_btnRefresh.widget())
        return;
    m_btnRefresh.SetWindowText(u"");
    const std::u16string tip = compat::ui::loadString(ids::kRefreshTip);
    m_btnRefresh.SetToolTipText(tip.c_str());
    CWnd* main = AfxGetMainWnd();
    m_btnRefresh.SetCommentText(u"Refresh", u"", modmsg::WM_STATUS_HINT, main ? main->GetSafeHwnd() : nullptr);
    m_btnRefresh.SetTransparentBG(kButtonKey);
    m_btnRefresh.SetSkin(g_hSkinInstance, kButtonStates[0], kButtonStates[1], kButtonStates[2], kButtonStates[3], 0, 0,
        0, 0, 0, kButtonCaptions[0], kButtonCaptions[1], kButtonCaptions[2], kButtonCaptions[3], 0);
    if (HBITMAP band = g_hSkinInstance ? LoadBitmap(g_hSkinInstance, u"PANEL_TOOLBAR_BMP") : nullptr) {
        m_btnRefresh.PrepareTransBtnBmp(band, 0, m_skin.y, m_skin.w, m_skin.h);
        DeleteObject(band);
    }
    // Starts disabled; OnQueryCmdUI enables it once the phone is connected and the engine is
    // ready.
    m_btnRefresh.EnableWindow(FALSE);
}

void CDevicardView::resizeEvent(QResizeEvent* event)
{
    CFormView::resizeEvent(event);
    RecalcLayout();
}

// Runs on each resize and on each command-state query, so an unchanged client size returns early.
void CDevicardView::RecalcLayout()
{
    if (!m_ready || !m_btnRefresh.widget())
        return;
    const QRect client = rect();
    if (client == m_lastLayout)
        return;
    m_lastLayout = client;
    m_btnRefresh.MoveWindow(client.right() + 1 - kButtonFromRight, m_skin.y, m_skin.w, m_skin.h);
    // Splits the height below the button's lower edge into three. With a height of 600, y = 15 and
    // h = 40, third is 545 / 3 = 181: the identity panel covers 55 to 221, the gauges 236 to 417
    // and 417 to 598.
    const int third = (client.bottom() + 1 - m_skin.h - m_skin.y - client.top()) / 3;
    // Too small for the panels: they keep their places.
    if (third < 0)
        return;
    const int w = client.width();
    m_infoPanel.MoveWindow(client.left(), kHeaderHeight, w, std::max(m_skin.h + third - kHeaderHeight, 0));
    m_intGauge.MoveWindow(client.left(), third + kHeaderHeight, w, third);
    m_extGauge.MoveWindow(client.left(), 2 * third + kHeaderHeight, w, third);
    m_infoPanel.SetRowRatio(CDeviceInfoPanel::kTitleRatio);
}

void CDevicardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_header.isNull())
        painter.drawImage(QRect(0, 0, width(), kHeaderHeight), m_header);
    painter.fillRect(QRect(0, kHeaderHeight, width(), std::max(height() - kHeaderHeight, 0)), Qt::white);
}

LRESULT CDevicardView::OnEngineConnect(WPARAM wParam, LPARAM)
{
    CDevicardDoc& s = state();
    s.m_bConnected = static_cast<int>(wParam);
    if (wParam == 0) {
        s.m_bShown = 0;
        // A request still open at disconnect may get no reply; left pending, it would keep the
        // Refresh command disabled.
        s.m_bPending = 0;
        if (m_ready) {
            m_infoPanel.ResetDeviceInfo();
            m_intGauge.ShowStorageUnavailable(0);
            m_extGauge.ShowStorageUnavailable(1);
        }
        update();
    }
    if (s.m_bConnected)
        OnRefresh();
    return 0;
}

void CDevicardView::OnRefresh()
{
    CDevicardDoc& s = state();
    // Cleared before the checks, so the figures no longer count as shown even when no request can
    // be sent.
    s.m_bShown = 0;
    if (!g_pQueue || s.m_bFailed)
        return;
    auto* record = new relay::CDevInfoCmdBlk;
    record->m_nCmd = 1;
    record->m_hReplyWnd = GetSafeHwnd();
    // A negative result means the queue did not take the record, so it is freed here. Otherwise it
    // must not be touched again: it comes back through OnDevInfoReply. Pending is set only after
    // this succeeds, or Refresh would wait for a reply to a request never sent.
    if (g_pQueue->InsertMessage(record, 0, 0, nullptr) < 0) {
        delete record;
        return;
    }
    s.m_bPending = 1;
}

void CDevicardView::OnUpdateRefresh(CCmdUI* ui)
{
    ui->Enable(!state().m_bPending && !state().m_bFailed);
}

LRESULT CDevicardView::OnDevInfoReply(WPARAM, LPARAM lParam)
{
    // Takes ownership of the posted record, so it is freed on every return below.
    const auto record = compat::adoptPosted<relay::CDevInfoCmdBlk>(lParam);
    CDevicardDoc& s = state();
    // Whatever it says, the request is answered: Refresh may be asked again.
    s.m_bPending = 0;
    if (!record || record->m_nCmd != 1 || record->m_nResult == 0)
        return 0;
    // Copied into the document first, because showDeviceInfo reads from there and the record ends
    // with this handler.
    s.m_devStat = record->m_devStat;
    s.m_bShown = 1;
    showDeviceInfo();
    return 0;
}

void CDevicardView::showDeviceInfo()
{
    // The figures stay in the document even when there are no panels to show them.
    if (!m_ready)
        return;
    const DEVICE_STAT& info = state().m_devStat;
    m_infoPanel.ShowDeviceInfo(info);
    const std::array<STORAGE_INFO, 2> storages
        = {STORAGE_INFO::FromBytes(info.m_intStorage), STORAGE_INFO::FromBytes(info.m_extStorage)};
    for (int i = 0; i < 2; ++i) {
        const STORAGE_INFO& storage = storages[static_cast<std::size_t>(i)];
        // Only a measured storage has figures; in any other state the rows
        // would keep an earlier measurement under "Not available!".
        if (storage.state == 1)
            gauge(i).ShowStorage(i, storage);
        else
            gauge(i).ShowStorageUnavailable(i);
    }
    update();
}

// wParam is the id of the control asked about, lParam its CCmdUI. The query also serves as the
// moment to bring the layout and the Refresh button up to date, whichever id was asked for.
LRESULT CDevicardView::OnQueryCmdUI(WPARAM wParam, LPARAM lParam)
{
    auto* ui = reinterpret_cast<CCmdUI*>(lParam);
    const auto id = static_cast<UINT>(wParam);
    if (ui && std::find(kHostControlsOff.begin(), kHostControlsOff.end(), id) != kHostControlsOff.end())
        ui->Enable(FALSE);
    RecalcLayout();
    if (m_btnRefresh.widget())
        m_btnRefresh.EnableWindow(state().m_bConnected && g_nEngineStatus == kEngineReady && !state().m_bFailed);
    return 0;
}
