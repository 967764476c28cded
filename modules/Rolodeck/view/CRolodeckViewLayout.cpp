// The contact view's set-up, skin, layout and painting (the rest of
// CRolodeckView is in CRolodeckView.cpp).
#include "modules/Rolodeck/view/CRolodeckView.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/ResourceLoader.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Rolodeck/CRolodeckDoc.h"
#include "modules/Rolodeck/view/ContactIndexTabs.h"
#include "rolodeck_ids.h"
#include "sdk/CxLogMsg.h"
#include "sdk/ModuleMessages.h"
#include "sdk/VXLibConfig.h"

#include <QPainter>
#include <QResizeEvent>

#include <array>
#include <cstdlib>

using namespace rolodeck;

namespace {

// A row's position in kTabs is its tab id, because InitControls hands the loop index to AddTab.
// The row order must therefore match the ids IndexFilterForTab understands. Without the kana tabs
// only row 0 is used.
struct TabPictures
{
    UINT caption;
    UINT normal;
    UINT selected;
};

// Ids 0 to 12 in order: "All", the ten kana rows, "Eng", "Other".
constexpr std::array<TabPictures, kTabCount> kTabs = {{
    {12080, 4052, 4051},
    {12081, 4050, 4049},
    {12082, 4048, 4057},
    {12083, 4058, 4067},
    {12084, 4070, 4069},
    {12085, 4062, 4061},
    {12086, 4056, 4055},
    {12087, 4060, 4059},
    {12088, 4068, 4073},
    {12089, 4066, 4065},
    {12090, 4072, 4071},
    {12091, 4054, 4053},
    {12092, 4064, 4063},
}};

// Both four-element arrays go to SetSkin element by element, so the order within a row matters.
// The order of the rows does not: each row finds its button by id.
struct ButtonSkin
{
    UINT id;
    UINT tip;
    std::array<UINT, 4> states;
    std::array<UINT, 4> captions;
};

constexpr std::array<ButtonSkin, 6> kButtonSkins = {{
    {rolodeck::ids::kNewButton, 12070, {4101, 4104, 4102, 4103}, {4031, 4030, 4028, 4029}},
    {rolodeck::ids::kCopyButton, 12072, {4100, 4097, 4099, 4096}, {4011, 4010, 4012, 4009}},
    {rolodeck::ids::kPasteButton, 12073, {4109, 4112, 4110, 4111}, {4027, 4026, 4018, 4025}},
    {rolodeck::ids::kEditButton, 12071, {4105, 4108, 4106, 4107}, {4023, 4022, 4024, 4017}},
    {rolodeck::ids::kDeleteButton, 12074, {4113, 4116, 4114, 4115}, {4015, 4014, 4016, 4013}},
    {rolodeck::ids::kSyncButton, 12075, {4117, 4120, 4118, 4119}, {4021, 4020, 4008, 4019}},
}};

constexpr UINT kStripBitmap = 4121;
// Each of these greys has three equal bytes, so it reads the same whether red or blue comes first.
constexpr COLORREF kBackground = 0xF2F2F2;
constexpr COLORREF kLine = 0xA8A8A8;

// The buttons' backgrounds are cut again at the first erase of the process.
bool g_firstErase = true;

// Frees the bitmap handle itself, so the caller has only the picture to keep.
QImage toolBarPicture()
{
    HBITMAP bitmap = LoadBitmap(g_hSkinInstance, u"PANEL_TOOLBAR_BMP");
    QImage picture = BitmapImage(bitmap);
    DeleteObject(bitmap);
    return picture;
}

} // namespace

// The order of the steps counts. The skin constants come first because SkinButtons at the end uses
// m_skin, and m_bKanaTabs must be set before the tabs are added.
void CRolodeckView::InitControls()
{
    // Same order as the members of FuncButtonMetrics, which is filled by position below.
    static constexpr const char* kNames[]
        = {"AppSkinFuncBtn_X", "AppSkinFuncBtn_Y", "AppSkinFuncBtn_W", "AppSkinFuncBtn_H", "AppSkinFuncBtn_SEP"};
    std::array<std::int32_t, 5> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!ReadSkinConst(g_hSkinInstance, kNames[i], values[i])) {
            // No window of the host has shown yet: the process ends here.
            if (g_pDbgUI)
                g_pDbgUI->LogMsg(u"Rolodeck: a layout constant of the skin is missing\n");
            // _Exit runs no destructors and no atexit handlers, so nothing after a missing
            // constant is cleaned up or saved.
            std::_Exit(1);
        }
    }
    m_skin = FuncButtonMetrics{values[0], values[1], values[2], values[3], values[4]};

    m_dropTarget.Register(this);
    m_toolBarPicture = toolBarPicture();
    m_stripPicture = compat::ui::loadImage(kStripBitmap);

    CRolodeckDoc* doc = GetDocument();
    m_listContacts.Setup(this);
    m_listFields.Setup(
        nullptr, doc ? &doc->m_listAccounts : nullptr, doc ? &doc->m_listGroups : nullptr, kBackground, TRUE);

    const std::array<std::pair<CLabel*, int>, 2> labels = {{{&m_title, 12}, {&m_account, 10}}};
    for (const auto& [label, size] : labels) {
        label->SetText(u"");
        label->SetTransparent(TRUE);
        label->SetFontBold(FALSE);
        label->SetFontSize(size);
        label->SetFontName(u"Arial", static_cast<BYTE>(VXLibConfig::GetUICharset()));
        label->SetTextColor(0x303030);
    }

    RECT client{};
    GetClientRect(&client);
    // The bar starts directly under the tool bar: top 55, bottom 55 + 22 = 77.
    m_indexBar = MakeIndexBar(*this, RECT{client.left, kToolBarHeight, client.right, kToolBarHeight + kIndexBarHeight});
    m_bKanaTabs = doc ? doc->IsKanaTabSet() : FALSE;
    // Without the kana tabs the bar still exists with the single tab "All", and its window is
    // hidden below. RecalcLayout goes on moving it, which does no harm while LayoutContactView
    // gives its 22 pixels to the controls underneath.
    const int tabs = m_bKanaTabs ? kTabCount : 1;
    for (int id = 0; id < tabs; ++id) {
        const TabPictures& tab = kTabs[static_cast<std::size_t>(id)];
        m_indexBar->AddTab(compat::ui::loadString(tab.caption), id, tab.normal, tab.selected);
    }
    if (CWnd* bar = m_indexBar->Window(); bar && !m_bKanaTabs)
        bar->ShowWindow(SW_HIDE);

    for (const ButtonSkin& skin : kButtonSkins) {
        CxSkinButton& b = button(skin.id);
        b.SetWindowText(u"");
        // New is the one button enabled from the start; the other five begin disabled.
        if (skin.id != rolodeck::ids::kNewButton)
            b.EnableWindow(FALSE);
        const std::u16string tip = compat::ui::loadString(skin.tip);
        b.SetToolTipText(tip.c_str());
        // The string loaded for SetCommentText is a temporary that dies at the end of that
        // statement, so its pointer is valid only during the call. Without a main window the
        // hint's target is null.
        CWnd* main = AfxGetMainWnd();
        b.SetCommentText(tip.c_str(), compat::ui::loadString(12000).c_str(), modmsg::WM_STATUS_HINT,
            main ? main->GetSafeHwnd() : nullptr);
    }
    SkinButtons();
}

// Works in two passes: first every button gets its pictures, then its background from the tool-bar
// bitmap, which is loaded once for all six and freed afterwards. It runs from InitControls and
// again at the first paint, so it must stay repeatable, and m_skin must be filled before it.
void CRolodeckView::SkinButtons()
{
    for (const ButtonSkin& skin : kButtonSkins) {
        CxSkinButton& b = button(skin.id);
        b.SetTransparentBG(0xFF00FF);
        b.SetSkin(g_hSkinInstance, skin.states[0], skin.states[1], skin.states[2], skin.states[3], 0, 0, 0, 0, 0,
            skin.captions[0], skin.captions[1], skin.captions[2], skin.captions[3], 0);
    }
    HBITMAP bar = LoadBitmap(g_hSkinInstance, u"PANEL_TOOLBAR_BMP");
    for (const ButtonSkin& skin : kButtonSkins)
        button(skin.id).PrepareTransBtnBmp(bar, 0, m_skin.y, m_skin.w, m_skin.h);
    DeleteObject(bar);
}

// Ties the controls to the splitter bar, so that a move of the bar carries them along.
// RecalcLayout later reads the positions of the bar and the photo well back from the controls. The
// 160 for the title is the same offset LayoutContactView uses, and the two must agree or the title
// jumps between a drag and a resize.
void CRolodeckView::SetupSplitter()
{
    m_splitter.BindWithControl(this, rolodeck::ids::kSplitterBar);
    m_splitter.AttachAsRightPane(rolodeck::ids::kPhotoWell, 20, 0);
    m_splitter.AttachAsRightPane(rolodeck::ids::kGroupLabel, 160, 0);
    m_splitter.AttachAsRightPane(rolodeck::ids::kTitleLabel, 160, 1);
    m_splitter.AttachAsLeftPane(rolodeck::ids::kContactList, 0, 1);
    m_splitter.AttachAsRightPane(rolodeck::ids::kDetailList, 0, 1);
    m_splitter.SetMinWidth(120, 200);
    m_splitter.RecalcLayout();
    m_splitter.SetWndBkColor(kLine);
}

// For a control that does not exist the result is a null rectangle: isValid() is false, and x() is
// 0. paintEvent tests for that, while RecalcLayout takes the 0.
QRect CRolodeckView::childRect(UINT id) const
{
    const QWidget* child = compat::ui::findControl(widget(), static_cast<int>(id));
    return child ? child->geometry() : QRect();
}

// Places the child controls from the client size and from where the splitter bar and the photo
// well stand now. An unchanged client rectangle ends it early, so a change of the bar's position
// alone is not laid out here.
void CRolodeckView::RecalcLayout()
{
    QWidget* bar = compat::ui::findControl(widget(), static_cast<int>(rolodeck::ids::kSplitterBar));
    // Leaving before m_lastLayout is stored keeps the first call after initialisation from being
    // mistaken for a repeat.
    if (!bar || !m_initialised)
        return;
    const QRect client = rect();
    if (client == m_lastLayout)
        return;
    m_lastLayout = client;
    const ContactViewPlaces places = LayoutContactView(
        client.width(), client.height(), m_skin, m_bKanaTabs, bar->x(), childRect(rolodeck::ids::kPhotoWell).x());
    // Must follow kLayoutNew to kLayoutSync, since places.buttons is read with the same index.
    // kButtonSkins has another order, which is harmless because it goes by id.
    constexpr std::array<UINT, 6> order
        = {rolodeck::ids::kNewButton, rolodeck::ids::kEditButton, rolodeck::ids::kDeleteButton,
            rolodeck::ids::kCopyButton, rolodeck::ids::kPasteButton, rolodeck::ids::kSyncButton};
    for (std::size_t i = 0; i < order.size(); ++i) {
        const QRect& r = places.buttons[i];
        button(order[i]).MoveWindow(r.x(), r.y(), r.width(), r.height());
    }
    if (CWnd* indexBar = m_indexBar ? m_indexBar->Window() : nullptr)
        indexBar->MoveWindow(
            places.indexBar.x(), places.indexBar.y(), places.indexBar.width(), places.indexBar.height());
    bar->setGeometry(places.splitter);
    const auto move = [](CWnd& window, const QRect& r) { window.MoveWindow(r.x(), r.y(), r.width(), r.height()); };
    m_listContacts.MoveWindow(
        places.contactList.x(), places.contactList.y(), places.contactList.width(), places.contactList.height());
    m_listFields.MoveWindow(
        places.detailList.x(), places.detailList.y(), places.detailList.width(), places.detailList.height());
    if (QWidget* photo = compat::ui::findControl(widget(), static_cast<int>(rolodeck::ids::kPhotoWell)))
        photo->setGeometry(places.photo);
    move(m_title, places.title);
    move(m_account, places.account);
    // The strip and the line are drawn by paintEvent from the detail list's position, so moving
    // the children is not enough: the form itself must be repainted.
    update();
}

// A bar left beyond the new right edge goes back to x = 200, and the splitter moves its panes
// before RecalcLayout reads their positions. With the bar at 350 and a new width of 300, the
// contact list becomes 200 wide and the detail list 300 - 201 = 99.
void CRolodeckView::resizeEvent(QResizeEvent* event)
{
    CFormView::resizeEvent(event);
    QWidget* bar = compat::ui::findControl(widget(), static_cast<int>(rolodeck::ids::kSplitterBar));
    if (bar && bar->width() > 0 && event->size().width() < bar->x()) {
        bar->move(200, bar->y());
        m_splitter.RecalcLayout();
    }
    // The host asks again at its next idle time; until it does, the form
    // follows its size at once.
    RecalcLayout();
}

// Paints from back to front: tool bar, background, strip, line. Both pictures are stretched to
// their target rectangles, and child controls cover whatever lies beneath them.
void CRolodeckView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    if (!m_toolBarPicture.isNull())
        painter.drawImage(QRect(0, 0, client.width(), kToolBarHeight), m_toolBarPicture);
    painter.fillRect(QRect(0, kToolBarHeight, client.width(), client.height() - kToolBarHeight), colourOf(kBackground));
    // The flag is shared by all views of the process, so one repeat is made in total. It is
    // cleared before the call so that a paint caused by SkinButtons cannot start it again.
    if (g_firstErase) {
        g_firstErase = false;
        SkinButtons();
    }
    const QRect detail = childRect(rolodeck::ids::kDetailList);
    if (!m_stripPicture.isNull() && detail.isValid())
        painter.drawImage(QRect(detail.x(), kToolBarHeight, 32, client.height() - kToolBarHeight), m_stripPicture);
    // The line lies one pixel above the detail list: at y = 236 with the kana tabs, at 214 without
    // them.
    if (detail.isValid()) {
        painter.setPen(colourOf(kLine));
        painter.drawLine(0, detail.y() - 1, client.width(), detail.y() - 1);
    }
}
