// The messages view offscreen over a document of sample messages: the
// dialogue list with 3 and 300 dialogues, a long conversation, the compose
// area with its counter, the add-recipient dialog with its sortable list,
// the smiley picker, the mode label's hover and the printed page; grabs of
// each under $VERDIGO_ARTIFACTS. Names come from the contacts store.
#include "compat/commonry/Commonry.h"
#include "compat/mfc/CArchive.h"
#include "compat/mfc/CFile.h"
#include "compat/ui/CCmdUI.h"
#include "compat/win/Modules.h"
#include "compat/win/Paths.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Postwise/CPostwiseDoc.h"
#include "modules/Postwise/tests/PostwiseTestData.h"
#include "modules/Postwise/tests/support/FakeRelay.h"
#include "modules/Postwise/view/CPostwiseView.h"
#include "postwise_ids.h"
#include "sdk/CxRegSDK.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>

using namespace postwise;
using namespace postwise::test;
using verdigo::test::FakeMessageBox;
using verdigo::test::grab;
namespace fs = std::filesystem;

namespace {

// One contact as a test wants it in the store file. The flag goes out as it is in the contact's
// header, and an empty group leaves the group record out.
struct StoredContact
{
    std::u16string given, family, mobile;
    DWORD flag = 0;
    std::u16string group; // hexadecimal group id, or empty
};

// Writes Contacts.pbf as the contacts module lays it out.
void writeContactsStore(const std::vector<StoredContact>& contacts)
{
    const fs::path folder = compat::dataFolder() / "Contacts";
    fs::create_directories(folder);
    CFile file;
    // A failed open records a fatal failure and leaves this helper before the archive is made on a
    // file that is not open.
    ASSERT_TRUE(file.Open((folder / "Contacts.pbf").u16string().c_str(), CFile::modeCreate | CFile::modeWrite));
    CArchive ar(&file, CArchive::store);
    // The archive stores bare values without names or types, so the order of the values and the
    // casts that set their widths are the file format. The group Friends with id 1a is written
    // whatever the contacts are, which lets a contact's group name it.
    ar << DWORD(0x0603010B) << int(0) << int(1) << u"1a" << u"" << u"Friends";
    ar << int(contacts.size());
    for (const StoredContact& c : contacts) {
        // The last DWORD of this header is the number of records that follow: given name, family
        // name and mobile make 3, and a group makes it 4. A record added below must be counted
        // here. The joined name is a temporary string that lives to the end of this statement,
        // which is long enough for the view on it to be written.
        ar << std::u16string_view(c.given + u" " + c.family) << DWORD(0) << DWORD(0) << DWORD(1) << c.flag
           << DWORD(c.group.empty() ? 3 : 4);
        ar << DWORD(0x0701) << u"" << std::u16string_view(c.given) << DWORD(0) << DWORD(0);
        ar << DWORD(0x0702) << u"" << std::u16string_view(c.family) << DWORD(0) << DWORD(0);
        ar << DWORD(0x0B03) << u"Mobile" << std::u16string_view(c.mobile) << DWORD(0) << DWORD(0x100);
        if (!c.group.empty())
            ar << DWORD(0x0D05) << u"" << std::u16string_view(c.group) << DWORD(0) << DWORD(0);
    }
    // The archive buffers what it is given and hands the rest to the file when it closes, so it
    // has to close before the file does.
    ar.Close();
    file.Close();
}

// The fixture runs a real document and view over the data folder. A test first writes the stores
// it needs, then calls open() once, and from there reads the result through the dialogue list, the
// document's messages and the view's own controls.
class ViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_szRegRootPath = u"Software\\Veltrax\\Verdigo";
        // The skin has to be loaded before open() builds the view, whose buttons and pictures come
        // from it. A failed load ends the test here with the loader's error instead of a row of
        // odd layout failures later.
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr) << moduleLoadError();
        // The engine status is a global that the menu test leaves at 3; setting it back gives the
        // next test in the same process a start without a phone.
        g_nEngineStatus = 0;
        // The sound player is a replaceable function; this one plays nothing and reports 0, so
        // arriving or sent messages stay silent in a test run.
        CPostwiseDoc::soundPlayer() = [] { return 0; };
        // Written for each test, so that a value left in the profile from elsewhere cannot decide
        // how names such as "Ada Lovelace" are put together.
        CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\GUI").WriteProfileInt(u"Contact", u"NameOrder", 1);
    }

    void TearDown() override
    {
        // The view goes before the document: it is registered there and shows dialogue groups that
        // the document owns.
        view.reset();
        doc.reset();
    }

    // Takes the messages the long way round: they are saved into the store file, and the new
    // document reads them from there. What a test sees has therefore passed through saving and
    // loading once. Contacts must be written before this call.
    void open(const MessageList& messages, QSize size = QSize(820, 560))
    {
        // With no messages no store file is written at all, so open({}) also covers the start in
        // an empty data folder.
        if (!messages.empty()) {
            MessageStoreFile file(compat::dataFolder() / "Message");
            ASSERT_TRUE(file.Save(messages, nullptr));
        }
        doc = std::make_unique<CPostwiseDoc>();
        ASSERT_TRUE(doc->OnNewDocument());
        view = std::make_unique<CPostwiseView>();
        // The view has to be attached before OnInitialUpdate, which fills it from its document.
        doc->AddView(view.get());
        view->resize(size);
        view->show();
        view->OnInitialUpdate();
        // Stopped after OnInitialUpdate, so that a timer started there is caught as well. Without
        // this the agent's tick could change messages or refill the list whenever a test pumps
        // events.
        view->KillTimer(CPostwiseView::kAgentTimer);
        // Lets the events of showing and resizing run, so that the first check finds the controls
        // laid out.
        QApplication::processEvents();
    }

    // The row titles from top to bottom as the list gives them, with the count in brackets where a
    // dialogue has more than one message, for example "555 0100 (2)". They are plain strings so
    // that a failed comparison prints readable text.
    std::vector<std::string> titles()
    {
        std::vector<std::string> out;
        DialogueListCtrl& list = view->dialogueList();
        for (int i = 0; i < list.GetItemCount(); ++i)
            out.push_back(QString::fromStdU16String(list.GetRowTexts(i).name).toStdString());
        return out;
    }

    // The dialogues of the selected rows, in row order.
    std::vector<const DialogueGroup*> selectedGroups()
    {
        // The pointers lead to the document's own groups and hold until the list is filled again.
        // A test that sends, searches or reloads has to call this anew rather than keep an earlier
        // result.
        std::vector<const DialogueGroup*> groups;
        DialogueListCtrl& list = view->dialogueList();
        for (int row = 0; row < list.GetItemCount(); ++row)
            if (list.GetItemState(row, LVIS_SELECTED))
                groups.push_back(list.GroupAt(row));
        return groups;
    }

    // Selects the one row whose title starts with title.
    void select(const QString& title)
    {
        DialogueListCtrl& list = view->dialogueList();
        for (int i = 0; i < list.GetItemCount(); ++i) {
            // A prefix is enough, so "Ada Lovelace" finds "Ada Lovelace (2)". The first match from
            // the top wins: a short prefix such as "555 0" takes whichever matching row stands
            // highest under the present sort order.
            if (QString::fromStdU16String(list.GetRowTexts(i).name).startsWith(title)) {
                // The row is made current in the Qt tree itself, so the view hears of it through
                // the control's own signals, as it does for a user's choice.
                list.control()->setCurrentItem(list.control()->topLevelItem(i));
                return;
            }
        }
        // Reached when no title matches. The failure does not stop the test, and the selection
        // stays as it was.
        ADD_FAILURE() << "no row " << title.toStdString();
    }

    std::unique_ptr<CPostwiseDoc> doc;
    std::unique_ptr<CPostwiseView> view;
};

} // namespace

// Five messages make three rows: two forms of one number join under a contact's name, a contact
// with flag 32 gives no name, and a removed message is not counted.
TEST_F(ViewTest, ThreeDialoguesNamedFromTheContactsStore)
{
    writeContactsStore({{u"Ada", u"Lovelace", u"+447700900001"}, {u"Gone", u"Away", u"+447700900002", 32}});
    MessageList messages;
    // The national form 07700900001 and the international +447700900001 below are one party. Both
    // fall into Ada's dialogue, which is why her title carries the count 2.
    messages.push_back(MakeEntry(u"07700900001", u"See you at <b>noon</b>", BaseTime(0)));
    messages.push_back(MakeEntry(u"+447700900001", u"On my way", BaseTime(60), MSG_STORE_SENT));
    messages.push_back(MakeEntry(u"+447700900002", u"Deleted contact's number", BaseTime(120)));
    messages.push_back(MakeEntry(u"555 0100", u"Short number", BaseTime(180)));
    // This later entry belongs to the 555 0100 dialogue but carries kRemoved, so the title is
    // expected without a count.
    messages.push_back(MakeEntry(u"555 0100", u"removed", BaseTime(181), MSG_STORE_INBOX, kRemoved));
    open(messages);
    // By title, descending at first.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Ada Lovelace (2)", "555 0100", "+447700900002"}));
    grab(view->widget(), "three-dialogues");

    // Showing a dialogue shows its texts as text, markup included.
    select(QStringLiteral("Ada Lovelace"));
    // Plain text of a rich text display leaves out tags that were taken as markup. Finding the
    // literal <b> in it shows that the message was put in as text.
    const QString shown = view->conversation()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("See you at <b>noon</b>")));
    EXPECT_TRUE(shown.contains(QStringLiteral("On my way")));
}

// A number without a contact stands for itself: named by the number, with
// the number as its one phone, and one record for all its messages.
TEST_F(ViewTest, MessagesOfANumberWithoutAContactShareOneStandIn)
{
    MessageList messages;
    messages.push_back(MakeEntry(u"555 0100", u"first", BaseTime(0)));
    messages.push_back(MakeEntry(u"+447700900009", u"other", BaseTime(30)));
    messages.push_back(MakeEntry(u"555 0100", u"second", BaseTime(60)));
    open(messages);
    EXPECT_EQ(titles(), (std::vector<std::string>{"555 0100 (2)", "+447700900009"}));
    // The pointers gathered here lead into the document's messages, so nothing may change the
    // document until the last comparison is done.
    std::map<std::u16string, std::vector<const CPersonalInfo*>> contacts;
    for (const MessageEntry& e : doc->m_messages) {
        EXPECT_EQ(e.GetPartyText(), e.FirstParty());
        EXPECT_EQ(e.GetContact().GetPhoneCount(), 1);
        contacts[e.FirstParty()].push_back(&e.GetContact());
    }
    // Fatal, because the lines below take elements 0 and 1 of these lists.
    ASSERT_EQ(contacts[u"555 0100"].size(), 2u);
    ASSERT_EQ(contacts[u"+447700900009"].size(), 1u);
    // Compares the address of the last contact info, not its text: two messages of one number pass
    // when both reach the same record in memory, and an equal copy would fail.
    const auto phone = [](const CPersonalInfo* c) { return &c->GetContactInfo(c->GetContactInfoCount() - 1); };
    EXPECT_EQ(phone(contacts[u"555 0100"][0]), phone(contacts[u"555 0100"][1])) << "one record, shared";
    EXPECT_NE(phone(contacts[u"555 0100"][0]), phone(contacts[u"+447700900009"][0]));
}

// The numbers run from +447700910000 to +447700910299. The second loop adds 60 messages to the
// first of them, so there are still 300 rows, and that one counts 1 + 60 = 61.
TEST_F(ViewTest, ThreeHundredDialoguesAndALongConversation)
{
    MessageList messages;
    for (int i = 0; i < 300; ++i)
        messages.push_back(MakeEntry(u"+4477009" + QString::number(10000 + i).toStdU16String(),
            u"Message number " + QString::number(i).toStdU16String(), BaseTime(i * 60)));
    // Odd numbers are short sent replies and even ones long received lines. The times start at
    // 20000 seconds, after the first loop's last at 299 * 60 = 17940, so the conversation ends
    // with "Reply 59".
    for (int i = 0; i < 60; ++i)
        messages.push_back(MakeEntry(u"+447700910000",
            (i % 2 ? u"Reply " : u"A longer line of the conversation that wraps over the width of the display, number ")
                + QString::number(i).toStdU16String(),
            BaseTime(20000 + i * 30), i % 2 ? MSG_STORE_SENT : MSG_STORE_INBOX));
    open(messages);
    EXPECT_EQ(view->dialogueList().GetItemCount(), 300);
    // Descending by title, the highest number 299 comes first; the long dialogue is the latest in
    // time but stands near the end.
    const std::vector<std::string> shown = titles();
    EXPECT_EQ(shown.front(), "+447700910299");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "+447700910000 (61)"), 1);
    grab(view->widget(), "three-hundred-dialogues");
    select(QStringLiteral("+447700910000"));
    EXPECT_TRUE(view->conversation()->toPlainText().contains(QStringLiteral("Reply 59")));
    grab(view->widget(), "long-conversation");
}

// Follows one text from the editor to the store: typing and a smiley, a send refused for want of a
// relay, then a send that makes an entry for each of the two recipients.
TEST_F(ViewTest, ComposeAreaCountsAndSendsEveryRecipientItsOwnEntry)
{
    open({});
    view->recipientField()->AddRecipientNumber(u"+447700900001", u"Ada Lovelace");
    view->recipientField()->AddRecipientNumber(u"01614960222", u"01614960222");
    CSxComposeEdit* compose = view->composeEdit();
    compose->setFocus();
    compose->insertPlainText(QStringLiteral("Hello "));
    // Index 13 puts ":-D" into the editor as typed characters. "Hello " has 6 and the smiley 3, so
    // 160 - 9 = 151 characters are left in the first segment.
    view->OnSmileyPicked(13);
    EXPECT_EQ(compose->toPlainText(), QStringLiteral("Hello :-D"));
    EXPECT_EQ(view->segmentCounter().GetWindowText(), u"151 / 1");
    grab(view->widget(), "compose-area");

    // No relay: nothing is sent. No phone: the user is told it waits for one.
    view->OnSend();
    EXPECT_TRUE(doc->m_messages.empty());
    // Making the relay is enough for the view to find it, since nothing passes it on. It needs the
    // scripted phone, which is therefore declared first and outlives it.
    ScriptedPhone phone;
    FakeRelay relay(phone);
    // Holds the answer for the one box expected and records its text; without it the send would
    // wait on a real box.
    FakeMessageBox boxes({IDOK});
    view->OnSend();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown.front().text, u"The message will be sent upon next handset connection.");
    // Two recipients give two entries, in the order they were added: the back one belongs to the
    // number added last. The refused send before left none, so both come from this call.
    ASSERT_EQ(doc->m_messages.size(), 2u);
    EXPECT_EQ(doc->m_messages.front().FullText(), u"Hello :-D");
    EXPECT_EQ(doc->m_messages.front().GetListFlags(), std::uint32_t(kSendPending));
    EXPECT_EQ(doc->m_messages.back().FirstParty(), u"01614960222");
    // Both entries come out of the same OnSend, within the same moment, yet they must not share a
    // time.
    EXPECT_NE(doc->m_messages.front().GetTimeT(), doc->m_messages.back().GetTimeT());
    // A full 160 shows that the editor was emptied after the send.
    EXPECT_EQ(view->segmentCounter().GetWindowText(), u"160 / 1");
    // The recipients stay for the next message to them.
    EXPECT_EQ(view->recipientField()->GetRecipientCount(), 2);
    // The composed messages are in the store at once.
    MessageList stored;
    // Read back through a store object of its own, so the check sees the file and not the
    // document's memory. open({}) wrote no file, so both messages in it come from the send.
    MessageStoreFile file(compat::dataFolder() / "Message");
    EXPECT_EQ(file.Load(stored).kind, MessageStoreFile::LoadKind::Loaded);
    EXPECT_EQ(stored.size(), 2u);
}

// A sent message shows in its dialogue, which the list marks, and the
// recipients stay for the next message: a reply in the selected dialogue
// stays there; a message to other numbers moves the selection to the
// dialogue of the last of them.
TEST_F(ViewTest, SendingShowsTheSentMessagesDialogueAsTheSelectedRow)
{
    writeContactsStore({{u"Ada", u"Lovelace", u"+447700900001"}});
    MessageList messages;
    messages.push_back(MakeEntry(u"+447700900001", u"a question", BaseTime(0)));
    messages.push_back(MakeEntry(u"+447700900002", u"another", BaseTime(60)));
    open(messages);
    // The texts of a group in its own order, which lets one comparison check both the content and
    // the sequence of a dialogue.
    const auto texts = [](const DialogueGroup* group) {
        std::vector<std::u16string> out;
        for (const MessageEntry& e : group->entries)
            out.push_back(e.FullText());
        return out;
    };

    select(QStringLiteral("Ada Lovelace"));
    // Selecting the dialogue has already put its party into the recipient field; the reply below
    // goes to that number without any being typed.
    ASSERT_EQ(view->recipientField()->GetRecipientCount(), 1);
    // Sends through ComposeAndSend directly. No relay is made in this test, and the call is still
    // expected to succeed, unlike OnSend in the test before.
    ASSERT_TRUE(view->ComposeAndSend(view->Recipients(), u"the answer"));
    // Fetched after the send, because sending fills the list again and the groups from before may
    // be gone.
    std::vector<const DialogueGroup*> selected = selectedGroups();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(view->shownDialogue(), selected.front());
    EXPECT_EQ(texts(selected.front()), (std::vector<std::u16string>{u"a question", u"the answer"}));
    EXPECT_TRUE(view->conversation()->toPlainText().contains(QStringLiteral("the answer")));
    EXPECT_EQ(view->recipientField()->GetRecipientCount(), 1);

    // The field still holds Ada, who stays a recipient after the reply; without clearing, the next
    // message would go to three.
    view->recipientField()->ClearRecipients();
    view->recipientField()->AddRecipientNumber(u"+447700900002", u"+447700900002");
    view->recipientField()->AddRecipientNumber(u"+447700900003", u"+447700900003");
    ASSERT_TRUE(view->ComposeAndSend(view->Recipients(), u"to two"));
    selected = selectedGroups();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(view->shownDialogue(), selected.front());
    // +447700900002 already has a dialogue with "another" in it, while +447700900003 is new. A
    // group holding just "to two" shows that the selection went to the second number, not to the
    // first or to the old reply.
    EXPECT_EQ(texts(selected.front()), std::vector<std::u16string>{u"to two"});
    EXPECT_EQ(selected.front()->entries.front().FirstParty(), u"+447700900003");
    EXPECT_EQ(view->recipientField()->GetRecipientCount(), 2);
    // Ada, the known second number and the new third one.
    EXPECT_EQ(titles().size(), 3u);
}

// Checks where a click is delivered, which index each button reports, and how the fourteen buttons
// are laid out.
TEST_F(ViewTest, SmileyPicker)
{
    open({});
    CSmileyDlg* picker = view->smileyPicker();
    // Records the indexes in the order they arrive, so repeated and missing clicks both show in
    // one comparison.
    struct Target : ISmileyPickTarget
    {
        void OnSmileyPicked(int index) override { picked.push_back(index); }
        std::vector<int> picked;
    } target;
    // Without a target a click does nothing; button 11226 is index 10.
    picker->SetPickTarget(nullptr);
    // Clicked while no target is set. Had it been delivered or kept for later, the list compared
    // below would have a further 0 in it.
    verdigo::test::click(verdigo::test::control(picker, 11224));
    picker->SetPickTarget(&target);
    verdigo::test::click(verdigo::test::control(picker, 11226));
    verdigo::test::click(verdigo::test::control(picker, 11226));
    verdigo::test::click(verdigo::test::control(picker, 11224));
    // Two clicks on 11226 and one on 11224. The control ids do not count along with the indexes:
    // 11224 is 0, but 11226 is 10.
    EXPECT_EQ(target.picked, (std::vector<int>{10, 10, 0}));
    EXPECT_EQ(picker->size(), QSize(225, 75));
    // Two rows of seven pictures, 30 pixels apart, each with its name.
    for (std::size_t i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        CxSkinButton& button = picker->button(i);
        // Button 9 is column 9 % 7 = 2 in row 9 / 7 = 1, so it stands at x 70, y 40. The last, 13,
        // ends at x 190 + 25 = 215 and y 40 + 25 = 65; a border of 10 gives the dialog's 225 by
        // 75.
        EXPECT_EQ(button.widget()->geometry(), QRect(int(i % 7) * 30 + 10, int(i / 7) * 30 + 10, 25, 25));
        EXPECT_EQ(button.GetWindowText(), u"");
        EXPECT_EQ(button.GetBmpWidth(), 25);
        EXPECT_FALSE(button.widget()->toolTip().isEmpty());
    }
    // The same index 13 that puts ":-D" into the compose editor, so name, picture position and
    // text have to keep one order.
    EXPECT_EQ(picker->button(13).widget()->toolTip(), QStringLiteral("Laughing"));
    picker->show();
    grab(picker, "smiley-picker");
}

// The dialog lists one row for each phone number, not for each contact. Ada and Chloe have one
// number and Brian has two, which makes the four rows counted under "All".
TEST_F(ViewTest, AddRecipientDialog)
{
    ContactList contacts;
    contacts.push_back(MakePerson(u"Ada", u"Lovelace", u"+447700900001"));
    CPersonalInfo two = MakePerson(u"Brian", u"O'Neil", u"+447700900002");
    two.AddPhone(CINFO_TYPE(0x0B0C), u"+447700900003", nullptr, nullptr);
    // The same group is given twice on purpose. "Friends (2)" counts Brian's two numbers once
    // each; counting the memberships would give 4.
    two.Add(CINFO_TYPE(0x0D05), u"1a");
    two.Add(CINFO_TYPE(0x0D05), u"1a");
    contacts.push_back(two);
    CPersonalInfo fav = MakePerson(u"Chloe", u"Martin", u"07700900001");
    // This field is what brings Chloe's number under "Favorite (1)".
    fav.Add(CINFO_TYPE(0x0710), u"1");
    contacts.push_back(fav);
    GroupList groups;
    Pim::CGroup friends(u"Friends", 0);
    friends.SetHandle(u"1a");
    groups.push_back(friends);
    // A group without members: it is passed to the dialog but must not appear in the combo box.
    Pim::CGroup empty(u"Empty", 0);
    empty.SetHandle(u"2b");
    groups.push_back(empty);

    // The dialog works on the caller's lists through these pointers, so they must outlive it. It
    // also adds to the contacts, as the typed numbers below show.
    CAddRecipientDlg dialog(&contacts, &groups);
    dialog.show();
    QStringList combo;
    for (int i = 0; i < dialog.groups()->count(); ++i)
        combo << dialog.groups()->itemText(i);
    EXPECT_EQ(
        combo, (QStringList{QStringLiteral("All (4)"), QStringLiteral("Favorite (1)"), QStringLiteral("Friends (2)")}));
    EXPECT_EQ(dialog.list()->topLevelItemCount(), 4);
    auto* ok = static_cast<QPushButton*>(verdigo::test::control(&dialog, CAddRecipientDlg::kOk));
    // OK stays disabled as long as nobody is chosen.
    EXPECT_FALSE(ok->isEnabled());

    // Ada's number written with the national prefix is the same number: one
    // chosen entry for both rows.
    dialog.SelectAll();
    // Select all takes the four rows as four entries. Clicking row 0, which is then chosen, takes
    // one of them out and leaves 3.
    EXPECT_EQ(dialog.m_chosen.size(), 4u);
    dialog.ClickRow(0);
    EXPECT_EQ(dialog.m_chosen.size(), 3u);
    EXPECT_TRUE(ok->isEnabled());
    dialog.DeselectAll();
    EXPECT_TRUE(dialog.m_chosen.empty());

    // A typed number and the state after it. The rows build on one another: chosen and contacts
    // are the totals so far, not what the row itself adds.
    struct Case
    {
        const char* typed;
        bool invalid;
        std::size_t chosen;
        std::size_t contacts;
    };
    // 12345 is unknown, so it becomes a fourth contact and the first one chosen. Text without a
    // digit brings a box and changes nothing. 07700900002 is Brian's number in national form:
    // chosen, but no new contact. The second 12345 is already there and adds neither.
    for (const Case& c : std::vector<Case>{{"12345", false, 1, 4}, {"+-", true, 1, 4}, {"abc", true, 1, 4},
             {"07700900002", false, 2, 4}, {"12345", false, 2, 4}}) {
        SCOPED_TRACE(c.typed);
        // An answer is queued just for the rows that must bring up a box.
        FakeMessageBox boxes(c.invalid ? std::deque<int>{IDOK} : std::deque<int>{});
        verdigo::test::typeText(
            verdigo::test::control(&dialog, CAddRecipientDlg::kNumberEdit), QString::fromLatin1(c.typed));
        dialog.AddTypedNumber();
        EXPECT_EQ(dialog.m_chosen.size(), c.chosen);
        EXPECT_EQ(contacts.size(), c.contacts);
        if (c.invalid) {
            ASSERT_EQ(boxes.shown.size(), 1u);
        }
    }
    // The four rows from the start and the one for 12345.
    EXPECT_EQ(dialog.groups()->itemText(0), QStringLiteral("All (5)"));
    // A number that matches a contact takes that contact's name but keeps the digits as typed; an
    // unknown number stands for its own name.
    EXPECT_EQ(static_cast<QPlainTextEdit*>(verdigo::test::control(&dialog, CAddRecipientDlg::kChosen))->toPlainText(),
        QStringLiteral("12345 <12345>; Brian O'Neil <07700900002>"));
    grab(&dialog, "add-recipient");
}

// The list's three columns fit its width: an empty list, or one of long
// names, shows no horizontal scroll bar.
TEST_F(ViewTest, TheAddRecipientListFitsItsColumns)
{
    for (const bool filled : {false, true}) {
        SCOPED_TRACE(filled ? "long names" : "no contacts");
        ContactList contacts;
        if (filled)
            contacts.push_back(MakePerson(u"Maximiliane-Alexandrine", u"Oberhuber-Wittgenstein", u"+4915112345678"));
        GroupList groups;
        CAddRecipientDlg dialog(&contacts, &groups);
        dialog.show();
        // The column widths and scroll bars settle while events are handled, so the check has to
        // wait for that.
        verdigo::test::pumpUntilIdle();
        grab(&dialog, filled ? "add-recipient-long-name" : "add-recipient-empty");
        EXPECT_EQ(dialog.list()->topLevelItemCount(), filled ? 1 : 0);
        // A scroll bar in a hidden dialog is not visible either; the check means something because
        // the dialog was shown first.
        EXPECT_FALSE(dialog.list()->horizontalScrollBar()->isVisible());
    }
}

// A click on a column's header, as the mouse makes it.
void clickHeader(QTreeWidget* tree, int column)
{
    QHeaderView* header = tree->header();
    // The middle of the section, because a press near its edge would start resizing the column
    // instead of clicking it.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    // A header reports the click on release, and only if the press was in the same section, so
    // both events are needed.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // For a release the changed button is still the left one, but the buttons held down no
        // longer include it.
        QMouseEvent event(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // A scroll area takes its mouse events on the viewport, and the position above is in the
        // viewport's coordinates.
        QApplication::sendEvent(header->viewport(), &event);
    }
}

// Each column sorts the pick list when its header is clicked, the same
// column again turns the order round; names compare without regard to case.
TEST_F(ViewTest, TheRecipientListSortsByEachColumnBothWays)
{
    ContactList contacts;
    // Ada and brian get an empty mobile number and a real one of another type. Three rows are
    // expected in all, so an empty number must not make a row.
    CPersonalInfo ada = MakePerson(u"Ada", u"Lovelace", u"");
    ada.AddPhone(CINFO_TYPE(0x0B0D), u"+447700900003", nullptr, nullptr);
    contacts.push_back(ada);
    CPersonalInfo brian = MakePerson(u"brian", u"O'Neil", u"");
    brian.AddPhone(CINFO_TYPE(0x0B0C), u"+447700900001", nullptr, nullptr);
    contacts.push_back(brian);
    contacts.push_back(MakePerson(u"Chloe", u"Martin", u"07700900002"));
    GroupList groups;
    CAddRecipientDlg dialog(&contacts, &groups);
    dialog.resize(480, 440);
    dialog.show();
    verdigo::test::pumpUntilIdle();
    RecipientPickList& list = dialog.pickList();
    const auto firstNames = [&list] {
        std::vector<std::string> out;
        for (int i = 0; i < list.GetItemCount(); ++i) {
            // A row without data gives "?" in the comparison, so the test reports it instead of
            // crashing.
            const PickRow* row = list.RowAt(i);
            out.push_back(row ? QString::fromStdU16String(row->texts[0]).section(QLatin1Char(' '), 0, 0).toStdString()
                              : std::string("?"));
        }
        return out;
    };
    // Filled: by name, ascending, before any click.
    EXPECT_EQ(firstNames(), (std::vector<std::string>{"Ada", "brian", "Chloe"}));
    EXPECT_EQ(list.GetItemHeight(), 24);
    // Numbers sort as they are written: "+" comes before "0", so Chloe's 07700900002 is last
    // although its digits would put it between brian's and Ada's. The types are Chloe's 0x0B03,
    // brian's 0x0B0C and Ada's 0x0B0D.
    const std::vector<std::string> byName{"Ada", "brian", "Chloe"}, byNumber{"brian", "Ada", "Chloe"},
        byType{"Chloe", "brian", "Ada"};
    const auto reversed = [](std::vector<std::string> v) { return std::vector<std::string>(v.rbegin(), v.rend()); };
    struct Case
    {
        int column;
        int order; // 1 ascending, -1 descending
        std::vector<std::string> names;
    };
    // The cases depend on their order. A click on another column starts ascending, and a further
    // click on the same one reverses it. The list opens sorted by column 0, so the first case has
    // to begin elsewhere; the last shows a third click turning back to ascending.
    for (const Case& c : std::vector<Case>{{1, 1, byNumber}, {1, -1, reversed(byNumber)}, {2, 1, byType},
             {2, -1, reversed(byType)}, {0, 1, byName}, {0, -1, reversed(byName)}, {0, 1, byName}}) {
        SCOPED_TRACE(std::to_string(c.column) + (c.order > 0 ? " up" : " down"));
        clickHeader(list.control(), c.column);
        EXPECT_EQ(list.PickSortColumn(), c.column);
        int column = -1;
        // The order is returned and the column is written through the pointer; the -1 set above
        // shows if it was not.
        EXPECT_EQ(list.GetSortStatus(&column), c.order);
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(firstNames(), c.names);
        // Each row's texts stay together: the number column follows its name.
        for (int i = 0; i < list.GetItemCount(); ++i) {
            const PickRow* row = list.RowAt(i);
            ASSERT_NE(row, nullptr);
            // Compares the cell drawn in the tree with the row's own data. A sort that moved one
            // without the other would pass the name check and fail here.
            EXPECT_EQ(list.GetItemText(i, 1), row->texts[1]);
        }
    }
    // Ticking follows the row clicked after a sort.
    clickHeader(list.control(), 1);
    // Column 0 was the last one sorted, so the click on column 1 sorts ascending and puts brian's
    // +447700900001 in row 0. Ticking by the row's place before the sort would choose Ada.
    dialog.ClickRow(0);
    ASSERT_EQ(dialog.m_chosen.size(), 1u);
    EXPECT_EQ(dialog.m_chosen.front().field.GetInfoString(), std::u16string(u"+447700900001"));
    EXPECT_EQ(list.GetItemImage(0), CAddRecipientDlg::kTicked);
    EXPECT_EQ(list.GetItemImage(1), CAddRecipientDlg::kUnticked);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    verdigo::test::pumpUntilIdle();
    grab(&dialog, "add-recipient-sorted");

    // The Name column's header carries the ticked box before its caption,
    // whichever column is sorted.
    EXPECT_EQ(list.GetColumnImage(0), CAddRecipientDlg::kTicked);
    EXPECT_EQ(list.GetColumnImage(1), -1);
    QHeaderView* header = list.control()->header();
    // From here the drawn header is checked by its pixels, since the image index above says
    // nothing about whether the picture fits.
    const QImage shot = header->grab().toImage();
    const QImage tick = list.GetImageList(LVSIL_SMALL)->pixmap(CAddRecipientDlg::kTicked).toImage();
    // Cuts out the place of the icon: from 4 pixels into the first section, a little wider than
    // the tick and over the full height, so that a tick shifted up or down is still counted.
    const QImage box = shot.copy(header->sectionViewportPosition(0) + 4, 0, tick.width() + 2, header->height());
    // Counts pixels whose green is more than 40 above their red. White, grey and black have equal
    // channels and do not count, so the box, caption and header ground drop out.
    const auto greens = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += QColor(image.pixel(x, y)).green() > QColor(image.pixel(x, y)).red() + 40;
        return n;
    };
    // Without a green pixel in the picture itself the next comparison would be 0 against 0 and
    // prove nothing.
    EXPECT_GT(greens(tick), 0);
    EXPECT_EQ(greens(box), greens(tick)) << "the whole tick is drawn in the header";
    grab(header, "add-recipient-header");
}

// The mode label turns blue while the mouse is over it.
TEST_F(ViewTest, TheModeLabelShowsTheHover)
{
    open({MakeEntry(u"555 0100", u"hello", BaseTime(0))});
    QWidget* label = view->modeLabel().widget();
    ASSERT_NE(label, nullptr);
    // Looks for one pixel of exactly this colour. The blended pixels at the edges of letters do
    // not matter, as long as some pixel is fully covered.
    const auto hasColour = [label](QColor colour) {
        const QImage image = label->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    const QColor blue(73, 125, 203), grey(48, 48, 48);
    EXPECT_FALSE(view->modeLabel().IsHovering());
    EXPECT_TRUE(hasColour(grey));
    EXPECT_FALSE(hasColour(blue));
    const QPoint inside = label->rect().center();
    // A move with no button held, sent straight to the label, so the test does not depend on where
    // the real pointer is.
    QMouseEvent move(QEvent::MouseMove, inside, label->mapToGlobal(inside), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(label, &move);
    EXPECT_TRUE(view->modeLabel().IsHovering());
    EXPECT_TRUE(hasColour(blue));
    // The grey has to be gone completely: the whole text changes colour, not a part of it.
    EXPECT_FALSE(hasColour(grey));
    grab(label, "mode-label-hover");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    EXPECT_FALSE(view->modeLabel().IsHovering());
    EXPECT_TRUE(hasColour(grey));
    EXPECT_FALSE(hasColour(blue));
}

// Print and print direct: the page shows the view as it is on screen.
TEST_F(ViewTest, PrintCommandsWriteThePage)
{
    open({MakeEntry(u"555 0100", u"hello", BaseTime(0)), MakeEntry(u"555 0200", u"there", BaseTime(60))});
    verdigo::test::expectPrintCommandsWriteOnePage(*view, "messages");
}

// Goes through a dialogue that mixes a message known to the phone with one that exists on the PC
// alone, because reading and deleting leave different flags on the two.
TEST_F(ViewTest, ShowingADialogueMarksItReadAndDeleteRemovesIt)
{
    MessageList messages;
    MessageEntry onPhone = MakeEntry(u"555 0100", u"unread", BaseTime(0));
    // The handle and the handset id make this a message that is on the phone. The next entry gets
    // no handle, and that difference decides the flags after the delete.
    onPhone.SetHandle(0x200);
    onPhone.SetHandsetId(u"IMEI-1");
    onPhone.AddListFlags(kNew);
    messages.push_back(onPhone);
    messages.push_back(MakeEntry(u"555 0100", u"pc only", BaseTime(1), MSG_STORE_SENT));
    messages.push_back(MakeEntry(u"555 0200", u"other", BaseTime(2)));
    open(messages);
    select(QStringLiteral("555 0100 (2)"));
    const MessageEntry& first = doc->m_messages.front();
    // The whole flag word is compared: kNew is gone and kReadStatePending has come in its place.
    EXPECT_EQ(first.GetListFlags(), std::uint32_t(kReadStatePending));
    EXPECT_TRUE(first.HasRead());
    EXPECT_EQ(view->recipientField()->GetRecipientCount(), 1);

    struct Case
    {
        int answer;
        std::vector<std::uint32_t> flags;
        int rows;
    };
    // The cases run in this order on the same messages. No leaves flags and rows as they were. Yes
    // turns the phone's message into kRemovePending, which also replaces the read flag, and the
    // other into kRemoved; the 555 0200 message keeps 0 and the single row left.
    for (const Case& c :
        std::vector<Case>{{IDNO, {kReadStatePending, 0, 0}, 2}, {IDYES, {kRemovePending, kRemoved, 0}, 1}}) {
        FakeMessageBox boxes({c.answer});
        select(QStringLiteral("555 0100 (2)"));
        view->OnDelete();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown.front().text,
            u"Do you want to delete the conversation?\n(The message(s) on the handset will also be deleted.)");
        std::vector<std::uint32_t> flags;
        for (const MessageEntry& e : doc->m_messages)
            flags.push_back(e.GetListFlags());
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(view->dialogueList().GetItemCount(), c.rows);
    }
    // The removed message without a phone handle leaves the store at once.
    MessageList stored;
    // Two are left in the file: the phone's message, kept while its removal is pending, and the
    // one of 555 0200.
    MessageStoreFile(compat::dataFolder() / "Message").Load(stored);
    EXPECT_EQ(stored.size(), 2u);
}

// Showing one of two dialogues whose messages came in the same second marks
// that dialogue's message read and seen, not the other's.
TEST_F(ViewTest, ShowingADialogueMarksOnlyItsOwnMessagesOfASharedSecond)
{
    MessageList messages;
    // The two messages share text and second, so number and handle are all that tells them apart.
    std::uint32_t handle = 0x300;
    for (const char16_t* number : {u"555 0100", u"555 0200"}) {
        MessageEntry e = MakeEntry(number, u"same second", BaseTime(0));
        e.SetHandle(handle++);
        e.SetHandsetId(u"IMEI-1");
        e.AddListFlags(kNew);
        messages.push_back(e);
    }
    open(messages);
    select(QStringLiteral("555 0200"));
    std::vector<std::uint32_t> flags;
    std::vector<bool> read;
    for (const MessageEntry& e : doc->m_messages) {
        flags.push_back(e.GetListFlags());
        read.push_back(e.HasRead());
    }
    // In the document's order: the first message keeps kNew and stays unread, though it matches
    // the shown one in time and text.
    EXPECT_EQ(flags, (std::vector<std::uint32_t>{kNew, kReadStatePending}));
    EXPECT_EQ(read, (std::vector<bool>{false, true}));
}

// Checks the positions against numbers worked out by hand at two window sizes. The buttons on the
// left are fixed, the other controls hang on the splitter bar or on the window's right and lower
// edges.
TEST_F(ViewTest, LayoutFollowsTheSkinConstantsAndTheSize)
{
    open({MakeEntry(u"555 0100", u"hello", BaseTime(0))});
    const auto place = [this](int id) { return verdigo::test::control(view.get(), id)->geometry(); };
    // Lacquer: X 12, Y 6, W 46, H 44, SEP 10.
    EXPECT_EQ(place(postwise::ids::kNewButton), QRect(12, 6, 46, 44));
    // One step is the button's width plus the gap, 46 + 10 = 56, so the second button starts at 68
    // and the third at 124.
    EXPECT_EQ(place(postwise::ids::kDeleteButton), QRect(12 + 56, 6, 46, 44));
    EXPECT_EQ(place(postwise::ids::kForwardButton), QRect(12 + 112, 6, 46, 44));
    for (const QSize size : {QSize(820, 560), QSize(1000, 700)}) {
        SCOPED_TRACE(size.width());
        view->resize(size);
        QApplication::processEvents();
        const int w = size.width(), h = size.height();
        // The bar's place is read, not assumed. The left side ends at its left edge, and the right
        // side is measured from the pixel after it.
        const QRect s = place(postwise::ids::kSplitterBar);
        const int right = s.left() + 1;
        EXPECT_EQ(s.top(), 55);
        EXPECT_EQ(place(postwise::ids::kMessageList), QRect(0, 80, s.left(), h - 80));
        EXPECT_EQ(place(postwise::ids::kModeLabel), QRect(21, 55, s.left() - 53, 24));
        EXPECT_EQ(place(postwise::ids::kArrowDown), QRect(s.left() - 21, 60, 16, 16));
        EXPECT_EQ(place(postwise::ids::kContactPicture), QRect(right + 10, 62, 128, 128));
        // Tall enough for a second line of recipients.
        const QRect recipients = place(CPostwiseView::kRecipientField);
        // The field begins at 77 and runs to the window's edge. QRect::right() is the last pixel
        // inside, hence the 1 added below.
        EXPECT_EQ(recipients.top(), 77);
        EXPECT_EQ(recipients.height(), 68);
        EXPECT_EQ(recipients.right() + 1, w);
        // At a height of 560 the conversation is 228 high and ends at 424, the editor runs from
        // 426 to 515, and the send button starts at 524. A change to one of these heights has to
        // be carried through the others.
        EXPECT_EQ(place(CPostwiseView::kConversation), QRect(right + 16, 196, w - right - 16, h - 332));
        EXPECT_EQ(place(CPostwiseView::kComposeEdit), QRect(right + 16, h - 134, w - right - 16, 89));
        EXPECT_EQ(place(postwise::ids::kSendButton), QRect(w - 51, h - 36, 50, 25));
        EXPECT_EQ(place(postwise::ids::kSmileyButton), QRect(w - 101, h - 36, 50, 25));
        EXPECT_EQ(place(postwise::ids::kSegmentCounter), QRect(w - 171, h - 33, 60, 17));
        EXPECT_EQ(place(postwise::ids::kAddRecipient), QRect(right + 160, 155, 63, 23));
        EXPECT_EQ(place(postwise::ids::kDeleteRecipient), QRect(right + 230, 155, 63, 23));
    }
    grab(view.get(), "wide");
    // Narrower than the splitter's place: the splitter moves to 200.
    verdigo::test::control(view.get(), postwise::ids::kSplitterBar)->move(600, 55);
    // The bar was moved to 600, which lies outside a window 560 wide; the resize has to bring it
    // back.
    view->resize(560, 560);
    QApplication::processEvents();
    EXPECT_EQ(place(postwise::ids::kSplitterBar).left(), 200);
    // The picture shows the default picture: a contact without a picture,
    // or one whose picture file does not load.
    EXPECT_TRUE(view->contactPicture().picturePath().empty());
    EXPECT_EQ(view->contactPicture().image().size(), QSize(128, 128));
    const std::u16string broken = (compat::dataFolder() / "broken.png").u16string();
    {
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // the picture is loaded.
        std::ofstream(compat::dataFolder() / "broken.png") << "not a picture";
    }
    // A file that cannot be read as a picture is refused, and the path stays empty instead of
    // naming it, so the default picture remains.
    EXPECT_FALSE(view->contactPicture().ShowPicture(&broken));
    EXPECT_TRUE(view->contactPicture().picturePath().empty());
    EXPECT_EQ(view->contactPicture().image().size(), QSize(128, 128));
}

// Two received messages and one sent one in two dialogues, chosen so that the modes can be told
// apart by their number of rows.
TEST_F(ViewTest, SortArrowsAndListModes)
{
    MessageList messages;
    messages.push_back(MakeEntry(u"555 0100", u"first", BaseTime(0)));
    messages.push_back(MakeEntry(u"555 0200", u"second", BaseTime(60)));
    messages.push_back(MakeEntry(u"555 0100", u"third", BaseTime(120), MSG_STORE_SENT));
    open(messages);
    // The pair is (up shown, down shown). BOOL is an integer type, so it is compared with FALSE to
    // get a bool.
    const auto arrows = [this] {
        return std::pair{view->button(postwise::ids::kArrowUp).IsWindowVisible() != FALSE,
            view->button(postwise::ids::kArrowDown).IsWindowVisible() != FALSE};
    };
    // Descending at first, the down arrow shown.
    EXPECT_FALSE(view->sortAscending());
    EXPECT_EQ(arrows(), std::pair(false, true));
    EXPECT_EQ(titles(), (std::vector<std::string>{"555 0200", "555 0100 (2)"}));
    EXPECT_EQ(view->modeLabel().GetWindowText(), u"Dialogues");
    // The arrow shows the order in force, and pressing it asks for the other one: down stands for
    // descending, and its command sorts ascending and shows the up arrow instead.
    view->SendMessage(WM_COMMAND, postwise::ids::kArrowDown, 0);
    EXPECT_EQ(arrows(), std::pair(true, false));
    EXPECT_EQ(titles(), (std::vector<std::string>{"555 0100 (2)", "555 0200"}));
    view->SendMessage(WM_COMMAND, postwise::ids::kArrowUp, 0);
    EXPECT_EQ(arrows(), std::pair(false, true));

    // The mode menu checks the mode in force; each mode lists its rows.
    struct Mode
    {
        UINT command;
        std::u16string label;
        std::size_t rows;
    };
    // Time lists the three messages one by one, Outbox has the one sent, Inbox the two received,
    // and Dialogues the two numbers. Dialogues comes last, so the way back from another mode is
    // covered too.
    for (const Mode& m :
        std::vector<Mode>{{postwise::ids::kCmdModeTime, u"Time", 3}, {postwise::ids::kCmdModeOutbox, u"Outbox", 1},
            {postwise::ids::kCmdModeInbox, u"Inbox", 2}, {postwise::ids::kCmdModeDialogues, u"Dialogues", 2}}) {
        SCOPED_TRACE(QString::fromStdU16String(m.label).toStdString());
        view->SendMessage(WM_COMMAND, m.command, 0);
        EXPECT_EQ(view->modeLabel().GetWindowText(), m.label);
        EXPECT_EQ(titles().size(), m.rows);
        std::vector<UINT> checked;
        // The capture gets the finished menu in place of a popup on screen, which would wait for a
        // choice.
        CMenu::setPopupCapture([&](CMenu& menu, CWnd*) {
            for (QAction* action : menu.menu()->actions())
                if (action->isChecked())
                    checked.push_back(CMenu::commandOf(action));
        });
        view->SendMessage(WM_COMMAND, postwise::ids::kModeLabel, 0);
        // The capture refers to checked, which ends with this round of the loop, so it has to be
        // taken off before that.
        CMenu::setPopupCapture({});
        EXPECT_EQ(checked, std::vector<UINT>{m.command});
    }
}

// Delete needs a selected row, Forward a dialogue with one message, Upload a row and a connected
// phone, and Download All just the phone.
TEST_F(ViewTest, ButtonsAndTheListMenuFollowTheSelection)
{
    MessageList messages;
    messages.push_back(MakeEntry(u"555 0100", u"one", BaseTime(0)));
    messages.push_back(MakeEntry(u"555 0200", u"two a", BaseTime(60)));
    messages.push_back(MakeEntry(u"555 0200", u"two b", BaseTime(61)));
    open(messages);
    struct Case
    {
        const char* row; // null: no selection
        int engineStatus;
        bool remove, forward, upload, downloadAll;
    };
    // Status 3 stands for the connected phone here and 0 for none. 555 0100 has one message and
    // can be forwarded; 555 0200 has two and cannot, with everything else equal.
    for (const Case& c :
        std::vector<Case>{{nullptr, 3, false, false, false, true}, {"555 0100", 0, true, true, false, false},
            {"555 0100", 3, true, true, true, true}, {"555 0200", 3, true, false, true, true}}) {
        SCOPED_TRACE(std::string(c.row ? c.row : "none") + " status " + std::to_string(c.engineStatus));
        g_nEngineStatus = c.engineStatus;
        // The row of the case before would otherwise still be selected, and a case with a null row
        // would test nothing.
        view->dialogueList().control()->clearSelection();
        if (c.row)
            select(QString::fromLatin1(c.row));
        EXPECT_EQ(view->button(postwise::ids::kDeleteButton).IsWindowEnabled() != FALSE, c.remove);
        EXPECT_EQ(view->button(postwise::ids::kForwardButton).IsWindowEnabled() != FALSE, c.forward);
        std::map<UINT, bool> enabled;
        CMenu::setPopupCapture([&](CMenu& menu, CWnd*) {
            // Entries with command 0, such as separators, are left out of the map.
            for (QAction* action : menu.menu()->actions())
                if (CMenu::commandOf(action))
                    enabled[CMenu::commandOf(action)] = action->isEnabled();
        });
        LISTMSGINFO info{};
        view->SendMessage(WM_LIST_RCLICK, postwise::ids::kMessageList, reinterpret_cast<LPARAM>(&info));
        CMenu::setPopupCapture({});
        // Looking up a command that the menu does not have gives false, so the entries expected to
        // be enabled must really be there.
        EXPECT_EQ(enabled[postwise::ids::kNewButton], true);
        EXPECT_EQ(enabled[postwise::ids::kDeleteButton], c.remove);
        EXPECT_EQ(enabled[postwise::ids::kCmdForward], c.forward);
        EXPECT_EQ(enabled[postwise::ids::kCmdUpload], c.upload);
        EXPECT_EQ(enabled[postwise::ids::kCmdDownloadAll], c.downloadAll);
    }
    // The status bar's own commands, answered as the contacts view does.
    CCmdUI deleteUi(919), otherUi(922), searchUi(924);
    // Asked while 555 0200 is selected and the status is 3: the status bar's delete command is off
    // even though the view's own Delete button is on.
    for (CCmdUI* ui : {&deleteUi, &otherUi, &searchUi})
        view->SendMessage(modmsg::WM_QUERY_CMD_UI, ui->m_nID, reinterpret_cast<LPARAM>(ui));
    // The value is optional: comparing with an optional false tells a command that was answered as
    // disabled from one that was not answered.
    EXPECT_EQ(deleteUi.enabled, std::optional<bool>(false));
    EXPECT_EQ(otherUi.enabled, std::optional<bool>(false));
    EXPECT_EQ(searchUi.enabled, std::optional<bool>(true));
}

// New, Forward and Add Recipient all run the same dialog and differ in what they do with its
// result, which the table below sets side by side.
TEST_F(ViewTest, NewForwardAndAddRecipientRunTheDialog)
{
    writeContactsStore({{u"Ada", u"Lovelace", u"+447700900001"}});
    open({MakeEntry(u"555 0100", u"Forward me", BaseTime(0))});
    const auto recipients = [this] { return view->Recipients(); };
    // Builds a chosen entry as the dialog would hold it, with the number as name and phone field.
    const auto chosenNumber = [](const std::u16string& number) {
        RecipientItem item;
        item.name = number;
        item.field.Set(CINFO_TYPE(0x0B03), number.c_str(), nullptr, 0);
        return item;
    };
    struct Case
    {
        UINT command;
        bool choose;
        std::vector<std::u16string> recipients;
        QString composed;
    };
    // Add Recipient appends to the present recipients, while New and Forward replace them, and
    // Forward also puts the message's text into the editor. The dialogue's own number "555 0100"
    // comes back without its space.
    for (const Case& c : std::vector<Case>{
             // OK with nobody chosen changes nothing.
             {postwise::ids::kNewButton, false, {u"5550100"}, QString()},
             {postwise::ids::kForwardButton, false, {u"5550100"}, QString()},
             {postwise::ids::kAddRecipient, false, {u"5550100"}, QString()},
             {postwise::ids::kAddRecipient, true, {u"5550100", u"+447700900001"}, QString()},
             {postwise::ids::kNewButton, true, {u"+447700900001"}, QString()},
             {postwise::ids::kForwardButton, true, {u"+447700900001"}, QStringLiteral("Forward me")},
         }) {
        SCOPED_TRACE(std::to_string(c.command) + (c.choose ? " chosen" : " none"));
        // Text left in the editor would make New ask whether to discard it, and no answer is
        // prepared for that here.
        view->composeEdit()->ClearEditor();
        // Selecting the dialogue again sets the recipients back to its one number after a case
        // that changed them, and gives Forward its message.
        select(QStringLiteral("555 0100"));
        int runs = 0;
        // Takes the place of running the dialog. It gets the finished dialog, may fill its chosen
        // list and returns the result, so nothing waits for a user. The dialog is accepted in all
        // cases; what varies is whether somebody was chosen.
        view->runAddRecipient = [&](CAddRecipientDlg& dialog) {
            ++runs;
            if (c.choose)
                dialog.m_chosen.push_back(chosenNumber(u"+447700900001"));
            return int(QDialog::Accepted);
        };
        view->SendMessage(WM_COMMAND, c.command, 0);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(recipients(), c.recipients);
        EXPECT_EQ(view->composeEdit()->toPlainText(), c.composed);
        if (c.choose) {
            EXPECT_EQ(view->contactPicture().contact() != nullptr, true);
        }
    }
    // With text in the editor, New asks first; No keeps everything.
    view->composeEdit()->ClearEditor();
    view->composeEdit()->insertPlainText(QStringLiteral("draft"));
    int runs = 0;
    // Counts a run and cancels. The count has to stay 0, since after No the dialog must not come
    // up at all.
    view->runAddRecipient = [&](CAddRecipientDlg&) { return ++runs, int(QDialog::Rejected); };
    {
        FakeMessageBox boxes({IDNO});
        view->SendMessage(WM_COMMAND, postwise::ids::kNewButton, 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown.front().text, u"Your message has not been sent.\nDiscard your message?");
    }
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(view->composeEdit()->toPlainText(), QStringLiteral("draft"));
    // The hook refers to the local counter, while the view lives on until TearDown.
    view->runAddRecipient = nullptr;
}

// Follows the new mark and the search through one view: looking at a dialogue clears the mark, a
// search narrows the list, and a reload brings all rows back.
TEST_F(ViewTest, NewMarkSearchAndReload)
{
    MessageList messages;
    MessageEntry fresh = MakeEntry(u"555 0100", u"Fresh news", BaseTime(0));
    fresh.AddListFlags(kNew);
    messages.push_back(fresh);
    messages.push_back(MakeEntry(u"555 0200", u"Old news", BaseTime(60)));
    open(messages);
    EXPECT_TRUE(view->button(postwise::ids::kNewMark).IsWindowVisible());
    select(QStringLiteral("555 0100"));
    // The one new message was in the dialogue just shown, so nothing is left for the mark to
    // announce.
    EXPECT_FALSE(view->button(postwise::ids::kNewMark).IsWindowVisible());

    verdigo::test::FakeNotices notices;
    // Blanks around the search text and its case do not count: "  FRESH " finds "Fresh news" and
    // leaves out "Old news".
    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(u"  FRESH "));
    EXPECT_EQ(titles(), std::vector<std::string>{"555 0100"});
    EXPECT_EQ(view->recipientField()->GetRecipientCount(), 1);
    EXPECT_TRUE(notices.shown.empty());
    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(u"nothing like it"));
    EXPECT_TRUE(titles().empty());
    ASSERT_EQ(notices.shown.size(), 1u);
    EXPECT_EQ(notices.shown.front().text, u"No results found.");
    // With no row left the right side is emptied too, so no message can go to the party of a
    // dialogue that is out of sight.
    EXPECT_EQ(view->recipientField()->GetRecipientCount(), 0);
    EXPECT_TRUE(view->conversation()->toPlainText().isEmpty());
    grab(view.get(), "no-results");
    // The host's activation reloads and forgets the search.
    view->SendMessage(modmsg::WM_UPDATE_OP, 0, 0);
    EXPECT_EQ(titles().size(), 2u);
}

// Each way the list is filled again leaves the right side showing the
// selected row's dialogue, or nothing: never one the list does not mark,
// nor one of the dialogues the refill dropped.
TEST_F(ViewTest, TheRightSideShowsTheSelectedDialogueAfterTheListIsFilledAgain)
{
    MessageList messages;
    messages.push_back(MakeEntry(u"555 0100", u"from the first", BaseTime(0)));
    messages.push_back(MakeEntry(u"555 0200", u"from the second", BaseTime(60)));
    MessageEntry unread = MakeEntry(u"555 0300", u"from the third", BaseTime(120));
    unread.AddListFlags(kNew);
    messages.push_back(unread);
    open(messages);
    // Compares addresses, not titles: the view, the conversation and the selected row must all
    // mean the same group object. The text check then shows that the conversation was drawn again
    // and not just given a new pointer.
    const auto expectShownIsSelected = [&](const char* step) {
        SCOPED_TRACE(step);
        const std::vector<const DialogueGroup*> selected = selectedGroups();
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(view->shownDialogue(), selected.front());
        EXPECT_EQ(view->conversation()->GetDialogue(), selected.front());
        EXPECT_TRUE(view->conversation()->toPlainText().contains(
            QString::fromStdU16String(selected.front()->GetLatestVisible()->FullText())));
    };

    select(QStringLiteral("555 0100"));
    expectShownIsSelected("clicked");
    // Back from another page: the store is read again and the first row shown.
    view->SendMessage(modmsg::WM_UPDATE_OP, 0, 0);
    expectShownIsSelected("page entered again");
    // Descending by title, 555 0300 is the first row after the reload, so the selection has moved
    // there from 555 0100.
    EXPECT_EQ(titles().front(), "555 0300");
    // Shown is looked at: its message is read and no longer new.
    EXPECT_EQ(doc->m_messages.back().GetListFlags(), std::uint32_t(kReadStatePending));
    EXPECT_FALSE(view->button(postwise::ids::kNewMark).IsWindowVisible());
    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(u"second"));
    expectShownIsSelected("searched");

    // A sent message shows its dialogue; "Download All" drops every dialogue,
    // that one too, and the conversation forgets it.
    view->recipientField()->AddRecipientNumber(u"555 0200", u"555 0200");
    ASSERT_TRUE(view->ComposeAndSend(view->Recipients(), u"a reply"));
    ASSERT_NE(view->conversation()->GetDialogue(), nullptr);
    view->DownloadAll();
    // Kept as a bare address, because the group behind it may be gone: it is compared with the
    // groups that exist and not read through.
    const void* kept = view->conversation()->GetDialogue();
    EXPECT_TRUE(kept == nullptr
        || std::any_of(
            doc->m_dialogues.begin(), doc->m_dialogues.end(), [&](const DialogueGroup& g) { return &g == kept; }))
        << "the conversation holds a dialogue that is gone";
    // The list offers no selected row at this point, so the conversation must be blank as well.
    EXPECT_TRUE(selectedGroups().empty());
    EXPECT_TRUE(view->conversation()->toPlainText().isEmpty());
}

// Compares rows directly, without a view: by title, by time, or by direction and then title.
TEST_F(ViewTest, RowsCompareByTheListMode)
{
    // The groups hold the entries: they live in held.
    MessageList held;
    // Moves the entries into held and lets the group refer to them there. Groups made earlier stay
    // good only while adding to held leaves its older entries in place.
    const auto group = [&held](std::vector<MessageEntry> entries) {
        DialogueGroup g;
        for (MessageEntry& e : entries)
            g.Append(held.emplace_back(std::move(e)));
        return g;
    };
    // Titles are the party texts: no contacts store.
    const DialogueGroup smallThree = group({MakeEntry(u"abc", u"1", BaseTime(0)), MakeEntry(u"abc", u"2", BaseTime(1)),
        MakeEntry(u"abc", u"3", BaseTime(2))});
    const DialogueGroup capitalOne = group({MakeEntry(u"ABC", u"1", BaseTime(5))});
    const DialogueGroup early = group({MakeEntry(u"zed", u"x", BaseTime(0))});
    const DialogueGroup late = group({MakeEntry(u"amy", u"y", BaseTime(100))});
    const DialogueGroup sentToZed = group({MakeEntry(u"zed", u"s", BaseTime(3), MSG_STORE_SENT)});
    const DialogueGroup fromAmy = group({MakeEntry(u"amy", u"r", BaseTime(4))});
    struct Case
    {
        int mode;
        const DialogueGroup* a;
        const DialogueGroup* b;
        int expected;
    };
    // In Inbox mode early and late are both received, so the titles decide: "zed" after "amy"
    // gives 1, where the times would give -1. A mode that does not exist, 7, makes all rows equal.
    for (const Case& c : std::vector<Case>{
             // Whole titles, count included, case ignored: "abc (3)" after "ABC".
             {kModeDialogues, &smallThree, &capitalOne, 1},
             {kModeDialogues, &capitalOne, &smallThree, -1},
             {kModeTime, &early, &late, -1},
             {kModeTime, &late, &early, 1},
             {kModeTime, &early, &early, 0},
             // Outbox: received after sent, whatever the names; Inbox the reverse.
             {kModeOutbox, &fromAmy, &sentToZed, 1},
             {kModeInbox, &fromAmy, &sentToZed, -1},
             {kModeInbox, &early, &late, 1},
             {7, &early, &late, 0},
         }) {
        SCOPED_TRACE(c.mode);
        DialogueListCtrl list;
        list.SetMode(c.mode);
        EXPECT_EQ(list.CompareRows(*c.a, *c.b), c.expected);
        // The descending order flips the sign of each result, and equal rows stay at 0.
        list.m_nSortOrder = -1;
        EXPECT_EQ(list.CompareRows(*c.a, *c.b), -c.expected);
    }
}

// Four dialogues of one message each, one for each state a row can show. They are first read as
// marks and colours, then deleted one after another by keyboard.
TEST_F(ViewTest, RowMarksAndTheListMessages)
{
    MessageList messages;
    MessageEntry fresh = MakeEntry(u"555 0100", u"new and unread", BaseTime(0));
    fresh.AddListFlags(kNew);
    messages.push_back(fresh);
    messages.push_back(MakeEntry(u"555 0200", u"waiting", BaseTime(10), MSG_STORE_OUTBOX, kSendPending));
    // kHold on top of kSendPending makes a failed message: the row shows both marks, pending and
    // failed, as the expected values below have it.
    messages.push_back(
        MakeEntry(u"555 0300", u"failed", BaseTime(20), MSG_STORE_OUTBOX, std::uint32_t(kSendPending) | kHold));
    messages.push_back(MakeEntry(u"555 0400", u"draft", BaseTime(30), MSG_STORE_DRAFTS, kDraft));
    open(messages);
    DialogueListCtrl& list = view->dialogueList();
    struct Marks
    {
        bool unread, pending, failed, draft, isNew;
        bool operator==(const Marks&) const = default;
    };
    std::map<std::string, Marks> marks;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const DialogueListCtrl::RowTexts t = list.GetRowTexts(row);
        marks[QString::fromStdU16String(t.name).toStdString()] = {t.unread, t.pending, t.failed, t.draft, t.isNew};
    }
    EXPECT_EQ(marks["555 0100"], (Marks{true, false, false, false, true}));
    EXPECT_EQ(marks["555 0200"], (Marks{false, true, false, false, false}));
    EXPECT_EQ(marks["555 0300"], (Marks{false, true, true, false, false}));
    EXPECT_EQ(marks["555 0400"], (Marks{false, false, false, true, false}));
    grab(list.control(), "row-marks");
    // A new message's row is light yellow until its dialogue is looked at.
    QTreeWidget* tree = list.control();
    // The viewport is grabbed and not the whole tree, because the row rectangles below are in the
    // viewport's coordinates.
    const QImage rows = tree->viewport()->grab().toImage();
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const QRect place = tree->visualItemRect(tree->topLevelItem(row));
        // Taken near the row's upper right corner, where the ground has to be free of text and
        // icons for an exact colour match.
        const QColor ground = rows.pixelColor(place.right() - 4, place.top() + 3);
        EXPECT_EQ(ground, list.GetRowTexts(row).isNew ? QColor(255, 255, 225) : QColor(Qt::white)) << row;
    }

    // The Delete key asks the view to delete; a double click below the rows
    // starts a new message; the last row deleted empties the right side.
    int runs = 0;
    view->runAddRecipient = [&](CAddRecipientDlg&) { return ++runs, int(QDialog::Rejected); };
    // The -1 is the row: the click hit none.
    LISTMSGINFO below{0, -1, 0, 0, 0};
    view->SendMessage(WM_LIST_DBLCLK, postwise::ids::kMessageList, reinterpret_cast<LPARAM>(&below));
    EXPECT_EQ(runs, 1);
    view->runAddRecipient = nullptr;
    // Control then A selects every row; another key between them does not.
    tree->clearSelection();
    // The numbers are Windows virtual key codes: 17 is Control, 66 is B, 65 is A, and 46 further
    // down is Delete. The list has to forget Control once another key has come.
    list.SendMessage(WM_KEYDOWN, 17, 0);
    list.SendMessage(WM_KEYDOWN, 66, 0);
    list.SendMessage(WM_KEYDOWN, 65, 0);
    EXPECT_TRUE(tree->selectedItems().isEmpty());
    list.SendMessage(WM_KEYDOWN, 17, 0);
    list.SendMessage(WM_KEYDOWN, 65, 0);
    EXPECT_EQ(tree->selectedItems().size(), 4);
    tree->clearSelection();
    // Each round deletes one dialogue. The short prefix fits all four, so whichever row is on top
    // is taken, until none is left.
    for (int i = 0; i < 4; ++i) {
        select(QStringLiteral("555 0"));
        FakeMessageBox boxes({IDYES});
        list.SendMessage(WM_KEYDOWN, 46, 0);
        // Pumped before the count, so that a delete request the key merely posts has been carried
        // out while the prepared answer is still in place.
        verdigo::test::pumpUntilIdle();
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(view->shownDialogue(), nullptr);
    EXPECT_EQ(view->recipientField()->GetRecipientCount(), 0);
}

TEST(ContactPhoto, PicturesKeepTheirShapeInsideTheFrame)
{
    struct Case
    {
        int w, h;
        QRect expected;
    };
    // The expected numbers fit a picture scaled to the full 128 and then drawn in by 2 on each
    // side. 200x100 becomes 128x64 with its top at 32, and then 124x60 at 34. A width of 0 gives
    // the empty rectangle, as there is no shape to keep.
    for (const Case& c : std::vector<Case>{
             {200, 100, QRect(2, 34, 124, 60)}, // wide: whole width, centred vertically
             {100, 200, QRect(34, 2, 60, 124)}, // tall: whole height, centred horizontally
             {50, 50, QRect(2, 2, 124, 124)}, // square: the second rule, left edge 0
             {0, 50, QRect()},
         }) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(PhotoRect(128, 128, c.w, c.h), c.expected);
    }
}
