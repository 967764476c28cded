// The conversation display: the block of each message (sender, full time,
// the status of an unfinished own message, the text), oldest first, hidden
// messages left out, texts shown as the text they are, and the Copy menu.
#include "compat/ui/CMenu.h"
#include "modules/Postwise/editors/CSxDialogueEdit.h"
#include "modules/Postwise/tests/PostwiseTestData.h"
#include "postwise_ids.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAction>
#include <QMenu>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace postwise;
using namespace postwise::test;

namespace {

// The expected time is built by calling FormatMessageTime with mode 1, so these tests check where
// the time stands in a block, not how it is spelled.
std::u16string fullTime(LONG time)
{
    return FormatMessageTime(ME_CAL_DATE(time), 1);
}

// The status sits between the header's colon and the line break. With an empty status the two
// spaces after the colon remain, so a sent message reads "ME  (time) :  ", a line break, the text
// and two more line breaks.
QString block(const std::u16string& sender, LONG time, const QString& status, const QString& text)
{
    return QString::fromStdU16String(sender) + QStringLiteral("  (") + QString::fromStdU16String(fullTime(time))
        + QStringLiteral(") :  ") + status + QStringLiteral("\n") + text + QStringLiteral("\n\n");
}

// A picture shows as U+FFFC in the plain text.
const QString kPicture = QString(QChar(0xFFFC));

} // namespace

TEST(Conversation, EachMessageIsOneBlockWithItsStatus)
{
    struct Case
    {
        const char* what;
        EMsgStoreType type;
        // Bits can overlap, and the rows fix which one wins: 0x10000001 contains the 0x1 of the
        // pending row yet reads as failed, and 0x21 is that 0x1 plus the draft's 0x20 yet reads as
        // pending.
        std::uint32_t flags;
        QString status;
        std::vector<std::intptr_t> pictures;
    };
    for (const Case& c :
        std::vector<Case>{
            {"received", MSG_STORE_INBOX, 0, QString(), {}},
            {"sent", MSG_STORE_SENT, 0, QString(), {}},
            {"failed", MSG_STORE_OUTBOX, 0x10000001, kPicture + QStringLiteral(" ( Failed to send! )"),
                {CSxDialogueEdit::kStatusFailed}},
            {"pending", MSG_STORE_OUTBOX, 0x1, kPicture + QStringLiteral(" ( Pending ... )"),
                {CSxDialogueEdit::kStatusPending}},
            {"pending over draft", MSG_STORE_OUTBOX, 0x21, kPicture + QStringLiteral(" ( Pending ... )"),
                {CSxDialogueEdit::kStatusPending}},
            {"draft", MSG_STORE_DRAFTS, 0x20, kPicture + QStringLiteral(" ( Draft )"), {CSxDialogueEdit::kStatusDraft}},
        }) {
        SCOPED_TRACE(c.what);
        CSxDialogueEdit display;
        display.InitDisplay();
        // The list owns the entries and the group refers to them, so the list has to stay alive
        // for as long as the group is used.
        MessageList held;
        DialogueGroup group;
        group.Append(
            held.emplace_back(MakeEntry(u"555 0100", u"See you at <b>noon</b>", BaseTime(0), c.type, c.flags)));
        display.SetDialogue(group, &group);
        display.ShowDialogue();
        EXPECT_EQ(display.GetDialogue(), &group);
        // The store type decides the sender. Every entry here is made with the same number, but
        // outside the inbox it is the user's own message and shows as ME, drafts included.
        const std::u16string sender = c.type == MSG_STORE_INBOX ? u"555 0100" : u"ME";
        // The tags must come back literally: if the text were taken as HTML, the plain text would
        // hold "noon" without them.
        EXPECT_EQ(display.toPlainText().toStdString(),
            block(sender, BaseTime(0), c.status, QStringLiteral("See you at <b>noon</b>")).toStdString());
        std::vector<std::intptr_t> values;
        // The values are compared in order and the positions ignored; the place of a picture is
        // already fixed by the U+FFFC in the expected block.
        for (const auto& [position, value] : display.Pictures())
            values.push_back(value);
        EXPECT_EQ(values, c.pictures);
        // The sender is bold, the time is not.
        QTextCursor cursor(display.document());
        // A cursor reports the format of the character before it, so position 1 tests the first
        // letter of the sender.
        cursor.setPosition(1);
        EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
        // Past the sender come two spaces and the bracket. For "ME" this is position 5, and the
        // character before it, at index 4, is the opening bracket.
        cursor.setPosition(int(sender.size()) + 3);
        EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Normal);
    }
    // All of them in one transcript, as a person sees it.
    MessageList held;
    DialogueGroup group;
    // The entries are a minute apart, so their order in the transcript does not depend on the rule
    // for equal times.
    group.Append(held.emplace_back(MakeEntry(u"555 0100", u"Are you coming?", BaseTime(0))));
    group.Append(held.emplace_back(MakeEntry(u"555 0100", u"Yes, at noon", BaseTime(60), MSG_STORE_SENT)));
    group.Append(
        held.emplace_back(MakeEntry(u"555 0100", u"Could not go", BaseTime(120), MSG_STORE_OUTBOX, 0x10000001)));
    group.Append(held.emplace_back(MakeEntry(u"555 0100", u"On its way", BaseTime(180), MSG_STORE_OUTBOX, 0x1)));
    group.Append(held.emplace_back(MakeEntry(u"555 0100", u"Half written", BaseTime(240), MSG_STORE_DRAFTS, 0x20)));
    CSxDialogueEdit display;
    display.InitDisplay();
    display.resize(520, 420);
    display.SetDialogue(group, &group);
    display.ShowDialogue();
    display.show();
    verdigo::test::grab(&display, "statuses");
}

// The entries are appended out of time order, so the display has to sort them. The two at second
// 10 must come out in reverse of their list order, which a plain stable sort by time would not
// give.
TEST(Conversation, OldestFirstHiddenLeftOutAndEqualTimesLaterFirst)
{
    MessageList held;
    DialogueGroup group;
    group.Append(held.emplace_back(MakeEntry(u"555 0100", u"third", BaseTime(20))));
    group.Append(held.emplace_back(MakeEntry(u"555 0100", u"first", BaseTime(0))));
    group.Append(held.emplace_back(MakeEntry(u"555 0100", u"removed", BaseTime(5), MSG_STORE_INBOX, kRemoved)));
    group.Append(
        held.emplace_back(MakeEntry(u"555 0100", u"being removed", BaseTime(6), MSG_STORE_INBOX, kRemovePending)));
    group.Append(held.emplace_back(MakeEntry(u"555 0100", u"same second, earlier in the list", BaseTime(10))));
    group.Append(held.emplace_back(MakeEntry(u"555 0100", u"same second, later in the list", BaseTime(10))));
    CSxDialogueEdit display;
    display.InitDisplay();
    display.SetDialogue(group, &group);
    display.ShowDialogue();
    const QString text = display.toPlainText();
    const auto at = [&text](const char* s) { return text.indexOf(QString::fromLatin1(s)); };
    EXPECT_LT(at("first"), at("later in the list"));
    EXPECT_LT(at("later in the list"), at("earlier in the list"));
    EXPECT_LT(at("earlier in the list"), at("third"));
    // "being removed" contains "removed" too, so this one search covers both the removed entry and
    // the one whose removal is still pending.
    EXPECT_EQ(at("removed"), -1);
    // Cleared with its list, nothing is left to show again.
    display.ClearDisplay(true);
    // Showing again proves that the dialogue itself was dropped: had just the text been wiped,
    // this call would fill it in again.
    display.ShowDialogue();
    EXPECT_TRUE(display.toPlainText().isEmpty());
    EXPECT_EQ(display.GetDialogue(), nullptr);
}

TEST(Conversation, CopyIsOfferedOnlyForASelection)
{
    MessageList held;
    DialogueGroup group;
    group.Append(held.emplace_back(MakeEntry(u"555 0100", u"copy me", BaseTime(0))));
    CSxDialogueEdit display;
    display.InitDisplay();
    display.SetDialogue(group, &group);
    display.ShowDialogue();
    std::vector<bool> offered;
    // The capture receives the menu in place of a person and notes whether Copy is enabled. A menu
    // without Copy adds nothing, so the comparison below would fail on the length.
    CMenu::setPopupCapture([&](CMenu& menu, CWnd*) {
        for (QAction* action : menu.menu()->actions())
            if (CMenu::commandOf(action) == postwise::ids::kCopy)
                offered.push_back(action->isEnabled());
    });
    display.ShowContentMenu(QPoint(10, 10));
    display.selectAll();
    display.ShowContentMenu(QPoint(10, 10));
    // The handler refers to locals of this test, so it must be taken out before they go.
    CMenu::setPopupCapture({});
    EXPECT_EQ(offered, (std::vector<bool>{false, true}));
    EXPECT_TRUE(display.isReadOnly());
}
