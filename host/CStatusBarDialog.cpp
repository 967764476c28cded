/*
 * Runs the status bar: skinned buttons that act on the sidebar, a debounced search box, an
 * animated engine picture, a status text and a size grip. The constructor makes the controls, and
 * OnInitDialog then gives them skins and tips, sizes the search strip and starts the repaint
 * timer. That timer counts down and stops, while the search timer runs only as long as a change is
 * pending. followEngineStatus compares g_nEngineStatus with the last value seen, on repaint ticks
 * and on resize. Searches, button state queries and grip presses go to the main window as sent
 * messages.
 */
#include "host/CStatusBarDialog.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/HostServices.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/MessageMap.h"
#include "datamodel/SundrixGlobals.h"
#include "datamodel/ui/SkinHelpers.h"
#include "host/CFuncDialog.h"
#include "host/HostGlobals.h"
#include "host/HostMessages.h"
#include "host/SkinConstants.h"
#include "sdk/CxLogMsg.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

// One button's control id, its four picture ids in the order SetSkin takes them, and the string id
// of its tip. A row's index is also the button's index in m_buttons, so the two must stay in step.
struct StatusButtonSkin
{
    int id;
    UINT normal, down, over, disabled;
    UINT tip;
};

// The order of the bar's button members.
constexpr StatusButtonSkin kStatusButtons[] = {
    {CStatusBarDialog::IDC_ADD, 799, 798, 800, 797, 57346},
    {CStatusBarDialog::IDC_DELETE, 803, 802, 804, 801, 57345},
    {CStatusBarDialog::IDC_LIST, 807, 806, 808, 805, 57347},
    {CStatusBarDialog::IDC_GRID, 810, 812, 811, 809, 57348},
};

// Gives the picture id for an engine status; 0 means there is none, and the caller then keeps the
// picture it has.
UINT statusPicture(int status)
{
    switch (status) {
    case host::kEngineNoPhone:
        return 786;
    case host::kEngineConnecting:
        return 785;
    case host::kEngineConnected:
        return 784;
    case host::kEngineBusy:
        return 783;
    default:
        return 0;
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CStatusBarDialog, CWnd)
ON_WM_TIMER()
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CStatusBarDialog::OnIdleUpdate)
ON_COMMAND_RANGE(CStatusBarDialog::IDC_DELETE, CStatusBarDialog::IDC_STATUS, &CStatusBarDialog::OnButton)
ON_EN_CHANGE(CStatusBarDialog::IDC_SEARCH, &CStatusBarDialog::OnSearchChange)
END_MESSAGE_MAP()

CStatusBarDialog::CStatusBarDialog(QWidget* parent)
    : CSkinBarDialog(parent)
{
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change when the mouse merely passes over the size grip.
    setMouseTracking(true);
    for (std::size_t i = 0; i < std::size(kStatusButtons); ++i)
        m_buttons[i].Create(u"", WS_VISIBLE, RECT{0, 0, 0, 0}, this, static_cast<UINT>(kStatusButtons[i].id));
    // The status picture shows with the first engine status, the search box
    // when the active module wants it.
    m_statusButton.Create(u"", 0, RECT{0, 0, 0, 0}, this, IDC_STATUS);
    m_search.Create(u"", 0, RECT{0, 0, 200, 20}, this, IDC_SEARCH);
}

// The global is cleared only if it still points here, so destroying an old bar does not unregister
// a newer one.
CStatusBarDialog::~CStatusBarDialog()
{
    if (host::g_pStatusBar == this)
        host::g_pStatusBar = nullptr;
}

// Returns null for an id outside the table, IDC_STATUS and IDC_SEARCH included.
CxSkinButton* CStatusBarDialog::button(int id)
{
    for (std::size_t i = 0; i < std::size(kStatusButtons); ++i) {
        if (kStatusButtons[i].id == id)
            return &m_buttons[i];
    }
    return nullptr;
}

BOOL CStatusBarDialog::OnInitDialog()
{
    HOST_LOG(u"init status dialog >>>\n");
    host::g_pStatusBar = this;
    // One more than the current status, so the first followEngineStatus sees a difference and
    // loads the picture even if the engine's status has not changed.
    m_nStatus = g_nEngineStatus + 1;
    for (std::size_t i = 0; i < std::size(kStatusButtons); ++i) {
        CxSkinButton& b = m_buttons[i];
        b.SetWindowText(u"");
        const QString tip = compat::ui::toQString(compat::ResourceChain::process().loadString(kStatusButtons[i].tip));
        // The tip shows only what follows the first line feed; a string without one gives an empty
        // tip.
        b.SetToolTipText(compat::ui::fromQString(GetTipText(tip)).c_str());
        b.SetSkin(g_hSkinInstance, kStatusButtons[i].normal, kStatusButtons[i].down, kStatusButtons[i].over,
            kStatusButtons[i].disabled);
    }
    m_search.SetWindowText(u"");
    // A larger system font gets the larger search strip.
    const host::SkinConstants& skin = host::hostSkin();
    if (m_search.widget()->fontMetrics().boundingRect(QStringLiteral("ABCDEF")).height() > 16) {
        m_search.SetBitmap(915, 26, 26);
        m_searchTop = skin.StatusWnd_Y - 3;
        m_searchWidth = 200 - 40;
    } else {
        m_search.SetBitmap(796, 20, 20);
        m_searchTop = skin.StatusWnd_Y;
        m_searchWidth = 200 - 50;
    }
    SetTimer(kRepaintTimer, 100);
    HOST_LOG(u"init status dialog <<<\n");
    return TRUE;
}

// Repaints only the text's strip, from x 200 to just before the list button, and leaves the rest
// of the bar alone.
void CStatusBarDialog::SetStatusText(const QString& text)
{
    m_text = text;
    const int right = width() - 1 - host::hostSkin().StatusBtn_R;
    update(QRect(200, 0, std::max(right - 200, 0), height()));
}

void CStatusBarDialog::SetSearchCaption(bool show, const char16_t* text)
{
    const std::u16string caption = text ? text : u"";
    // The debounce learns the caption before the box does, so any change notice raised by setting
    // the text finds it already recorded as sent. A null text counts as empty.
    m_debounce.SetLastSent(caption);
    m_search.SetWindowText(caption);
    m_search.widget()->setVisible(show);
}

// Asks the main window about each button through a CCmdUI on the stack; this works because
// SendMessage returns only after the handler has run. A button nobody answers for, or any button
// while there is no main window, is disabled.
void CStatusBarDialog::UpdateButtons()
{
    CWnd* main = AfxGetMainWnd();
    for (CxSkinButton& b : m_buttons) {
        CCmdUI ui(static_cast<UINT>(b.GetDlgCtrlID()));
        if (main)
            main->SendMessage(host::WM_QUERY_CMD_UI, ui.m_nID, reinterpret_cast<LPARAM>(&ui));
        b.EnableWindow(ui.enabled.value_or(false));
    }
}

LRESULT CStatusBarDialog::OnIdleUpdate(WPARAM, LPARAM)
{
    UpdateButtons();
    return 0;
}

void CStatusBarDialog::OnButton(UINT id)
{
    CFuncDialog* sidebar = host::g_pFuncDialog;
    if (!sidebar)
        return;
    switch (static_cast<int>(id)) {
    case IDC_ADD:
        sidebar->AddTreeItem(1, nullptr);
        break;
    case IDC_DELETE:
        sidebar->DeleteTreeItem(nullptr);
        break;
    case IDC_LIST:
    case IDC_GRID:
        sidebar->ChangeViewMode(id);
        break;
    default:
        break;
    }
}

void CStatusBarDialog::OnSearchChange()
{
    m_debounce.OnChange();
    // The search tick runs only while a change waits to be sent.
    if (!m_searchTicking)
        m_searchTicking = SetTimer(kSearchTimer, keystone::SearchDebounce::kTimerMs) != 0;
}

// Does nothing until the status differs from the last one seen. The animation is stopped while the
// picture is swapped and restarted at the end. A status without a picture, or one whose picture
// fails to load, leaves the old picture in place. m_onConnected runs on every change to connected
// or busy, so going from connected to busy calls it again.
void CStatusBarDialog::followEngineStatus()
{
    const int status = g_nEngineStatus;
    if (status == m_nStatus)
        return;
    m_nStatus = status;
    m_statusButton.EnableAnimation(FALSE);
    if (const UINT picture = statusPicture(status); picture != 0) {
        if (SetAnimateBtnFmGIFRes(
                m_statusButton, g_hSkinInstance, static_cast<unsigned short>(picture), u"ANIMATE_GIF", nullptr))
            m_nPicture = picture;
        else
            HOST_LOG(u"status picture %d missing\n", static_cast<int>(picture));
    }
    if ((status == host::kEngineConnected || status == host::kEngineBusy) && m_onConnected)
        m_onConnected();
    m_statusButton.widget()->show();
    m_statusButton.EnableAnimation(TRUE);
    update();
}

void CStatusBarDialog::OnTimer(UINT_PTR id)
{
    if (id == kRepaintTimer) {
        if (m_repaintCounter != 0) {
            // Above 10 every third count repaints, from 10 down every second one: counting from
            // 12, the repaints fall on 12, 10, 8, 6, 4 and 2.
            if ((m_repaintCounter > 10 && m_repaintCounter % 3 == 0)
                || (m_repaintCounter <= 10 && m_repaintCounter % 2 == 0))
                update();
            --m_repaintCounter;
        }
        // The start-up repaints are done: a tick every 100 ms for the rest
        // of the session only to read one number kept the thread busy at
        // rest. The sidebar's status tick follows the engine from here.
        if (m_repaintCounter == 0)
            KillTimer(kRepaintTimer);
        followEngineStatus();
        return;
    }
    if (id != kSearchTimer)
        return;
    // The message carries a pointer into search, which lives only inside this block, so it must be
    // sent and not posted; a receiver that needs the text later has to copy it.
    if (const auto search = m_debounce.Poll(compat::ui::fromQString(m_search.widget()->property("text").toString()))) {
        if (CWnd* main = AfxGetMainWnd())
            main->SendMessage(host::WM_SEARCH, 0, reinterpret_cast<LPARAM>(search->c_str()));
    }
    if (!m_debounce.Pending()) {
        KillTimer(kSearchTimer);
        m_searchTicking = false;
    }
}

// Add and delete are placed from the left edge; list, grid and the search box are placed from the
// right, so they move with the width. The status picture starts 3.5 button widths after
// StatusBtn_L, one and a half past the end of the delete button.
void CStatusBarDialog::resizeEvent(QResizeEvent* event)
{
    CSkinBarDialog::resizeEvent(event);
    const host::SkinConstants& skin = host::hostSkin();
    const int r = width();
    const int y = skin.StatusWnd_Y;
    const auto place = [](CxSkinButton* b, int x, int top, int w, int h) { b->widget()->setGeometry(x, top, w, h); };
    place(button(IDC_ADD), skin.StatusBtn_L, y, skin.StatusBtn_W, skin.StatusBtn_H);
    place(button(IDC_DELETE), skin.StatusBtn_L + skin.StatusBtn_W, y, skin.StatusBtn_W, skin.StatusBtn_H);
    place(button(IDC_LIST), r - skin.StatusBtn_R, y, skin.StatusBtn_W, skin.StatusBtn_H);
    place(button(IDC_GRID), r - skin.StatusBtn_R + skin.StatusBtn_W, y, skin.StatusBtn_W, skin.StatusBtn_H);
    QWidget* box = m_search.widget();
    box->setGeometry(r - m_searchWidth - skin.StatusWnd_R + 8, m_searchTop, m_searchWidth, box->height());
    m_search.Layout();
    m_statusButton.EnableAnimation(FALSE);
    m_statusButton.SetWindowText(u"");
    m_statusButton.widget()->setGeometry(static_cast<int>(skin.StatusBtn_W * 3.5 + skin.StatusBtn_L), 0, 46, 28);
    followEngineStatus();
    m_statusButton.EnableAnimation(TRUE);
}

// Shortens a long text but keeps what follows its last dot, so a file's extension stays readable:
// "Copying holiday.jpg" ends in "....jpg", and a text without a dot ends in "....". Texts of up to
// 10 characters are returned whole whatever the room, as is one whose full width fits beside the
// suffix.
QString CStatusBarDialog::fitStatusText(const QString& text, int room, const QFontMetrics& metrics)
{
    if (text.size() <= 10)
        return text;
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral("....") + (dot >= 0 ? text.mid(dot + 1) : QString());
    const int limit = room - metrics.horizontalAdvance(suffix);
    for (qsizetype n = 10; n <= text.size(); ++n) {
        if (metrics.horizontalAdvance(text.left(n)) > limit)
            return text.left(n) + suffix;
    }
    return text;
}

void CStatusBarDialog::paintEvent(QPaintEvent* event)
{
    CSkinBarDialog::paintEvent(event);
    // The text starts at x 200 and 20 pixels stay free before the list button: with the button at
    // 600 the room is 380. At 30 or less no text is drawn.
    const int room = button(IDC_LIST)->widget()->x() - 220;
    if (room <= 30 || m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(QColor(0x30, 0x30, 0x30));
    const QFontMetrics metrics(font());
    painter.drawText(QPoint(200, 7 + metrics.ascent()), fitStatusText(m_text, room, metrics));
}

// The grip is the Resize_W by Resize_H corner at the bottom right; there is none while
// g_nLastSizeType is 2.
bool CStatusBarDialog::inSizeGrip(const QPoint& point) const
{
    const host::SkinConstants& skin = host::hostSkin();
    return host::g_nLastSizeType != 2 && point.x() >= width() - skin.Resize_W && point.y() >= height() - skin.Resize_H;
}

void CStatusBarDialog::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(inSizeGrip(event->position().toPoint()) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
    CSkinBarDialog::mouseMoveEvent(event);
}

// A left press in the grip is handed to the main window as a press on its bottom right corner,
// which starts the resize; the base class does not see it.
void CStatusBarDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && inSizeGrip(event->position().toPoint())) {
        if (CWnd* main = AfxGetMainWnd())
            main->SendMessage(host::WM_NCLBUTTONDOWN, host::HTBOTTOMRIGHT, 0);
        return;
    }
    CSkinBarDialog::mousePressEvent(event);
}
