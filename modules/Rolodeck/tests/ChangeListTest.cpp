// The update's diff and the download's merge, as pure functions on lists.
#include "modules/Rolodeck/store/CContactChange.h"
#include "modules/Rolodeck/tests/RolodeckTestData.h"

#include <gtest/gtest.h>

using namespace rolodeck;
using rolodeck::test::MakeContact;

TEST(ChangeList, AddsAndModifiesInOrderThenDeletes)
{
    ContactList phone{MakeContact(u"P1", u"1", 1, 0), MakeContact(u"P2", u"2", 2, 0), MakeContact(u"P3", u"3", 3, 0)};
    ContactList working{MakeContact(u"P1", u"1", 1, kFlagDeleted), MakeContact(u"New", u"9"),
        MakeContact(u"P2", u"2", 2, kFlagChangedPhoto), MakeContact(u"P3", u"3", 3, kFlagClean),
        MakeContact(u"Gone", u"5", 77, kFlagDeleted), MakeContact(u"Missing", u"6", 66, kFlagClean)};
    std::list<CContactChange> changes;
    const auto counts = BuildChangeList(working, phone, changes);
    EXPECT_EQ(counts.adds, 2);
    EXPECT_EQ(counts.modifies, 1);
    EXPECT_EQ(counts.deletes, 1);
    std::vector<std::pair<int, std::u16string>> got;
    for (const auto& change : changes)
        got.emplace_back(change.GetKind(), change.GetContact().GetName());
    EXPECT_EQ(got,
        (std::vector<std::pair<int, std::u16string>>{{CContactChange::CHANGE_ADD, u"New"},
            {CContactChange::CHANGE_MODIFY, u"P2"}, {CContactChange::CHANGE_ADD, u"Missing"},
            {CContactChange::CHANGE_DELETE, u"P1"}}));
    EXPECT_EQ(changes.back().GetList(), &phone) << "a delete names the phone's copy";
    changes.front().SetHandle(0x42);
    EXPECT_EQ(std::next(working.begin())->GetHandle(), 0x42u) << "the handle lands in the list";
}

TEST(ChangeList, MergeOverwritesOnlyCleanContacts)
{
    ContactList working{MakeContact(u"old clean", u"1", 1, kFlagClean), MakeContact(u"mine", u"2", 2, kFlagChanged),
        MakeContact(u"deleted", u"3", 3, kFlagDeleted), MakeContact(u"pc only", u"4", 4, kFlagClean)};
    const ContactList phone{MakeContact(u"phone 1", u"1", 1, 0), MakeContact(u"phone 2", u"2", 2, 0),
        MakeContact(u"phone 3", u"3", 3, 0), MakeContact(u"phone 5", u"5", 5, 0)};
    MergePhoneContacts(phone, working);
    std::vector<std::u16string> names;
    for (const auto& contact : working)
        names.emplace_back(contact.GetName());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"phone 1", u"mine", u"deleted", u"pc only", u"phone 5"}));
}

TEST(ChangeList, RemoveWithFlagTakesExactMatchesOnly)
{
    ContactList list{MakeContact(u"a", u"", 1, 32), MakeContact(u"b", u"", 2, 33), MakeContact(u"c", u"", 3, 32)};
    RemoveContactsWithFlag(list, 32);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::u16string(list.front().GetName()), u"b");
}
