// The name and label helpers under each name order, the account and group
// line, event dates, the e-mail test and the agent edit mode.
#include "modules/Rolodeck/store/ContactNames.h"
#include "compat/commonry/Commonry.h"

#include <gtest/gtest.h>

namespace {

// The stored name is empty unless given, so a display name then has to come from the fields.
// Fields are added in the order listed.
CPersonalInfo person(std::initializer_list<std::pair<CINFO_TYPE, const char16_t*>> fields, const char16_t* name = u"")
{
    CPersonalInfo contact;
    contact.SetName(name);
    for (const auto& [type, value] : fields)
        contact.Add(type, value);
    return contact;
}

std::u16string str(const CxString& text)
{
    return static_cast<const char16_t*>(text);
}

} // namespace

TEST(ContactNames, DisplayNameUnderEachOrder)
{
    const auto full
        = person({{0x070A, u"Dr Ann B Cole"}, {0x0701, u"Ann"}, {0x0707, u"B"}, {0x0702, u"Cole"}, {0x0703, u"Annie"}});
    const auto familyOnly = person({{0x0702, u"Cole"}});
    const auto noParts = person({{0x0B03, u"555"}}, u"Stored");
    struct Case
    {
        int order;
        const CPersonalInfo* contact;
        std::u16string shown;
    };
    const auto parts = person({{0x0701, u"Ann"}, {0x0702, u"Cole"}});
    // Order 0 shows the full name 0x070A, or given and family name without it. Order 1 joins
    // given, middle and family name, order 2 puts the family name first, and order 3 joins given
    // name, middle name and 0x0703. Missing parts leave no extra blank. A contact without name
    // parts falls back to its stored name, and an unknown order such as 7 gives an empty text.
    const Case cases[] = {
        {0, &full, u"Dr Ann B Cole"},
        {0, &parts, u"Ann Cole"},
        {1, &full, u"Ann B Cole"},
        {1, &familyOnly, u"Cole"},
        {2, &full, u"Cole Ann"},
        {3, &full, u"Ann B Annie"},
        {0, &noParts, u"Stored"},
        {3, &noParts, u"Stored"},
        {7, &full, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        // The order is state shared by all calls, not an argument, so it has to be set before each
        // lookup.
        SetNameOrder(c.order);
        EXPECT_EQ(GetNameOrder(), c.order);
        EXPECT_EQ(str(GetContactDisplayName(*c.contact)), c.shown);
    }
}

TEST(ContactNames, AccountAndGroupLine)
{
    Pim::CAccount google(u"me@example.org", u"com.google");
    google.SetHandle(u"acc");
    Pim::CGroup system(u"System Group: Friends", 0);
    system.SetHandle(u"g1");
    system.SetAccountHandle(CxString(u"acc"));
    Pim::CGroup favorite(u"Favorite_7", 0);
    favorite.SetHandle(u"g2");
    favorite.SetAccountHandle(CxString(u"acc"));
    const rolodeck::AccountList accounts{google};
    const rolodeck::GroupList groups{system, favorite};

    // Two of the three 0x0D05 fields name groups in the list. The third matches no handle and adds
    // nothing to the line.
    CPersonalInfo member = person({{0x0D05, u"g1"}, {0x0D05, u"g2"}, {0x0D05, u"unknown"}});
    member.SetAccountHandle(CxString(u"acc"));
    // The last argument picks the part: 1 the account, 3 the groups, 0 both in one pair of
    // brackets.
    EXPECT_EQ(str(GetContactAccountGroupText(&member, accounts, groups, 1)), u"( Account : me@example.org )");
    // Group names are shortened for display: "System Group: Friends" loses its prefix and
    // "Favorite_7" its underscore and number.
    EXPECT_EQ(str(GetContactAccountGroupText(&member, accounts, groups, 3)), u"Friends; Favorite");
    EXPECT_EQ(str(GetContactAccountGroupText(&member, accounts, groups, 0)), u"( me@example.org Friends; Favorite )");

    // With no account handle the account part reads Phone-only, and with no group field the group
    // part reads None. A null contact gives an empty text instead.
    const CPersonalInfo stranger = person({{0x0B03, u"1"}});
    EXPECT_EQ(str(GetContactAccountGroupText(&stranger, accounts, groups, 1)), u"( Account : Phone-only )");
    EXPECT_EQ(str(GetContactAccountGroupText(&stranger, accounts, groups, 3)), u"None");
    EXPECT_EQ(str(GetContactAccountGroupText(nullptr, accounts, groups, 1)), u"");

    // Nothing follows the prefix or the underscore here, so the name is kept whole.
    EXPECT_EQ(str(CleanGroupName(CxString(u"System Group: "))), u"System Group: ");
    EXPECT_EQ(str(CleanGroupName(CxString(u"Favorite_"))), u"Favorite_");
}

TEST(ContactNames, EventDates)
{
    struct Case
    {
        const char16_t* value;
        bool date;
    };
    // Eight digits are enough, with or without a Z or a time after them, and so is the form with
    // dashes. 198002 has no day and 19801314 has month 13, so both are refused.
    const Case cases[] = {{u"19800214", true}, {u"19800214Z", true}, {u"19800214T120000", true}, {u"1980-02-14", true},
        {u"198002", false}, {u"19801314", false}, {u"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value)));
        // Starts with a known text, so a refused value can be shown to leave the output untouched.
        CxString text(u"left alone");
        QDate date;
        EXPECT_EQ(FormatEventDate(CContactInfo(0x0720, c.value, nullptr, 0), text, &date) == TRUE, c.date);
        if (c.date) {
            EXPECT_EQ(date, QDate(1980, 2, 14));
        } else {
            EXPECT_EQ(str(text), u"left alone");
        }
    }
}

TEST(ContactNames, SmallHelpers)
{
    EXPECT_EQ(GetFirstLetter(CxString()), nullptr);
    const char16_t* first = GetFirstLetter(CxString(u"Ann"));
    EXPECT_EQ(GetFirstLetter(CxString(u"Bob")), first);
    // Both calls return the same buffer, so the pointer got for Ann now reads B. A caller has to
    // copy the letter before it asks for the next one.
    EXPECT_EQ(std::u16string(first), u"B");
    EXPECT_TRUE(HasDigit(CxString(u"ab3")));
    EXPECT_FALSE(HasDigit(CxString(u"abc")));
    // A valid address needs a character before its single @ and, after it, a dot that is not the
    // last character. The part between @ and dot may be empty, so a@.c passes.
    const std::pair<const char16_t*, bool> emails[] = {
        {u"a@b.c", true}, {u"a@.c", true}, {u"@b.c", false}, {u"a@bc.", false}, {u"a@b@c.d", false}, {u"ab.c", false}};
    for (const auto& [text, valid] : emails)
        EXPECT_EQ(IsValidEmail(CxString(text)) == TRUE, valid) << std::string(text, text + 8);
}

TEST(ContactNames, AgentEditMode)
{
    // The capabilities are shared by the whole process; they are kept here and put back at the end
    // of the test.
    const auto saved = g_cap;
    // 7 is none of the modes expected below, so finding it unchanged shows that the call wrote
    // nothing.
    int mode = 7;
    commonry::state().cap.update([&](ME_CAPABILITY& cap) { cap.nAgentVersionNumber = 0; });
    commonry::state().cap.update([&](ME_CAPABILITY& cap) { cap.nAgentVersionCode = 0; });
    GetAgentEditMode(mode);
    EXPECT_EQ(mode, 7) << "no agent information";
    commonry::state().cap.update([&](ME_CAPABILITY& cap) { cap.nAgentVersionCode = 3; });
    // With a version code present, levels 1 and 4 give mode 0, while 0 and 5 give mode 1. The
    // values sit on both sides of each change.
    for (const auto& [level, expected] : {std::pair{0u, 1}, {1u, 0}, {4u, 0}, {5u, 1}}) {
        commonry::state().cap.update([number = level](ME_CAPABILITY& cap) { cap.nAgentVersionNumber = number; });
        GetAgentEditMode(mode);
        EXPECT_EQ(mode, expected) << level;
    }
    commonry::state().cap.store(saved);
}
