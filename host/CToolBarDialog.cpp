/*
 * Runs the bar's eight buttons, its title picture and the moving of the main window. The
 * constructor creates the buttons without a size, OnInitDialog gives them skins and tips, and
 * LayoutButtons then places them, taking the menu buttons' widths from the loaded pictures, so it
 * has to come second. Clicks reach OnButton through the message map, and it either opens a menu
 * with trackMenu or changes the window's state. That state is kept in host::g_nLastSizeType (0
 * restored, 1 minimised, 2 maximised), which also decides the maximise button's look and whether
 * the title band can be dragged.
 */
#include "host/CToolBarDialog.h"

#include "compat/commonry/Commonry.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/trellis/BCMenu.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/MessageMap.h"
#include "datamodel/CFunDLLInfo.h"
#include "datamodel/SundrixGlobals.h"
#include "host/HostGlobals.h"
#include "host/HostMessages.h"
#include "host/HostSettings.h"
#include "host/SkinConstants.h"
#include "host/SkinImages.h"
#include "sdk/CxLogMsg.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

struct ButtonSkin
{
    int id;
    UINT normal, down, over;
    UINT tip;
};

// File, Edit, Options, Settings, Help, then the system buttons; the order
// of the bar's button members.
constexpr ButtonSkin kButtons[] = {
    {CToolBarDialog::IDC_FILE, 751, 752, 750, 10010},
    {CToolBarDialog::IDC_EDIT, 754, 756, 753, 10053},
    {CToolBarDialog::IDC_OPTIONS, 758, 759, 757, 10011},
    {CToolBarDialog::IDC_SETTINGS, 815, 814, 813, 10054},
    {CToolBarDialog::IDC_HELP, 761, 762, 760, 10012},
    {CToolBarDialog::IDC_MINIMIZE, 765, 764, 766, 3107},
    {CToolBarDialog::IDC_MAXIMIZE, 771, 770, 772, 3108},
    {CToolBarDialog::IDC_CLOSE, 774, 773, 775, 3109},
};
// The first five entries of kButtons are the menu buttons. m_menuWidths has exactly that many
// places, and paintEvent expects Help at index 4, so a change of the order has to be carried
// through there too.
constexpr std::size_t kMenuButtons = 5;
constexpr UINT kCommentMessage = 1229;

std::u16string resString(UINT id)
{
    return compat::ResourceChain::process().loadString(id);
}

// Null while there is no main window; the callers check for it before they use the widget.
QWidget* mainWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->widget() : nullptr;
}

HWND mainHandle()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

std::u16string fromQ(const QString& text)
{
    return compat::ui::fromQString(text);
}

} // namespace

// The range runs from 900 to 907 and so takes in all eight buttons, while IDC_LABEL (936) lies
// outside. A new button needs an id within the range to reach OnButton.
BEGIN_MESSAGE_MAP(CToolBarDialog, CWnd)
ON_COMMAND_RANGE(CToolBarDialog::IDC_FILE, CToolBarDialog::IDC_SETTINGS, &CToolBarDialog::OnButton)
END_MESSAGE_MAP()

CToolBarDialog::CToolBarDialog(QWidget* parent)
    : CSkinBarDialog(parent)
{
    // The menu buttons show once the active module is known; the label
    // stays hidden.
    for (std::size_t i = 0; i < std::size(kButtons); ++i) {
        m_buttons[i].Create(
            u"", i < kMenuButtons ? 0 : WS_VISIBLE, RECT{0, 0, 0, 0}, this, static_cast<UINT>(kButtons[i].id));
    }
    m_label.Create(u"", 0, RECT{0, 0, 0, 0}, this, IDC_LABEL);
}

CToolBarDialog::~CToolBarDialog() = default;

// Returns null for an id that is not in kButtons, the label's included. The layout code uses the
// result unchecked, so it must pass only ids from the table.
CxSkinButton* CToolBarDialog::button(int id)
{
    for (std::size_t i = 0; i < std::size(kButtons); ++i) {
        if (kButtons[i].id == id)
            return &m_buttons[i];
    }
    return nullptr;
}

// The title rectangle is read first: on a malformed string the method leaves before a skin or tip
// is set, and the title picture stays null, which paintEvent takes as nothing to draw.
BOOL CToolBarDialog::OnInitDialog()
{
    HOST_LOG(u"init tool dialog >>>\n");
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QString name = compat::ui::toQString(resString(10043));
    const QStringList fields = compat::ui::toQString(resString(10044)).split(QLatin1Char(','));
    // String 10044 holds left, top, width and height; further fields are ignored. The first field
    // that is not a number clears ok and ends the loop.
    bool ok = fields.size() >= 4;
    int values[4] = {};
    for (int i = 0; ok && i < 4; ++i)
        values[i] = fields[i].trimmed().toInt(&ok);
    if (!ok) {
        HOST_LOG(u"init tool dialog (error) <<<\n");
        return FALSE;
    }
    // QRect's corner points are inclusive, hence the -1: "10,5,200,30" gives right 209 and bottom
    // 34, a rectangle 200 wide and 30 high.
    m_title = QRect(QPoint(values[0], values[1]), QPoint(values[0] + values[2] - 1, values[1] + values[3] - 1));
    // The frame gives its bars the skin picture already decoded; decoding
    // it again costs the start a second 1.7 MB picture.
    HBITMAP panel = m_pBkImage && !m_pBkImage->isNull() ? CreateBitmapFromImage(*m_pBkImage)
                                                        : LoadBitmap(g_hSkinInstance, u"PANEL_BMP");
    m_titlePicture = host::skinNamedImage(name.toLatin1().constData());
    // Only the title picture is mirrored here for a right-to-left layout; the rectangle read above
    // stays as it is.
    if (rtl && !m_titlePicture.isNull())
        m_titlePicture = m_titlePicture.mirrored(true, false);

    // The tips: the menu buttons show the part after the line feed, with
    // the part before it as the title; the system buttons their whole text.
    for (std::size_t i = 0; i < std::size(kButtons); ++i) {
        CxSkinButton& b = m_buttons[i];
        b.SetWindowText(u"");
        const QString text = compat::ui::toQString(resString(kButtons[i].tip));
        if (i < kMenuButtons) {
            b.SetToolTipText(fromQ(GetTipText(text)).c_str());
            b.SetCommentText(
                fromQ(GetTipTitle(text)).c_str(), fromQ(GetTipText(text)).c_str(), kCommentMessage, mainHandle());
        } else {
            b.SetToolTipText(fromQ(text).c_str());
            b.SetCommentText(fromQ(text).c_str(), nullptr, kCommentMessage, mainHandle());
        }
    }
    const host::SkinConstants& skin = host::hostSkin();
    for (std::size_t i = 0; i < kMenuButtons; ++i) {
        CxSkinButton& b = m_buttons[i];
        b.SetTransparentBG(0xFF00FF);
        b.ModifyStyle(0, 3);
        b.SetSkin(g_hSkinInstance, kButtons[i].normal, kButtons[i].down, kButtons[i].over, 0);
        // The width is known only after SetSkin has loaded the picture, and PrepareTransBtnBmp on
        // the next line needs it.
        m_menuWidths[i] = b.GetBmpWidth();
        b.PrepareTransBtnBmp(panel, 5, skin.MenuBtn_Y, m_menuWidths[i], skin.MenuBtn_H);
    }
    for (std::size_t i = kMenuButtons; i < std::size(kButtons); ++i)
        m_buttons[i].SetSkin(g_hSkinInstance, kButtons[i].normal, kButtons[i].down, kButtons[i].over, 0);
    // The bitmap was made in this method and is freed here, after the last menu button has been
    // prepared from it.
    DeleteObject(panel);
    HOST_LOG(u"init tool dialog <<<\n");
    return TRUE;
}

// Asks the main window by a synchronous message, with -1 in place of a module, and takes the
// pointer from the message's result. It can be null, so callers have to check it.
CFunDLLInfo* CToolBarDialog::activeModule() const
{
    CWnd* main = AfxGetMainWnd();
    if (!main)
        return nullptr;
    return reinterpret_cast<CFunDLLInfo*>(main->SendMessage(host::WM_SET_ACTIVE_DLLINFO, static_cast<WPARAM>(-1), 0));
}

// Without an active module nothing is moved or shown, not even Settings, Help or the system
// buttons. The argument is not used; which buttons show depends on the module's menu ids, where 0
// means no such menu.
void CToolBarDialog::LayoutButtons(UINT)
{
    CFunDLLInfo* info = activeModule();
    if (!info)
        return;
    const host::SkinConstants& skin = host::hostSkin();
    int x = skin.MenuBtn_X + skin.MenuBtn_SEP;
    // Places one button at x and moves x on; a hidden button takes no room. With MenuBtn_X 10,
    // MenuBtn_SEP 4, a File picture 50 wide and no Edit menu, File lands at 14 and Options at 14 +
    // 50 + 4 = 68.
    const auto place = [&](int id, bool shown) {
        CxSkinButton* b = button(id);
        if (!shown) {
            b->widget()->hide();
            return;
        }
        const int w = b->GetBmpWidth();
        b->widget()->setGeometry(x, skin.MenuBtn_Y, w, skin.MenuBtn_H);
        b->widget()->show();
        x += w + skin.MenuBtn_SEP;
    };
    place(IDC_FILE, info->GetFileMenuID() != 0);
    place(IDC_EDIT, info->GetEditMenuID() != 0);
    place(IDC_OPTIONS, info->GetOptionMenuID() != 0);
    place(IDC_SETTINGS, true);
    place(IDC_HELP, true);
    LayoutSystemButtons();
}

// Shows the maximise look for state 0 and the restore look for state 2. In any other state, such
// as 1 after minimising, the button keeps the look it had.
void CToolBarDialog::refreshMaximizeButton()
{
    CxSkinButton* b = button(IDC_MAXIMIZE);
    UINT tip = 0;
    if (host::g_nLastSizeType == 0) {
        b->SetSkin(g_hSkinInstance, 771, 770, 772, 0);
        tip = 3108;
    } else if (host::g_nLastSizeType == 2) {
        b->SetSkin(g_hSkinInstance, 768, 767, 769, 0);
        tip = 3106;
    } else {
        return;
    }
    const std::u16string text = resString(tip);
    b->SetToolTipText(text.c_str());
    b->SetCommentText(text.c_str(), nullptr, kCommentMessage, mainHandle());
}

// Positions count back from the right edge, and SysBtn_X is the distance from there to the left
// side of Close. With a width of 800, SysBtn_X 30, SysBtn_W 20 and SysBtn_SEP 2, Close starts at
// 770, Maximise at 748 and Minimise at 726.
void CToolBarDialog::LayoutSystemButtons()
{
    refreshMaximizeButton();
    const host::SkinConstants& skin = host::hostSkin();
    const int r = width();
    button(IDC_MINIMIZE)
        ->widget()
        ->setGeometry(
            r - 2 * (skin.SysBtn_W + skin.SysBtn_SEP) - skin.SysBtn_X, skin.SysBtn_Y, skin.SysBtn_W, skin.SysBtn_H);
    button(IDC_MAXIMIZE)
        ->widget()
        ->setGeometry(r - skin.SysBtn_SEP - skin.SysBtn_X - skin.SysBtn_W, skin.SysBtn_Y, skin.SysBtn_W, skin.SysBtn_H);
    button(IDC_CLOSE)->widget()->setGeometry(r - skin.SysBtn_X, skin.SysBtn_Y, skin.SysBtn_W, skin.SysBtn_H);
    m_label.widget()->setGeometry(r - 250, skin.SysBtn_Y + 5, 210, 30);
    update();
}

void CToolBarDialog::resizeEvent(QResizeEvent* event)
{
    CSkinBarDialog::resizeEvent(event);
    // The menu buttons are placed from the left edge, so a new width leaves them where they are.
    LayoutSystemButtons();
}

void CToolBarDialog::paintEvent(QPaintEvent* event)
{
    CSkinBarDialog::paintEvent(event);
    if (m_titlePicture.isNull())
        return;
    const int w = m_title.right() - m_title.left();
    const int h = m_title.bottom() - m_title.top();
    const int x = (width() - w / 2) / 2;
    QWidget* help = m_buttons[4].widget();
    // On a narrow window the title gives way: it is left out as soon as the right end of the Help
    // button reaches its start.
    if (help->isVisible() && help->geometry().x() + help->geometry().width() >= x)
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(x, m_title.top()), m_titlePicture, QRect(m_title.left(), m_title.top(), w, h));
}

// Loads the menu afresh for each click, so the changes made to it below never add up. The button
// stays checked while the menu is open, and each way out clears the check again.
void CToolBarDialog::trackMenu(CxSkinButton& b, UINT menuId, bool addBackup)
{
    CWnd* main = AfxGetMainWnd();
    if (!main || menuId == 0) {
        b.SetCheck(0);
        return;
    }
    b.SetCheck(1);
    BCMenu menu;
    // Declared out here because its popup may be hung into the menu and has to outlive the
    // TrackPopupMenu call.
    BCMenu backup;
    if (menu.LoadMenu(menuId)) {
        if (CMenu* popup = menu.GetSubMenu(0)) {
            if (addBackup && backup.LoadMenu(113) && backup.GetSubMenu(0)) {
                // Backup and Restore only: the separator and Firmware Upgrade go.
                CMenu* backupPopup = backup.GetSubMenu(0);
                QMenu* qBackup = backupPopup->menu();
                const QList<QAction*> items = qBackup->actions();
                // With four entries, the last being Firmware Upgrade, this removes index 2, the
                // separator. The firmware entry itself is found by its command id.
                if (items.size() >= 2)
                    qBackup->removeAction(items[items.size() - 2]);
                if (QAction* firmware = backupPopup->findAction(host::ID_FIRMWARE_UPGRADE))
                    qBackup->removeAction(firmware);
                std::u16string text;
                backup.GetMenuText(0, text, MF_BYPOSITION);
                QMenu* qPopup = popup->menu();
                // Has to be fetched before the backup entry is appended, since afterwards it would
                // no longer be the last action.
                QAction* last = qPopup->actions().isEmpty() ? nullptr : qPopup->actions().last();
                const int status = g_nEngineStatus;
                // The submenu can be opened only while the engine is connected or busy; otherwise
                // a grey entry with the same text and no command stands in its place.
                if (status == host::kEngineConnected || status == host::kEngineBusy)
                    popup->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(backupPopup), text);
                else
                    popup->AppendMenu(MF_STRING | MF_GRAYED, 0, text);
                popup->AppendMenu(MF_SEPARATOR);
                // The File menu ends with the backup entry, a separator and
                // its former last item.
                if (last) {
                    // Removing an action does not delete it, so adding it again moves it to the
                    // end: A, Z, Backup, separator becomes A, Backup, separator, Z.
                    qPopup->removeAction(last);
                    qPopup->addAction(last);
                }
            }
            if (menuId == 111 && host::readAutoSync() != 0)
                popup->CheckMenuItem(host::ID_ENABLE_AUTOSYNC, MF_CHECKED);
            BCMenu::UpdateMenu(&menu);
            // The lower left corner of the button in screen coordinates, so the menu drops down
            // below it.
            const QPoint at = b.widget()->mapToGlobal(QPoint(0, b.widget()->height()));
            popup->TrackPopupMenu(TPM_RIGHTBUTTON, at.x(), at.y(), main);
        }
    }
    b.SetCheck(0);
}

void CToolBarDialog::OnButton(UINT id)
{
    QWidget* top = mainWindow();
    switch (static_cast<int>(id)) {
    case IDC_FILE:
    case IDC_EDIT:
    case IDC_OPTIONS: {
        CxSkinButton* b = button(static_cast<int>(id));
        CFunDLLInfo* info = activeModule();
        const UINT menuId = !info ? 0
            : id == IDC_FILE      ? info->GetFileMenuID()
            : id == IDC_EDIT      ? info->GetEditMenuID()
                                  : info->GetOptionMenuID();
        // Without a module the menu id is 0, and trackMenu then just releases the button. Only the
        // File menu gets the backup entry.
        trackMenu(*b, menuId, id == IDC_FILE);
        break;
    }
    case IDC_SETTINGS:
        trackMenu(*button(IDC_SETTINGS), 111, false);
        break;
    case IDC_HELP:
        trackMenu(*button(IDC_HELP), 103, false);
        break;
    case IDC_MINIMIZE:
        host::g_nLastSizeType = 1;
        if (top)
            top->showMinimized();
        break;
    case IDC_MAXIMIZE:
        if (host::g_nLastSizeType == 2) {
            // The state is set before the window changes, because a resize during showNormal or
            // showMaximized runs refreshMaximizeButton, which reads it.
            host::g_nLastSizeType = 0;
            if (top)
                top->showNormal();
        } else {
            host::g_nLastSizeType = 2;
            if (top)
                top->showMaximized();
        }
        // Called directly as well, so the button's look does not depend on a resize event
        // arriving.
        LayoutSystemButtons();
        break;
    case IDC_CLOSE:
        // Posted rather than sent, so this click handler has returned before the frame handles the
        // close.
        if (CWnd* main = AfxGetMainWnd())
            main->PostMessage(WM_CLOSE);
        break;
    default:
        break;
    }
}

// Starts a window move for a left press in the title band, unless the window is maximised. The
// system's own move is tried first.
void CToolBarDialog::mousePressEvent(QMouseEvent* event)
{
    const int band = host::hostSkin().TitleBar_H;
    QWidget* top = mainWindow();
    if (event->button() == Qt::LeftButton && event->position().y() < band && host::g_nLastSizeType != 2 && top) {
        QWindow* handle = top->windowHandle();
        if (!handle || !handle->startSystemMove()) {
            // No window manager to move us: follow the mouse ourselves.
            m_manualDrag = true;
            // The distance from the frame's corner to the mouse, kept constant by mouseMoveEvent.
            // A press at 300,210 on a frame at 250,200 stores 50,10; with the mouse at 320,230 the
            // frame moves to 270,220.
            m_dragOffset = event->globalPosition().toPoint() - top->frameGeometry().topLeft();
        }
        return;
    }
    CSkinBarDialog::mousePressEvent(event);
}

void CToolBarDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_manualDrag) {
        if (QWidget* top = mainWindow())
            top->move(event->globalPosition().toPoint() - m_dragOffset);
        return;
    }
    CSkinBarDialog::mouseMoveEvent(event);
}

// The release of any mouse button ends a manual drag.
void CToolBarDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_manualDrag = false;
    CSkinBarDialog::mouseReleaseEvent(event);
}

void CToolBarDialog::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->position().y() < host::hostSkin().TitleBar_H) {
        // Goes the same way as a click on the button, so a double click on a maximised window
        // restores it.
        OnButton(IDC_MAXIMIZE);
        return;
    }
    CSkinBarDialog::mouseDoubleClickEvent(event);
}
