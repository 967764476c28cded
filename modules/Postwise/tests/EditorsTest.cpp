// The compose editor, the recipient field and the rich-text base: pictures
// with values, one-step undo, plain-text paste, segment limits, the
// rendering of recipients and the selection of whole recipients.
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/ui/CMenu.h"
#include "modules/Postwise/editors/CSxComposeEdit.h"
#include "postwise_ids.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <map>
#include <tuple>

using namespace postwise;
using verdigo::test::FakeMessageBox;

namespace {

// Drives the compose editor, the recipient field and the rich-text base as widgets and compares
// text, pictures, selections and menus with what is expected. This recorder is given to a compose
// editor as its owner and keeps the latest segment figures, which the tests read after an edit.
// The segment limit comes from phone capabilities shared by the tests, so the test that changes it
// sets it back to 0. Text is checked in two places: in the widget and in the message built from
// it.
struct Stats : IComposeOwner
{
    void OnComposeStats(bool enhanced, int segments, int perSegment, int usedInLast, int encoding) override
    {
        // The position in the tuple matters to the tests: index 1 is the number of segments and
        // index 3 the characters used in the last one.
        last = {enhanced, segments, perSegment, usedInLast, encoding};
        ++reports;
    }
    std::tuple<bool, int, int, int, int> last{};
    int reports = 0;
};

// The value outlives the test that sets it, since it is written into the shared state and not into
// an editor.
void setSegmentLimit(std::uint32_t limit)
{
    commonry::state().cap.update([limit](ME_CAPABILITY& cap) { cap.nLimits[5] = limit; });
}

// Reads the text from the message the editor builds, not from the widget, so an emoticon shows up
// here as the characters of its code.
std::u16string contentText(const CSxComposeEdit& edit)
{
    CSmText text;
    edit.GetMessage().GetContent().GetFullText(&text);
    return text.GetText();
}

} // namespace

TEST(ComposeEdit, ClearReportsOneEmptySegmentAndTextKeepsPlainLineEnds)
{
    Stats stats;
    CSxComposeEdit edit;
    edit.ResetEditor();
    edit.SetOwner(&stats);
    edit.ClearEditor();
    EXPECT_EQ(stats.last, std::make_tuple(false, 1, 160, 0, -1));

    edit.setPlainText(QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(contentText(edit), u"one\ntwo");
    EXPECT_EQ(std::get<1>(stats.last), 1);
    EXPECT_EQ(edit.GetMessage().GetContent().GetItemCount(), 1);
}

TEST(ComposeEdit, AnEmoticonIsTextAndOneUndoTakesItOut)
{
    Stats stats;
    CSxComposeEdit edit;
    edit.SetOwner(&stats);
    edit.setPlainText(QStringLiteral("Hi "));
    // setPlainText leaves the cursor at the start, and the emoticon would land before "Hi ".
    edit.moveCursor(QTextCursor::End);
    for (const Emoticon& row : EmoticonTable()) {
        SCOPED_TRACE(row.index);
        edit.InsertEmoticon(EmoticonCode(row.index));
        EXPECT_EQ(contentText(edit), u"Hi " + std::u16string(row.code));
        // One editor serves the whole table, so an undo that left part of a code behind would also
        // spoil the next row.
        edit.undo();
        EXPECT_EQ(contentText(edit), u"Hi ");
    }
    EXPECT_EQ(EmoticonTable().size(), 14u);
    EXPECT_EQ(EmoticonCode(10), u":-\\");
    EXPECT_EQ(EmoticonCode(14), u"");
}

TEST(ComposeEdit, PasteTakesPlainTextOnly)
{
    CSxComposeEdit edit;
    QMimeData data;
    // The data offers markup and plain text together; the editor has to take the second, or the
    // bold run and the picture would come in.
    data.setHtml(QStringLiteral("<b>bold</b> <img src=\"x.png\"> <script>x</script>"));
    data.setText(QStringLiteral("bold text"));
    edit.insertFromMimeData(&data);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("bold text"));
    EXPECT_FALSE(edit.toHtml().contains(QStringLiteral("<b>")));
    EXPECT_TRUE(edit.Pictures().empty());
}

TEST(ComposeEdit, SegmentLimitsUndoTheEditThatGoesPast)
{
    struct Case
    {
        const char* name;
        std::uint32_t limit;
        QString before;
        QString added;
        int segments; // after the edit (and its undo)
        bool box;
    };
    // A segment holds 160 characters of the seven-bit alphabet or 70 sixteen-bit ones, and U+4E2D
    // is not in the seven-bit alphabet. So 160 + 1 or 70 + 1 characters need a second segment;
    // with a limit of 1 the edit is undone and the count is 1 again.
    const QString a160(160, u'a');
    const QString u70(70, QChar(0x4E2D));
    const std::vector<Case> cases = {
        {"160 seven-bit characters fit one segment", 1, QString(), a160, 1, false},
        {"one more needs a second the phone refuses", 1, a160, QStringLiteral("b"), 1, true},
        {"two segments allowed", 2, a160, QStringLiteral("b"), 2, false},
        {"70 wide characters fit one segment", 1, QString(), u70, 1, false},
        {"a 71st wide character is refused", 1, u70, QString(QChar(0x4E2D)), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSegmentLimit(c.limit);
        // The box is answered from this queue: one IDOK where a refusal is expected, none where no
        // box may appear.
        FakeMessageBox boxes(c.box ? std::deque<int>{IDOK} : std::deque<int>{});
        // Declared before the editor so that it is destroyed after it; the editor is given its
        // address.
        Stats stats;
        CSxComposeEdit edit;
        edit.setPlainText(c.before);
        edit.SetOwner(&stats);
        edit.moveCursor(QTextCursor::End);
        edit.insertPlainText(c.added);
        EXPECT_EQ(std::get<1>(stats.last), c.segments);
        EXPECT_EQ(edit.toPlainText(), c.box ? c.before : c.before + c.added);
        ASSERT_EQ(boxes.shown.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(boxes.shown.front().text,
                QStringLiteral("Maximum %1 message(s) available.").arg(c.limit).toStdU16String());
        }
    }
    setSegmentLimit(0);
}

TEST(RichEdit, PicturesCarryTheirValueAndGoInOneUndo)
{
    CSxRichEdit edit;
    edit.setPlainText(QStringLiteral("ab"));
    QTextCursor cursor = edit.textCursor();
    // Between "a" and "b": the first picture takes position 1 and the second, inserted behind it,
    // position 2.
    cursor.setPosition(1);
    edit.setTextCursor(cursor);
    QImage image(12, 12, QImage::Format_RGB32);
    image.fill(Qt::red);
    // A null image is refused and leaves no picture behind, so value 7 turns up nowhere below.
    EXPECT_FALSE(edit.InsertBitmap(QImage(), 7));
    ASSERT_TRUE(edit.InsertBitmap(image, 42));
    ASSERT_TRUE(edit.InsertBitmap(image, 43));
    EXPECT_EQ(edit.Pictures(), (std::vector<std::pair<int, std::intptr_t>>{{1, 42}, {2, 43}}));
    // Each inserted picture is an undo step of its own, so the last one goes first.
    edit.undo();
    EXPECT_EQ(edit.Pictures(), (std::vector<std::pair<int, std::intptr_t>>{{1, 42}}));
    edit.undo();
    EXPECT_TRUE(edit.Pictures().empty());
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("ab"));
}

TEST(RecipientField, RendersAndSelectsWholeRecipients)
{
    CSxRecipientEdit field;
    field.InitField();
    EXPECT_TRUE(field.isReadOnly());
    field.AddRecipientNumber(u"+447700900001", u"Ada Lovelace");
    // A phone field keeps the valid phone characters only.
    field.AddRecipientNumber(u"0161 496 0222", u"Bob <admin>");
    // A recipient without a number still counts and is written with empty angle brackets.
    RecipientItem empty;
    empty.name = u"Nobody";
    field.AddRecipient(empty);
    EXPECT_EQ(field.toPlainText().toStdString(), "Ada Lovelace <+447700900001>;Bob <admin> <01614960222>;Nobody <>");
    EXPECT_EQ(field.GetRecipientCount(), 3);

    const auto& entries = field.entries();
    const auto second = std::next(entries.begin());
    struct Case
    {
        const char* name;
        int from, to;
        int start, end;
    };
    // Start and end are taken from the entries before any selection is made. A bare caret in the
    // second recipient selects all of it, and a range that only touches two recipients grows to
    // both.
    const std::vector<Case> cases = {
        {"a click inside the second", second->start + 3, second->start + 3, second->start, second->end},
        {"the end of the first to the start of the second", entries.front().end - 2, second->start + 1,
            entries.front().start, second->end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextCursor cursor = field.textCursor();
        cursor.setPosition(c.from);
        cursor.setPosition(c.to, QTextCursor::KeepAnchor);
        field.setTextCursor(cursor);
        EXPECT_TRUE(field.WidenSelection());
        EXPECT_EQ(field.textCursor().selectionStart(), c.start);
        EXPECT_EQ(field.textCursor().selectionEnd(), c.end);
    }
    // The last case's selection, the first two recipients, is still in place: the first of them is
    // returned, and removing takes both, which leaves one of three.
    RecipientItem picked;
    ASSERT_TRUE(field.GetSelectedRecipient(&picked));
    EXPECT_EQ(picked.name, u"Ada Lovelace");
    field.RemoveSelectedRecipients();
    ASSERT_EQ(field.GetRecipientCount(), 1);
    EXPECT_EQ(field.GetRecipients().front().name, u"Nobody");

    // Nothing selected at position 0: no widening.
    QTextCursor cursor = field.textCursor();
    cursor.setPosition(0);
    field.setTextCursor(cursor);
    EXPECT_FALSE(field.WidenSelection());
    EXPECT_FALSE(field.GetSelectedRecipient(nullptr));
}

TEST(ComposeEdit, TheEditMenuGreysWhatCannotBeDone)
{
    struct Case
    {
        const char* what;
        QString text;
        bool select, typed;
        std::map<UINT, bool> enabled;
    };
    // Set once for all cases: with text on the clipboard, 57637 is expected enabled even in the
    // empty editor.
    QGuiApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
    for (const Case& c : std::vector<Case>{
             {"empty", QString(), false, false,
                 {{57643, false}, {57635, false}, {57634, false}, {57637, true}, {57632, false}, {57642, false}}},
             {"text, nothing selected", QStringLiteral("hello"), false, true,
                 {{57643, true}, {57635, false}, {57634, false}, {57637, true}, {57632, false}, {57642, true}}},
             {"text selected", QStringLiteral("hello"), true, true,
                 {{57643, true}, {57635, true}, {57634, true}, {57637, true}, {57632, true}, {57642, true}}},
         }) {
        SCOPED_TRACE(c.what);
        Stats stats;
        CSxComposeEdit edit;
        edit.ResetEditor();
        edit.SetOwner(&stats);
        // insertPlainText goes on the undo history, which setPlainText would clear.
        if (c.typed)
            edit.insertPlainText(c.text);
        if (c.select)
            edit.selectAll();
        std::map<UINT, bool> enabled;
        // The capture receives the menu built by ShowEditMenu; entries without a command id, where
        // commandOf gives 0, are left out.
        CMenu::setPopupCapture([&](CMenu& menu, CWnd*) {
            for (QAction* action : menu.menu()->actions())
                if (const UINT id = CMenu::commandOf(action))
                    enabled[id] = action->isEnabled();
        });
        edit.ShowEditMenu(QPoint(5, 5));
        // The capture holds the local map by reference, so it must be gone before the map is.
        CMenu::setPopupCapture({});
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST(ComposeEdit, CommandsCutPasteAndUndo)
{
    Stats stats;
    CSxComposeEdit edit;
    edit.ResetEditor();
    edit.SetOwner(&stats);
    edit.insertPlainText(QStringLiteral("one two"));
    edit.RunCommand(postwise::ids::kSelectAll);
    edit.RunCommand(postwise::ids::kCut);
    EXPECT_EQ(edit.toPlainText(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one two"));
    // Paste takes the plain text of rich clipboard contents.
    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b>bold</b> words"));
    rich->setText(QStringLiteral("bold words"));
    // The clipboard takes ownership of the data, so the test does not delete it.
    QGuiApplication::clipboard()->setMimeData(rich);
    edit.RunCommand(postwise::ids::kPaste);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("bold words"));
    EXPECT_EQ(std::get<3>(stats.last), 10);
    // One undo removes the whole paste; the text is empty because the cut before it had emptied
    // the editor.
    edit.RunCommand(postwise::ids::kUndo);
    EXPECT_EQ(edit.toPlainText(), QString());
    edit.insertPlainText(QStringLiteral("abc"));
    edit.RunCommand(postwise::ids::kSelectAll);
    edit.RunCommand(postwise::ids::kDelete);
    EXPECT_EQ(edit.toPlainText(), QString());
}

TEST(RichEdit, TheFontComesFromTheWindowExceptInBig5)
{
    QWidget window;
    window.setFont(QFont(QStringLiteral("Liberation Serif"), 14));
    CSxRichEdit edit;
    // Only the face comes from the window; the size is the argument 9 and not the window's 14.
    edit.SetFontFromWindow(9, &window, 1);
    EXPECT_EQ(edit.storedFace(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(edit.document()->defaultFont().family(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(edit.document()->defaultFont().pointSize(), 9);
    // Big5: the Traditional Chinese face goes on the format, nothing is kept.
    CSxRichEdit big5;
    big5.SetFontFromWindow(9, &window, 136);
    EXPECT_TRUE(big5.storedFace().isEmpty());
    EXPECT_NE(big5.document()->defaultFont().family(), QStringLiteral("Liberation Serif"));
    // No window: the first scalable face of the machine.
    CSxRichEdit none;
    none.SetFontFromWindow(10, nullptr, 0);
    EXPECT_FALSE(none.storedFace().isEmpty());
    EXPECT_EQ(none.storedSize(), 10);
    // The selection takes a face without touching the default format.
    edit.insertPlainText(QStringLiteral("text"));
    edit.selectAll();
    edit.ApplyFont(QStringLiteral("Liberation Mono"), 12, 1, false);
    EXPECT_EQ(edit.textCursor().charFormat().fontFamilies().toStringList().value(0), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(edit.document()->defaultFont().family(), QStringLiteral("Liberation Serif"));
}
