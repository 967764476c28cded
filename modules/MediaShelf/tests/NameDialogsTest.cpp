// The selection and name dialogs with the album module's templates: the
// name rules as a table, the name dialog typed into, and the selection
// list with and without "Select All".
#include "modules/MediaShelf/dialogs/NameDialogs.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace mediashelf;

TEST(NameRules, WhatANameMayBe)
{
    // 35 characters is the longest name accepted as typed; adding one more gives the too-long
    // case.
    const std::u16string max(35, u'a');
    struct Case
    {
        std::u16string typed;
        // The last accepted text, which comes back as accepted when typed is too long.
        std::u16string last;
        std::u16string accepted;
        bool tooLong;
        bool ok;
    };
    // Blanks at the ends go before the length is measured: 35 letters with two blanks on each side
    // are 39 characters, yet fit. A 36th letter gives back last, with OK still enabled. A
    // forbidden character leaves the text as typed and only disables OK.
    const std::vector<Case> cases = {
        {u"Holiday", u"", u"Holiday", false, true},
        {u"  Holiday  ", u"", u"Holiday", false, true},
        {max, u"", max, false, true},
        {max + u"b", max, max, true, true},
        {u"  " + max + u"  ", u"", max, false, true},
        {u"   ", u"", u"", false, false},
        {u"", u"", u"", false, false},
        {u"a/b", u"", u"a/b", false, false},
        {u"what?", u"", u"what?", false, false},
        {u"x|y", u"", u"x|y", false, false},
        {u"C:", u"", u"C:", false, false},
        {u"\"quoted\"", u"", u"\"quoted\"", false, false},
        {u"Ünïcode 照片", u"", u"Ünïcode 照片", false, true},
    };
    for (const auto& c : cases) {
        const NameCheck check = CheckNodeName(c.typed, c.last);
        EXPECT_EQ(check.accepted, c.accepted);
        EXPECT_EQ(check.tooLong, c.tooLong);
        EXPECT_EQ(check.okEnabled, c.ok);
    }
}

TEST(NameDialogs, TheNameDialogTakesBackTheThirtySixthCharacter)
{
    // 1269 is the id of the edit field, by which the test finds it again below.
    CInputNameDlg dialog(1028, 1269);
    dialog.m_strName = u"  Trip  ";
    // Each flag starts as the opposite of what is expected, so a callback that never ran would
    // fail the checks.
    bool okAtStart = false, okBlank = true, okLong = false;
    std::u16string afterLong;
    // The callback works on the dialog while it is open. Its click on OK closes the dialog and
    // makes runModal return IDOK.
    EXPECT_EQ(verdigo::test::runModal(dialog,
                  [&](CDialog& d) {
                      // The blanks around "Trip" do not count against it, so OK is enabled before
                      // anything is typed.
                      okAtStart = d.GetDlgItem(IDOK)->IsWindowEnabled();
                      auto* edit = verdigo::test::control<QLineEdit>(d.widget(), 1269);
                      verdigo::test::typeText(edit, QStringLiteral("   "));
                      okBlank = d.GetDlgItem(IDOK)->IsWindowEnabled();
                      // Typing 35 letters gives the dialog an accepted text to fall back on when
                      // the next line goes one over.
                      verdigo::test::typeText(edit, QString(35, QLatin1Char('n')));
                      verdigo::test::typeText(edit, QString(36, QLatin1Char('n')));
                      afterLong = edit->text().toStdU16String();
                      okLong = d.GetDlgItem(IDOK)->IsWindowEnabled();
                      verdigo::test::typeText(edit, QStringLiteral(" Summer 2026 "));
                      verdigo::test::grab(d.widget(), "name");
                      verdigo::test::click(verdigo::test::control(d.widget(), IDOK));
                  }),
        IDOK);
    EXPECT_TRUE(okAtStart);
    EXPECT_FALSE(okBlank);
    EXPECT_EQ(afterLong, std::u16string(35, u'n'));
    EXPECT_TRUE(okLong);
    // The name is handed back without the blanks typed around it.
    EXPECT_EQ(dialog.m_strName, u"Summer 2026");
}

TEST(NameDialogs, TypingReplacesTheProposedName)
{
    CInputNameDlg dialog(1028, 1269);
    dialog.m_strName = u"Album";
    QString selected;
    EXPECT_EQ(verdigo::test::runModal(dialog,
                  [&](CDialog& d) {
                      auto* edit = verdigo::test::control<QLineEdit>(d.widget(), 1269);
                      // The proposed name must be selected when the dialog opens; otherwise the
                      // keys typed next would be added to "Album" and not replace it.
                      selected = edit->selectedText();
                      // Keys as a person types them, without selecting first.
                      QTest::keyClicks(edit, QStringLiteral("Holiday"));
                      verdigo::test::click(verdigo::test::control(d.widget(), IDOK));
                  }),
        IDOK);
    EXPECT_EQ(selected.toStdString(), "Album");
    EXPECT_EQ(dialog.m_strName, u"Holiday");
}

TEST(NameDialogs, TheSelectionListEndsWithSelectAllWhenAsked)
{
    for (const bool all : {true, false}) {
        CComboSelectDlg dialog(1000, 1201);
        // The entries and the flag are set before runModal, since the list is already filled when
        // the callback looks at it.
        dialog.m_choices = {u"Family", u"VIP", u"Friends"};
        dialog.m_bAddSelectAll = all;
        int count = 0;
        std::u16string lastEntry;
        EXPECT_EQ(verdigo::test::runModal(dialog,
                      [&](CDialog& d) {
                          auto* combo = verdigo::test::control<QComboBox>(d.widget(), 1201);
                          count = combo->count();
                          lastEntry = combo->itemText(count - 1).toStdU16String();
                          // Choosing the last entry gives index 3 with "Select All" after three
                          // choices, and index 2 (Friends) without it.
                          combo->setCurrentIndex(count - 1);
                          verdigo::test::click(verdigo::test::control(d.widget(), IDOK));
                      }),
            IDOK);
        EXPECT_EQ(count, all ? 4 : 3);
        EXPECT_EQ(lastEntry, all ? u"Select All" : u"Friends");
        // "Select All" stands at the index after the caller's entries.
        EXPECT_EQ(dialog.m_nSelection, all ? 3 : 2);
    }
}
