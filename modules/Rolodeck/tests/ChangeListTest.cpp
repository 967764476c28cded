// The update's diff and the download's merge, as pure functions on lists.
#include "modules/Rolodeck/store/CContactChange.h"
#include "modules/Rolodeck/store/ContactStore.h"
#include "modules/Rolodeck/tests/RolodeckTestData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

using namespace rolodeck;
using rolodeck::test::MakeContact;

// Diffs one working list against one phone list, with a contact for each outcome, then checks the
// counts, the order of the changes and what each change points at.
TEST(ChangeList, AddsAndModifiesInOrderThenDeletes)
{
    ContactList phone{MakeContact(u"P1", u"1", 1, 0), MakeContact(u"P2", u"2", 2, 0), MakeContact(u"P3", u"3", 3, 0)};
    // Handle and flag together decide the outcome. P1 is marked deleted and the phone has handle
    // 1: a delete. New has no handle: an add. P2 is changed: a modify. P3 is clean and known:
    // nothing. Gone is deleted but the phone has no handle 77: nothing to send. Missing is clean,
    // yet the phone lacks handle 66: it is added again.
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
    // Adds and modifies keep the order of the working list. P1 stands first in that list, but its
    // delete still comes last.
    EXPECT_EQ(got,
        (std::vector<std::pair<int, std::u16string>>{{CContactChange::CHANGE_ADD, u"New"},
            {CContactChange::CHANGE_MODIFY, u"P2"}, {CContactChange::CHANGE_ADD, u"Missing"},
            {CContactChange::CHANGE_DELETE, u"P1"}}));
    EXPECT_EQ(changes.back().GetList(), &phone) << "a delete names the phone's copy";
    // The first change is New, the second contact of the working list, hence the std::next below.
    // A change refers to the contact in its list rather than to a copy, so the list has to outlive
    // the changes.
    changes.front().SetHandle(0x42);
    EXPECT_EQ(std::next(working.begin())->GetHandle(), 0x42u) << "the handle lands in the list";
}

TEST(ChangeList, MergeOverwritesOnlyCleanContacts)
{
    // The merge pairs contacts by handle. Handle 1 is clean and takes the phone's version; 2 is
    // changed and 3 deleted, so both keep the PC's; 4 is not on the phone and stays although it is
    // clean.
    ContactList working{MakeContact(u"old clean", u"1", 1, kFlagClean), MakeContact(u"mine", u"2", 2, kFlagChanged),
        MakeContact(u"deleted", u"3", 3, kFlagDeleted), MakeContact(u"pc only", u"4", 4, kFlagClean)};
    const ContactList phone{MakeContact(u"phone 1", u"1", 1, 0), MakeContact(u"phone 2", u"2", 2, 0),
        MakeContact(u"phone 3", u"3", 3, 0), MakeContact(u"phone 5", u"5", 5, 0)};
    MergePhoneContacts(phone, working);
    std::vector<std::u16string> names;
    for (const auto& contact : working)
        names.emplace_back(contact.GetName());
    // Contacts keep their places in the working list, and handle 5, which the PC did not know,
    // goes to the end.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"phone 1", u"mine", u"deleted", u"pc only", u"phone 5"}));
}

namespace {

std::vector<std::uint8_t> imageOf(const CPersonalInfo& contact)
{
    // WriteTo with a null buffer only returns the size needed; the second call fills a buffer of
    // exactly that size.
    std::vector<std::uint8_t> bytes(std::size_t(contact.WriteTo(nullptr)));
    contact.WriteTo(bytes.data());
    return bytes;
}

// Comparing these images compares the serialised contents of two lists contact by contact, whether
// or not they share their fields.
std::vector<std::vector<std::uint8_t>> imagesOf(const ContactList& list)
{
    std::vector<std::vector<std::uint8_t>> images;
    for (const auto& contact : list)
        images.push_back(imageOf(contact));
    return images;
}

// The same contacts, each holding fields of its own.
ContactList unshared(const ContactList& list)
{
    ContactList own;
    for (const auto& contact : list) {
        own.emplace_back(contact);
        const auto image = imageOf(contact);
        // The copy made above may still share its fields with the source. Emptying it and reading
        // the byte image back builds the fields anew; the image comes from the source contact, so
        // emptying the copy loses nothing.
        own.back().Empty();
        own.back().ReadFrom(image.data(), DWORD(image.size()));
        // Set again by hand, so the result does not depend on the byte image carrying the user
        // data.
        own.back().SetUserData(contact.GetUserData());
    }
    return own;
}

} // namespace

// Sharing saves memory only if no edit of a working contact shows through in the phone's list. The
// test merges, edits eight contacts in different ways, compares the phone's bytes with a snapshot
// taken before, and then merges a second download.
TEST(ChangeList, TheMergedWorkingListSharesThePhonesFieldsUntilItsContactsAreEdited)
{
    ContactList phone = test::MakeBook(8, 100);
    ContactList working;
    MergePhoneContacts(phone, working);
    ASSERT_EQ(working.size(), phone.size());
    // Equal addresses, not just equal values, prove that the field is held once.
    EXPECT_EQ(&working.front().GetContactInfo(0), &phone.front().GetContactInfo(0)) << "one copy of the fields";
    const auto phoneBefore = imagesOf(phone);
    EXPECT_EQ(imagesOf(working), phoneBefore);

    // Each way the module edits a working contact: the editor's result
    // assigned over it, a photo replaced, a field's value or flag set in
    // place, the account set, a delete mark, the handle an update gives.
    auto at = [&working](int i) -> CPersonalInfo& { return *std::next(working.begin(), i); };
    // This copy also starts out on the phone's fields, so two steps are tested: editing a copy
    // must not reach the others, and assigning it back must carry the edit into the working list.
    CPersonalInfo edited(at(0));
    edited.FindContactInfoAddr(0x0B03)->SetInfoString(u"+447000000");
    edited.SetFlag(kFlagChanged);
    at(0) = edited;
    at(1).Del(kPhotoField);
    at(1).Add(kPhotoField, u"/thumb/00000065.jpg", nullptr, 9, 0);
    at(2).FindContactInfoAddr(0x0800)->SetInfoString(u"new@example.org");
    // The lookup gives a writable field, so the contact needs fields of its own before the write
    // lands, or the flag would appear in the phone's list as well.
    at(3).FindContactInfoAddr(0x0701)->AddFlags(ContactStore::kNameFixFlag);
    at(4).SetAccountHandle(u"account-1");
    at(5).SetFlag(kFlagDeleted);
    at(6).SetHandle(0x4242);
    at(7).SetName(u"Renamed");
    at(7).Del(0x0A00);

    EXPECT_EQ(imagesOf(phone), phoneBefore) << "the phone snapshot is what the phone sent";
    EXPECT_EQ(std::u16string(at(0).FindContactInfoEx(0x0B03)), u"+447000000");
    EXPECT_EQ(std::u16string(at(1).FindContactInfoEx(kPhotoField)), u"/thumb/00000065.jpg");
    EXPECT_EQ(std::u16string(at(2).GetDefaultEmail()), u"new@example.org");
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(at(4).GetAccountHandle())), u"account-1");
    // Contact 7 is the last of eight, so phone.back() is its counterpart. The deleted 0x0A00 field
    // is the whole difference: renaming adds no field.
    EXPECT_EQ(at(7).GetContactInfoCount(), phone.back().GetContactInfoCount() - 1);

    // The store writes the same bytes as for contacts with fields of their own.
    const AccountList accounts;
    const GroupList groups;
    EXPECT_EQ(ContactStore::WriteStore(accounts, groups, working),
        ContactStore::WriteStore(accounts, groups, unshared(working)));

    // The next download overwrites the clean ones, which share its fields
    // again; the changed one stays as the user left it.
    ContactList nextPhone = phone;
    // The new list is a copy of the first one, so this edit must not reach phone either; the last
    // check of the test compares phone with its first snapshot.
    std::next(nextPhone.begin(), 2)->FindContactInfoAddr(0x0701)->SetInfoString(u"Changed on the phone");
    const auto nextBefore = imagesOf(nextPhone);
    MergePhoneContacts(nextPhone, working);
    EXPECT_EQ(std::u16string(at(0).FindContactInfoEx(0x0B03)), u"+447000000");
    // Contact 2 had its e-mail changed without a changed flag, so the merge still counts it as
    // clean and puts the phone's value back. Contact 0 was flagged kFlagChanged and keeps its
    // number.
    EXPECT_EQ(std::u16string(at(2).GetDefaultEmail()), std::u16string(std::next(phone.begin(), 2)->GetDefaultEmail()));
    EXPECT_EQ(std::u16string(at(2).FindContactInfoEx(0x0701)), u"Changed on the phone");
    // Contact 3 had got fields of its own through AddFlags; being overwritten makes it share
    // again, now with the new download.
    EXPECT_EQ(&at(3).GetContactInfo(0), &std::next(nextPhone.begin(), 3)->GetContactInfo(0));
    EXPECT_EQ(imagesOf(nextPhone), nextBefore);
    EXPECT_EQ(imagesOf(phone), phoneBefore);
}

TEST(ChangeList, RemoveWithFlagTakesExactMatchesOnly)
{
    // 33 contains the bit of 32, so a mask test would remove b too. Only a comparison for equality
    // leaves it.
    ContactList list{MakeContact(u"a", u"", 1, 32), MakeContact(u"b", u"", 2, 33), MakeContact(u"c", u"", 3, 32)};
    RemoveContactsWithFlag(list, 32);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::u16string(list.front().GetName()), u"b");
}

// A new PC contact whose add reached the phone unanswered comes back from
// the next download as a phone contact the PC does not know: only an exact
// copy of what the PC would send takes the PC contact's place.
TEST(ChangeList, APhoneCopyOfANewContactTakesItsPlace)
{
    namespace fs = std::filesystem;
    // VERDIGO_ROOT must be set in the environment: getenv returns null without it, and no path can
    // be built from null.
    const fs::path folder = fs::path(std::getenv("VERDIGO_ROOT")) / "adopt";
    fs::create_directories(folder);
    auto picture = [&](const char* name, const char* bytes) {
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the path is handed out.
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / name).u16string();
    };
    // Two files with the same bytes under different names, and a third with other bytes: pictures
    // have to be compared by content, not by path.
    const std::u16string pcPicture = picture("pc.jpg", "JFIF one"), phonePicture = picture("phone.jpg", "JFIF one"),
                         otherPicture = picture("other.jpg", "JFIF two");
    // The PC's new contact: named in parts (so nameless), a default number,
    // a labelled one, a note; the phone's copy as a download reads it.
    auto pcContact = [&] {
        CPersonalInfo contact;
        contact.Add(0x0701, u"Xavier", nullptr, 1, 0);
        contact.Add(0x0B03, u"5550111", nullptr, 2, 1);
        contact.Add(0x0B19, u"5550112", u"Boat", 3, 0);
        contact.Add(0x0A00, u"a\r\nnote", nullptr, 4, 0);
        contact.Add(kPhotoField, pcPicture.c_str(), nullptr, 0, 0);
        contact.SetFlag(kFlagChangedPhoto);
        return contact;
    };
    auto phoneCopy = [&] {
        // Differs from the PC's contact in field order, in the fourth argument of each Add, in
        // having a handle and a name, and in the picture's path. The first case adopts it
        // unchanged, so none of these may count as a difference.
        CPersonalInfo contact;
        contact.SetHandle(9);
        contact.SetName(u"Xavier");
        contact.Add(0x0A00, u"a\r\nnote", nullptr, 40, 0);
        contact.Add(0x0B19, u"5550112", u"Boat", 30, 0);
        contact.Add(0x0701, u"Xavier", nullptr, 10, 0);
        contact.Add(0x0B03, u"5550111", nullptr, 20, 1);
        contact.Add(kPhotoField, phonePicture.c_str(), nullptr, 50, 0);
        contact.SetFlag(kFlagClean);
        return contact;
    };
    struct Case
    {
        const char* what;
        std::function<void(CPersonalInfo& pc, CPersonalInfo& phone)> change;
        bool adopted;
    };
    const Case cases[] = {
        {"the same fields in another order", [](auto&, auto&) {}, true},
        {"a name the PC gives, the same", [](auto& pc, auto&) { pc.SetName(u"Xavier"); }, true},
        {"a name the PC gives, another", [](auto& pc, auto&) { pc.SetName(u"Xav"); }, false},
        {"another number", [](auto&, auto& phone) { phone.FindContactInfoAddr(0x0B03)->SetInfoString(u"5550113"); },
            false},
        {"another label",
            [](auto&, auto& phone) {
                // Deleted and added again with the same number, which leaves the label as the only
                // difference that counts; the first case shows that the order does not.
                phone.Del(0x0B19);
                phone.Add(0x0B19, u"5550112", u"Car", 30, 0);
            },
            false},
        {"another default number",
            [](auto&, auto& phone) { phone.FindContactInfoAddr(0x0B03)->ClearFlags(CContactInfo::kDefaultFlag); },
            false},
        {"a field more on the phone", [](auto&, auto& phone) { phone.Add(0x0800, u"x@example.com", nullptr, 60, 0); },
            false},
        {"another picture",
            [&](auto&, auto& phone) {
                phone.Del(kPhotoField);
                phone.Add(kPhotoField, otherPicture.c_str(), nullptr, 50, 0);
            },
            false},
        {"no picture on the phone", [](auto&, auto& phone) { phone.Del(kPhotoField); }, false},
        {"the PC contact deleted", [](auto& pc, auto&) { pc.SetFlag(kFlagDeleted); }, false},
        {"the phone's copy known to the PC", [](auto& pc, auto&) { pc.SetHandle(9); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both are built afresh for each case, so changes do not add up from one case to the next.
        CPersonalInfo pc = pcContact(), copy = phoneCopy();
        c.change(pc, copy);
        // On both sides under the same handle, so it must not be counted as adopted. It also puts
        // the PC's contact second in the working list, where the checks look for it.
        const CPersonalInfo known = MakeContact(u"Known", u"5550100", 1, kFlagClean);
        ContactList working{known, pc};
        const ContactList phone{known, copy};
        // Adoption has to run before the merge. Once the PC's contact has handle 9 and is clean,
        // the merge overwrites it in place; without that it would append the phone's copy as a
        // third contact.
        EXPECT_EQ(AdoptPhoneCopies(phone, working), c.adopted ? 1 : 0);
        const DWORD pcFlag = pc.GetFlag();
        MergePhoneContacts(phone, working);
        // Two contacts remain after an adoption, and also when the PC's contact already had handle
        // 9, since the merge then pairs them by handle. Otherwise the phone's copy is appended:
        // three.
        ASSERT_EQ(working.size(), c.adopted || pc.GetHandle() == 9 ? 2u : 3u);
        const CPersonalInfo& mine = *std::next(working.begin());
        if (c.adopted) {
            EXPECT_EQ(mine.GetHandle(), 9u);
            EXPECT_EQ(mine.GetFlag(), kFlagClean);
            EXPECT_EQ(std::u16string(mine.GetName()), u"Xavier") << "the phone's copy is not what the PC holds";
        } else {
            // A contact that was not adopted keeps its mark, so its pending change or delete is
            // not lost.
            EXPECT_EQ(mine.GetFlag(), pcFlag);
        }
    }

    // Two new PC contacts alike and one copy on the phone: one is written.
    ContactList working{pcContact(), pcContact()};
    // A phone contact can be claimed once. The first match in list order gets handle 9, and the
    // second stays without a handle, still a new contact.
    EXPECT_EQ(AdoptPhoneCopies(ContactList{phoneCopy()}, working), 1);
    EXPECT_EQ(working.front().GetHandle(), 9u);
    EXPECT_EQ(working.back().GetHandle(), kNoHandle);
}
