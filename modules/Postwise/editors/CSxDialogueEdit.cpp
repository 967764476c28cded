/*
 * Writes a dialogue as a transcript at the widget's text cursor. SetDialogue stores a copy of the
 * entries without drawing; ShowDialogue then clears the text, orders the visible entries and
 * passes them one by one to AppendMessage, which leaves the cursor behind what it wrote for the
 * next one. InitDisplay comes first, as it loads the status pictures and makes the view read-only.
 */
#include "modules/Postwise/editors/CSxDialogueEdit.h"

#include "compat/trellis/BCMenu.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/UiStrings.h"
#include "postwise_ids.h"
#include "sdk/VXLibConfig.h"

#include <QContextMenuEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <vector>

namespace postwise {

namespace {

// Passed explicitly with each insertion, because text inserted without a format would take on the
// bold of the name before it.
QTextCharFormat normalFormat()
{
    QTextCharFormat format;
    format.setFontPointSize(10);
    format.setFontWeight(QFont::Normal);
    format.setForeground(QColor(48, 48, 48));
    return format;
}

QTextCharFormat nameFormat()
{
    QTextCharFormat format;
    format.setFontPointSize(10.5);
    format.setFontWeight(QFont::Bold);
    format.setForeground(QColor(64, 64, 64));
    return format;
}

} // namespace

CSxDialogueEdit::CSxDialogueEdit(QWidget* parent)
    : CSxRichEdit(parent)
{ }

void CSxDialogueEdit::InitDisplay()
{
    QTextCharFormat base = normalFormat();
    setCurrentCharFormat(base);
    document()->setUndoRedoEnabled(false);
    clear();
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setStyleSheet(QStringLiteral("QTextEdit { background: #F2F2F2; }"));
    SetCaretShown(false);
    m_pending = compat::ui::loadImage(14167);
    m_failed = compat::ui::loadImage(14168);
    m_draft = compat::ui::loadImage(14175);
    document()->setDocumentMargin(5);
}

// The entries are copied, so later changes to the group show only after another call. The key is
// just kept for GetDialogue and never dereferenced here.
void CSxDialogueEdit::SetDialogue(const DialogueGroup& group, const void* key)
{
    m_entries.assign(group.entries.begin(), group.entries.end());
    m_key = key;
}

// With clearList false the entries and key survive, and ShowDialogue can draw them again.
void CSxDialogueEdit::ClearDisplay(bool clearList)
{
    clear();
    if (clearList) {
        m_entries.clear();
        m_key = nullptr;
    }
}

// The order of the tests decides: pending with hold is failed, pending alone is pending even if
// the draft flag is set too, and hold without pending gives no status of its own.
CSxDialogueEdit::StatusPicture CSxDialogueEdit::StatusOf(std::uint32_t flags)
{
    if ((flags & kSendPending) && (flags & kHold))
        return kStatusFailed;
    if (flags & kSendPending)
        return kStatusPending;
    if (flags & kDraft)
        return kStatusDraft;
    return kStatusNone;
}

void CSxDialogueEdit::ShowDialogue()
{
    clear();
    // Pointers into m_entries spare copying the messages; they hold as long as the list is not
    // changed before the loop below ends.
    std::vector<const MessageEntry*> work;
    for (const MessageEntry& e : m_entries)
        if (e.IsVisible())
            work.push_back(&e);
    // Oldest first; of equal times the one later in the dialogue goes first.
    std::stable_sort(work.begin(), work.end(),
        [](const MessageEntry* a, const MessageEntry* b) { return a->GetTimeT() < b->GetTimeT(); });
    // Each run of equal times is turned round. A at 5 and B and C at 7, in that list order, come
    // out as A, C, B. This relies on the stable sort having kept B before C.
    for (auto from = work.begin(); from != work.end();) {
        auto to = std::find_if(
            from, work.end(), [&](const MessageEntry* e) { return e->GetTimeT() != (*from)->GetTimeT(); });
        std::reverse(from, to);
        from = to;
    }
    // AppendMessage writes at the widget's cursor, so that has to stand at the end before the
    // first message.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    for (const MessageEntry* e : work)
        AppendMessage(*e);
    // Towards the end: the last lines in sight.
    if (QScrollBar* bar = verticalScrollBar())
        bar->setValue(bar->maximum());
}

// Works on a copy of the widget's cursor, which must be handed back at the end or the next message
// would not follow this one.
void CSxDialogueEdit::AppendMessage(const MessageEntry& entry)
{
    QTextCursor cursor = textCursor();
    const std::u16string sender
        = entry.IsReceived() ? entry.GetPartyText() : compat::ui::loadString(postwise::ids::kStringMe);
    cursor.insertText(QString::fromStdU16String(sender), nameFormat());
    ME_CAL_DATE time;
    entry.GetTime(&time);
    cursor.insertText(
        QStringLiteral("  (%1) :  ").arg(QString::fromStdU16String(FormatMessageTime(time, 1))), normalFormat());
    const StatusPicture status = StatusOf(entry.GetListFlags());
    if (status != kStatusNone) {
        const QImage& picture = status == kStatusFailed ? m_failed : status == kStatusPending ? m_pending : m_draft;
        const unsigned text = status == kStatusFailed ? postwise::ids::kFailedText
            : status == kStatusPending                ? postwise::ids::kPendingText
                                                      : postwise::ids::kDraftText;
        // InsertBitmap inserts at the widget's own cursor, so the local one is handed over before
        // the call and fetched again after it, to continue behind the picture.
        setTextCursor(cursor);
        // Without its picture the block still says what happened.
        InsertBitmap(picture, status);
        cursor = textCursor();
        cursor.insertText(
            QStringLiteral(" ( %1 )").arg(QString::fromStdU16String(compat::ui::loadString(text))), normalFormat());
    }
    cursor.insertText(QStringLiteral("\n"), normalFormat());
    cursor.insertText(QString::fromStdU16String(entry.FullText()), normalFormat());
    cursor.insertText(QStringLiteral("\n\n"), normalFormat());
    setTextCursor(cursor);
}

// Copy is greyed without a selection. A dismissed menu returns 0, which matches no command.
void CSxDialogueEdit::ShowContentMenu(const QPoint& at)
{
    BCMenu menu;
    if (!menu.LoadMenu(postwise::ids::kContentMenu))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    if (!textCursor().hasSelection())
        popup->EnableMenuItem(postwise::ids::kCopy, MF_BYCOMMAND | MF_GRAYED);
    const UINT chosen
        = UINT(popup->TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x(), at.y(), CWnd::ensureFor(this)));
    if (chosen == postwise::ids::kCopy)
        copy();
    menu.DestroyMenu();
}

void CSxDialogueEdit::contextMenuEvent(QContextMenuEvent* event)
{
    ShowContentMenu(event->globalPos());
}

} // namespace postwise
