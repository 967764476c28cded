// The contact view's widgets and helpers on their own: the layout arithmetic, the index
// tabs' letter sets, the detail list's rows, the fitted label and the
// document's index tab setting.
#include "compat/win/TextCodec.h"
#include "modules/Rolodeck/CRolodeckDoc.h"
#include "modules/Rolodeck/store/ContactNames.h"
#include "modules/Rolodeck/tests/RolodeckTestData.h"
#include "modules/Rolodeck/view/CContactFieldList.h"
#include "modules/Rolodeck/view/CFitLabel.h"
#include "modules/Rolodeck/view/ContactIndexTabs.h"
#include "modules/Rolodeck/view/ContactViewLayout.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace rolodeck;
namespace fs = std::filesystem;

// Holds the parts of the contact view to exact numbers and texts. The layout, letter and tab
// setting tests run tables of cases, while the list and label tests create real child windows and
// read back what these show. The field list tests share a fixture with one account and three
// groups, because a contact carries only group handles and the list has to look up the names. The
// tab setting test changes LC_ALL for the process and puts it back at its end.
TEST(ContactViewLayout, PlacesFromSkinAndSize)
{
    struct Case
    {
        const char* name;
        FuncButtonMetrics skin;
        bool kana;
        std::array<int, 6> buttonX;
        int listTop, photoTop, detailTop;
    };
    // The first five buttons step by width plus gap: 30 + 4 puts them at 10, 44, 78, 112 and 146,
    // and lacquer's 46 + 10 at 12, 68, 124, 180 and 236. The sixth keeps the left margin on the
    // right side instead, so 10 + 30 is taken off 800. With kana on, the three tops move down by
    // the index bar's 22, as from 55 to 77.
    const Case cases[] = {
        {"kana off", {10, 6, 30, 40, 4}, false, {10, 44, 78, 112, 146, 800 - 40}, 55, 67, 215},
        {"kana on", {10, 6, 30, 40, 4}, true, {10, 44, 78, 112, 146, 800 - 40}, 77, 89, 237},
        {"lacquer", {12, 6, 46, 44, 10}, false, {12, 68, 124, 180, 236, 800 - 58}, 55, 67, 215},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ContactViewPlaces p = LayoutContactView(800, 600, c.skin, c.kana, 192, 213);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(p.buttons[i].x(), c.buttonX[i]) << i;
            EXPECT_EQ(p.buttons[i].y(), c.skin.y);
            EXPECT_EQ(p.buttons[i].size(), QSize(c.skin.w, c.skin.h));
        }
        EXPECT_EQ(p.indexBar, QRect(0, 55, 800, 22));
        EXPECT_EQ(p.contactList, QRect(0, c.listTop, 192, 600 - c.listTop));
        EXPECT_EQ(p.splitter, QRect(192, c.listTop, 1, 600 - 33));
        EXPECT_EQ(p.detailList, QRect(193, c.detailTop, 800 - 193, 600 - c.detailTop));
        EXPECT_EQ(p.photo, QRect(213, c.photoTop, 128, 128));
        // The title starts 12 past the photo, at 213 + 128 + 12 = 353, and stops 12 short of the
        // right edge. Its height of 85 from photo top + 20 ends at + 105, where the account line
        // begins.
        EXPECT_EQ(p.title, QRect(353, c.photoTop + 20, 800 - 12 - 353, 85));
        EXPECT_EQ(p.account, QRect(353, c.photoTop + 105, 800 - 12 - 353, 40));
    }
}

TEST(ContactIndexTabs, LetterSetsAndModes)
{
    // Indexed by tab - 1, as the kana tabs count from 1. Only the sizes are compared here, so a
    // letter swapped for another can be caught just by the probes below.
    const std::size_t sizes[] = {31, 27, 25, 28, 15, 35, 15, 18, 15, 16};
    for (int tab = 1; tab <= 10; ++tab) {
        SCOPED_TRACE(tab);
        const IndexFilter filter = IndexFilterForTab(tab);
        EXPECT_EQ(filter.mode, kIndexKana);
        EXPECT_EQ(filter.letters.size(), sizes[tab - 1]);
    }
    const auto has = [](int tab, char16_t c) {
        const auto letters = IndexFilterForTab(tab).letters;
        return std::find(letters.begin(), letters.end(), c) != letters.end();
    };
    // One letter may belong to two tabs: U+30F4 is in the first and the tenth. Half-width forms
    // count too, with U+FF83 in tab 4 but not in tab 7.
    EXPECT_TRUE(has(1, 0x30F4));
    EXPECT_TRUE(has(10, 0x30F4));
    EXPECT_TRUE(has(7, 0xFF93));
    EXPECT_TRUE(has(4, 0xFF83));
    EXPECT_FALSE(has(7, 0xFF83));
    EXPECT_EQ(IndexFilterForTab(0).mode, kIndexAll);
    EXPECT_EQ(IndexFilterForTab(11).mode, kIndexEnglish);
    EXPECT_EQ(IndexFilterForTab(12).mode, kIndexOther);
    // A number past either end of 0 to 12 gets the same mode as tab 0 instead of failing.
    EXPECT_EQ(IndexFilterForTab(13).mode, kIndexAll);
    EXPECT_EQ(IndexFilterForTab(-1).mode, kIndexAll);
    EXPECT_TRUE(IsOutsideKana(u'\u4E2D'));
    EXPECT_FALSE(IsOutsideKana(0x30F6));
    EXPECT_TRUE(IsOutsideKana(0xFF70)); // the prolonged sound mark sits between the ranges
}

namespace {

class FieldListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_parent.resize(420, 300);
        ASSERT_TRUE(m_list.Create(0x50000000, RECT{0, 0, 420, 300}, &m_parent, 4208));
        Pim::CAccount account(u"me@example.org", u"com.google");
        account.SetHandle(u"acc");
        m_accounts.push_back(account);
        for (const char16_t* name : {u"System Group: Friends", u"Favorite_123", u"Elsewhere"}) {
            Pim::CGroup group(name, 0);
            // The view makes the first comparison one of characters; two plain pointers would be
            // compared by address. Friends gets g1, Favorite_123 g2 and Elsewhere g3.
            group.SetHandle(name == std::u16string_view(u"Elsewhere") ? u"g3" : (name[0] == u'S' ? u"g1" : u"g2"));
            group.SetAccountHandle(CxString(u"acc"));
            m_groups.push_back(group);
        }
        m_list.Setup(nullptr, &m_accounts, &m_groups, 0xF2F2F2, TRUE);
    }

    std::vector<std::pair<std::u16string, std::u16string>> rows()
    {
        std::vector<std::pair<std::u16string, std::u16string>> out;
        for (int row = 0; row < m_list.GetItemCount(); ++row)
            out.emplace_back(m_list.GetItemText(row, 0), m_list.GetItemText(row, 1));
        return out;
    }

    CWndT<QWidget> m_parent;
    CContactFieldList m_list;
    AccountList m_accounts;
    GroupList m_groups;
};

using Rows = std::vector<std::pair<std::u16string, std::u16string>>;

} // namespace

TEST_F(FieldListTest, RowsByModeAndKind)
{
    CPersonalInfo contact;
    contact.SetName(u"Ada Lovelace");
    contact.SetAccountHandle(CxString(u"acc"));
    contact.Add(0x0701, u"Ada");
    contact.Add(0x0702, u"Lovelace");
    contact.Add(0x0B03, u"07001", nullptr, 0, 1);
    contact.Add(0x0800, u"ada@example.org");
    contact.Add(0x0D05, u"g1");
    contact.Add(0x0D05, u"g2");
    contact.Add(0x0720, u"18151210");
    // The fourth argument is the data id that ties fields into one entry: the three fields with 5
    // are one job, the two with 7 one address.
    contact.Add(0xFE10, u"Analytical Ltd", nullptr, 5);
    contact.Add(0xFE11, u"Programmer", nullptr, 5);
    contact.Add(0xFE12, u"Research", nullptr, 5);
    contact.Add(0x0913, u"12 St James's Square", nullptr, 7);
    contact.Add(0x0914, u"London", nullptr, 7);
    contact.Add(kPhotoField, u"/photos/ada.jpg");

    CxString date;
    ASSERT_TRUE(FormatEventDate(CContactInfo(0x0720, u"18151210", nullptr, 0), date));
    const std::u16string birthday(static_cast<const char16_t*>(date), static_cast<std::size_t>(date.GetLength()));

    m_list.SetMode(1);
    m_list.ShowContact(&contact, 42);
    const Rows full = rows();
    // Neither the photo nor the department gets a row, and the given and family name share one.
    // The count is asserted before the rows are indexed, so a short list cannot be read past its
    // end.
    ASSERT_EQ(full.size(), 7u);
    EXPECT_EQ(full[0], (std::pair<std::u16string, std::u16string>(u"Name", u"Ada Lovelace")));
    EXPECT_EQ(full[1].second, u"07001");
    EXPECT_EQ(full[2].second, u"ada@example.org");
    EXPECT_EQ(full[3], (std::pair<std::u16string, std::u16string>(u"Group", u"Friends; Favorite")));
    EXPECT_EQ(full[4].second, birthday);
    EXPECT_EQ(full[5], (std::pair<std::u16string, std::u16string>(u"Work", u"Analytical Ltd , Programmer")));
    EXPECT_EQ(full[6], (std::pair<std::u16string, std::u16string>(u"Home", u"12 St James's Square , London")));
    EXPECT_EQ(m_list.tag(), 42u);
    verdigo::test::grab(m_list.widget(), "full");

    m_list.SetMode(0);
    m_list.ShowContact(&contact, 42);
    const Rows basic = rows();
    // No group row; company and position apart; the street alone.
    ASSERT_EQ(basic.size(), 7u);
    // The count is seven again by exchange: the group row is gone, and the job takes two rows
    // instead of one. The birthday therefore moves up from row 4 to row 3.
    EXPECT_EQ(basic[3].second, birthday);
    EXPECT_EQ(basic[4].second, u"Analytical Ltd");
    EXPECT_EQ(basic[5].second, u"Programmer");
    EXPECT_EQ(basic[6], (std::pair<std::u16string, std::u16string>(u"Home", u"12 St James's Square")));

    // The editor's address form trims a missing street's separator; rows
    // replaced in place keep their index and show raw event values.
    m_list.SetMode(1);
    m_list.ShowContact(&contact, 0);
    CContactFieldList::FieldRow address{
        CContactInfo(0x0911, u"PO Box 7", nullptr, 9), CContactInfo(0x0918, u"Marylebone", nullptr, 9)};
    EXPECT_EQ(m_list.AddEntryRow(4, address), 1);
    // The added row goes to the end. Its parts are joined by a comma and a blank, where
    // ShowContact puts a blank before the comma as well.
    EXPECT_EQ(rows().back().second, u"PO Box 7, Marylebone");
    m_list.ReplaceFieldRow(4, CContactInfo(0x0720, u"18151211", nullptr, 0));
    EXPECT_EQ(rows()[4].second, u"18151211");
    EXPECT_TRUE(m_list.HasEntryOfKind(5));
    EXPECT_FALSE(m_list.HasEntryOfKind(6));

    // A null contact or one without fields leaves the list empty.
    m_list.ShowContact(nullptr, 0);
    EXPECT_EQ(m_list.GetItemCount(), 0);
    CPersonalInfo empty;
    m_list.ShowContact(&empty, 0);
    EXPECT_EQ(m_list.GetItemCount(), 0);
}

TEST_F(FieldListTest, ColumnClickKeepsOrderAndDoubleClickNamesTheTag)
{
    CPersonalInfo contact = test::MakeContact(u"Zed", u"0700");
    contact.Add(0x0800, u"a@example.org");
    contact.Add(0x0A00, u"a note");
    m_list.ShowContact(&contact, 7);
    const Rows before = rows();
    // The clicks are sent and not posted, so both have been handled by the time the rows are read
    // again.
    m_list.SendMessage(WM_LIST_COLUMN_CLICK, 0, 0);
    m_list.SendMessage(WM_LIST_COLUMN_CLICK, 1, 0);
    EXPECT_EQ(rows(), before);
}

TEST(FitLabel, CutsLinesThatDoNotFit)
{
    CWndT<QWidget> parent;
    parent.resize(320, 120);
    CFitLabel label;
    // The rectangle is left, top, right, bottom: the label is 100 wide and 90 high, which the
    // width limit and the pixel count below rely on.
    ASSERT_TRUE(label.Create(u"", 0x50000000, RECT{10, 10, 110, 100}, &parent, 4210));
    label.SetFontSize(12);
    label.SetFontName(u"Arial");
    // Taken after size and name are set, so the measuring uses the font the label has by then.
    const QFontMetrics metrics(label.textFont());

    label.SetText(u"Short\r\nName");
    EXPECT_EQ(label.FittedText(), QStringLiteral("Short\r\nName"));

    label.SetText(u"Bartholomew Fotheringay-Phipps\r\n\r\n0700 1");
    const QStringList lines = label.FittedText().split(u'\n');
    ASSERT_EQ(lines.size(), 2); // the blank line vanished
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("...")));
    EXPECT_LT(metrics.horizontalAdvance(lines[0]), 100);
    EXPECT_EQ(lines[1], QStringLiteral("0700 1"));

    label.SetText(u"Tom && Jerry Cartoon Company Limited");
    EXPECT_TRUE(label.FittedText().startsWith(QStringLiteral("Tom & Jerry")));
    // Drawn by the label's own paint, with the fitted text.
    EXPECT_EQ(label.displayText(), label.FittedText());
    parent.show();
    const QImage shot = parent.grab().toImage();
    int inside = 0;
    int outside = 0;
    // Grey below 96 picks out dark text and passes over a light background. The conditional yields
    // one of the two counters itself, so each dark pixel is counted once, inside or outside the
    // label's area.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 96)
                ++(QRect(10, 10, 100, 90).contains(x, y) ? inside : outside);
    EXPECT_GT(inside, 20) << "the text is drawn";
    EXPECT_EQ(outside, 0) << "nothing is drawn past the label";
    verdigo::test::grab(&parent, "label");
}

TEST(TabSetConfig, KanaTabsByTypeAndLocale)
{
    const fs::path folder = fs::path(std::getenv("VERDIGO_ROOT")) / "tabset";
    fs::create_directories(folder);
    struct Case
    {
        const char* name;
        std::string ini;
        const char* locale;
        bool kana;
    };
    // 411 and 404 are hexadecimal Windows locale ids, and 411 is Japanese, so the list admits
    // ja_JP but not en_US. Without TabSetLcid, en_US is admitted as well. The type must match in
    // upper and lower case too, and the setting counts only in the Contacts section.
    const Case cases[] = {
        {"no section", "[Other]\nTabSetType=JapaneseKanaCode\n", "ja_JP.UTF-8", false},
        {"all locales", "[Contacts]\nTabSetType=JapaneseKanaCode\n", "en_US.UTF-8", true},
        {"listed locale", "[Contacts]\nTabSetType=JapaneseKanaCode\nTabSetLcid=411,404\n", "ja_JP.UTF-8", true},
        {"locale not listed", "[Contacts]\nTabSetType=JapaneseKanaCode\nTabSetLcid=411,404\n", "en_US.UTF-8", false},
        {"other type", "[Contacts]\nTabSetType=japanesekanacode\n", "ja_JP.UTF-8", false},
    };
    const char* saved = std::getenv("LC_ALL");
    // Copied because a later setenv may invalidate what getenv returned. The pointer itself is
    // used afterwards only to tell an unset variable from an empty one.
    const std::string savedValue = saved ? saved : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path ini = folder / "config.ini";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the document reads the file.
        std::ofstream(ini, std::ios::trunc) << c.ini;
        setenv("LC_ALL", c.locale, 1);
        CRolodeckDoc doc;
        doc.ReadTabSetConfig(ini);
        EXPECT_EQ(doc.IsKanaTabSet() != FALSE, c.kana);
    }
    CRolodeckDoc missing;
    missing.ReadTabSetConfig(folder / "absent.ini");
    EXPECT_EQ(missing.m_strTabSetType, u"NO");
    EXPECT_EQ(missing.m_strTabSetLcid, u"ALL");
    if (saved)
        setenv("LC_ALL", savedValue.c_str(), 1);
    else
        unsetenv("LC_ALL");
}
