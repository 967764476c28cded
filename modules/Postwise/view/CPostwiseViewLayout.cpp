// The messages view's set-up, skins, layout and painting (the commands are
// in CPostwiseView.cpp).
#include "modules/Postwise/view/CPostwiseView.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/ResourceLoader.h"
#include "compat/trellis/TrellisDraw.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Postwise/CPostwiseDoc.h"
#include "postwise_ids.h"
#include "sdk/CxLogMsg.h"
#include "sdk/ModuleMessages.h"
#include "sdk/VXLibConfig.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTreeWidget>

#include <cstdlib>

using namespace postwise;

namespace {

struct PostwiseButtonSkin
{
    int id;
    bool fromSkin;
    // The order is the argument order of SetSkin and SetSkinByHBITMAP, so the four ids must not be
    // rearranged. An id of 0 stands for no picture in that state.
    std::array<UINT, 4> states;
    // Read only when fromSkin is true; the rows with module pictures leave it empty.
    std::array<UINT, 4> captions;
};

// Each id goes through button(), whose default branch returns the new mark. A row added here
// therefore needs its own case there, or its pictures land on the new mark. The arrows and the
// mark repeat one picture, so they look the same in all four states.
constexpr std::array<PostwiseButtonSkin, 10> kPostwiseSkins = {{
    {postwise::ids::kNewButton, true, {14099, 14098, 14096, 14097}, {14035, 14034, 14032, 14033}},
    {postwise::ids::kDeleteButton, true, {14103, 14102, 14100, 14101}, {14031, 14030, 14028, 14029}},
    {postwise::ids::kForwardButton, true, {14183, 14181, 14177, 14179}, {14184, 14180, 14176, 14178}},
    {postwise::ids::kSendButton, false, {14045, 14044, 14042, 14043}, {}},
    {postwise::ids::kSmileyButton, false, {14107, 14106, 14105, 0}, {}},
    {postwise::ids::kAddRecipient, false, {14091, 14090, 14092, 14163}, {}},
    {postwise::ids::kDeleteRecipient, false, {14094, 14093, 14089, 14164}, {}},
    {postwise::ids::kArrowDown, false, {14173, 14173, 14173, 14173}, {}},
    {postwise::ids::kArrowUp, false, {14170, 14170, 14170, 14170}, {}},
    {postwise::ids::kNewMark, false, {14166, 14166, 14166, 14166}, {}},
}};

struct PostwiseTip
{
    int id;
    UINT text;
};

// The arrows and the new mark have no row and so get neither a tooltip nor a status text.
constexpr std::array<PostwiseTip, 7> kPostwiseTips = {{
    {postwise::ids::kNewButton, 14502},
    {postwise::ids::kDeleteButton, 14503},
    {postwise::ids::kForwardButton, 14543},
    {postwise::ids::kSendButton, 14515},
    {postwise::ids::kSmileyButton, 14520},
    {postwise::ids::kAddRecipient, 14518},
    {postwise::ids::kDeleteRecipient, 14519},
}};

constexpr COLORREF kPostwiseLine = 0xA8A8A8;
constexpr COLORREF kPostwiseGreyText = 0x707071;
// Shared by RecalcLayout, which starts the splitter bar at this height, and paintEvent, which ends
// the header band there. Both have to use the same value, or the bar and the band come apart.
constexpr int kHeaderHeight = 55;
constexpr int kBottomHeight = 45;

// The buttons' backgrounds are cut again at the first paint of the process.
bool g_postwiseFirstPaint = true;

// Module pictures (not the skin's): loaded through the resource chain.
HBITMAP postwiseBitmap(UINT id)
{
    // The fourth state of the Smiley button has id 0 and ends here, giving a null handle instead
    // of a lookup.
    if (id == 0)
        return nullptr;
    const QImage image = compat::ui::loadImage(id);
    return image.isNull() ? nullptr : CreateBitmapFromImage(image);
}

} // namespace

// Maps a control id to its member for the skin and tip tables. An id without a case yields the new
// mark rather than an error.
CxSkinButton& CPostwiseView::button(UINT id)
{
    switch (id) {
    case postwise::ids::kNewButton:
        return m_btnNew;
    case postwise::ids::kDeleteButton:
        return m_btnDelete;
    case postwise::ids::kForwardButton:
        return m_btnForward;
    case postwise::ids::kSendButton:
        return m_send;
    case postwise::ids::kSmileyButton:
        return m_smileyButton;
    case postwise::ids::kAddRecipient:
        return m_addRecipient;
    case postwise::ids::kDeleteRecipient:
        return m_deleteRecipient;
    case postwise::ids::kArrowDown:
        return m_arrowDown;
    case postwise::ids::kArrowUp:
        return m_arrowUp;
    default:
        return m_newMark;
    }
}

// Gives an empty rectangle when the control does not exist; paintEvent tests for that with isValid
// before using the bar's place.
QRect CPostwiseView::childRect(int id) const
{
    const QWidget* child = compat::ui::findControl(widget(), id);
    return child ? child->geometry() : QRect();
}

// Brings the controls to their first state. The skin constants come first because ApplyButtonSkins
// cuts backgrounds with them, and the text controls get their ids here, by which SetUpSplitter
// attaches them. SetUpSplitter therefore has to run afterwards.
void CPostwiseView::SetUpControls()
{
    static constexpr const char* kNames[]
        = {"AppSkinFuncBtn_X", "AppSkinFuncBtn_Y", "AppSkinFuncBtn_W", "AppSkinFuncBtn_H", "AppSkinFuncBtn_SEP"};
    for (std::size_t i = 0; i < m_skin.size(); ++i) {
        std::int32_t value = 0;
        // One missing constant ends the whole process at once, without destructors or exit
        // handlers, because no button could be placed without it. The log line is the only trace
        // it leaves.
        if (!ReadSkinConst(g_hSkinInstance, kNames[i], value)) {
            if (g_pDbgUI)
                g_pDbgUI->LogMsg(u"Postwise: a layout constant of the skin is missing\n");
            std::_Exit(1);
        }
        m_skin[i] = value;
    }
    {
        HBITMAP bar = LoadBitmap(g_hSkinInstance, u"PANEL_TOOLBAR_BMP");
        m_headerBand = BitmapImage(bar);
        DeleteObject(bar);
    }
    m_bottomBand = compat::ui::loadImage(14104);
    m_splitterStrip = compat::ui::loadImage(14160);

    CPostwiseDoc* doc = GetDocument();
    // Without a document the list opens in the dialogues mode.
    m_list.Initialize(doc ? doc->GetSortMode() : kModeDialogues);
    m_list.SetMsgWnd(this);

    m_smiley = new CSmileyDlg(widget());
    m_smiley->SetPickTarget(this);

    for (CxSkinButton* b : {&m_btnNew, &m_btnDelete, &m_btnForward, &m_send, &m_smileyButton, &m_addRecipient,
             &m_deleteRecipient, &m_arrowDown, &m_arrowUp, &m_newMark})
        b->SetWindowText(u"");
    UpdateNewIndicator();
    // Starting sizes until RecalcLayout runs. It keeps 63 by 23 and 16 by 16 for these buttons but
    // gives the new mark 16 by 12.
    m_addRecipient.MoveWindow(0, 0, 63, 23);
    m_deleteRecipient.MoveWindow(0, 0, 63, 23);
    m_arrowDown.MoveWindow(0, 0, 16, 16);
    m_arrowUp.MoveWindow(0, 0, 16, 16);
    m_newMark.MoveWindow(0, 0, 6, 10);

    CWnd* main = AfxGetMainWnd();
    const std::u16string module = compat::ui::loadString(14500);
    for (const PostwiseTip& tip : kPostwiseTips) {
        const std::u16string text = compat::ui::loadString(tip.text);
        CxSkinButton& b = button(UINT(tip.id));
        b.SetToolTipText(text.c_str());
        // The same text serves as tooltip and as status hint, the latter addressed to the main
        // window; with no main window the target handle is null.
        b.SetCommentText(text.c_str(), module.c_str(), modmsg::WM_STATUS_HINT, main ? main->GetSafeHwnd() : nullptr);
    }
    ApplyButtonSkins();

    const BYTE charset = static_cast<BYTE>(VXLibConfig::GetUICharset());
    m_modeLabel.SetText(u"");
    m_modeLabel.SetTransparent(FALSE);
    m_modeLabel.SetFontBold(TRUE);
    m_modeLabel.SetFontSize(10);
    m_modeLabel.SetFontName(u"Arial", charset);
    m_modeLabel.SetBkColor(kBodyColour);
    m_modeLabel.SetTextColor(0x303030);
    if (QLabel* label = m_modeLabel.control()) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setCursor(Qt::PointingHandCursor);
    }
    m_counter.SetText(u"160 / 1");
    m_counter.SetTransparent(TRUE);
    m_counter.SetFontBold(FALSE);
    m_counter.SetFontSize(10);
    m_counter.SetFontName(u"Arial", charset);
    m_counter.SetTextColor(kPostwiseGreyText);
    m_hint.SetText(compat::ui::loadString(14544).c_str());
    m_hint.SetTransparent(TRUE);
    m_hint.SetFontBold(FALSE);
    m_hint.SetFontSize(9);
    m_hint.SetFontName(u"Arial", charset);
    m_hint.SetTextColor(kPostwiseGreyText);
    UpdateSortLabel();
    m_photo.ShowContact(nullptr);

    // The three text controls take the places of their placeholders.
    const auto place = [this](QWidget* control, int placeholder, int id) {
        control->setGeometry(childRect(placeholder));
        // This id replaces the placeholder's as the name the splitter and later lookups use for
        // the control.
        compat::ui::setControlId(control, id);
        control->show();
    };
    place(m_recipients, postwise::ids::kRecipientPlace, kRecipientField);
    place(m_conversation, postwise::ids::kConversationPlace, kConversation);
    place(m_compose, postwise::ids::kComposePlace, kComposeEdit);
    m_conversation->SetFontFromWindow(9, this, charset);
    m_compose->SetFontFromWindow(9, this, charset);
    // The hint lies over the compose editor, 5 pixels below its top edge, so it has to be above it
    // in the stacking order to be seen.
    if (QWidget* hint = m_hint.widget())
        hint->raise();
    ToggleSortDirection();
}

// Runs from SetUpControls and once more at the first paint of the process, so it must stay
// repeatable. It needs m_skin to be filled.
void CPostwiseView::ApplyButtonSkins()
{
    // Magenta is the key colour of the three function buttons: where their pictures have it, the
    // background shows.
    for (CxSkinButton* b : {&m_btnNew, &m_btnDelete, &m_btnForward})
        b->SetTransparentBG(0xFF00FF);
    for (const PostwiseButtonSkin& skin : kPostwiseSkins) {
        CxSkinButton& b = button(UINT(skin.id));
        if (skin.fromSkin) {
            // The button gets the skin's instance and the ids, so there are no handles to release
            // on this path.
            b.SetSkin(g_hSkinInstance, skin.states[0], skin.states[1], skin.states[2], skin.states[3], 0, 0, 0, 0, 0,
                skin.captions[0], skin.captions[1], skin.captions[2], skin.captions[3], 0);
            continue;
        }
        std::array<HBITMAP, 4> pictures{};
        for (std::size_t i = 0; i < pictures.size(); ++i)
            pictures[i] = postwiseBitmap(skin.states[i]);
        b.SetSkinByHBITMAP(pictures[0], pictures[1], pictures[2], pictures[3]);
        // The handles made by postwiseBitmap belong to this loop and are released button by
        // button, otherwise every run would leak them.
        for (HBITMAP picture : pictures)
            DeleteObject(picture);
    }
    HBITMAP bar = LoadBitmap(g_hSkinInstance, u"PANEL_TOOLBAR_BMP");
    // The piece is cut at the buttons' own y, width and height, so the band seems to go on behind
    // them. All three take it from x 0, not from their own x.
    for (CxSkinButton* b : {&m_btnNew, &m_btnDelete, &m_btnForward})
        b->PrepareTransBtnBmp(bar, 0, m_skin[1], m_skin[2], m_skin[3]);
    DeleteObject(bar);
}

// Ties the controls to the bar by distance. The last argument is 1 for the controls whose width
// RecalcLayout varies and 0 for those of fixed width. Distances such as 10, 160 and 230 are
// repeated in RecalcLayout, so change them in both places.
void CPostwiseView::SetUpSplitter()
{
    m_splitter.BindWithControl(this, postwise::ids::kSplitterBar);
    m_splitter.AttachAsRightPane(postwise::ids::kContactPicture, 10, 0);
    m_splitter.AttachAsRightPane(kRecipientField, 150, 1);
    m_splitter.AttachAsRightPane(postwise::ids::kAddRecipient, 160, 0);
    m_splitter.AttachAsRightPane(postwise::ids::kDeleteRecipient, 230, 0);
    m_splitter.AttachAsRightPane(kConversation, 16, 1);
    m_splitter.AttachAsRightPane(kComposeEdit, 16, 1);
    m_splitter.AttachAsRightPane(postwise::ids::kHint, 21, 0);
    m_splitter.AttachAsLeftPane(postwise::ids::kMessageList, 0, 1);
    m_splitter.AttachAsLeftPane(postwise::ids::kArrowDown, 5, 0);
    m_splitter.AttachAsLeftPane(postwise::ids::kArrowUp, 5, 0);
    m_splitter.AttachAsLeftPane(postwise::ids::kModeLabel, 21, 1);
    m_splitter.SetMinWidth(120, 300);
    m_splitter.RecalcLayout();
    m_splitter.SetWndBkColor(kPostwiseLine);
}

void CPostwiseView::RecalcLayout()
{
    QWidget* bar = compat::ui::findControl(widget(), postwise::ids::kSplitterBar);
    if (!bar || !m_initialised)
        return;
    const QRect c = rect();
    // An unchanged rectangle ends the call, so moving the bar alone does not lay the form out
    // again here. m_lastLayout must be changed first if a new layout is to be forced at the same
    // size.
    if (c == m_lastLayout)
        return;
    m_lastLayout = c;
    const int x = m_skin[0], y = m_skin[1], w = m_skin[2], h = m_skin[3], sep = m_skin[4];
    // With x 10, w 60 and sep 5 the three buttons start at 10, 75 and 140.
    m_btnNew.MoveWindow(c.left() + x, y, w, h);
    m_btnDelete.MoveWindow(c.left() + x + w + sep, y, w, h);
    m_btnForward.MoveWindow(c.left() + x + 2 * (w + sep), y, w, h);
    // The bar keeps its x, which the splitter and the user decide; only its top and height follow
    // the form. The controls below are placed from this new geometry.
    bar->setGeometry(bar->x(), kHeaderHeight, 1, c.height() - kHeaderHeight);
    const QRect s = bar->geometry();
    const auto move = [](QWidget* control, int left, int top, int width, int height) {
        if (control)
            control->setGeometry(left, top, std::max(width, 0), std::max(height, 0));
    };
    m_newMark.MoveWindow(c.left() + 5, 62, 16, 12);
    // The label stops 32 pixels before the bar to leave room for the arrow. With the bar at 200 it
    // spans 21 to 168 and the arrow starts at 179.
    m_modeLabel.MoveWindow(c.left() + 21, 55, std::max(s.left() - c.left() - 53, 0), 24);
    m_arrowDown.MoveWindow(s.left() - 21, 60, 16, 16);
    m_arrowUp.MoveWindow(s.left() - 21, 60, 16, 16);
    // QRect::bottom() is the last pixel inside, hence the + 1 here and below: a form 600 high
    // gives a list of 520.
    m_list.MoveWindow(0, 80, s.left(), c.bottom() + 1 - 80);
    m_photo.MoveWindow(s.right() + 1 + 10, 62, 128, 128);
    m_photo.Present();
    // The left edge stays where the splitter put it, and only the width is stretched to the form's
    // right edge.
    move(m_recipients, m_recipients->x(), 77, c.right() + 1 - m_recipients->x(), 68);
    const int right = s.right() + 1 + 16;
    // In a form 600 high this ends at 464, paintEvent draws its line at 465, and the compose
    // editor runs from 466 to 555, where the bottom band begins. These numbers have to change
    // together.
    move(m_conversation, right, 196, c.right() + 1 - right, c.bottom() + 1 - 332);
    move(m_compose, right, c.bottom() + 1 - 134, c.right() + 1 - right, 89);
    if (QWidget* hint = m_hint.widget())
        hint->move(right, c.bottom() + 1 - 129);
    m_counter.MoveWindow(c.right() + 1 - 171, c.bottom() + 1 - 33, 60, 17);
    m_send.MoveWindow(c.right() + 1 - 51, c.bottom() + 1 - 36, 50, 25);
    m_smileyButton.MoveWindow(c.right() + 1 - 101, c.bottom() + 1 - 36, 50, 25);
    m_addRecipient.MoveWindow(s.right() + 1 + 160, 155, 63, 23);
    m_deleteRecipient.MoveWindow(s.right() + 1 + 230, 155, 63, 23);
    // The picker is placed in screen coordinates, so this must follow the move of the Smiley
    // button it is measured from.
    if (m_smiley && m_smileyButton.widget())
        m_smiley->move(m_smileyButton.widget()->mapToGlobal(QPoint(-175, -80)));
    m_addRecipient.Invalidate();
    m_deleteRecipient.Invalidate();
    update();
}

void CPostwiseView::resizeEvent(QResizeEvent* event)
{
    CFormView::resizeEvent(event);
    QWidget* bar = compat::ui::findControl(widget(), postwise::ids::kSplitterBar);
    // A form made narrower than the bar's position would lose the bar. With the bar at 450 and a
    // new width of 400 it goes back to 200, before RecalcLayout reads its geometry.
    if (bar && bar->width() > 0 && event->size().width() < bar->x()) {
        bar->move(200, bar->y());
        m_splitter.RecalcLayout();
    }
    // The host asks again at its next idle time; until then the form
    // follows its size at once.
    RecalcLayout();
    // The conversation is shown again once it has its new width.
    if (m_conversation)
        m_conversation->ShowDialogue();
}

void CPostwiseView::wheelEvent(QWheelEvent* event)
{
    // Accepting the event keeps Qt from passing the wheel on to the parent widgets.
    event->accept();
}

void CPostwiseView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect c = rect();
    if (!m_headerBand.isNull())
        painter.drawImage(QRect(0, 0, c.width(), kHeaderHeight), m_headerBand);
    painter.fillRect(
        QRect(0, kHeaderHeight, c.width(), c.height() - kHeaderHeight - kBottomHeight), colourOf(kBodyColour));
    const QRect s = childRect(postwise::ids::kSplitterBar);
    // The strip fills the 16 pixels between the bar and the left edge of the conversation.
    if (!m_splitterStrip.isNull() && s.isValid())
        painter.drawImage(QRect(s.right() + 1, kHeaderHeight, 16, s.height()), m_splitterStrip);
    if (!m_bottomBand.isNull())
        painter.drawImage(QRect(0, c.height() - kBottomHeight, c.width(), kBottomHeight), m_bottomBand);
    // The flag belongs to the process, not to the view, so a second view does not repeat this. It
    // is cleared first, so a paint caused by the new skins cannot start it again.
    if (g_postwiseFirstPaint) {
        g_postwiseFirstPaint = false;
        ApplyButtonSkins();
    }
    painter.setPen(colourOf(kPostwiseLine));
    // Each line lies just outside a control: 79 above the list at 80, 195 above the conversation
    // at 196. Moving those controls means moving the lines.
    painter.drawLine(0, 79, s.isValid() ? s.left() : 0, 79);
    painter.drawLine(0, 195, c.right(), 195);
    painter.drawLine(0, c.height() - 135, c.right(), c.height() - 135);
}
