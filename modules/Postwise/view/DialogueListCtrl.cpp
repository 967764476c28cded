/*
 * Fills, sorts and paints the list of dialogues and reports keys, size changes and double clicks
 * to the message window. A row holds no text of its own: Refill and RefreshRow store the address
 * of a DialogueGroup as item data, and DrawItem reads names, texts and marks from that group at
 * each paint. The groups must therefore stay at their addresses while rows refer to them, and
 * Refill has to run after they move. Initialize comes first, since it makes the column, the fonts
 * and the pictures. The mode and the sort order are shared state that CompareRows reads whenever
 * Resort runs.
 */
#include "modules/Postwise/view/DialogueListCtrl.h"

#include "compat/trellis/CFont.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Locale.h"
#include "compat/win/WinMessages.h"
#include "sdk/VXLibConfig.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidget>

#include <algorithm>
#include <numeric>

using namespace postwise;

namespace {

constexpr WPARAM kDialogueVkControl = 17;
constexpr WPARAM kDialogueVkDelete = 46;
constexpr WPARAM kDialogueVkA = 65;
// Light yellow, RGB(255, 255, 225), as a COLORREF (blue in the high byte).
constexpr COLORREF kNewRowColour = 0xE1FFFF;

// Chooses the title shown in a row. CompareRows chooses its own kinds for sorting, so a new mode
// has to be added in both.
int titleKindFor(int mode)
{
    switch (mode) {
    case kModeDialogues:
        return 3;
    case kModeTime:
        return kTitleParty;
    case kModeOutbox:
        return kTitleRecipient;
    case kModeInbox:
        return kTitleSender;
    default:
        return kTitleParty;
    }
}

// Folds the case of both sides and reduces the result to -1, 0 or 1, so CompareRows can simply
// negate it. "Anna" and "anna" give 0 and keep their present order.
int compareNoCase(const std::u16string& a, const std::u16string& b)
{
    const int order = compat::foldNoCase(a).compare(compat::foldNoCase(b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// A COLORREF has red in its low byte, so 0x0080FF becomes red 255, green 128, blue 0.
QColor dialogueColour(COLORREF colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

} // namespace

// Double clicks below the last row, which the tree does not report.
class DialogueListEvents : public QObject
{
public:
    // The viewport is the parent and deletes this filter. The tree is held by a QPointer, which
    // turns null if the tree goes first.
    DialogueListEvents(QWidget* viewport, DialogueListCtrl& list)
        : QObject(viewport)
        , m_list(list)
        , m_tree(list.control())
    { }

    // Swallows just the double click that hits no item; returning false lets the tree handle
    // everything else as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick && m_tree) {
            const auto* click = static_cast<QMouseEvent*>(event);
            if (!m_tree->itemAt(click->position().toPoint())) {
                m_list.OnEmptyDoubleClick();
                return true;
            }
        }
        return false;
    }

private:
    DialogueListCtrl& m_list;
    QPointer<QTreeWidget> m_tree;
};

BEGIN_MESSAGE_MAP(DialogueListCtrl, CiList)
ON_MESSAGE(WM_KEYDOWN, &DialogueListCtrl::OnKeyDownMsg)
ON_MESSAGE(WM_SIZE, &DialogueListCtrl::OnSizeMsg)
ON_MESSAGE(WM_LIST_COLUMN_CLICK, &DialogueListCtrl::OnColumnClickMsg)
END_MESSAGE_MAP()

DialogueListCtrl::DialogueListCtrl() = default;
DialogueListCtrl::~DialogueListCtrl() = default;

// Meant to run once, as each call would insert another column and install another event filter.
void DialogueListCtrl::Initialize(int mode)
{
    m_mode = mode;
    SetHeaderColor(0xEFEFEF, 0xE7E7E7, 0xE7E7E7);
    SetSortImage(14036, 14037);
    SetBorderVisible(false, true, false, false);
    SetCellBorderVisible(true, true);
    SetRowCellColor(0xFFFFFF, 0xFFFFFF);
    SetCellBorderColor(0xD3D3D3, 0xE1E1E1);
    InsertColumn(0, GetListModeName(mode).c_str(), LVCFMT_LEFT, 192);
    SetItemHeight(40);
    const int order[] = {0};
    InitColumn(order, 1);
    SetSelRowBkImage(14040);
    SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_unread = compat::ui::loadImage(14166);
    m_pending = compat::ui::loadImage(14167);
    m_failed = compat::ui::loadImage(14168);
    m_draft = compat::ui::loadImage(14175);
    m_noPhoto = compat::ui::loadImage(14174);
    LOGFONT description{};
    // A negative height asks for the character height in pixels, not the height of the whole cell.
    description.lfHeight = -15;
    description.lfWeight = 700;
    description.lfCharSet = static_cast<std::uint8_t>(VXLibConfig::GetUICharset());
    const std::u16string_view face = u"Arial";
    // Copies the letters without a terminator; the zero-initialised structure supplies it.
    std::copy(face.begin(), face.end(), description.lfFaceName);
    m_nameFont = CFont::toQFont(description);
    description.lfWeight = 500;
    m_textFont = CFont::toQFont(description);
    if (QTreeWidget* tree = control()) {
        // The single column stretches to the full width, so there is nothing to scroll sideways.
        tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tree->header()->setStretchLastSection(true);
        tree->viewport()->installEventFilter(new DialogueListEvents(tree->viewport(), *this));
    }
}

// Stores the text in lower case because Refill compares it with lowered titles. Null clears the
// search. The rows change only at the next Refill.
void DialogueListCtrl::SetSearchText(const char16_t* text)
{
    m_search = text ? QString::fromUtf16(text).toLower().toStdU16String() : std::u16string();
}

// Rebuilds the rows from the groups that have a visible message and match the search, if there is
// one. Without a dialogue store the present rows stay as they are.
void DialogueListCtrl::Refill()
{
    if (!m_dialogues)
        return;
    QTreeWidget* tree = control();
    // Painting is held back while rows are deleted and inserted, which avoids flicker; every path
    // from here must reach the matching call at the end.
    if (tree)
        tree->setUpdatesEnabled(false);
    DeleteAllItems();
    int row = 0;
    for (DialogueGroup& group : *m_dialogues) {
        if (!group.HasVisible())
            continue;
        if (!m_search.empty()) {
            const std::u16string title
                = QString::fromStdU16String(group.GetTitle(false, kTitleParty)).toLower().toStdU16String();
            // A match in either the title or the messages keeps the group: "ann" finds "Joanna" as
            // well as a text containing it.
            if (title.find(m_search) == std::u16string::npos && !group.ContainsText(m_search))
                continue;
        }
        const int index = InsertItem(row, u"");
        // A failed insert leaves row unchanged, so the next group takes that place and no gap
        // arises.
        if (index < 0)
            continue;
        SetItemData(index, reinterpret_cast<DWORD_PTR>(&group));
        ++row;
    }
    Resort();
    if (tree) {
        if (QTreeWidgetItem* header = tree->headerItem())
            header->setText(0, QString::fromStdU16String(GetListModeName(m_mode)));
        tree->setUpdatesEnabled(true);
    }
}

// Brings one group up to date without a full Refill, for example after a message was added to it.
void DialogueListCtrl::RefreshRow(DialogueGroup* group)
{
    if (!group || group->entries.empty())
        return;
    // In the Inbox and Outbox modes the group's first message decides whether it may get a row
    // here.
    if (m_mode == kModeInbox && !group->FirstIsReceived())
        return;
    if (m_mode == kModeOutbox && group->FirstIsReceived())
        return;
    // The texts are read from the group while painting, so a repaint is enough for an existing
    // row. It keeps its place until the next Resort.
    if (FindRow(group) >= 0) {
        if (QTreeWidget* tree = control())
            tree->viewport()->update();
        return;
    }
    const int index = InsertItem(GetItemCount(), u"");
    if (index < 0)
        return;
    SetItemData(index, reinterpret_cast<DWORD_PTR>(group));
    Resort();
}

// Returns a negative value when a belongs above b. The direction is applied once at the end, so
// every mode is written for ascending order.
int DialogueListCtrl::CompareRows(const DialogueGroup& a, const DialogueGroup& b) const
{
    int result = 0;
    switch (m_mode) {
    case kModeDialogues:
        result = compareNoCase(a.GetTitle(true, kTitleParty), b.GetTitle(true, kTitleParty));
        break;
    case kModeTime: {
        const LONG ta = a.GetFirstTime(), tb = b.GetFirstTime();
        result = ta < tb ? -1 : (ta > tb ? 1 : 0);
        break;
    }
    case kModeOutbox:
    case kModeInbox: {
        const bool ra = a.FirstIsReceived(), rb = b.FirstIsReceived();
        // Groups of different direction are parted before any name is compared. The final negation
        // swaps these two blocks as well when the order is descending.
        if (ra != rb) {
            // Outbox: received ones after; Inbox: received ones first.
            result = (m_mode == kModeOutbox) == ra ? 1 : -1;
        } else {
            const int kind = m_mode == kModeOutbox ? kTitleRecipient : kTitleSender;
            result = compareNoCase(a.GetTitle(true, kind), b.GetTitle(true, kind));
        }
        break;
    }
    default:
        break;
    }
    return m_nSortOrder == -1 ? -result : result;
}

void DialogueListCtrl::SortRows(bool ascending)
{
    m_nSortOrder = ascending ? 1 : -1;
    Resort();
}

// Sorts row numbers, not rows, and has them rearranged in one go. Rows with times 30, 10 and 20
// give the order 1, 2, 0 in ascending time mode. The stable sort keeps equal rows in their present
// sequence.
void DialogueListCtrl::Resort()
{
    const int count = GetItemCount();
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        const DialogueGroup* ga = GroupAt(a);
        const DialogueGroup* gb = GroupAt(b);
        if (!ga || !gb)
            return false;
        return CompareRows(*ga, *gb) < 0;
    });
    ArrangeItems(order);
}

DialogueGroup* DialogueListCtrl::GroupAt(int row) const
{
    // An index out of range gives null, so callers may pass -1 for no row.
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    return reinterpret_cast<DialogueGroup*>(GetItemData(row));
}

int DialogueListCtrl::FindRow(const DialogueGroup* group) const
{
    const int count = GetItemCount();
    for (int row = 0; row < count; ++row)
        if (GroupAt(row) == group)
            return row;
    return -1;
}

// Removes rows only; the groups and their messages are untouched. It goes from the last row up
// because a deletion shifts the rows below it: with 1 and 3 selected, 3 goes first and 1 keeps its
// number.
void DialogueListCtrl::DeleteSelectedRows()
{
    for (int row = GetItemCount() - 1; row >= 0; --row)
        if (GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)
            DeleteItem(row);
    if (GetItemCount() == 0)
        postToMsgWnd(kEmptied);
}

bool DialogueListCtrl::SelectionHasPhoneMessage() const
{
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) {
        const DialogueGroup* group = GroupAt(row);
        if (!group)
            continue;
        // A handle of 0xFFFFFFFF marks a message without a counterpart on the phone. Hidden
        // messages do not count.
        for (const MessageEntry& e : group->entries)
            if (e.IsVisible() && e.GetHandle() != 0xFFFFFFFF)
                return true;
    }
    return false;
}

// Counts messages, not rows: two selected rows with 3 and 4 visible messages give 7.
int DialogueListCtrl::GetSelectedVisibleCount() const
{
    int count = 0;
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED))
        if (const DialogueGroup* group = GroupAt(row))
            count += group->GetVisibleCount();
    return count;
}

// Gathers what DrawItem paints. The marks describe the latest visible message alone; without one,
// all fields stay empty.
DialogueListCtrl::RowTexts DialogueListCtrl::GetRowTexts(int row) const
{
    RowTexts texts;
    const DialogueGroup* group = GroupAt(row);
    const MessageEntry* e = group ? group->GetLatestVisible() : nullptr;
    if (!e)
        return texts;
    texts.text = group->GetText();
    texts.name = group->GetTitle(true, titleKindFor(m_mode));
    texts.time = group->GetTimeText();
    texts.picturePath = group->GetPicturePath();
    const std::uint32_t flags = e->GetListFlags();
    texts.unread = e->IsReceived() && !e->HasRead();
    texts.pending = (flags & kSendPending) != 0;
    // A failed message is also pending, since kHold counts only together with kSendPending.
    texts.failed = (flags & kSendPending) && (flags & kHold);
    texts.draft = (flags & kDraft) != 0;
    texts.isNew = (flags & kNew) != 0;
    return texts;
}

void DialogueListCtrl::DrawItem(CiListDrawItem& item)
{
    const RowTexts texts = GetRowTexts(item.itemID);
    const COLORREF even = m_crRowEven, odd = m_crRowOdd;
    // The base class paints the background from these two members. Both are set because the row
    // may be even or odd, and both are restored after the call, or the rows painted next would be
    // yellow too.
    if (texts.isNew)
        m_crRowEven = m_crRowOdd = kNewRowColour;
    CiList::DrawItem(item);
    m_crRowEven = even;
    m_crRowOdd = odd;

    QPainter& p = *item.painter;
    p.save();
    const QRect r = item.rcItem;
    // In a row 40 high, the name and time take the upper 20 pixels and the text the lower 20.
    const int half = r.height() / 2;
    const auto line
        = [&p](const QRect& box, const QFont& font, COLORREF colour, const std::u16string& text, Qt::Alignment align) {
              p.setFont(font);
              p.setPen(dialogueColour(colour));
              // One line: breaks in the text show as spaces.
              const QString flat = QString::fromStdU16String(text).simplified();
              p.drawText(box, int(align | Qt::AlignVCenter | Qt::TextSingleLine),
                  p.fontMetrics().elidedText(flat, Qt::ElideRight, box.width()));
          };
    line(QRect(QPoint(r.left() + 40, r.top()), QPoint(r.right() - 108, r.top() + half - 1)), m_nameFont, 0x404040,
        texts.name, Qt::AlignLeft);
    line(QRect(QPoint(r.left() + 40, r.top() + half), QPoint(r.right() - 26, r.bottom())), m_textFont, 0x303030,
        texts.text, Qt::AlignLeft);
    line(QRect(QPoint(r.right() - 110, r.top()), QPoint(r.right() - 12, r.top() + half - 1)), m_textFont, 0x303030,
        texts.time, Qt::AlignRight);
    QImage photo;
    if (!texts.picturePath.empty())
        photo.load(QString::fromStdU16String(texts.picturePath));
    // Covers a missing path as well as a file that cannot be loaded.
    if (photo.isNull())
        photo = m_noPhoto;
    if (!photo.isNull())
        p.drawImage(QRect(r.left() + 1, r.top() + 1, 36, 36), photo);
    const QRect mark(r.right() - 26, r.top() + half + 1, 16, 12);
    // All marks share one rectangle, so the last one drawn wins: failed covers pending, and unread
    // covers the others.
    for (const auto& [shown, picture] : {std::pair{texts.draft, &m_draft}, std::pair{texts.pending, &m_pending},
             std::pair{texts.failed, &m_failed}, std::pair{texts.unread, &m_unread}})
        if (shown && !picture->isNull())
            p.drawImage(mark, *picture);
    p.restore();
}

void DialogueListCtrl::SelectAll()
{
    if (QTreeWidget* tree = control())
        tree->selectAll();
}

// Posting lets the list finish the current key, size or delete handling before the window reacts,
// perhaps by changing the rows.
void DialogueListCtrl::postToMsgWnd(UINT message)
{
    if (CWnd* window = GetMsgWnd())
        window->PostMessage(message, 0, 0);
}

void DialogueListCtrl::OnEmptyDoubleClick()
{
    // Row -1 tells the receiver that no dialogue was hit.
    notifyMsgWnd(WM_LIST_DBLCLK, -1, QPoint());
}

LRESULT DialogueListCtrl::OnKeyDownMsg(WPARAM key, LPARAM lParam)
{
    // The mark lasts for one following key. Ctrl then A selects everything, while Ctrl, B, A does
    // not, because B clears it.
    if (key == kDialogueVkControl) {
        m_ctrlMark = true;
    } else {
        if (key == kDialogueVkDelete)
            postToMsgWnd(kDeleteKey);
        else if (key == kDialogueVkA && m_ctrlMark)
            SelectAll();
        m_ctrlMark = false;
    }
    return CiList::OnKeyDown(key, lParam);
}

LRESULT DialogueListCtrl::OnSizeMsg(WPARAM, LPARAM)
{
    postToMsgWnd(kSized);
    return 0;
}

LRESULT DialogueListCtrl::OnColumnClickMsg(WPARAM column, LPARAM lParam)
{
    // The base class goes first because the click may change the sort order that Resort reads.
    const LRESULT result = OnColumnClick(column, lParam);
    Resort();
    return result;
}
