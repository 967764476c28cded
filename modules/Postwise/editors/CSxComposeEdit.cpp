/*
 * Turns what the user types into message content, segment figures and a recipient list. In the
 * compose editor a text change runs OnContentChanged, which rebuilds m_message from the plain
 * text, has it counted, takes back an edit past the limit and reports to the owner; code that
 * replaces the text itself blocks signals to stay out of this path. In the recipient field
 * m_entries is the truth and the text only its picture: changes go to the list first, then Render
 * writes the line again and notes where each entry lies. Clicks and selections are mapped back to
 * entries through those positions.
 */
#include "modules/Postwise/editors/CSxComposeEdit.h"

#include "compat/commonry/Commonry.h"
#include "compat/trellis/BCMenu.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/UiStrings.h"
#include "modules/Postwise/PostwiseMessages.h"
#include "postwise_ids.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextDocument>

namespace postwise {

namespace {

constexpr int kSegmentLimitIndex = 5;

} // namespace

// Changes made by typing, pasting, undo or InsertEmoticon all arrive through textChanged, so the
// commands need no counting of their own.
CSxComposeEdit::CSxComposeEdit(QWidget* parent)
    : CSxRichEdit(parent)
{
    QObject::connect(this, &QTextEdit::textChanged, this, [this] { OnContentChanged(); });
}

// Signals are blocked throughout, so neither the clearing nor the font change reaches
// OnContentChanged: m_message keeps its content and the owner gets no figures. ClearEditor is the
// call that resets both.
void CSxComposeEdit::ResetEditor()
{
    const QSignalBlocker quiet(this);
    clear();
    document()->clearUndoRedoStacks();
    setStyleSheet(QStringLiteral("QTextEdit { background: rgb(239, 239, 239); color: rgb(48, 48, 48); }"));
    QFont font = document()->defaultFont();
    font.setPointSize(10);
    font.setBold(false);
    document()->setDefaultFont(font);
}

void CSxComposeEdit::RunCommand(int id)
{
    switch (id) {
    case postwise::ids::kUndo:
        undo();
        break;
    case postwise::ids::kCut:
        cut();
        break;
    case postwise::ids::kCopy:
        copy();
        break;
    case postwise::ids::kPaste:
        // Plain text only: insertFromMimeData takes the text of the source.
        paste();
        break;
    case postwise::ids::kDelete:
        textCursor().removeSelectedText();
        break;
    case postwise::ids::kSelectAll:
        selectAll();
        break;
    default:
        break;
    }
}

// TPM_RETURNCMD makes the menu hand back the chosen id instead of posting a command; 0 means it
// was dismissed. The popup belongs to the menu, so the menu is destroyed only after tracking, and
// before the command runs.
void CSxComposeEdit::ShowEditMenu(const QPoint& at)
{
    BCMenu menu;
    if (!menu.LoadMenu(postwise::ids::kEditMenu))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    const bool empty = document()->isEmpty();
    const auto grey = [popup](int id) { popup->EnableMenuItem(UINT(id), MF_BYCOMMAND | MF_GRAYED); };
    if (!textCursor().hasSelection() || empty) {
        grey(postwise::ids::kCopy);
        grey(postwise::ids::kDelete);
        grey(postwise::ids::kCut);
    }
    if (!document()->isUndoAvailable())
        grey(postwise::ids::kUndo);
    if (!canPaste())
        grey(postwise::ids::kPaste);
    if (empty)
        grey(postwise::ids::kSelectAll);
    const int chosen = popup->TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x(), at.y(), CWnd::ensureFor(this));
    menu.DestroyMenu();
    if (chosen)
        RunCommand(chosen);
}

void CSxComposeEdit::contextMenuEvent(QContextMenuEvent* event)
{
    ShowEditMenu(event->globalPos());
}

// Read from the capability record at each call, so a changed record counts from the next edit on.
// OnContentChanged takes zero or less as no limit.
int CSxComposeEdit::MaxSegments()
{
    return int(g_cap.nLimits[kSegmentLimitIndex]);
}

void CSxComposeEdit::InsertEmoticon(const std::u16string& code)
{
    if (code.empty())
        return;
    QTextCursor cursor = textCursor();
    // The edit block joins the replacing of a selection and the insertion into one undo step,
    // which also lets OnContentChanged take the code back whole when it exceeds the limit.
    cursor.beginEditBlock();
    cursor.insertText(QString::fromStdU16String(code));
    cursor.endEditBlock();
    setTextCursor(cursor);
}

// With the signal blocked OnContentChanged does not run, so the empty state is reported here with
// fixed figures: 1 segment of 160, none used, encoding -1.
void CSxComposeEdit::ClearEditor()
{
    {
        const QSignalBlocker quiet(this);
        clear();
    }
    m_message.Reset();
    if (m_owner)
        m_owner->OnComposeStats(false, 1, 160, 0, -1);
}

// The content is built anew from the whole text each time, so nothing of an earlier edit lingers
// in m_message. Line ends are brought to a single "\n" first, since each character counts towards
// the segments.
void CSxComposeEdit::BuildContent()
{
    m_message.Reset();
    const std::u16string text = toPlainText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toStdU16String();
    CSmText part(text.c_str());
    part.SetPosition(0);
    m_message.GetContent().AddItem(&part, true, false);
}

// Without an owner nothing happens, and m_message is not rebuilt either. With a limit of 3, an
// edit that brings the count to 4 shows the message, is undone and counted again, so the owner
// hears only the figures after the undo.
void CSxComposeEdit::OnContentChanged()
{
    if (!m_owner || m_undoing)
        return;
    bool enhanced = false;
    int segments = 0, perSegment = 0, used = 0;
    ME_SMS_ENCODE encoding = SMS_ENCODE_7BIT;
    BuildContent();
    m_message.CalcSmUsedCount(&enhanced, &segments, &perSegment, &used, &encoding);
    const int limit = MaxSegments();
    if (limit > 0 && segments > limit) {
        const std::u16string text
            = compat::ui::formatInts(compat::ui::loadString(postwise::ids::kMaximumMessages), {limit});
        ShowPostwiseMessage(text, postwise::ids::kMaximumMessages, MB_OK);
        // undo() changes the text and so enters this method again through textChanged; the flag
        // turns that inner call away, leaving the recount and the one report to the outer call.
        m_undoing = true;
        undo();
        m_undoing = false;
        BuildContent();
        m_message.CalcSmUsedCount(&enhanced, &segments, &perSegment, &used, &encoding);
    }
    m_owner->OnComposeStats(enhanced, segments, perSegment, used, int(encoding));
}

void CSxComposeEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_owner)
        m_owner->OnComposeClick();
    CSxRichEdit::mouseReleaseEvent(event);
}

CSxRecipientEdit::CSxRecipientEdit(QWidget* parent)
    : CSxRichEdit(parent)
{ }

// The caret is hidden last because SetCaretShown replaces the interaction flags; mouse selection
// remains, which picking recipients depends on.
void CSxRecipientEdit::InitField()
{
    clear();
    document()->clearUndoRedoStacks();
    setReadOnly(true);
    setStyleSheet(QStringLiteral("QTextEdit { background: rgb(239, 239, 239); }"));
    QFont font(QStringLiteral("Arial"), 11);
    document()->setDefaultFont(font);
    SetCaretShown(false);
}

// Positions count characters, end lies just past the run, and the ";" belongs to no entry. Two
// entries of 5 characters each get 0 to 5 and 6 to 11. Any change to m_entries must be followed by
// this call, or the stored positions no longer fit the text.
void CSxRecipientEdit::Render()
{
    clear();
    QTextCharFormat run;
    run.setFontWeight(QFont::Bold);
    run.setFontPointSize(11);
    run.setForeground(QColor(64, 64, 64));
    QTextCursor cursor(document());
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        const QString text = QStringLiteral("%1 <%2>").arg(
            QString::fromStdU16String(it->item.name), QString::fromUtf16(it->item.field.GetInfoString()));
        it->start = cursor.position();
        cursor.insertText(text, run);
        it->end = cursor.position();
        if (std::next(it) != m_entries.end())
            cursor.insertText(QStringLiteral(";"));
    }
    // An undo would bring back text that no longer matches m_entries.
    document()->clearUndoRedoStacks();
}

void CSxRecipientEdit::ClearRecipients()
{
    m_entries.clear();
    Render();
}

// The -1 positions are placeholders until Render sets the real ones. Duplicates are not filtered
// out.
void CSxRecipientEdit::AddRecipient(const RecipientItem& item)
{
    m_entries.push_back({item, -1, -1});
    Render();
}

void CSxRecipientEdit::AddRecipientNumber(const std::u16string& number, const std::u16string& name)
{
    RecipientItem item;
    item.name = name;
    item.field.Set(CINFO_TYPE(0x0B03), number.c_str(), nullptr, 0);
    AddRecipient(item);
}

// Renders once after the whole batch rather than once per recipient.
void CSxRecipientEdit::AddRecipients(const std::vector<RecipientItem>& items)
{
    for (const RecipientItem& item : items)
        m_entries.push_back({item, -1, -1});
    Render();
}

// Touched includes both borders: with entries at 0 to 5 and 6 to 11, selecting just the ";" (5 to
// 6) removes both, while 2 to 5 removes the first only.
void CSxRecipientEdit::RemoveSelectedRecipients()
{
    const QTextCursor cursor = textCursor();
    const int from = cursor.selectionStart(), to = cursor.selectionEnd();
    if (from == to)
        return;
    m_entries.remove_if([&](const Entry& e) { return Touched(e, from, to); });
    Render();
}

std::vector<RecipientItem> CSxRecipientEdit::GetRecipients() const
{
    std::vector<RecipientItem> out;
    for (const Entry& e : m_entries)
        out.push_back(e.item);
    return out;
}

bool CSxRecipientEdit::HasSelectedRecipient() const
{
    return !m_entries.empty() && textCursor().hasSelection();
}

// Of several touched entries the first in list order is given. A null out merely asks whether
// there is one.
bool CSxRecipientEdit::GetSelectedRecipient(RecipientItem* out) const
{
    const QTextCursor cursor = textCursor();
    const int from = cursor.selectionStart(), to = cursor.selectionEnd();
    if (from == to)
        return false;
    for (const Entry& e : m_entries) {
        if (Touched(e, from, to)) {
            if (out)
                *out = e.item;
            return true;
        }
    }
    return false;
}

// A plain click is enough: at 8, with entries at 0 to 5 and 6 to 11, it selects 6 to 11. Entries
// are tested against the original range, not the growing one, so widening cannot spread on to
// neighbours. If no entry is touched the selection stays as it was and the result is still true.
bool CSxRecipientEdit::WidenSelection()
{
    QTextCursor cursor = textCursor();
    const int from = cursor.selectionStart(), to = cursor.selectionEnd();
    if (from == 0 && to == 0)
        return false;
    int start = from, end = to;
    for (const Entry& e : m_entries) {
        if (Touched(e, from, to)) {
            start = std::min(start, e.start);
            end = std::max(end, e.end);
        }
    }
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    return true;
}

// The base class settles the selection on release, so widening has to come after it.
void CSxRecipientEdit::mouseReleaseEvent(QMouseEvent* event)
{
    CSxRichEdit::mouseReleaseEvent(event);
    WidenSelection();
}

} // namespace postwise
