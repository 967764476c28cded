// The two contact editors, the name order setting and the contact select
// dialog driven offscreen, with the mends: a new contact is saved under the
// account its choice shows, and a contact with fields no dialog edits goes
// through every editor and sub-dialog unchanged except for what the test
// changed.
#include "compat/commonry/Commonry.h"
#include "compat/ui/CMenu.h"
#include "compat/win/TextCodec.h"
#include "modules/Rolodeck/editors/CContactBasicEditDlg.h"
#include "modules/Rolodeck/editors/CContactEditDlg.h"
#include "modules/Rolodeck/editors/CContactSelectDlg.h"
#include "modules/Rolodeck/editors/ContactEntryRules.h"
#include "modules/Rolodeck/editors/EditorSeams.h"
#include "modules/Rolodeck/store/ContactNames.h"
#include "modules/Rolodeck/store/ContactThumbnails.h"
#include "modules/Rolodeck/view/CNameOrderDlg.h"
#include "modules/Rolodeck/view/ContactViewSeams.h"
#include "rolodeck_ids.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace fs = std::filesystem;
using namespace verdigo::test;
using namespace rolodeck;

namespace {

using FieldKey = std::tuple<CINFO_TYPE, std::u16string, std::u16string>;

// Reduces a contact to type, text and label, sorted, so that two contacts compare equal whatever
// order their fields are in. Duplicates stay in the list and count. Data ids and the default mark
// are left out, so a test that cares about the mark has to check it separately.
std::vector<FieldKey> Keys(const CPersonalInfo& contact)
{
    std::vector<FieldKey> keys;
    for (int i = 0; i < contact.GetContactInfoCount(); ++i) {
        const CContactInfo& f = contact.GetContactInfo(i);
        keys.emplace_back(f.GetType(), f.GetInfoString(), f.GetLabelName());
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

void ClickButton(const CDialog& dialog, int id)
{
    click(control(dialog.widget(), id));
}

QLineEdit* Edit(const QWidget* dialog, int id)
{
    return control<QLineEdit>(dialog, id);
}

// The mail account stands first on purpose: a dialog that simply took the first item as its
// default would pick the wrong one. The account of type com.android.phone is the one the dialogs
// show as "Phone-only".
AccountList TwoAccounts()
{
    Pim::CAccount mail;
    mail.SetHandle(u"a-mail");
    mail.SetName(u"ann@example.org");
    mail.SetType(u"com.example.mail");
    Pim::CAccount phone;
    phone.SetHandle(u"a-phone");
    phone.SetName(u"");
    phone.SetType(u"com.android.phone");
    return {mail, phone};
}

// Both groups belong to the phone account. The handle "g-other", which the rich contact also
// carries, is deliberately not among them.
GroupList Groups()
{
    GroupList groups;
    for (const auto& [handle, name] : {std::pair{u"g1", u"Family"}, std::pair{u"g2", u"Golf"}}) {
        Pim::CGroup group;
        group.SetHandle(handle);
        group.SetAccountHandle(u"a-phone");
        group.SetName(name);
        groups.push_back(group);
    }
    return groups;
}

// A phone contact with a field of every kind, and fields no dialog edits.
CPersonalInfo EditorRichContact()
{
    CPersonalInfo c;
    c.SetMemory(2);
    c.SetGroup(5);
    c.SetHandle(77);
    // Cleared so that the 0x41 the tests find afterwards must come from the editor.
    c.SetFlag(0);
    c.SetAccountHandle(u"a-phone");
    c.Add(0x0701, u"Ann", nullptr, 1);
    c.Add(0x0702, u"Lee", nullptr, 1);
    c.Add(0x070A, u"Ann Lee", nullptr, 1);
    // The last argument marks this phone as the default; the next one passes 0. The mark has to
    // survive the editor even when the number itself is changed.
    c.AddPhone(0x0B03, u"07001", nullptr, nullptr, 2, 1);
    c.AddPhone(0x0B17, u"07002", u"Boat", nullptr, 3, 0); // a phone type offered nowhere
    c.Add(0x0800, u"ann@example.org", nullptr, 4);
    c.Add(0x0C08, u"ann.lee", nullptr, 5); // an IM type the dialog does not offer
    c.Add(0x0B50, u"unknown", u"x", 6); // not in the type table at all
    c.Add(0xFE10, u"Acme", nullptr, 7);
    c.Add(0xFE12, u"Research", nullptr, 7);
    c.Add(0x0913, u"1 Main St", nullptr, 8);
    // Shares data id 8 with the street field above, so the address entry has a second field that
    // must survive its sub-dialog.
    c.Add(0x0930, u"1 Main St, Springfield", nullptr, 8);
    c.Add(0x0720, u"--05-06", nullptr, 9); // a date without a year
    c.Add(0x0724, u"20200101", u"Graduation", 10);
    c.Add(0x0A00, u"Likes tea", nullptr, 11);
    c.Add(0xFE20, u"https://example.org", nullptr, 12); // a website
    c.Add(0x0703, u"Annie", nullptr, 13); // a nickname
    c.Add(0x0D05, u"g1", nullptr, 14);
    c.Add(0x0D05, u"g-other", nullptr, 15); // a group of another account
    c.Add(0xFE60, u"carried", nullptr, 0);
    // The voicemail setting in its cleared form. It exists as a field with "0", so a contact that
    // has it differs from one without it.
    c.Add(0xFE41, u"0", nullptr, 0);
    c.Add(0x0D06, u"internal", nullptr, 0);
    return c;
}

// OKs whichever sub-dialog shows next, unchanged.
[[nodiscard]] std::unique_ptr<verdigo::test::ModalWatch> AcceptNextDialog()
{
    // The watch goes to the caller, which holds it across the click that opens the dialog. It has
    // to be set up before that click, because the click does not return until the sub-dialog has
    // closed.
    return whenModalShows([](QWidget* dialog) { click(control(dialog, IDOK)); });
}

} // namespace

// The dialog gets no contact, which makes this a new one. The test follows the account from the
// preselected phone account to the one picked in the choice, and checks that the phone entered in
// between survives the switch.
TEST(ContactEditor, NewContactIsSavedUnderTheChosenAccount)
{
    AccountList accounts = TwoAccounts();
    GroupList groups;
    CContactEditDlg dialog;
    dialog.m_pAccounts = &accounts;
    dialog.m_pGroups = &groups;
    const int result = runModal(dialog, [&](CDialog& d) {
        // The callback receives the base class; the cast gives access to the contact while the
        // dialog is still open.
        auto& editor = static_cast<CContactEditDlg&>(d);
        auto* choice = control<QComboBox>(d.widget(), rolodeck::ids::kAccountChoice);
        EXPECT_TRUE(choice->isVisible());
        EXPECT_FALSE(control(d.widget(), rolodeck::ids::kAccountLabel)->isVisible());
        EXPECT_EQ(choice->count(), 2);
        // The phone account is the default: the choice shows it, not the
        // first item, and the contact is under it.
        EXPECT_EQ(choice->currentText(), QStringLiteral("Phone-only"));
        EXPECT_EQ(editor.m_contact.GetAccountHandle(), CxString(u"a-phone"));
        EXPECT_FALSE(control(d.widget(), IDOK)->isEnabled()); // no rows yet
        EXPECT_TRUE(control(d.widget(), IDCANCEL)->isEnabled());
        grab(d.widget(), "new");
        // Set up before the command below, since SendMessage returns only after the phone dialog
        // has been filled in and closed.
        const auto modal = whenModalShows([](QWidget* phone) {
            typeText(Edit(phone, 4224), QStringLiteral("0700123"));
            click(control(phone, IDOK));
        });
        // Sends the command for a new phone entry straight to the editor, without going through
        // the Add menu.
        d.SendMessage(WM_COMMAND, 36012, 0);
        EXPECT_TRUE(control(d.widget(), IDOK)->isEnabled());
        choice->setCurrentIndex(0);
        // Changing the index from code does not stand in for a user's selection, so the test sends
        // the notification itself: the control id in the low word, CBN_SELCHANGE in the high word.
        // Index 0 is the mail account.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(rolodeck::ids::kAccountChoice, CBN_SELCHANGE), 0);
        ClickButton(d, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_contact.GetAccountHandle(), CxString(u"a-mail"));
    EXPECT_EQ(std::u16string(dialog.m_contact.GetDefaultPhone()), u"0700123");
}

// There are two accounts here, so it is the existing contact that makes the editor show a fixed
// label in place of the choice.
TEST(ContactEditor, OneAccountOrAnEditedContactShowsTheLabel)
{
    AccountList accounts = TwoAccounts();
    CContactEditDlg dialog;
    dialog.m_contact = EditorRichContact();
    dialog.m_pAccounts = &accounts;
    runModal(dialog, [&](CDialog& d) {
        EXPECT_FALSE(control(d.widget(), rolodeck::ids::kAccountChoice)->isVisible());
        EXPECT_EQ(control<QLabel>(d.widget(), rolodeck::ids::kAccountLabel)->text(),
            QStringLiteral("( Account : Phone-only )"));
        EXPECT_EQ(control<QLabel>(d.widget(), rolodeck::ids::kNameLabel)->text(), QStringLiteral("Ann Lee"));
        ClickButton(d, IDCANCEL);
    });
}

// Opens the sub-dialog of each entry in turn and confirms it. This shows that a dialog writes back
// what it cannot offer, such as the phone type 0x0B17, the IM type 0x0C08 or a date without a
// year, and does not replace it with a default.
TEST(ContactEditor, EveryEntryThroughItsDialogChangesOnlyWhatWasChanged)
{
    AccountList accounts = TwoAccounts();
    GroupList groups = Groups();
    const CPersonalInfo before = EditorRichContact();
    CContactEditDlg dialog;
    dialog.m_contact = before;
    dialog.m_pAccounts = &accounts;
    dialog.m_pGroups = &groups;
    const int result = runModal(dialog, [&](CDialog& d) {
        auto& editor = static_cast<CContactEditDlg&>(d);
        grab(d.widget(), "rich");
        // Counted once, so the loop relies on Modify leaving the number of rows as it is; with
        // fewer rows the index below would run past the end.
        const int rows = static_cast<int>(editor.Rows().size());
        for (int row = 0; row < rows; ++row) {
            SCOPED_TRACE(row);
            editor.SelectRow(row);
            EXPECT_TRUE(control(d.widget(), rolodeck::ids::kModify)->isEnabled());
            // Declared outside the branches so that the watch is still alive when Modify is
            // clicked below.
            std::unique_ptr<verdigo::test::ModalWatch> modal;
            // Phones share kind 2, so the field type is needed to tell the mobile number from the
            // other phone.
            if (editor.Rows()[static_cast<std::size_t>(row)].kind == 2
                && editor.Rows()[static_cast<std::size_t>(row)].fields.front().GetType() == 0x0B03) {
                // The one change: the mobile number.
                modal = whenModalShows([](QWidget* phone) {
                    typeText(Edit(phone, 4224), QStringLiteral("07009"));
                    click(control(phone, IDOK));
                });
            } else {
                modal = AcceptNextDialog();
            }
            ClickButton(d, rolodeck::ids::kModify);
        }
        ClickButton(d, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    const CPersonalInfo& after = dialog.m_contact;
    // The expected contact is the old one with a single text replaced, so any other difference in
    // type, text or label makes the comparison fail.
    CPersonalInfo expected = before;
    expected.FindContactInfoAddr(0x0B03)->SetInfoString(u"07009");
    EXPECT_EQ(Keys(after), Keys(expected));
    EXPECT_EQ(after.GetMemory(), 2);
    EXPECT_EQ(after.GetGroup(), 5);
    EXPECT_EQ(after.GetHandle(), 77u);
    EXPECT_EQ(after.GetFlag(), 0x41u);
    const int mobile = after.FindContactIndex(0x0B03);
    // FindContactIndex gives -1 for a missing field, which must not be used as an index on the
    // next line.
    ASSERT_GE(mobile, 0);
    EXPECT_TRUE(after.GetContactInfo(mobile).HasFlags(CContactInfo::kDefaultFlag));
}

// The Name item is greyed because the contact already has a name entry, and Group likewise when it
// is offered. The kinds that may occur more than once, such as phones, stay enabled.
TEST(ContactEditor, AddMenuFollowsTheEntries)
{
    AccountList accounts = TwoAccounts();
    for (bool withGroups : {false, true}) {
        SCOPED_TRACE(withGroups);
        // An empty list, not a null pointer, stands for a phone without groups; then the Group
        // item is missing altogether instead of being greyed.
        GroupList groups = withGroups ? Groups() : GroupList{};
        CContactEditDlg dialog;
        dialog.m_contact = EditorRichContact();
        dialog.m_pAccounts = &accounts;
        dialog.m_pGroups = &groups;
        std::vector<std::pair<QString, bool>> items;
        // The capture receives the popup menu, so its items can be read without a user picking
        // one. It writes into the local list, which is why it is taken away again below, before
        // that list goes out of scope.
        CMenu::setPopupCapture([&](CMenu& menu, CWnd*) {
            for (QAction* action : menu.menu()->actions())
                items.emplace_back(action->text(), action->isEnabled());
        });
        runModal(dialog, [&](CDialog& d) {
            ClickButton(d, rolodeck::ids::kAdd);
            ClickButton(d, IDCANCEL);
        });
        CMenu::setPopupCapture({});
        std::vector<std::pair<QString, bool>> expected
            = {{QStringLiteral("&Name"), false}, {QStringLiteral("&Phone"), true}, {QStringLiteral("&Email"), true},
                {QStringLiteral("&IM"), true}, {QStringLiteral("&Website"), true},
                {QStringLiteral("&Organization"), true}, {QStringLiteral("Postal &address"), true},
                {QStringLiteral("E&vent"), true}, {QStringLiteral("No&te"), true}};
        if (withGroups)
            expected.emplace_back(QStringLiteral("&Group"), false);
        // Added after the optional Group item, because the comparison covers the order of the menu
        // as well.
        expected.emplace_back(QStringLiteral("Ot&her"), true);
        EXPECT_EQ(items, expected);
    }
}

// The star and the voicemail box clear in different ways. The star field 0x0710 is removed, while
// 0xFE41 stays with the text "0".
TEST(ContactEditor, StarVoicemailAndDelete)
{
    AccountList accounts = TwoAccounts();
    CContactEditDlg dialog;
    dialog.m_contact = EditorRichContact();
    dialog.m_pAccounts = &accounts;
    const int result = runModal(dialog, [&](CDialog& d) {
        auto& editor = static_cast<CContactEditDlg&>(d);
        ClickButton(d, rolodeck::ids::kStar);
        EXPECT_EQ(std::u16string(editor.m_contact.FindContactInfo(0x0710)), u"1");
        ClickButton(d, rolodeck::ids::kStar);
        EXPECT_EQ(editor.m_contact.FindContactIndex(0x0710), -1);
        ClickButton(d, rolodeck::ids::kVoicemail); // ticked
        EXPECT_EQ(std::u16string(editor.m_contact.FindContactInfo(0xFE41)), u"1");
        ClickButton(d, rolodeck::ids::kVoicemail); // cleared: "0", not gone
        EXPECT_EQ(std::u16string(editor.m_contact.FindContactInfo(0xFE41)), u"0");
        // Takes the first row until none is left, so the loop ends only if Delete really removes
        // the selected row.
        while (!editor.Rows().empty()) {
            editor.SelectRow(0);
            ClickButton(d, rolodeck::ids::kDelete);
        }
        EXPECT_FALSE(control(d.widget(), IDOK)->isEnabled());
        ClickButton(d, IDCANCEL);
    });
    // The result is cancel, yet the contact read below has lost its entries: the editor works
    // directly on m_contact. A caller has to look at the result before it uses the contact.
    EXPECT_EQ(result, IDCANCEL);
    // What no entry shows stays after every entry is gone.
    std::vector<CINFO_TYPE> types;
    for (int i = 0; i < dialog.m_contact.GetContactInfoCount(); ++i)
        types.push_back(dialog.m_contact.GetContactInfo(i).GetType());
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<CINFO_TYPE>{0x0B50, 0x0D04, 0x0D06, 0xFE41, 0xFE60}));
}

// Supplies one picture that decodes and one file that does not. The thumbnail count covers the
// whole folder and SetUp does not empty it, so the checks for zero need a folder without files at
// the start.
class PhotoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(ContactThumbnails::ThumbFolder());
        // The source pictures lie beside the thumbnail folder, not in it, so they do not add to
        // the thumbnail count.
        folder = ContactThumbnails::ThumbFolder().parent_path() / "pictures";
        fs::create_directories(folder);
        // Twice as wide as high, so the thumbnail should be 128 wide and 200*128/400 = 64 high.
        QImage wide(400, 200, QImage::Format_RGB32);
        wide.fill(Qt::darkCyan);
        ASSERT_TRUE(wide.save(QString::fromStdString((folder / "wide.png").string())));
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement.
        std::ofstream(folder / "broken.jpg") << "not a picture";
    }

    std::u16string Path(const char* name) const { return compat::utf8ToUtf16((folder / name).string()); }

    // Counts plain files directly in the folder and does not look into subfolders. The folder must
    // exist, or the iterator throws; SetUp creates it.
    int ThumbnailCount() const
    {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(ContactThumbnails::ThumbFolder()))
            n += entry.is_regular_file();
        return n;
    }

    fs::path folder;
};

TEST_F(PhotoTest, SetClearAndAPictureThatDoesNotDecode)
{
    AccountList accounts = TwoAccounts();
    // The paths are handed out in this order: the first click on Set gets the broken file, the
    // second the good one.
    FakeFileDialog files({Path("broken.jpg"), Path("wide.png")});
    FakeMessageBox boxes({IDOK});
    CContactEditDlg dialog;
    dialog.m_contact = EditorRichContact();
    dialog.m_pAccounts = &accounts;
    runModal(dialog, [&](CDialog& d) {
        auto& editor = static_cast<CContactEditDlg&>(d);
        EXPECT_FALSE(control(d.widget(), rolodeck::ids::kClear)->isEnabled());
        ClickButton(d, rolodeck::ids::kSet); // broken: told, nothing changes
        EXPECT_EQ(editor.m_contact.FindContactIndex(kPhotoField), -1);
        EXPECT_EQ(ThumbnailCount(), 0);
        ClickButton(d, rolodeck::ids::kSet);
        // Copied out of the contact, because Clear removes the field later. The text is the path
        // of the thumbnail, which is loaded from there on the next line.
        const std::u16string photo = editor.m_contact.FindContactInfo(kPhotoField);
        const QImage thumbnail(QString::fromStdU16String(photo));
        EXPECT_EQ(thumbnail.size(), QSize(128, 64));
        EXPECT_EQ(editor.m_contact.GetFlag(), 0x41u);
        EXPECT_TRUE(control(d.widget(), rolodeck::ids::kClear)->isEnabled());
        const QWidget* well = control(d.widget(), rolodeck::ids::kPhotoWell);
        EXPECT_EQ(well->size(), QSize(128, 128));
        const QWidget* clear = control(d.widget(), rolodeck::ids::kClear);
        // QRect::bottom is the last row inside the rectangle, hence the + 1. The Clear button
        // starts 10 pixels below the well.
        EXPECT_EQ(well->geometry().bottom() + 1, clear->geometry().top() - 10);
        grab(d.widget(), "photo");
        ClickButton(d, rolodeck::ids::kClear);
        EXPECT_EQ(editor.m_contact.FindContactIndex(kPhotoField), -1);
        ClickButton(d, IDCANCEL);
    });
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"The picture cannot be read: " + Path("broken.jpg"));
}

// The basic editor shows one entry each for mobile, e-mail, organization, note and home address,
// in that order. The rest of the contact must come through an edit of the note unchanged.
TEST(BasicEditor, CarriesOverWhatItDoesNotShow)
{
    const CPersonalInfo before = EditorRichContact();
    CContactBasicEditDlg dialog;
    dialog.m_contact = before;
    // Overrides the limit the constructor took from the capability record, so the test does not
    // depend on what that record holds.
    dialog.m_nMaxNameLength = 80;
    const int result = runModal(dialog, [&](CDialog& d) {
        auto& editor = static_cast<CContactBasicEditDlg&>(d);
        EXPECT_EQ(Edit(d.widget(), rolodeck::ids::kNameEdit)->text(), QStringLiteral("Ann Lee"));
        std::vector<CINFO_TYPE> shown;
        for (const auto& row : editor.Rows())
            shown.push_back(row.type);
        EXPECT_EQ(shown, (std::vector<CINFO_TYPE>{0x0B03, 0x0800, 0xFE10, 0x0A00, 0x0913}));
        grab(d.widget(), "rich");
        // Row 3 is the note, 0x0A00, in the list of types checked above.
        editor.SelectRow(3);
        const auto modal = whenModalShows([](QWidget* note) {
            EXPECT_FALSE(control(note, 4223)->isEnabled());
            typeText(Edit(note, 4224), QStringLiteral("Likes coffee"));
            click(control(note, IDOK));
        });
        ClickButton(d, rolodeck::ids::kModify);
        ClickButton(d, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    CPersonalInfo expected = before;
    expected.FindContactInfoAddr(0x0A00)->SetInfoString(u"Likes coffee");
    EXPECT_EQ(Keys(dialog.m_contact), Keys(expected));
    EXPECT_EQ(dialog.m_contact.GetMemory(), 2);
    EXPECT_EQ(dialog.m_contact.GetGroup(), 5);
    // Masked, so this checks the changed bit and leaves the other flags open.
    EXPECT_EQ(dialog.m_contact.GetFlag() & kFlagChanged, kFlagChanged);
}

// If the old parts stayed beside the new whole name, the contact would hold both "Ann Smith" and
// the parts of "Ann Lee".
TEST(BasicEditor, RenamingDropsTheOldNameParts)
{
    CContactBasicEditDlg dialog;
    dialog.m_contact = EditorRichContact();
    dialog.m_nMaxNameLength = 80;
    runModal(dialog, [&](CDialog& d) {
        typeText(Edit(d.widget(), rolodeck::ids::kNameEdit), QStringLiteral("Ann Smith"));
        ClickButton(d, IDOK);
    });
    EXPECT_EQ(std::u16string(dialog.m_contact.GetName()), u"Ann Smith");
    for (CINFO_TYPE type : {0x0701, 0x0702, 0x070A})
        EXPECT_EQ(dialog.m_contact.FindContactIndex(type), -1) << type;
    EXPECT_EQ(std::u16string(dialog.m_contact.FindContactInfo(0x0703)), u"Annie"); // the nickname is not the name
}

// The longest name comes from the phone's capability record: the 32-bit
// word at byte 548.
TEST(BasicEditor, TakesTheNameLimitFromTheCapabilityRecord)
{
    // The capability record is shared by the whole process, so it is kept here and put back at the
    // end.
    const ME_CAPABILITY saved = g_cap;
    // Gives each limit its own value, so the number read back tells which one was used: 1001 is
    // nLimits[1].
    for (std::uint32_t i = 0; i < 9; ++i)
        commonry::state().cap.update([&](ME_CAPABILITY& cap) { cap.nLimits[i] = 1000 + i; });
    std::uint32_t atByte548 = 0;
    // The copy is taken after the updates, and the word is then read from its raw bytes. This ties
    // the dialog to the byte position as well as to the field.
    const ME_CAPABILITY now = g_cap;
    std::memcpy(&atByte548, reinterpret_cast<const char*>(&now) + 548, sizeof atByte548);
    // Built only now, because the limit is already in the member right after construction.
    CContactBasicEditDlg dialog;
    EXPECT_EQ(dialog.m_nMaxNameLength, int(atByte548));
    EXPECT_EQ(dialog.m_nMaxNameLength, 1001);
    commonry::state().cap.store(saved);
}

// With a limit of 20, a name of 25 letters raises the question. Answering No leaves the dialog
// open; Yes cuts the name to its first 20 letters and accepts it in the same step.
TEST(BasicEditor, NameChecks)
{
    const struct
    {
        const char* name;
        QString typed;
        std::deque<int> answers;
        std::vector<std::u16string> messages;
        bool accepted;
        std::u16string stored;
    } cases[] = {
        {"too long, no", QString(25, QLatin1Char('n')), {IDNO}, {u"The name entry is too long. Shorten it now?"}, false,
            {}},
        {"too long, yes", QString(25, QLatin1Char('n')), {IDYES}, {u"The name entry is too long. Shorten it now?"},
            true, std::u16string(20, u'n')},
        {"empty", QString(), {IDOK}, {u"You have to enter the name and phone number."}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMessageBox boxes(c.answers);
        CContactBasicEditDlg dialog;
        dialog.m_contact = EditorRichContact();
        dialog.m_nMaxNameLength = 20;
        const int result = runModal(dialog, [&](CDialog& d) {
            typeText(Edit(d.widget(), rolodeck::ids::kNameEdit), c.typed);
            if (c.typed.isEmpty())
                Edit(d.widget(), rolodeck::ids::kNameEdit)->clear();
            ClickButton(d, IDOK);
            // A refused OK leaves the dialog open, and it has to be cancelled for runModal to
            // return. After an accepted OK it is already hidden.
            if (d.widget()->isVisible())
                ClickButton(d, IDCANCEL);
        });
        EXPECT_EQ(result == IDOK, c.accepted);
        std::vector<std::u16string> shown;
        for (const auto& box : boxes.shown)
            shown.push_back(box.text);
        EXPECT_EQ(shown, c.messages);
        if (c.accepted) {
            EXPECT_EQ(std::u16string(dialog.m_contact.GetName()), c.stored);
        }
    }
}

TEST(NameOrder, ReadsAndWritesTheSetting)
{
    // The shown text is read before the pick, so it belongs to the stored value. A stored 7 lies
    // outside the four choices 0 to 3: the box comes up blank, and OK leaves the 7 in place.
    const struct
    {
        int stored;
        int pick; // -1 leaves the choice
        bool ok;
        QString shown;
        int after;
    } cases[] = {
        {0, -1, true, QStringLiteral("Default"), 0},
        {2, -1, true, QStringLiteral("Last Name First Name"), 2},
        {7, -1, true, QString(), 7}, // nothing chosen: nothing written
        {1, 3, false, QStringLiteral("First Name (Middle Name) Last Name"), 1}, // cancel
        {1, 3, true, QStringLiteral("First Name (Middle Name) Last Name"), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        SetNameOrder(c.stored);
        CNameOrderDlg dialog;
        runModal(dialog, [&](CDialog& d) {
            auto* combo = control<QComboBox>(d.widget(), rolodeck::ids::kChoice);
            EXPECT_EQ(combo->count(), 4);
            EXPECT_EQ(combo->currentText(), c.shown);
            EXPECT_EQ(control<QLabel>(d.widget(), rolodeck::ids::kDescription)->text(),
                QStringLiteral("Change the name order according to the rules of your language."));
            if (c.stored == 2)
                grab(d.widget(), "order");
            if (c.pick >= 0)
                combo->setCurrentIndex(c.pick);
            ClickButton(d, c.ok ? IDOK : IDCANCEL);
        });
        EXPECT_EQ(GetNameOrder(), c.after);
    }
    // The setting outlives the dialog, so it goes back to 0 for the tests that follow.
    SetNameOrder(0);
}

TEST_F(PhotoTest, SelectDialogGivesEveryTickedContactThePicture)
{
    ContactList contacts;
    // The names are not in order, so the list has to sort them. The contact with flag 32 must not
    // appear in the list, while flag 1 does not keep a contact out.
    for (const auto& [name, flag] :
        {std::pair{u"bob", 0u}, std::pair{u"Ann", 0u}, std::pair{u"Gone", 32u}, std::pair{u"carl", 1u}}) {
        CPersonalInfo contact;
        contact.Add(0x0701, name);
        contact.Add(kPhotoField, u"/old/one.jpg");
        // A second photo, so the test can tell a replacement of the old photos from a change to
        // the first one alone.
        contact.Add(kPhotoField, u"/old/two.jpg");
        contact.SetFlag(flag);
        contacts.push_back(contact);
    }
    // Both runs share the contacts, and the broken picture goes first: it must leave them
    // untouched for the second run.
    for (const char* picture : {"broken.jpg", "wide.png"}) {
        SCOPED_TRACE(picture);
        const bool broken = std::string(picture) == "broken.jpg";
        FakeMessageBox boxes(broken ? std::deque<int>{IDOK} : std::deque<int>{});
        CContactSelectDlg dialog;
        dialog.m_strPicture = CxString(Path(picture).c_str());
        dialog.m_listContacts = &contacts;
        const int result = runModal(dialog, [&](CDialog& d) {
            auto& select = static_cast<CContactSelectDlg&>(d);
            QTreeWidget* tree = select.m_list.control();
            ASSERT_EQ(select.m_list.GetItemCount(), 3);
            EXPECT_EQ(select.m_list.GetItemText(0, 0), u"Ann");
            EXPECT_EQ(select.m_list.GetItemText(1, 0), u"bob");
            EXPECT_EQ(select.m_list.GetItemText(2, 0), u"carl");
            EXPECT_FALSE(control(d.widget(), IDOK)->isEnabled());
            // Each click toggles a tick. Row 0 is clicked once and row 2 three times, on, off and
            // on again, so Ann and carl end up ticked and bob does not.
            for (int row : {0, 2, 2, 2}) {
                QTest::mouseClick(
                    tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(row)).center());
            }
            EXPECT_TRUE(control(d.widget(), IDOK)->isEnabled());
            if (!broken)
                grab(d.widget(), "select");
            ClickButton(d, IDOK);
            // A picture that cannot be read must not close the dialog, so it is cancelled here.
            if (broken) {
                EXPECT_TRUE(d.widget()->isVisible());
                ClickButton(d, IDCANCEL);
            }
        });
        EXPECT_EQ(result, broken ? IDCANCEL : IDOK);
        EXPECT_EQ(boxes.shown.size(), broken ? 1u : 0u);
        if (broken) {
            for (const CPersonalInfo& contact : contacts)
                EXPECT_EQ(FirstFieldText(contact, kPhotoField), CxString(u"/old/one.jpg"));
            EXPECT_EQ(ThumbnailCount(), 0);
            continue;
        }
        int changed = 0;
        for (const CPersonalInfo& contact : contacts) {
            int photos = 0;
            for (int i = 0; i < contact.GetContactInfoCount(); ++i)
                photos += contact.GetContactInfo(i).GetType() == kPhotoField;
            // The flag picks out the changed contacts: Ann starts at 0 and carl at 1, and both end
            // at 0x41. Bob and Gone keep their flags and both old photos.
            if (contact.GetFlag() == 0x41) {
                ++changed;
                EXPECT_EQ(photos, 1);
                EXPECT_EQ(QImage(QString::fromStdU16String(
                                     static_cast<const char16_t*>(FirstFieldText(contact, kPhotoField))))
                              .size(),
                    QSize(128, 64));
            } else {
                EXPECT_EQ(photos, 2);
            }
        }
        EXPECT_EQ(changed, 2);
    }
}

// Registration fills the entries that are still empty and leaves one that is already set, so a
// test can put in its own dialog first.
TEST(EditorSeams, TheViewOpensTheseDialogs)
{
    ContactViewSeams& seams = contactViewSeams();
    // The seams are shared by the whole process, so the test works on an emptied set and restores
    // this copy at the end.
    const ContactViewSeams saved = seams;
    seams = {};
    seams.runNameOrderDialog = [] { return 7; }; // a test's own entry stays
    RegisterEditorSeams();
    EXPECT_EQ(seams.runNameOrderDialog(), 7);
    ASSERT_TRUE(seams.runContactEditor);
    EXPECT_TRUE(seams.runContactSelectDialog);
    EXPECT_TRUE(seams.makeIndexBar);
    EXPECT_TRUE(seams.makePhotoWell);
    const AccountList accounts = TwoAccounts();
    // Mode 0 opens the basic editor and mode 1 the full one. The accounts are passed to the full
    // editor only; the basic one has to open with null for both lists.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        CPersonalInfo contact = EditorRichContact();
        const auto modal = whenModalShows([mode](QWidget* editor) {
            // The full editor has the star, the basic one the name box.
            EXPECT_EQ(compat::ui::findControl(editor, mode == 1 ? rolodeck::ids::kStar : 2150) != nullptr, true);
            click(control(editor, IDCANCEL));
        });
        EXPECT_EQ(seams.runContactEditor(mode, contact, mode == 1 ? &accounts : nullptr, nullptr), IDCANCEL);
    }
    seams = saved;
}

// Both editors show their entries in two columns, "Type" and "Content", that
// fill the list to its right edge; every type text fits its column whole.
TEST(BothEditors, TwoColumnsFillTheListAndTheTypesFit)
{
    AccountList accounts = TwoAccounts();
    GroupList groups = Groups();
    // icon: room the row's kind icon takes before the type text.
    const auto check = [](CDialog& d, int listId, int icon, const char* name) {
        SCOPED_TRACE(name);
        auto* tree = control<QTreeWidget>(d.widget(), listId);
        ASSERT_NE(tree, nullptr);
        QApplication::processEvents();
        QHeaderView* header = tree->header();
        std::vector<int> shown;
        // Walks the columns in the order they appear on screen and keeps the logical index of
        // those not hidden, since the item texts and section sizes below are looked up by logical
        // index.
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (!header->isSectionHidden(logical))
                shown.push_back(logical);
        }
        // The lines below use shown[1], so another count has to stop the check here.
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(tree->headerItem()->text(shown[0]), QStringLiteral("Type"));
        EXPECT_EQ(tree->headerItem()->text(shown[1]), QStringLiteral("Content"));
        // The header lays its sections out again once the list shows.
        const auto end = [&] { return header->sectionViewportPosition(shown[1]) + header->sectionSize(shown[1]); };
        // Waits for the late layout. The comparison is repeated as an expectation afterwards, so
        // that a wait that ran out is reported with both widths.
        verdigo::test::pumpUntil([&] { return end() == tree->viewport()->width(); });
        EXPECT_EQ(end(), tree->viewport()->width());
        const QFontMetrics metrics(tree->font());
        for (int row = 0; row < tree->topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = tree->topLevelItem(row);
            const QString type = item->text(shown[0]);
            // The column has to hold the text, the icon and 8 pixels of margin. With an icon of
            // 20, a text 60 pixels wide needs a column of at least 88.
            EXPECT_LE(metrics.horizontalAdvance(type) + icon + 8, header->sectionSize(shown[0])) << type.toStdString();
        }
        grab(d.widget(), name);
    };
    CContactEditDlg full;
    full.m_contact = EditorRichContact();
    full.m_pAccounts = &accounts;
    full.m_pGroups = &groups;
    runModal(full, [&](CDialog& d) {
        // Rows of the full editor start with an icon, so 20 pixels are reserved for it; the basic
        // editor below passes 0.
        check(d, CContactEditDlg::kFieldList, 20, "editor-columns");
        ClickButton(d, IDCANCEL);
    });
    CContactBasicEditDlg basic;
    basic.m_contact = EditorRichContact();
    basic.m_nMaxNameLength = 80;
    runModal(basic, [&](CDialog& d) {
        check(d, rolodeck::ids::kList, 0, "basic-editor-columns");
        ClickButton(d, IDCANCEL);
    });
}
