// Dialogue grouping, titles, counts and the name and number rules.
#include "modules/Postwise/model/MessageModel.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Postwise/tests/PostwiseTestData.h"
#include "sdk/CxRegSDK.h"

#include <gtest/gtest.h>

using namespace postwise;
using namespace postwise::test;

namespace {

// Checks how messages are gathered into dialogue groups and what titles, names, numbers and times
// are shown for them. The grouping cases turn rows of this type into a message list, let
// DialogueBuilder make groups from it and compare the titles that come out. Contact names also
// depend on a name order kept in the registry, so a test that shows a contact through a message or
// group writes that setting first.
struct Party
{
    std::u16string number;
    const CPersonalInfo* contact = nullptr;
    std::uint32_t flags = 0;
    EMsgStoreType type = MSG_STORE_INBOX;
};

MessageList listOf(const std::vector<Party>& parties)
{
    MessageList list;
    // Each message is one second later than the one before, so the times are distinct and follow
    // the order of the rows.
    int second = 0;
    for (const Party& p : parties) {
        MessageEntry e = MakeEntry(p.number, u"text", BaseTime(second++), p.type, p.flags);
        if (p.contact)
            e.SetContact(*p.contact);
        list.push_back(e);
    }
    return list;
}

} // namespace

TEST(DialogueGrouping, GroupsAndTitles)
{
    const CPersonalInfo ada = MakePerson(u"Ada", u"Lovelace", u"+447700900001");
    const CPersonalInfo digits = MakePerson(u"", u"", u"0700");
    CPersonalInfo digitName;
    digitName.SetName(u"1 234567890");
    struct Case
    {
        const char* name;
        std::vector<Party> messages;
        int mode;
        std::vector<std::u16string> titles;
    };
    // Numbers longer than nine digits meet in their last nine: +447700900123 and 07700900123 both
    // end in 700900123. 12345 and 012345 are too short for that and stay separate. The digit name
    // 1 234567890 ends in 234567890, as does +1234567890, so the two share a group. The title of a
    // joined group comes from its later message, followed by the count when it is above one.
    const std::vector<Case> cases = {
        {"international and national prefix of one number fall together", {{u"+447700900123"}, {u"07700900123"}},
            kModeDialogues, {u"07700900123 (2)"}},
        {"short numbers differing by a leading zero stay apart", {{u"12345"}, {u"012345"}}, kModeDialogues,
            {u"12345", u"012345"}},
        {"a contact's name keys the dialogue", {{u"+447700900001", &ada}, {u"555", &ada}, {u"556"}}, kModeDialogues,
            {u"Ada Lovelace (2)", u"556"}},
        {"removed and remove-pending messages do not count",
            {{u"111"}, {u"111", nullptr, kRemoved}, {u"111", nullptr, kRemovePending}}, kModeDialogues, {u"111"}},
        {"a group of removed messages has no title", {{u"222", nullptr, kRemoved}, {u"333"}}, kModeDialogues, {u"333"}},
        {"a digit name longer than 9 is keyed by its tail", {{u"1", &digitName}, {u"+1234567890"}}, kModeDialogues,
            {u"+1234567890 (2)"}},
        {"time mode: one group a message", {{u"111"}, {u"111"}}, kModeTime, {u"111", u"111"}},
        {"outbox mode keeps sent messages", {{u"111"}, {u"222", nullptr, 0, MSG_STORE_SENT}}, kModeOutbox, {u"222"}},
        {"inbox mode keeps received messages", {{u"111"}, {u"222", nullptr, 0, MSG_STORE_SENT}}, kModeInbox, {u"111"}},
    };
    // Order 1 puts the given name first, which gives "Ada Lovelace"; another test writes 5 to the
    // same value, so this one cannot count on what it finds.
    CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\GUI").WriteProfileInt(u"Contact", u"NameOrder", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageList list = listOf(c.messages);
        DialogueList dialogues;
        DialogueBuilder().Rebuild(list, dialogues, c.mode);
        std::vector<std::u16string> shown;
        // A group holding only removed messages gives an empty title and is passed over here.
        for (const DialogueGroup& g : dialogues)
            if (!g.GetTitle(true, kTitleParty).empty())
                shown.push_back(g.GetTitle(true, kTitleParty));
        EXPECT_EQ(shown, c.titles);
        // Adding the messages one by one gives the same groups.
        if (c.mode == kModeDialogues) {
            DialogueList added;
            for (MessageEntry& e : list)
                DialogueBuilder().AddMessage(e, added, c.mode);
            std::vector<std::u16string> addedShown;
            for (const DialogueGroup& g : added)
                if (!g.GetTitle(true, kTitleParty).empty())
                    addedShown.push_back(g.GetTitle(true, kTitleParty));
            EXPECT_EQ(addedShown, c.titles);
        }
    }
}

TEST(DialogueGrouping, SenderAndRecipientTitlesAndTheSameSecond)
{
    MessageList list;
    list.push_back(MakeEntry(u"777", u"in", BaseTime(0)));
    list.push_back(MakeEntry(u"777", u"out", BaseTime(5), MSG_STORE_SENT));
    DialogueList dialogues;
    DialogueBuilder().Rebuild(list, dialogues, kModeDialogues);
    ASSERT_EQ(dialogues.size(), 1u);
    const DialogueGroup& g = dialogues.front();
    // The latest message, at base + 5, was sent, so the sender is shown as ME and the recipient is
    // 777.
    EXPECT_EQ(g.GetTitle(false, kTitleSender), u"ME");
    EXPECT_EQ(g.GetTitle(false, kTitleRecipient), u"777");
    EXPECT_EQ(g.GetText(), u"out");

    // Two entries of one second: the later one in the group is the latest;
    // a third of that second overwrites the first of them.
    MessageList held;
    DialogueList same;
    DialogueBuilder builder;
    builder.AddMessage(held.emplace_back(MakeEntry(u"777", u"a", BaseTime(9))), same, kModeDialogues);
    // Appended straight to the group: passed to the builder, a message of the same second would
    // replace the first, as the next one does.
    same.front().Append(held.emplace_back(MakeEntry(u"777", u"b", BaseTime(9))));
    EXPECT_EQ(same.front().GetText(), u"b");
    builder.AddMessage(held.emplace_back(MakeEntry(u"777", u"c", BaseTime(9))), same, kModeDialogues);
    // Still two entries, with "c" now in the place of "a".
    ASSERT_EQ(same.front().entries.size(), 2u);
    EXPECT_EQ(same.front().entries.front().FullText(), u"c");
}

TEST(NameRules, DisplayNameByOrder)
{
    CPersonalInfo p;
    // None of the orders tested falls back to this name, not even 5, which gives an empty result.
    p.SetName(u"Shown");
    p.Add(CINFO_TYPE(0x0701), u"Ada");
    p.Add(CINFO_TYPE(0x0707), u"King");
    p.Add(CINFO_TYPE(0x0702), u"Lovelace");
    p.Add(CINFO_TYPE(0x0703), u"Countess");
    CPersonalInfo familyOnly;
    familyOnly.Add(CINFO_TYPE(0x0702), u"Byron");
    CPersonalInfo middleOnly;
    middleOnly.Add(CINFO_TYPE(0x0707), u"Noel");
    struct Case
    {
        const CPersonalInfo* contact;
        int order;
        std::u16string name;
    };
    // Orders 0 and 1 join 0x0701, 0x0707 and 0x0702; order 2 puts 0x0702 first and leaves 0x0707
    // out; order 3 ends with 0x0703 in place of 0x0702. A missing part leaves no stray space, as
    // the contacts with a single field show.
    const std::vector<Case> cases = {
        {&p, 0, u"Ada King Lovelace"},
        {&p, 1, u"Ada King Lovelace"},
        {&p, 2, u"Lovelace Ada"},
        {&p, 3, u"Ada King Countess"},
        {&p, 5, u""},
        {&familyOnly, 2, u"Byron"},
        {&middleOnly, 1, u"Noel"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetContactDisplayName(*c.contact, c.order), c.name) << "order " << c.order;

    // Name order 5 falls back to the number as the party text.
    CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\GUI").WriteProfileInt(u"Contact", u"NameOrder", 5);
    MessageEntry e = MakeEntry(u"+15550001", u"x", BaseTime());
    e.SetContact(p);
    EXPECT_EQ(e.GetPartyText(), u"+15550001");
}

TEST(NumberRules, SameNumberAndPhoneText)
{
    struct Case
    {
        std::u16string a, b;
        bool same;
    };
    // Equal tails are not enough: 0123456789 and 123456789 share nine digits, but the second has
    // no more than nine, so they differ, while the 12 and 11 digits of +447700900123 and
    // 07700900123 match.
    for (const Case& c : std::vector<Case>{{u"+447700900123", u"07700900123", true}, {u"12345", u"012345", false},
             {u"123456789", u"123456789", true}, {u"0123456789", u"123456789", false},
             {u"+1 555 0100", u"+1 555 0100", true}})
        EXPECT_EQ(IsSameNumber(c.a, c.b), c.same) << QString::fromStdU16String(c.a).toStdString();
    EXPECT_TRUE(IsPhoneText(u"+44 (0) 7700-900;N*#,./\\"));
    EXPECT_FALSE(IsPhoneText(u""));
    EXPECT_FALSE(IsPhoneText(u"Ada"));
}

TEST(MessageTime, RelativeAndFull)
{
    // Passing the present time in keeps the results the same on whatever day the test runs.
    const ME_CAL_DATE now(2024, 5, 6, 12, 0, 0);
    EXPECT_EQ(FormatMessageTime(ME_CAL_DATE(), 0, now), u"---");
    EXPECT_EQ(FormatMessageTime(ME_CAL_DATE(), 1, now), u"---");
    // Same day as now: hour and minute, with the 9 seconds dropped.
    EXPECT_EQ(FormatMessageTime(ME_CAL_DATE(2024, 5, 6, 7, 8, 9), 0, now), u"07:08");
    // 2024-05-03 was a Friday; a later date is a weekday name too.
    EXPECT_EQ(FormatMessageTime(ME_CAL_DATE(2024, 5, 3, 7, 8, 9), 0, now), u"Friday");
    EXPECT_EQ(FormatMessageTime(ME_CAL_DATE(2024, 5, 9, 7, 8, 9), 0, now), u"Thursday");
    // One year ago on the same day: a date, not a time.
    const std::u16string yearAgo = FormatMessageTime(ME_CAL_DATE(2023, 5, 6, 7, 8, 9), 0, now);
    EXPECT_NE(yearAgo, u"07:08");
    // The year must be in the text, or the date could pass for this year's.
    EXPECT_NE(yearAgo.find(u"23"), std::u16string::npos);
}
