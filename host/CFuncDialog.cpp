#include "host/CFuncDialog.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CMDIFrameWnd.h"
#include "compat/ui/CView.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/MessageMap.h"
#include "compat/win/Process.h"
#include "datamodel/CFunDLLInfo.h"
#include "host/CStatusBarDialog.h"
#include "host/HostGlobals.h"
#include "host/HostMessages.h"
#include "host/SkinConstants.h"
#include "host/SkinImages.h"
#include "host/WebLinks.h"
#include "sdk/CxLogMsg.h"
#include "sdk/ProfileFile.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QTreeWidget>

#include <filesystem>

namespace {

constexpr int kEntryRole = Qt::UserRole + 1;

CMDIFrameWnd* mainFrame()
{
    CWnd* main = AfxGetMainWnd();
    return main ? dynamic_cast<CMDIFrameWnd*>(main) : nullptr;
}

QString treeStyle()
{
    return QStringLiteral(
        "QTreeWidget { background: transparent; border: none; color: #303030; outline: 0; }"
        "QTreeWidget::item { height: 26px; padding-left: 2px; border: none; }"
        "QTreeWidget::item:hover { background: rgba(255,255,255,110); }"
        "QTreeWidget::item:selected { background: #DDF1EE; color: #0B5C55; border-left: 3px solid #14877C; }");
}

} // namespace

BEGIN_MESSAGE_MAP(CFuncDialog, CSkinBarDialog)
ON_WM_TIMER()
ON_MESSAGE(host::WM_ENGINE_CONNECT, &CFuncDialog::OnEngineConnect)
ON_MESSAGE(host::WM_SET_STATUS_CAPTION, &CFuncDialog::OnSetStatusCaption)
END_MESSAGE_MAP()

CFuncDialog::CFuncDialog(QWidget* parent)
    : CSkinBarDialog(parent)
{
    for (int side = 0; side < 2; ++side) {
        auto* title = new QLabel(this);
        title->setScaledContents(true);
        title->setFixedHeight(24);
        m_titles[static_cast<std::size_t>(side)] = title;
        auto* tree = new QTreeWidget(this);
        tree->setObjectName(side == 0 ? QStringLiteral("pcTree") : QStringLiteral("handsetTree"));
        tree->setHeaderHidden(true);
        tree->setIndentation(14);
        tree->setIconSize(QSize(19, 14));
        tree->setStyleSheet(treeStyle());
        tree->setFrameShape(QFrame::NoFrame);
        tree->setAttribute(Qt::WA_TranslucentBackground);
        tree->viewport()->setAutoFillBackground(false);
        tree->setFocusPolicy(Qt::NoFocus);
        QObject::connect(
            tree, &QTreeWidget::currentItemChanged, this, [this, side](QTreeWidgetItem* current, QTreeWidgetItem*) {
                if (!m_building && current)
                    OnSelChanged(side, current);
            });
        m_trees[static_cast<std::size_t>(side)] = tree;
    }
    m_titles[1]->hide();
    m_trees[1]->hide();
    m_logo = new QLabel(this);
    compat::ui::setControlId(m_logo, kLogoButton);
    m_logo->setAlignment(Qt::AlignCenter);
    m_logo->setCursor(Qt::PointingHandCursor);
    m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);
}

CFuncDialog::~CFuncDialog()
{
    if (host::g_pFuncDialog == this)
        host::g_pFuncDialog = nullptr;
    host::g_pSyncEntry = nullptr;
}

BOOL CFuncDialog::OnInitDialog()
{
    host::g_pFuncDialog = this;
    m_titles[0]->setPixmap(host::skinBitmap(780));
    m_titles[1]->setPixmap(host::skinBitmap(781));
    return TRUE;
}

bool CFuncDialog::handsetPaneOpen() const
{
    return !m_trees[1]->isHidden();
}

void CFuncDialog::BuildSideBar(CFunDLLInfo* const* listA, CFunDLLInfo* const* listB, int count)
{
    m_building = true;
    // The logo: "customize.logob" and "customize.logo" of the program folder
    // replace the skin's own.
    const std::filesystem::path folder = compat::programFolder();
    m_logoImage = QImage(QString::fromStdString((folder / "customize.logob").string()));
    if (m_logoImage.isNull())
        m_logoImage = host::skinBitmap(816).toImage();
    const std::filesystem::path customLogo = folder / "customize.logo";
    QString logoPath = std::filesystem::exists(customLogo) ? QString::fromStdString(customLogo.string())
                                                           : host::skinPicturePath(901);
    if (!logoPath.isEmpty()) {
        m_logoMovie = new QMovie(logoPath, QByteArray(), this);
        if (m_logoMovie->isValid() && m_logoMovie->frameCount() != 0) {
            m_logo->setMovie(m_logoMovie);
            m_logoMovie->start();
        } else {
            HOST_LOG(u"sidebar logo could not be read\n");
            delete m_logoMovie;
            m_logoMovie = nullptr;
        }
    }

    SIDEBAR_ENTRY* first = nullptr;
    for (int i = 0; i < count; ++i) {
        CFunDLLInfo* info = listA[i];
        if (!info)
            continue;
        SIDEBAR_ENTRY* entry = CreateModuleTree(info->GetPCItemInfo(), 0, nullptr);
        if (!first)
            first = entry;
        if (info->GetFunName() == CxString(u"Sync"))
            host::g_pSyncEntry = entry;
    }
    for (int i = 0; i < count; ++i) {
        if (CFunDLLInfo* info = listB[i])
            CreateModuleTree(info->GetHSItemInfo(), 1, nullptr);
    }
    if (first)
        m_trees[0]->setCurrentItem(first->m_hTreeItem);
    m_trees[1]->setCurrentItem(nullptr);
    m_trees[1]->clearSelection();
    m_building = false;
    SetTimer(kSideBarTimer, 1000);
}

SIDEBAR_ENTRY* CFuncDialog::CreateModuleTree(CFunItemInfo* root, int side, QTreeWidgetItem* parent)
{
    auto entry = std::make_unique<SIDEBAR_ENTRY>();
    entry->m_pItemInfo = root;
    entry->m_nSide = side;
    QTreeWidget* tree = m_trees[static_cast<std::size_t>(side)];
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, compat::ui::toQString(static_cast<const char16_t*>(root->m_strName)));
    const QPixmap icon = host::skinBitmap(700 + static_cast<unsigned>(std::max(root->m_nImage, 0)), true);
    if (!icon.isNull())
        item->setIcon(0, QIcon(icon));
    entry->m_hTreeItem = item;
    SIDEBAR_ENTRY* raw = entry.get();
    item->setData(0, kEntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(raw)));
    m_entries.push_back(std::move(entry));
    POSITION pos = root->m_Children.GetHeadPosition();
    while (pos) {
        if (auto* child = static_cast<CFunItemInfo*>(root->m_Children.GetNext(pos)))
            CreateModuleTree(child, side, item);
    }
    if (!parent)
        item->setExpanded(true);
    return raw;
}

SIDEBAR_ENTRY* CFuncDialog::entryOf(QTreeWidgetItem* item) const
{
    if (!item)
        return nullptr;
    auto* entry = reinterpret_cast<SIDEBAR_ENTRY*>(item->data(0, kEntryRole).value<quintptr>());
    return IsSidebarItemExist(entry) ? entry : nullptr;
}

SIDEBAR_ENTRY* CFuncDialog::entryOfItem(const CFunItemInfo* item) const
{
    for (const auto& entry : m_entries) {
        if (entry->m_pItemInfo == item)
            return entry.get();
    }
    return nullptr;
}

bool CFuncDialog::IsSidebarItemExist(const SIDEBAR_ENTRY* entry) const
{
    if (!entry)
        return false;
    for (const auto& e : m_entries) {
        if (e.get() == entry)
            return true;
    }
    return false;
}

LRESULT CFuncDialog::SwitchWorkspace(SIDEBAR_ENTRY* entry, int operation)
{
    HOST_LOG(u"switch to workspace (%x) >>>\n", static_cast<unsigned>(reinterpret_cast<quintptr>(entry)));
    CWnd* main = AfxGetMainWnd();
    if (main)
        main->SendMessage(host::WM_SET_STATUS_TEXT, 0, reinterpret_cast<LPARAM>(new CxString()));
    if (!entry) {
        HOST_LOG(u"switch to workspace <<<\n");
        return 0;
    }
    CFunItemInfo* item = entry->m_pItemInfo;
    CFunDLLInfo* info = item->m_pOwner;
    info->SetCurItemInfo(item);
    m_pActiveInfo = info;
    const int other = info->IsPCSideItem(item) ? 1 : 0;
    m_building = true;
    m_trees[static_cast<std::size_t>(other)]->setCurrentItem(nullptr);
    m_trees[static_cast<std::size_t>(other)]->clearSelection();
    m_building = false;
    if (IsSidebarItemExist(entry)) {
        if (info->GetConnectedFlag()) {
            info->SetConnectedFlag(false);
            info->SendMsgToView(host::WM_ENGINE_CONNECT, 1, 0);
        } else if (m_nLastStatus != host::kEngineConnected && m_nLastStatus != host::kEngineBusy) {
            info->SendMsgToView(host::WM_ENGINE_CONNECT, 0, 0);
        }
    }
    if (host::g_pStatusBar)
        host::g_pStatusBar->SetSearchCaption(info->IsShowSearchWnd(), nullptr);
    HOST_LOG(u"\tsend message to (%x) >>>\n", static_cast<unsigned>(reinterpret_cast<quintptr>(main)));
    const LRESULT result = main ? main->SendMessage(host::WM_SET_ACTIVE_DLLINFO, static_cast<WPARAM>(operation),
                               reinterpret_cast<LPARAM>(entry))
                                : 0;
    HOST_LOG(u"\tsend message to (%s) <<<\n", static_cast<const char16_t*>(item->m_strName));
    HOST_LOG(u"switch to workspace <<<\n");
    return result;
}

void CFuncDialog::OnSelChanged(int side, QTreeWidgetItem* item)
{
    SIDEBAR_ENTRY* entry = entryOf(item);
    HOST_LOG(u"SideBar Item Changed (id=0x%08x\tnew=0x%08x)\n", static_cast<unsigned>(side),
        static_cast<unsigned>(reinterpret_cast<quintptr>(item)));
    if (entry && m_trees[static_cast<std::size_t>(entry->m_nSide)]->currentItem() == item) {
        SwitchWorkspace(entry, PLATFORM_OP_TYPE(1));
        if (host::g_pStatusBar)
            host::g_pStatusBar->UpdateButtons();
    }
}

LRESULT CFuncDialog::OnEngineConnect(WPARAM wParam, LPARAM)
{
    for (const auto& entry : m_entries) {
        CFunDLLInfo* info = entry->m_pItemInfo->m_pOwner;
        info->SetConnectedFlag(wParam != 0 && info != m_pActiveInfo);
    }
    HOST_LOG(u"CFuncDialog::OnEngineConnect - %s\n", wParam ? u"O" : u"X");
    SendConnectStatusToActiveView(wParam != 0);
    return 0;
}

void CFuncDialog::SendConnectStatusToActiveView(bool connected)
{
    CMDIFrameWnd* frame = mainFrame();
    CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr;
    CView* view = child ? child->GetActiveView() : nullptr;
    if (!view)
        return;
    HOST_LOG(u"CFuncDialog::SendConnectStatusToActiveView - %s\n", connected ? u"O" : u"X");
    view->SendMessage(host::WM_ENGINE_CONNECT, connected ? 1 : 0, 0);
}

LRESULT CFuncDialog::OnSetStatusCaption(WPARAM, LPARAM lParam)
{
    if (host::g_pStatusBar && m_pActiveInfo)
        host::g_pStatusBar->SetSearchCaption(
            m_pActiveInfo->IsShowSearchWnd(), reinterpret_cast<const char16_t*>(lParam));
    return 0;
}

void CFuncDialog::ChangeViewMode(UINT commandId)
{
    if (commandId == 921 || commandId == 922) {
        HOST_LOG(commandId == 921 ? u"change view mode (LIST) >>>\n" : u"change view mode (GRID) >>>\n");
        if (m_pActiveInfo)
            m_pActiveInfo->SendMsgToView(
                WM_FUNITEM_UPDATE_OP, commandId == 921 ? PLATFORM_OP_LIST_LAYOUT : PLATFORM_OP_GRID_LAYOUT, 0);
        HOST_LOG(u"change view mode <<<\n");
        return;
    }
    HOST_LOG(u"change view mode (unknow)\n");
}

LRESULT CFuncDialog::AddTreeItem(WPARAM, CFunItemInfo*)
{
    // Adding and deleting items on a module's request arrive with the tree
    // operations; until then the request is only logged.
    HOST_LOG(u"sidebar: add item not available\n");
    return 0;
}

LRESULT CFuncDialog::DeleteTreeItem(CFunItemInfo*)
{
    HOST_LOG(u"sidebar: delete item not available\n");
    return 0;
}

void CFuncDialog::TogglePane(bool open)
{
    m_titles[1]->setVisible(open);
    m_trees[1]->setVisible(open);
    resizeEvent(nullptr);
}

void CFuncDialog::selectInTree(SIDEBAR_ENTRY* entry)
{
    QTreeWidget* tree = m_trees[static_cast<std::size_t>(entry->m_nSide)];
    m_building = true;
    tree->setCurrentItem(entry->m_hTreeItem);
    tree->scrollToItem(entry->m_hTreeItem);
    m_building = false;
}

void CFuncDialog::OnTimer(UINT_PTR id)
{
    if (id != kSideBarTimer)
        return;
    const int status = g_nEngineStatus;
    if (status != m_nLastStatus) {
        m_nLastStatus = status;
        switch (status) {
        case host::kEngineNoPhone:
            TogglePane(false);
            host::g_bLinkReady = false;
            if (m_pActiveInfo) {
                if (m_pActiveInfo->IsPCSideItem(nullptr)) {
                    m_pActiveInfo->SendMsgToView(host::WM_ENGINE_CONNECT, 0, 0);
                } else {
                    SIDEBAR_ENTRY* entry = entryOfItem(m_pActiveInfo->GetPCItemInfo());
                    if (!entry && !m_entries.empty()) {
                        const CxString& name = m_pActiveInfo->GetFunName();
                        if (name.GetLength() > 0 && name.GetAt(0) == u'H')
                            entry = m_entries.front().get();
                    }
                    if (entry) {
                        SwitchWorkspace(entry, PLATFORM_OP_TYPE(1));
                        selectInTree(entry);
                    }
                }
            }
            break;
        case host::kEngineConnecting:
            TogglePane(false);
            break;
        case host::kEngineConnected:
            TogglePane(true);
            host::g_bLinkReady = true;
            break;
        case host::kEngineBusy:
            TogglePane(true);
            break;
        default:
            break;
        }
    }
    if (host::g_bLinkReady && !host::g_bAutoSyncDone && m_pActiveInfo && host::g_pSyncEntry) {
        host::g_bAutoSyncDone = true;
        host::g_bLinkReady = false;
        SwitchWorkspace(host::g_pSyncEntry, PLATFORM_OP_TYPE(1));
        selectInTree(host::g_pSyncEntry);
        if (CWnd* main = AfxGetMainWnd())
            main->SendMessage(host::WM_START_AUTOSYNC, 0, 0);
    }
}

void CFuncDialog::resizeEvent(QResizeEvent*)
{
    const int w = width() - 1;
    const int bottom = height() - kLogoHeight;
    int y = 0;
    const int titleHeight = m_titles[0]->height();
    if (!m_trees[1]->isHidden()) {
        const int pane = std::max((bottom - 2 * titleHeight) / 2, 0);
        m_titles[0]->setGeometry(1, y, w, titleHeight);
        m_trees[0]->setGeometry(1, y + titleHeight, w, pane);
        y += titleHeight + pane;
        m_titles[1]->setGeometry(1, y, w, titleHeight);
        m_trees[1]->setGeometry(1, y + titleHeight, w, std::max(bottom - y - titleHeight, 0));
    } else {
        m_titles[0]->setGeometry(1, y, w, titleHeight);
        m_trees[0]->setGeometry(1, y + titleHeight, w, std::max(bottom - titleHeight, 0));
    }
    m_logo->setGeometry(1, bottom, w, kLogoHeight - 5);
}

void CFuncDialog::paintEvent(QPaintEvent* event)
{
    CSkinBarDialog::paintEvent(event);
    if (m_logoImage.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QRect(1, height() - kLogoHeight, width() - 1, kLogoHeight + 1), m_logoImage);
}

void CFuncDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->position().y() >= height() - kLogoHeight
        && event->position().x() >= 1) {
        OnLogoButton();
        return;
    }
    CSkinBarDialog::mousePressEvent(event);
}

void CFuncDialog::OnLogoButton()
{
    const std::filesystem::path ini = compat::programFolder() / "customize.ini";
    std::u16string link;
    if (std::filesystem::exists(ini)) {
        const std::u16string path = compat::ui::fromQString(QString::fromStdString(ini.string()));
        const DWORD handle = RD_BEGIN(path.c_str(), false);
        if (handle != 0) {
            const CxString web = RD_STRING(u"customize", u"web", u"", handle, true);
            link = static_cast<const char16_t*>(web);
            RD_END(handle);
        } else {
            HOST_LOG(u"customize.ini could not be read\n");
        }
    }
    host::openWebLink(link, host::homePageSetting(), GetSafeHwnd());
}
