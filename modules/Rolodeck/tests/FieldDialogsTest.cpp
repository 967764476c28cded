// The field dialogs driven offscreen: the types each offers, the checks and
// their messages, the limits of every text box, what each writes back, and
// the fields each carries over untouched.
#include "modules/Rolodeck/editors/CBasicFieldEntryDlg.h"
#include "modules/Rolodeck/editors/CEventDlg.h"
#include "modules/Rolodeck/editors/CFieldEntryDlg.h"
#include "modules/Rolodeck/editors/CGroupEntryDlg.h"
#include "modules/Rolodeck/editors/CNameEntryDlg.h"
#include "modules/Rolodeck/editors/COrganizationDlg.h"
#include "modules/Rolodeck/editors/CPostalAddressDlg.h"
#include "rolodeck_ids.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace verdigo::test;

namespace {

// Finds the control by its id under the dialog's widget and returns it typed, so a test can name a
// box the way rolodeck_ids.h or the dialog's own tables do.
QComboBox* Combo(const CDialog& dialog, int id)
{
    return control<QComboBox>(dialog.widget(), id);
}

QLineEdit* Edit(const CDialog& dialog, int id)
{
    return control<QLineEdit>(dialog.widget(), id);
}

// Keeps the order of the drop-down, so comparing the result with a QStringList checks the position
// of each entry as well as its presence.
QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// As the user picks an item: the box notifies the dialog.
void Choose(QComboBox* combo, int index)
{
    // setCurrentIndex() alone does not send activated(), which Qt keeps for a choice made by the
    // user. The signal is therefore emitted by hand, and only after the index is in place, so that
    // a slot reading the current item sees the new one.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

void Click(const CDialog& dialog, int id)
{
    click(control(dialog.widget(), id));
}

bool Enabled(const CDialog& dialog, int id)
{
    return control(dialog.widget(), id)->isEnabled();
}

// Turns the model's UTF-16 text into a QString, so it can be compared with the expected QString
// values and tested for emptiness.
QString Q(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// Flattens a list into pairs of type code and text, in list order. Comparing two such vectors
// proves which fields were written and in what order, but says nothing of labels, flags or data
// ids, which need checks of their own.
std::vector<std::pair<CINFO_TYPE, std::u16string>> Fields(const CContactInfoList& list)
{
    std::vector<std::pair<CINFO_TYPE, std::u16string>> out;
    for (const CContactInfo& field : list)
        out.emplace_back(field.GetType(), field.GetInfoString());
    return out;
}

using FieldVector = std::vector<std::pair<CINFO_TYPE, std::u16string>>;

} // namespace

// Opens a new, empty dialog for each kind and checks the caption, the exact drop-down and the
// starting selection. It leaves through Cancel, because OK is disabled while there is no content.
TEST(FieldEntryDialog, OffersTheTypesOfItsKind)
{
    const struct
    {
        int kind;
        QString caption;
        // The expected drop-down in its exact order; the first entry is also the one that must be
        // selected when the dialog opens.
        QStringList offered;
    } cases[] = {
        {2, QStringLiteral("Phone"),
            {QStringLiteral("Home"), QStringLiteral("Mobile"), QStringLiteral("Work"), QStringLiteral("Work Fax"),
                QStringLiteral("Home Fax"), QStringLiteral("Pager"), QStringLiteral("Other"), QStringLiteral("Custom"),
                QStringLiteral("Callback"), QStringLiteral("Car"), QStringLiteral("Company Main"),
                QStringLiteral("ISDN"), QStringLiteral("Main"), QStringLiteral("Other Fax"), QStringLiteral("Radio"),
                QStringLiteral("Telex"), QStringLiteral("TTY TDD"), QStringLiteral("Work Mobile"),
                QStringLiteral("Work Pager"), QStringLiteral("Assistant"), QStringLiteral("MMS")}},
        {3, QStringLiteral("Email"),
            {QStringLiteral("Home"), QStringLiteral("Work"), QStringLiteral("Other"), QStringLiteral("Mobile"),
                QStringLiteral("Custom")}},
        {6, QStringLiteral("IM"),
            {QStringLiteral("AIM"), QStringLiteral("Windows Live"), QStringLiteral("Yahoo"), QStringLiteral("Skype"),
                QStringLiteral("QQ"), QStringLiteral("Google Talk"), QStringLiteral("ICQ"), QStringLiteral("Jabber"),
                QStringLiteral("Custom")}},
        {7, QStringLiteral("Note"), {QStringLiteral("Note")}},
        {11, QStringLiteral("Other"), {QStringLiteral("Nickname")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        CFieldEntryDlg dialog;
        dialog.SetKindAndMask(c.kind, 2);
        // The lambda works on the dialog while it is open and has to end with a click that closes
        // it. That click decides the value runModal() returns.
        runModal(dialog, [&](CDialog& d) {
            EXPECT_EQ(d.widget()->windowTitle(), c.caption);
            EXPECT_EQ(Items(Combo(d, rolodeck::ids::kTypeCombo)), c.offered);
            EXPECT_EQ(Combo(d, rolodeck::ids::kTypeCombo)->currentIndex(), 0);
            EXPECT_FALSE(Enabled(d, IDOK)); // no content yet
            grab(d.widget(), "kind" + std::to_string(c.kind));
            Click(d, IDCANCEL);
        });
    }
}

// Shows that the label box depends on the kind as well as on the chosen type: "Custom" brings it
// up for an IM but not for an e-mail.
TEST(FieldEntryDialog, CustomTypesShowTheLabelBox)
{
    const struct
    {
        int kind;
        QString type;
        // Used three times: whether the label box and its caption are visible, whether a label is
        // typed, and whether one is expected in the field.
        bool label;
    } cases[] = {
        {6, QStringLiteral("Custom"), true}, {6, QStringLiteral("Skype"), false},
        {3, QStringLiteral("Custom"), false}, // a custom e-mail has no free label
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        CFieldEntryDlg dialog;
        dialog.SetKindAndMask(c.kind, 2);
        std::u16string written;
        const int result = runModal(dialog, [&](CDialog& d) {
            QComboBox* combo = Combo(d, rolodeck::ids::kTypeCombo);
            // Looked up by text because the position differs by kind: "Custom" is entry 8 of the
            // IM list but entry 4 of the e-mail list.
            Choose(combo, combo->findText(c.type));
            EXPECT_EQ(Edit(d, rolodeck::ids::kLabelEdit)->isVisible(), c.label);
            EXPECT_EQ(control(d.widget(), rolodeck::ids::kLabelCaption)->isVisible(), c.label);
            // One value serves all the rows: it has to pass the e-mail check for kind 3, and kind
            // 6 takes it as well.
            typeText(Edit(d, rolodeck::ids::kContentEdit), QStringLiteral("ann@example.org"));
            if (c.label) {
                typeText(Edit(d, rolodeck::ids::kLabelEdit), QStringLiteral("Matrix"));
                grab(d.widget(), "custom-label");
            }
            Click(d, IDOK);
        });
        ASSERT_EQ(result, IDOK);
        // With the box hidden, the written label must be empty rather than some leftover text.
        EXPECT_EQ(std::u16string(dialog.m_field.GetLabelName()), c.label ? u"Matrix" : u"");
    }
}

// Each row sends a refused value and then an accepted one through the same open dialog, so it also
// proves that a refusal leaves the dialog usable.
TEST(FieldEntryDialog, RefusesBadNumbersAndAddresses)
{
    const struct
    {
        int kind;
        QString bad;
        QString good;
        std::u16string message;
    } cases[] = {
        {2, QStringLiteral("0700 12a"), QStringLiteral("+44 (20) 7946-0958"),
            u"Invalid characters in the phone number!"},
        {2, QStringLiteral("N"), QStringLiteral("#31#"), u"Invalid characters in the phone number!"},
        {3, QStringLiteral("@example.org"), QStringLiteral("ann@example.org"),
            u"Invalid characters in the Email field!"},
        {3, QStringLiteral("ann@example."), QStringLiteral("a@b.c"), u"Invalid characters in the Email field!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad.toStdString());
        // Stands in for the real message box, which would otherwise wait for a user. It gets one
        // reply, to match the one box expected, and records what was displayed in shown.
        FakeMessageBox boxes({IDOK});
        CFieldEntryDlg dialog;
        dialog.SetKindAndMask(c.kind, 2);
        const int result = runModal(dialog, [&](CDialog& d) {
            typeText(Edit(d, rolodeck::ids::kContentEdit), c.bad);
            Click(d, IDOK);
            EXPECT_TRUE(d.widget()->isVisible()); // stays open with the input
            EXPECT_EQ(Edit(d, rolodeck::ids::kContentEdit)->text(), c.bad);
            // typeText() replaces what the box holds. The e-mail rows rely on it: the stored
            // address is compared with the good value alone, not with the bad one followed by the
            // good.
            typeText(Edit(d, rolodeck::ids::kContentEdit), c.good);
            Click(d, IDOK);
        });
        ASSERT_EQ(result, IDOK);
        // Exactly one box: the bad value raised it and the good one raised none.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_EQ(boxes.shown[0].caption, u"Verdigo");
        // 0xF0 covers the icon bits of a message box style, so the check ignores which buttons
        // were asked for.
        EXPECT_EQ(boxes.shown[0].style & 0xF0u, 0u); // no icon
        // Phone numbers are stored as the data model filters them.
        if (c.kind == 3) {
            // An e-mail address must come back character for character.
            EXPECT_EQ(Q(dialog.m_field.GetInfoString()), c.good);
        } else {
            EXPECT_FALSE(Q(dialog.m_field.GetInfoString()).isEmpty());
        }
    }
}

TEST(FieldEntryDialog, TextLimits)
{
    CFieldEntryDlg dialog;
    // Kind 6 with "Custom" chosen is a case where the content box and the label box are both
    // visible, so one run can measure both limits.
    dialog.SetKindAndMask(6, 2);
    runModal(dialog, [&](CDialog& d) {
        QComboBox* combo = Combo(d, rolodeck::ids::kTypeCombo);
        Choose(combo, combo->findText(QStringLiteral("Custom")));
        typeText(Edit(d, rolodeck::ids::kContentEdit), QString(200, QLatin1Char('x')));
        typeText(Edit(d, rolodeck::ids::kLabelEdit), QString(60, QLatin1Char('y')));
        // Typing stops at the limit: of 200 characters 128 stay, and of the 60 typed into the
        // label 40 stay.
        EXPECT_EQ(Edit(d, rolodeck::ids::kContentEdit)->text().size(), 128);
        EXPECT_EQ(Edit(d, rolodeck::ids::kLabelEdit)->text().size(), 40);
        Click(d, IDOK);
    });
    // Checked again after OK, to show that the text at full length reaches the field without being
    // cut further.
    EXPECT_EQ(std::u16string(dialog.m_field.GetInfoString()).size(), 128u);
    EXPECT_EQ(std::u16string(dialog.m_field.GetLabelName()).size(), 40u);
}

TEST(FieldEntryDialog, TooLongStoredValueIsRefusedAndTheFieldKept)
{
    // Only a value from the phone can be longer than the box takes.
    FakeMessageBox boxes({IDOK});
    CFieldEntryDlg dialog;
    const std::u16string stored(130, u'n');
    // The field is filled before the dialog opens, as when an existing entry is edited. The last
    // argument is the data id, which is read back at the end; the 130 characters are two more than
    // the box accepts from typing.
    dialog.m_field.Set(0x0A00, stored.c_str(), nullptr, 3);
    dialog.SetKindAndMask(7, 2);
    const int result = runModal(dialog, [&](CDialog& d) {
        // The maximum length of a QLineEdit also cuts text set from code, so a dialog that applied
        // 128 before loading the value would show 128 here and silently lose the end of it.
        EXPECT_EQ(Edit(d, rolodeck::ids::kContentEdit)->text().size(), 130); // shown whole
        Click(d, IDOK);
        EXPECT_TRUE(d.widget()->isVisible());
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Please enter no more than 128 characters.");
    // A refused OK followed by Cancel must leave the field as it was, both its text and its data
    // id.
    EXPECT_EQ(std::u16string(dialog.m_field.GetInfoString()), stored);
    EXPECT_EQ(dialog.m_field.GetDataId(), 3u);
}

// Edits only the content of a field and expects the type, label and default mark to survive. The
// risk is a type missing from the drop-down: falling back to the first entry would change the
// field's type without the user asking.
TEST(FieldEntryDialog, KeepsTypeItDoesNotOfferAndTheDefaultMark)
{
    const struct
    {
        const char* name;
        int kind;
        CINFO_TYPE type;
        const char16_t* label;
        // Flags set before the dialog opens and expected after OK. The rows with 0 check the other
        // direction, that the default mark does not appear by itself.
        DWORD flags;
    } cases[] = {
        {"net meeting IM", 6, 0x0C08, u"", 0},
        {"phone offered nowhere", 2, 0x0B17, u"Boat", 0},
        {"default mobile", 2, 0x0B03, u"", CContactInfo::kDefaultFlag},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFieldEntryDlg dialog;
        dialog.m_field.Set(c.type, u"12345", c.label, 4);
        dialog.m_field.AddFlags(c.flags);
        dialog.SetKindAndMask(c.kind, 2);
        const int result = runModal(dialog, [&](CDialog& d) {
            // The item data holds the type code, so this tells which type is selected even when
            // its caption is unknown to the test.
            EXPECT_EQ(Combo(d, rolodeck::ids::kTypeCombo)
                          ->itemData(Combo(d, rolodeck::ids::kTypeCombo)->currentIndex())
                          .toUInt(),
                c.type);
            typeText(Edit(d, rolodeck::ids::kContentEdit), QStringLiteral("67890"));
            Click(d, IDOK);
        });
        ASSERT_EQ(result, IDOK);
        EXPECT_EQ(dialog.m_field.GetType(), c.type);
        // The new content shows that OK really wrote the field, so the unchanged type and label
        // around it are not just the result of nothing having happened.
        EXPECT_EQ(std::u16string(dialog.m_field.GetInfoString()), u"67890");
        EXPECT_EQ(std::u16string(dialog.m_field.GetLabelName()), c.label);
        EXPECT_EQ(dialog.m_field.GetFlags() & CContactInfo::kDefaultFlag, c.flags);
    }
}

// First drives the three refusals, each ending in Cancel, then the length limit of a note with a
// successful OK. An empty content is refused here with a message after OK is clicked, whereas
// CFieldEntryDlg keeps OK disabled.
TEST(BasicFieldEntryDialog, ChecksAndLimits)
{
    const struct
    {
        CINFO_TYPE type;
        QString content;
        std::u16string message;
        // The icon bits expected in the style: the message about empty content carries a warning
        // icon, the two about bad characters carry none.
        UINT icon;
    } cases[] = {
        {0x0B02, QString(), u"Please enter appropriate data in each field.", MB_ICONWARNING},
        {0x0B06, QStringLiteral("07x"), u"Invalid characters in the phone number!", 0},
        {0x0804, QStringLiteral("ann.example.org"), u"Invalid characters in the Email field!", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        FakeMessageBox boxes({IDOK});
        CBasicFieldEntryDlg dialog;
        // The index and the type code describe the same choice and are both derived from c.type,
        // so that they agree when the dialog opens.
        dialog.m_nTypeIndex = InfoTypeToType0(c.type);
        dialog.m_nType = c.type;
        const int result = runModal(dialog, [&](CDialog& d) {
            typeText(Edit(d, rolodeck::ids::kContentEdit), c.content);
            Click(d, IDOK);
            EXPECT_TRUE(d.widget()->isVisible());
            Click(d, IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_EQ(boxes.shown[0].style & 0xF0u, c.icon);
    }
    CBasicFieldEntryDlg dialog;
    dialog.m_nTypeIndex = InfoTypeToType0(0x0A00);
    dialog.m_nType = 0x0A00;
    runModal(dialog, [&](CDialog& d) {
        // A note may be longer than the 128 characters of CFieldEntryDlg: of the 600 typed, 500
        // stay and reach m_strContent.
        typeText(Edit(d, rolodeck::ids::kContentEdit), QString(600, QLatin1Char('n')));
        EXPECT_EQ(Edit(d, rolodeck::ids::kContentEdit)->text().size(), 500);
        grab(d.widget(), "note");
        Click(d, IDOK);
    });
    EXPECT_EQ(dialog.m_nType, 0x0A00);
    EXPECT_EQ(dialog.m_strContent.size(), 500u);
}

// Covers a type the user may change, one that is fixed and one the drop-down does not contain,
// then the removal of excluded types from the list.
TEST(BasicFieldEntryDialog, FixedAndForeignTypes)
{
    const struct
    {
        const char* name;
        CINFO_TYPE type;
        bool mayChange;
        std::vector<DWORD> excluded;
        QString shown;
        bool enabled;
        // Content that suits the type, so OK passes the checks and the test can look at the type
        // alone.
        const char16_t* content;
    } cases[] = {
        {"free", 0x0B02, true, {}, QStringLiteral("Phone number (Home)"), true, u"0700"},
        {"fixed", 0x0804, false, {}, QStringLiteral("Email (Work)"), false, u"a@b.c"},
        {"outside the list", 0x0700, false, {}, QString(), false, u"Ann"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBasicFieldEntryDlg dialog;
        dialog.m_nTypeIndex = InfoTypeToType0(c.type);
        dialog.m_nType = c.type;
        dialog.m_bTypeMayChange = c.mayChange;
        dialog.m_strContent = c.content;
        const int result = runModal(dialog, [&](CDialog& d) {
            QComboBox* combo = Combo(d, rolodeck::ids::kTypeCombo);
            // For 0x0700 nothing is selected and the text is empty, yet the dialog must still open
            // and accept OK.
            EXPECT_EQ(combo->currentText(), c.shown);
            EXPECT_EQ(combo->isEnabled(), c.enabled);
            EXPECT_FALSE(control(d.widget(), rolodeck::ids::kDatePicker)->isVisible());
            Click(d, IDOK);
        });
        ASSERT_EQ(result, IDOK);
        EXPECT_EQ(dialog.m_nType, c.type); // the field keeps its type
    }
    CBasicFieldEntryDlg adding;
    adding.m_nTypeIndex = InfoTypeToType0(0x0B02);
    adding.m_nType = 0x0B02;
    adding.m_excludedTypes = {0x0A00};
    runModal(adding, [&](CDialog& d) {
        const QStringList items = Items(Combo(d, rolodeck::ids::kTypeCombo));
        // The length with the exclusion in effect. A type added to or dropped from the dialog's
        // list has to change this number too.
        EXPECT_EQ(items.size(), 30);
        EXPECT_FALSE(items.contains(QStringLiteral("Notes")));
        Click(d, IDCANCEL);
    });
}

// Follows one name through both layouts: it opens in the basic one, switches to the advanced one,
// fills the boxes, switches back and presses OK. The list must then hold what was typed in either
// layout.
TEST(NameEntryDialog, LayoutsAndWhatItWrites)
{
    CNameEntryDlg dialog;
    dialog.m_list.AddTail(CContactInfo(0x0701, u"Ann", nullptr, 0));
    dialog.m_list.AddTail(CContactInfo(0x0702, u"Lee", nullptr, 0));
    dialog.m_list.AddTail(CContactInfo(0x070A, u"Ann Lee", nullptr, 0));
    dialog.m_list.AddTail(CContactInfo(0x0703, u"Annie", nullptr, 0)); // a nickname: no box
    const int result = runModal(dialog, [&](CDialog& d) {
        auto& name = static_cast<CNameEntryDlg&>(d);
        EXPECT_FALSE(name.IsAdvanced());
        EXPECT_TRUE(Edit(d, 4259)->isVisible());
        EXPECT_TRUE(Edit(d, 4248)->isVisible());
        EXPECT_FALSE(Edit(d, 4247)->isVisible());
        // Rows start at 40 and are 25 apart. The basic layout closes the gaps, so its two visible
        // boxes take rows 0 and 1, at 40 and 65.
        EXPECT_EQ(Edit(d, 4259)->geometry().top(), 40);
        EXPECT_EQ(Edit(d, 4248)->geometry().top(), 65);
        EXPECT_EQ(Edit(d, 4248)->height(), 19);
        EXPECT_EQ(d.widget()->windowTitle(), QStringLiteral("Name"));
        grab(d.widget(), "basic");
        Click(d, rolodeck::ids::kAdvancedButton);
        EXPECT_TRUE(name.IsAdvanced());
        // Focus must land in the first box used by the advanced layout and, on the way back, in
        // one the basic layout still shows.
        EXPECT_TRUE(d.widget()->focusWidget() == Edit(d, 4256));
        for (std::size_t i = 0; i < CNameEntryDlg::kNameFields.size(); ++i) {
            SCOPED_TRACE(i);
            QLineEdit* box = Edit(d, CNameEntryDlg::kNameFields[i].editId);
            EXPECT_TRUE(box->isVisible());
            // The order of kNameFields is also the order on screen: entry 0 sits at 40, entry 1 at
            // 65, entry 2 at 90.
            EXPECT_EQ(box->geometry().top(), 40 + 25 * static_cast<int>(i));
            // 100 characters are more than any of these limits, so the length that remains is the
            // limit itself.
            typeText(box, QString(100, QLatin1Char('z')));
            EXPECT_EQ(box->text().size(), CNameEntryDlg::kNameFields[i].limit);
        }
        grab(d.widget(), "advanced");
        typeText(Edit(d, 4256), QStringLiteral("Dr"));
        typeText(Edit(d, 4259), QStringLiteral("Ann"));
        typeText(Edit(d, 4247), QStringLiteral("May"));
        typeText(Edit(d, 4248), QStringLiteral("Lee"));
        // The limit check left these boxes full of z's. Without clearing them they would be
        // written as extra name parts.
        for (int id : {4249, 4250, 4251, 4252})
            Edit(d, id)->clear();
        Click(d, rolodeck::ids::kBasicButton);
        EXPECT_TRUE(d.widget()->focusWidget() == Edit(d, 4259));
        EXPECT_FALSE(Edit(d, 4247)->isVisible());
        Click(d, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    // The middle name hidden by the basic layout is still written; the
    // stored whole name no longer matches the parts and goes; the nickname
    // stays.
    EXPECT_EQ(Fields(dialog.m_list),
        (FieldVector{{0x0706, u"Dr"}, {0x0701, u"Ann"}, {0x0707, u"May"}, {0x0702, u"Lee"}, {0x0703, u"Annie"}}));
}

// A stored 0x0707 has its box in the advanced layout only, so the dialog must open there instead
// of hiding it. Pressing OK without an edit must return the list unchanged, whole name included.
TEST(NameEntryDialog, StartsAdvancedAndKeepsAnUnchangedWholeName)
{
    CNameEntryDlg dialog;
    dialog.m_list.AddTail(CContactInfo(0x0701, u"Ann", nullptr, 0));
    dialog.m_list.AddTail(CContactInfo(0x0707, u"May", nullptr, 0));
    dialog.m_list.AddTail(CContactInfo(0x070A, u"Ann May", nullptr, 0));
    const int result = runModal(dialog, [&](CDialog& d) {
        EXPECT_TRUE(static_cast<CNameEntryDlg&>(d).IsAdvanced());
        EXPECT_TRUE(Enabled(d, IDOK));
        Click(d, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(Fields(dialog.m_list), (FieldVector{{0x0701, u"Ann"}, {0x0707, u"May"}, {0x070A, u"Ann May"}}));
}

TEST(NameEntryDialog, TooLongFamilyNameFromThePhone)
{
    FakeMessageBox boxes({IDOK});
    CNameEntryDlg dialog;
    const std::u16string longName(90, u'L');
    dialog.m_list.AddTail(CContactInfo(0x0702, longName.c_str(), nullptr, 0));
    const int result = runModal(dialog, [&](CDialog& d) {
        // The stored name is shown at its full 90 characters, so the user sees what has to be
        // shortened.
        EXPECT_EQ(Edit(d, 4248)->text().size(), 90);
        Click(d, IDOK);
        EXPECT_TRUE(d.widget()->isVisible());
        // 80 is exactly the limit and must be accepted; the single recorded box below proves that
        // the second OK raised no message.
        Edit(d, 4248)->setText(QString(80, QLatin1Char('L')));
        Click(d, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Please enter no more than 80 characters.");
    EXPECT_EQ(Fields(dialog.m_list), (FieldVector{{0x0702, std::u16string(80, u'L')}}));
}

// An empty list opens with OK disabled, and any text at all enables it, even a single blank.
TEST(NameEntryDialog, OkNeedsAName)
{
    CNameEntryDlg dialog;
    runModal(dialog, [&](CDialog& d) {
        EXPECT_FALSE(Enabled(d, IDOK));
        typeText(Edit(d, 4259), QStringLiteral(" "));
        EXPECT_TRUE(Enabled(d, IDOK)); // blanks count
        Click(d, IDCANCEL);
    });
}

// Starts from a company and a department stored under "Other" and changes the type to "Custom".
// The department has no box in this dialog, yet it must move to the new type with the rest rather
// than be lost or left behind.
TEST(OrganizationDialog, TypeFollowsTheFieldsAndCarriesTheDepartment)
{
    COrganizationDlg dialog;
    dialog.m_list.AddTail(CContactInfo(0xFE13, u"Acme", nullptr, 0));
    dialog.m_list.AddTail(CContactInfo(0xFE15, u"Research", nullptr, 0));
    dialog.SetTypeSet(2);
    const int result = runModal(dialog, [&](CDialog& d) {
        QComboBox* combo = Combo(d, rolodeck::ids::kTypeCombo);
        EXPECT_EQ(
            Items(combo), (QStringList{QStringLiteral("Work"), QStringLiteral("Other"), QStringLiteral("Custom")}));
        // The selection comes from the codes of the stored fields; "Other" is not the first entry,
        // so a plain default would fail here.
        EXPECT_EQ(combo->currentText(), QStringLiteral("Other"));
        EXPECT_EQ(d.widget()->windowTitle(), QStringLiteral("Organization"));
        typeText(Edit(d, rolodeck::ids::kPositionEdit), QString(90, QLatin1Char('p')));
        EXPECT_EQ(Edit(d, rolodeck::ids::kPositionEdit)->text().size(), 80);
        typeText(Edit(d, rolodeck::ids::kPositionEdit), QStringLiteral("Chief"));
        Choose(combo, 2);
        grab(d.widget(), "organization");
        Click(d, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    // Changing the type moves each part to the matching code: the company goes from 0xFE13 to
    // 0xFE16 and the department from 0xFE15 to 0xFE18, both by 3. The new position lands between
    // them at 0xFE17.
    EXPECT_EQ(Fields(dialog.m_list), (FieldVector{{0xFE16, u"Acme"}, {0xFE17, u"Chief"}, {0xFE18, u"Research"}}));
}

TEST(OrganizationDialog, OkNeedsCompanyOrPositionAndATypeSet)
{
    COrganizationDlg dialog;
    dialog.SetTypeSet(2);
    runModal(dialog, [&](CDialog& d) {
        EXPECT_FALSE(Enabled(d, IDOK));
        typeText(Edit(d, rolodeck::ids::kCompanyEdit), QStringLiteral("Acme"));
        EXPECT_TRUE(Enabled(d, IDOK));
        Click(d, IDCANCEL);
    });
    COrganizationDlg unset;
    // Type set 1 gives this dialog no types at all, so there is no code under which a company
    // could be written.
    unset.SetTypeSet(1);
    runModal(unset, [&](CDialog& d) {
        EXPECT_EQ(Combo(d, rolodeck::ids::kTypeCombo)->count(), 0);
        typeText(Edit(d, rolodeck::ids::kCompanyEdit), QStringLiteral("Acme"));
        Click(d, IDOK);
        EXPECT_TRUE(d.widget()->isVisible()); // no type: OK does nothing
        Click(d, IDCANCEL);
    });
}

// An empty list starts as "Home" with OK disabled. The limits are tried box by box before one real
// value is entered and written.
TEST(PostalAddressDialog, NewAddress)
{
    CPostalAddressDlg dialog;
    dialog.SetTypeSet(2);
    const int result = runModal(dialog, [&](CDialog& d) {
        EXPECT_EQ(Combo(d, rolodeck::ids::kTypeCombo)->currentText(), QStringLiteral("Home"));
        EXPECT_EQ(d.widget()->windowTitle(), QStringLiteral("Postal address"));
        EXPECT_FALSE(Enabled(d, IDOK));
        for (const auto& box : CPostalAddressDlg::kBoxes) {
            SCOPED_TRACE(box.editId);
            typeText(Edit(d, box.editId), QString(200, QLatin1Char('a')));
            EXPECT_EQ(Edit(d, box.editId)->text().size(), box.limit);
            // Emptied again so that only the street typed below is left to be written when OK is
            // pressed.
            Edit(d, box.editId)->clear();
        }
        typeText(Edit(d, 4252), QStringLiteral("1 Main St"));
        EXPECT_TRUE(Enabled(d, IDOK));
        grab(d.widget(), "postal");
        Click(d, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    // One filled box gives one field; the empty boxes must not add empty fields to the list.
    EXPECT_EQ(Fields(dialog.m_list), (FieldVector{{0x0913, u"1 Main St"}}));
}

// Each part's label shows its whole text with room to spare before its box
// ("Neighborhood:" is the longest).
TEST(PostalAddressDialog, LabelsFitBesideTheirBoxes)
{
    CPostalAddressDlg dialog;
    dialog.SetTypeSet(2);
    runModal(dialog, [&](CDialog& d) {
        const auto labels = d.widget()->findChildren<QLabel*>();
        for (const auto& box : CPostalAddressDlg::kBoxes) {
            const QLineEdit* edit = Edit(d, box.editId);
            // Pairs a label with its box by position, since nothing else ties them together here:
            // it lies to the left and its top is within 2 pixels. Both positions are relative to
            // the parent widget, so the test needs labels and boxes to share one parent.
            const auto label = std::find_if(labels.begin(), labels.end(),
                [&](const QLabel* l) { return std::abs(l->y() - edit->y()) <= 2 && l->x() < edit->x(); });
            // Must stop here when nothing matches, because the lines below dereference the
            // iterator.
            ASSERT_NE(label, labels.end()) << "no label beside box " << box.editId;
            SCOPED_TRACE((*label)->text().toStdString());
            const int text = (*label)->fontMetrics().horizontalAdvance((*label)->text());
            EXPECT_LE(text, (*label)->width()) << "the label cuts its text";
            // Measured from the end of the text, not from the edge of the label. With a label at
            // 10, text 70 wide and the box at 90, the gap is 10 and passes; text 75 wide would
            // leave 5 and fail.
            EXPECT_GE(edit->x() - ((*label)->x() + text), 6) << "the text touches the box";
        }
        grab(d.widget(), "postal-labels");
        Click(d, IDCANCEL);
    });
}

// Runs the same address twice, once with a plain OK and once with a part added, to show that only
// a real edit drops the stored whole address.
TEST(PostalAddressDialog, WholeAddressStaysOnlyWhileThePartsDo)
{
    for (bool edit : {false, true}) {
        SCOPED_TRACE(edit);
        CPostalAddressDlg dialog;
        dialog.m_list.AddTail(CContactInfo(0x0903, u"2 Work Rd", nullptr, 0));
        dialog.m_list.AddTail(CContactInfo(0x0904, u"Leeds", nullptr, 0));
        dialog.m_list.AddTail(CContactInfo(0x0900, u"2 Work Rd, Leeds", nullptr, 0));
        dialog.m_list.AddTail(CContactInfo(0x0904, u"York", nullptr, 0)); // the later one wins
        dialog.SetTypeSet(2);
        const int result = runModal(dialog, [&](CDialog& d) {
            EXPECT_EQ(Combo(d, rolodeck::ids::kTypeCombo)->currentText(), QStringLiteral("Work"));
            EXPECT_EQ(Edit(d, 4247)->text(), QStringLiteral("York"));
            if (edit)
                typeText(Edit(d, 4249), QStringLiteral("YO1"));
            Click(d, IDOK);
        });
        ASSERT_EQ(result, IDOK);
        // The duplicate town collapses to the later one in both runs. That alone is no edit, so
        // the whole address stays although it still says Leeds. Adding 0x0906 makes it outdated,
        // and it goes.
        const FieldVector expected = edit
            ? FieldVector{{0x0903, u"2 Work Rd"}, {0x0904, u"York"}, {0x0906, u"YO1"}}
            : FieldVector{{0x0903, u"2 Work Rd"}, {0x0904, u"York"}, {0x0900, u"2 Work Rd, Leeds"}};
        EXPECT_EQ(Fields(dialog.m_list), expected);
    }
}

// The stored text and the date shown are separate matters. While the picker is untouched an
// existing text is written back exactly, even one that is not a date; once a date is picked it is
// written as year-month-day with dashes.
TEST(EventDialog, Dates)
{
    // A fixed day, handed to the dialog through SetToday(), keeps the expected values independent
    // of the clock.
    const QDate today(2026, 12, 14);
    const struct
    {
        const char* name;
        // 0 means no event is stored: the field is left empty and the dialog works as for a new
        // one.
        CINFO_TYPE type;
        const char16_t* value;
        const char16_t* label;
        QString shownType;
        QDate shown;
        int pickType; // -1 keeps the type
        QDate pick; // invalid keeps the date
        CINFO_TYPE writtenType;
        std::u16string written;
        std::u16string writtenLabel;
    } cases[] = {
        {"leap day", 0x0720, u"19800229", u"", QStringLiteral("Birthday"), QDate(1980, 2, 29), -1, {}, 0x0720,
            u"19800229", u""}, // not touched: kept as the phone wrote it
        {"leap day moved", 0x0720, u"19800229", u"", QStringLiteral("Birthday"), QDate(1980, 2, 29), -1,
            QDate(1980, 3, 1), 0x0720, u"1980-03-01", u""},
        {"dashed with time", 0x0722, u"2001-05-06 10:00", u"", QStringLiteral("Anniversary"), QDate(2001, 5, 6), 0, {},
            0x0720, u"2001-05-06 10:00", u""},
        {"unreadable kept", 0x0720, u"19800230", u"", QStringLiteral("Birthday"), today, -1, {}, 0x0720, u"19800230",
            u""},
        {"year-less kept", 0x0720, u"--05-06", u"", QStringLiteral("Birthday"), today, -1, {}, 0x0720, u"--05-06", u""},
        {"unreadable replaced when picked", 0x0720, u"19800230", u"", QStringLiteral("Birthday"), today, -1,
            QDate(1980, 3, 1), 0x0720, u"1980-03-01", u""},
        {"old date", 0x0720, u"17000101", u"", QStringLiteral("Birthday"), QDate(1700, 1, 1), -1, QDate(1700, 1, 2),
            0x0720, u"1700-01-02", u""},
        {"new event", 0, u"", u"", QStringLiteral("Birthday"), today, 1, {}, 0x0722, u"2026-12-14", u""},
        {"custom keeps its label", 0x0724, u"20200101", u"Graduation", QStringLiteral("Custom"), QDate(2020, 1, 1), -1,
            QDate(2021, 1, 1), 0x0724, u"2021-01-01", u"Graduation"},
        {"label goes with the type", 0x0724, u"20200101", u"Graduation", QStringLiteral("Custom"), QDate(2020, 1, 1), 2,
            {}, 0x0723, u"20200101", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CEventDlg dialog;
        if (c.type)
            dialog.m_field.Set(c.type, c.value, c.label, 0);
        dialog.SetTypeSet(2);
        dialog.SetToday(today);
        const int result = runModal(dialog, [&](CDialog& d) {
            QComboBox* combo = Combo(d, rolodeck::ids::kTypeCombo);
            EXPECT_EQ(Items(combo),
                (QStringList{QStringLiteral("Birthday"), QStringLiteral("Anniversary"), QStringLiteral("Other"),
                    QStringLiteral("Custom")}));
            EXPECT_EQ(combo->currentText(), c.shownType);
            auto* picker = control<QDateTimeEdit>(d.widget(), rolodeck::ids::kEventDatePicker);
            // A value that is no full date, such as 30 February or one without a year, shows
            // today. The year 1700 needs a lowered minimum, since a plain QDateTimeEdit starts in
            // September 1752.
            EXPECT_EQ(picker->date(), c.shown);
            // The position in the list is not an offset to the type code: entries 0, 1 and 2 write
            // 0x0720, 0x0722 and 0x0723.
            if (c.pickType >= 0)
                Choose(combo, c.pickType);
            // setDate() reports a change only when the date differs from the one shown, so a pick
            // in the table has to differ from the shown date to count as an edit.
            if (c.pick.isValid())
                picker->setDate(c.pick);
            // Compared as a std::string because name is a plain pointer, and == on two pointers
            // would compare addresses instead of text.
            if (std::string(c.name) == "leap day")
                grab(d.widget(), "event");
            Click(d, IDOK);
        });
        ASSERT_EQ(result, IDOK);
        EXPECT_EQ(dialog.m_field.GetType(), c.writtenType);
        EXPECT_EQ(std::u16string(dialog.m_field.GetInfoString()), c.written);
        // The label belongs to "Custom": it survives a new date but is dropped when another type
        // is chosen.
        EXPECT_EQ(std::u16string(dialog.m_field.GetLabelName()), c.writtenLabel);
    }
}

namespace {

// Two accounts with two groups each. "Family" exists in both, so code that matched groups by name
// instead of by handle would mix up g1 and g3.
struct GroupBook
{
    GroupBook()
    {
        Pim::CAccount phone;
        phone.SetHandle(u"a-phone");
        // The phone's account has no name of its own, which is why the dialog has to supply a
        // heading for it.
        phone.SetName(u"");
        phone.SetType(u"com.android.phone");
        Pim::CAccount mail;
        mail.SetHandle(u"a-mail");
        mail.SetName(u"ann@example.org");
        mail.SetType(u"com.example.mail");
        accounts = {phone, mail};
        const struct
        {
            const char16_t* handle;
            const char16_t* account;
            const char16_t* name;
        } rows[] = {
            {u"g1", u"a-phone", u"Family"},
            {u"g2", u"a-phone", u"Work"},
            {u"g3", u"a-mail", u"Family"},
            {u"g4", u"a-mail", u"Golf"},
        };
        for (const auto& row : rows) {
            Pim::CGroup group;
            group.SetHandle(row.handle);
            group.SetAccountHandle(row.account);
            group.SetName(row.name);
            groups.push_back(group);
        }
    }
    rolodeck::AccountList accounts;
    rolodeck::GroupList groups;
};

// Scrolls first, because visualItemRect() gives viewport coordinates and a row out of view has no
// point there to click. The click goes to the viewport, the widget that receives the mouse events
// of a tree.
void ClickRow(QTreeWidget* tree, int row)
{
    QTreeWidgetItem* item = tree->topLevelItem(row);
    tree->scrollToItem(item);
    const QRect rect = tree->visualItemRect(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

// The dialog shows only the groups of the contact's own account, so a membership elsewhere is
// invisible to the user. It must still be in the result, or pressing OK would take the contact out
// of that group.
TEST(GroupEntryDialog, ListsTheContactsAccountAndKeepsOtherMemberships)
{
    const GroupBook book;
    // The dialog gets the addresses of the contact and of the two lists, so all of them are
    // declared before it and outlive it.
    CPersonalInfo contact;
    contact.SetAccountHandle(u"a-mail");
    // A membership is a 0x0D05 field whose text is the handle of the group, not its name.
    contact.Add(0x0D05, u"g3");
    contact.Add(0x0D05, u"g1"); // a group of another account
    CGroupEntryDlg dialog;
    dialog.SetSource(&contact, &book.accounts, &book.groups);
    const int result = runModal(dialog, [&](CDialog& d) {
        auto& groups = static_cast<CGroupEntryDlg&>(d);
        QTreeWidget* tree = groups.m_list.control();
        EXPECT_EQ(d.widget()->windowTitle(), QStringLiteral("Group"));
        EXPECT_EQ(tree->headerItem()->text(0), QStringLiteral("ann@example.org"));
        // An ASSERT, so that a wrong count leaves the lambda before the rows are read by index.
        ASSERT_EQ(groups.m_list.GetItemCount(), 2);
        EXPECT_EQ(groups.m_list.GetItemText(0, 0), u"Family");
        EXPECT_EQ(groups.m_list.GetItemText(1, 0), u"Golf");
        EXPECT_EQ(groups.m_list.GetItemImage(0), CGroupEntryDlg::kTicked);
        EXPECT_EQ(groups.m_list.GetItemImage(1), CGroupEntryDlg::kUnticked);
        // A click turns the tick over: Golf goes from unticked to ticked, while Family is clicked
        // twice and ends ticked as it began.
        ClickRow(tree, 1);
        ClickRow(tree, 0);
        ClickRow(tree, 0); // twice: as it was
        EXPECT_EQ(groups.m_list.GetItemImage(0), CGroupEntryDlg::kTicked);
        EXPECT_EQ(groups.m_list.GetItemImage(1), CGroupEntryDlg::kTicked);
        grab(d.widget(), "groups");
        Click(d, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    // The ticked rows come first in the order of the list, g3 and g4, and then g1, the group the
    // dialog did not show.
    EXPECT_EQ(Fields(dialog.m_listResult), (FieldVector{{0x0D05, u"g3"}, {0x0D05, u"g4"}, {0x0D05, u"g1"}}));
}

// A contact without an account handle falls back to the phone's account: its two groups are listed
// under "Phone-only". Nothing is ticked, so OK gives an empty result.
TEST(GroupEntryDialog, UnknownAccountShowsThePhoneGroups)
{
    const GroupBook book;
    CPersonalInfo contact;
    CGroupEntryDlg dialog;
    dialog.SetSource(&contact, &book.accounts, &book.groups);
    const int result = runModal(dialog, [&](CDialog& d) {
        auto& groups = static_cast<CGroupEntryDlg&>(d);
        EXPECT_EQ(groups.m_list.control()->headerItem()->text(0), QStringLiteral("Phone-only"));
        EXPECT_EQ(groups.ChosenAccount(), CxString(u"a-phone"));
        EXPECT_EQ(groups.m_list.GetItemCount(), 2);
        Click(d, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_TRUE(dialog.m_listResult.IsEmpty());
}
