#include "host/CToolBarDialog.h"

#include "compat/commonry/Commonry.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/CWinApp.h"
#include "datamodel/CFunDLLInfo.h"
#include "host/HostGlobals.h"
#include "host/HostMessages.h"
#include "host/HostSettings.h"
#include "host/SkinButton.h"
#include "host/SkinConstants.h"
#include "host/SkinImages.h"
#include "sdk/CxLogMsg.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

struct ButtonSkin
{
    int id;
    unsigned normal, down, over;
    unsigned tip;
};

// File, Edit, Options, Settings, Help, then the system buttons.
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
constexpr int kMenuButtons = 5;

QString resString(unsigned id)
{
    return compat::ui::toQString(compat::ResourceChain::process().loadString(id));
}

QWidget* mainWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->widget() : nullptr;
}

} // namespace

CToolBarDialog::CToolBarDialog(QWidget* parent)
    : CSkinBarDialog(parent)
{
    for (std::size_t i = 0; i < std::size(kButtons); ++i) {
        m_buttons[i] = new SkinButton(kButtons[i].id, this, [this](int id) { onButton(id); });
        m_buttons[i]->hide();
    }
}

CToolBarDialog::~CToolBarDialog() = default;

SkinButton* CToolBarDialog::button(int id) const
{
    for (std::size_t i = 0; i < std::size(kButtons); ++i) {
        if (kButtons[i].id == id)
            return m_buttons[i];
    }
    return nullptr;
}

BOOL CToolBarDialog::OnInitDialog()
{
    HOST_LOG(u"init tool dialog >>>\n");
    const QString name = resString(10043);
    const QStringList fields = resString(10044).split(QLatin1Char(','));
    bool ok = fields.size() >= 4;
    int values[4] = {};
    for (int i = 0; ok && i < 4; ++i)
        values[i] = fields[i].trimmed().toInt(&ok);
    if (!ok) {
        HOST_LOG(u"init tool dialog (error) <<<\n");
        return FALSE;
    }
    m_title = QRect(QPoint(values[0], values[1]), QPoint(values[0] + values[2] - 1, values[1] + values[3] - 1));
    m_background = host::skinNamedImage("PANEL_BMP");
    m_titlePicture = host::skinNamedImage(name.toLatin1().constData());
    if (layoutDirection() == Qt::RightToLeft && !m_titlePicture.isNull())
        m_titlePicture = m_titlePicture.mirrored(true, false);

    const host::SkinConstants& skin = host::hostSkin();
    for (std::size_t i = 0; i < std::size(kButtons); ++i) {
        SkinButton* b = m_buttons[i];
        const QString text = resString(kButtons[i].tip);
        b->setToolTip(static_cast<int>(i) < kMenuButtons ? GetTipText(text) : text);
        b->SetSkin(kButtons[i].normal, kButtons[i].down, kButtons[i].over);
        if (static_cast<int>(i) < kMenuButtons) {
            b->setCheckable(true);
            b->resize(std::max(b->GetBmpWidth(), 1), skin.MenuBtn_H);
        } else {
            b->resize(skin.SysBtn_W, skin.SysBtn_H);
            b->show();
        }
    }
    HOST_LOG(u"init tool dialog <<<\n");
    return TRUE;
}

CFunDLLInfo* CToolBarDialog::activeModule() const
{
    CWnd* main = AfxGetMainWnd();
    if (!main)
        return nullptr;
    return reinterpret_cast<CFunDLLInfo*>(main->SendMessage(host::WM_SET_ACTIVE_DLLINFO, static_cast<WPARAM>(-1), 0));
}

void CToolBarDialog::LayoutButtons(UINT)
{
    CFunDLLInfo* info = activeModule();
    if (!info)
        return;
    const host::SkinConstants& skin = host::hostSkin();
    int x = skin.MenuBtn_X + skin.MenuBtn_SEP;
    const auto place = [&](int id, bool shown) {
        SkinButton* b = button(id);
        if (!shown) {
            b->hide();
            return;
        }
        b->setGeometry(x, skin.MenuBtn_Y, std::max(b->GetBmpWidth(), 1), skin.MenuBtn_H);
        b->show();
        x += b->GetBmpWidth() + skin.MenuBtn_SEP;
    };
    place(IDC_FILE, info->GetFileMenuID() != 0);
    place(IDC_EDIT, info->GetEditMenuID() != 0);
    place(IDC_OPTIONS, info->GetOptionMenuID() != 0);
    place(IDC_SETTINGS, true);
    place(IDC_HELP, true);
    LayoutSystemButtons();
}

void CToolBarDialog::refreshMaximizeButton()
{
    SkinButton* b = button(IDC_MAXIMIZE);
    if (host::g_nLastSizeType == 0) {
        b->SetSkin(771, 770, 772);
        b->setToolTip(resString(3108));
    } else if (host::g_nLastSizeType == 2) {
        b->SetSkin(768, 767, 769);
        b->setToolTip(resString(3106));
    }
}

void CToolBarDialog::LayoutSystemButtons()
{
    refreshMaximizeButton();
    const host::SkinConstants& skin = host::hostSkin();
    const int r = width();
    button(IDC_MINIMIZE)
        ->setGeometry(
            r - 2 * (skin.SysBtn_W + skin.SysBtn_SEP) - skin.SysBtn_X, skin.SysBtn_Y, skin.SysBtn_W, skin.SysBtn_H);
    button(IDC_MAXIMIZE)
        ->setGeometry(r - skin.SysBtn_SEP - skin.SysBtn_X - skin.SysBtn_W, skin.SysBtn_Y, skin.SysBtn_W, skin.SysBtn_H);
    button(IDC_CLOSE)->setGeometry(r - skin.SysBtn_X, skin.SysBtn_Y, skin.SysBtn_W, skin.SysBtn_H);
    update();
}

void CToolBarDialog::resizeEvent(QResizeEvent* event)
{
    CSkinBarDialog::resizeEvent(event);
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
    SkinButton* help = button(IDC_HELP);
    if (help->isVisible() && help->geometry().right() >= x)
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(x, m_title.top()), m_titlePicture, QRect(m_title.left(), m_title.top(), w, h));
}

void CToolBarDialog::trackMenu(SkinButton* b, UINT menuId, bool addBackup)
{
    CWnd* main = AfxGetMainWnd();
    if (!main || menuId == 0)
        return;
    b->setChecked(true);
    CMenu menu;
    if (menu.LoadMenu(menuId)) {
        if (CMenu* popup = menu.GetSubMenu(0)) {
            CMenu backup;
            if (addBackup && backup.LoadMenu(113) && backup.GetSubMenu(0)) {
                // The module's File menu ends with Backup and Restore, offered
                // only while a phone is connected.
                const int status = g_nEngineStatus;
                popup->AppendMenu(MF_SEPARATOR);
                popup->AppendMenu(
                    status == host::kEngineConnected || status == host::kEngineBusy ? MF_STRING : MF_GRAYED,
                    host::ID_BACKUP, u"Backup");
                popup->AppendMenu(
                    status == host::kEngineConnected || status == host::kEngineBusy ? MF_STRING : MF_GRAYED,
                    host::ID_RESTORE, u"Restore");
            }
            if (menuId == 111 && host::readAutoSync() != 0)
                popup->CheckMenuItem(host::ID_ENABLE_AUTOSYNC, MF_CHECKED);
            const QPoint at = b->mapToGlobal(QPoint(0, b->height()));
            popup->TrackPopupMenu(TPM_RIGHTBUTTON, at.x(), at.y(), main);
        }
    }
    b->setChecked(false);
}

void CToolBarDialog::onButton(int id)
{
    QWidget* top = mainWindow();
    switch (id) {
    case IDC_FILE:
    case IDC_EDIT:
    case IDC_OPTIONS: {
        SkinButton* b = button(id);
        CFunDLLInfo* info = activeModule();
        if (!info) {
            b->setChecked(false);
            return;
        }
        const UINT menuId = id == IDC_FILE ? info->GetFileMenuID()
            : id == IDC_EDIT               ? info->GetEditMenuID()
                                           : info->GetOptionMenuID();
        if (menuId == 0) {
            b->setChecked(false);
            return;
        }
        trackMenu(b, menuId, id == IDC_FILE);
        break;
    }
    case IDC_SETTINGS:
        trackMenu(button(id), 111, false);
        break;
    case IDC_HELP:
        trackMenu(button(id), 103, false);
        break;
    case IDC_MINIMIZE:
        host::g_nLastSizeType = 1;
        if (top)
            top->showMinimized();
        break;
    case IDC_MAXIMIZE:
        if (host::g_nLastSizeType == 2) {
            host::g_nLastSizeType = 0;
            if (top)
                top->showNormal();
        } else {
            host::g_nLastSizeType = 2;
            if (top)
                top->showMaximized();
        }
        LayoutSystemButtons();
        break;
    case IDC_CLOSE:
        if (CWnd* main = AfxGetMainWnd())
            main->PostMessage(WM_CLOSE);
        break;
    default:
        break;
    }
}

void CToolBarDialog::mousePressEvent(QMouseEvent* event)
{
    const int band = host::hostSkin().TitleBar_H;
    QWidget* top = mainWindow();
    if (event->button() == Qt::LeftButton && event->position().y() < band && host::g_nLastSizeType != 2 && top) {
        QWindow* handle = top->windowHandle();
        if (!handle || !handle->startSystemMove()) {
            // No window manager to move us: follow the mouse ourselves.
            m_manualDrag = true;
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

void CToolBarDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_manualDrag = false;
    CSkinBarDialog::mouseReleaseEvent(event);
}

void CToolBarDialog::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->position().y() < host::hostSkin().TitleBar_H) {
        onButton(IDC_MAXIMIZE);
        return;
    }
    CSkinBarDialog::mouseDoubleClickEvent(event);
}
