// The editors' pure rules: phone number and e-mail checks, where the photo
// well draws a picture, where the index bar puts its tabs, and the contact
// rebuilt from its entries (data ids, default marks, fields no entry shows).
#include "modules/Rolodeck/editors/CPhotoWell.h"
#include "modules/Rolodeck/editors/ContactEntryRows.h"
#include "modules/Rolodeck/editors/ContactEntryRules.h"
#include "modules/Rolodeck/store/ContactNames.h"
#include "modules/Rolodeck/view/CIndexBar.h"

#include <gtest/gtest.h>

#include <functional>

using namespace rolodeck;

// A number needs at least one digit; the signs and spaces in the table count for nothing without
// one, so "+" and three spaces fail. A capital N passes after digits, as in "0700N", but not
// alone, while a small letter or a tab fails the whole number even with digits around it.
TEST(EditorRules, PhoneNumberRule)
{
    const struct
    {
        const char16_t* text;
        bool valid;
    } cases[] = {
        {u"+44 (20) 7946-0958", true},
        {u"#123#", true},
        {u"*31#0700 1234", true},
        {u"0700,,123;4/5.6\\7", true},
        {u"N", false}, // no digit
        {u"0700a", false}, // small letter
        {u"", false},
        {u"   ", false},
        {u"0700\t1", false},
        {u"0700N", true},
        {u"+", false},
    };
    // The trace puts the tested text into a failure message, since the same line runs for the
    // whole table.
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.text).toStdString());
        EXPECT_EQ(IsValidPhoneNumber(CxString(c.text)), c.valid);
    }
}

TEST(EditorRules, EmailRule)
{
    const struct
    {
        const char16_t* text;
        bool valid;
    } cases[] = {
        {u"ann@example.org", true},
        {u"a@b.c", true},
        {u"@example.org", false}, // at sign first
        {u"ann@example.", false}, // the only dot after the at sign is last
        {u"ann@ex@ample.org", false}, // second at sign
        {u"ann.lee@example", false}, // every dot before the at sign
        {u"ann", false},
        {u"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.text).toStdString());
        // The result is compared with FALSE, so a nonzero value other than 1 would still count as
        // valid.
        EXPECT_EQ(IsValidEmail(CxString(c.text)) != FALSE, c.valid);
    }
}

// The picture is scaled to the well, centred, and then drawn two pixels inside that area on each
// side. For 200x100 in 128x128 the scaled height is 128*100/200 = 64, the top is (128-64)/2 + 2 =
// 34 and the drawn height is 64 - 4 = 60.
TEST(EditorRules, PhotoWellPictureRect)
{
    const struct
    {
        int w, h, pictureW, pictureH;
        // A picture with a zero width or height must come back as a null rectangle and must not
        // reach a division by that side.
        QRect drawn;
    } cases[] = {
        {128, 128, 200, 100, QRect(2, 34, 124, 60)}, // wide: full width, centred
        {128, 128, 100, 200, QRect(34, 2, 60, 124)}, // tall: full height, centred
        {128, 128, 300, 300, QRect(2, 2, 124, 124)}, // square fills the well
        {128, 128, 1, 1, QRect(2, 2, 124, 124)},
        {128, 128, 3, 1, QRect(2, 45, 124, 38)}, // 128/3 truncates to 42
        {128, 100, 100, 200, QRect(34, 2, 60, 96)}, // w*W/H = 64
        {128, 128, 0, 100, QRect()},
        {128, 128, 100, 0, QRect()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pictureW << "x" << c.pictureH << " in " << c.w << "x" << c.h);
        EXPECT_EQ(CPhotoWell::PictureRect(c.w, c.h, c.pictureW, c.pictureH), c.drawn);
    }
}

// Tabs stand 36 pixels apart and are 34 wide, which leaves a gap of two. The left edge is 2 +
// 36*n, so tab 5 starts at 182 and tab 12 at 434.
TEST(EditorRules, IndexTabRects)
{
    const struct
    {
        int n;
        RECT rect;
    } cases[] = {
        {0, {2, 3, 36, 21}}, {1, {38, 3, 72, 21}}, {5, {182, 3, 216, 21}}, // the sixth tab
        {12, {434, 3, 468, 21}}, // "Other", the last of thirteen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const RECT r = CIndexBar::TabRect(c.n);
        // The edges are compared one by one, so a failure tells which edge moved.
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
    }
}

// The check ignores letter case and goes by the last extension, so "d.jpg.txt" fails, as does a
// bare "jpg" without a dot. The spelling "jpeg" is not accepted.
TEST(EditorRules, DroppableExtensions)
{
    for (const char* name : {"a.jpg", "b.JPG", "c.Png", "d.bmp", "e.gif"})
        EXPECT_TRUE(CPhotoWell::IsDroppableFile(QString::fromLatin1(name))) << name;
    for (const char* name : {"a.jpeg", "b.tif", "c", "d.jpg.txt", "jpg"})
        EXPECT_FALSE(CPhotoWell::IsDroppableFile(QString::fromLatin1(name))) << name;
}

namespace {

// Several tests count on this exact content, so a field added here can change the row table, the
// expected ids and the list of types that outlive a deletion. The photo path, 0x0710, 0xFE60,
// 0x0D06, 0x7777 and the account make no entry.
CPersonalInfo RichContact()
{
    CPersonalInfo contact;
    contact.SetMemory(2);
    contact.SetGroup(7);
    contact.SetHandle(0x1234);
    // Starts at zero, so the 0x41 seen after a rebuild must come from RebuildContact.
    contact.SetFlag(0);
    contact.Add(0x0701, u"Ann", nullptr, 9);
    contact.Add(0x0702, u"Lee", nullptr, 9);
    contact.Add(0x070A, u"Ann Lee", nullptr, 9);
    contact.AddPhone(0x0B03, u"0700 1", nullptr, nullptr, 3, 1); // default
    contact.AddPhone(0x0B02, u"0700 2", nullptr, nullptr, 4, 0);
    contact.Add(0x0913, u"1 Main St", nullptr, 5);
    contact.Add(0x0914, u"Springfield", nullptr, 5);
    contact.Add(0x0903, u"2 Work Rd", nullptr, 6);
    contact.Add(0x0D05, u"g1", nullptr, 7);
    contact.Add(0x0D05, u"g2", nullptr, 8);
    contact.Add(0xFE50, u"/no/such/photo.jpg");
    contact.Add(0x0710, u"1");
    contact.Add(0xFE60, u"carried");
    contact.Add(0x0D06, u"internal"); // hidden: no entry shows it
    contact.Add(0x7777, u"unknown type", u"lbl", 11);
    // The account handle is held as a field too, of type 0x0D04, and therefore counts in
    // GetContactInfoCount.
    contact.SetAccountHandle(u"acc1");
    return contact;
}

int CountType(const CPersonalInfo& contact, CINFO_TYPE type)
{
    int n = 0;
    for (int i = 0; i < contact.GetContactInfoCount(); ++i)
        n += contact.GetContactInfo(i).GetType() == type;
    return n;
}

// nth counts from zero among the fields of this type: the right side of the && runs only on a type
// match, so other fields do not use it up. The pointer refers into the contact and is good only
// while that contact lives unchanged; null means there are not enough such fields.
const CContactInfo* Find(const CPersonalInfo& contact, CINFO_TYPE type, int nth = 0)
{
    for (int i = 0; i < contact.GetContactInfoCount(); ++i) {
        if (contact.GetContactInfo(i).GetType() == type && nth-- == 0)
            return &contact.GetContactInfo(i);
    }
    return nullptr;
}

} // namespace

// Both group memberships share one row of two fields, whereas the two phones get a row each and
// the home and work addresses are kept apart.
TEST(EditorRules, EntriesByKind)
{
    const auto rows = BuildEntryRows(RichContact());
    const struct
    {
        int kind;
        int fields;
    } expected[] = {{1, 3}, {2, 1}, {2, 1}, {4, 2}, {4, 1}, {10, 2}};
    // Stops here on a wrong count, because the loop indexes both lists with the same i.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].kind, expected[i].kind);
        EXPECT_EQ(rows[i].fields.size(), static_cast<std::size_t>(expected[i].fields));
    }
}

TEST(EditorRules, RebuildKeepsWhatNoEntryShows)
{
    const CPersonalInfo before = RichContact();
    const CPersonalInfo after = RebuildContact(before, BuildEntryRows(before));
    EXPECT_EQ(after.GetFlag(), 0x41u);
    EXPECT_EQ(after.GetMemory(), 2);
    EXPECT_EQ(after.GetGroup(), 7);
    EXPECT_EQ(after.GetHandle(), 0x1234u);
    EXPECT_EQ(after.GetAccountHandle(), CxString(u"acc1"));
    // Equal counts catch a field written twice, which the lookups by type below would not notice.
    EXPECT_EQ(after.GetContactInfoCount(), before.GetContactInfoCount());
    for (CINFO_TYPE type :
        {0x0701, 0x0702, 0x070A, 0x0B03, 0x0B02, 0x0913, 0x0914, 0x0903, 0xFE50, 0x0710, 0xFE60, 0x0D06, 0x7777}) {
        SCOPED_TRACE(type);
        // A field that got lost ends the test here, before the null pointer is used.
        ASSERT_NE(Find(after, static_cast<CINFO_TYPE>(type)), nullptr);
        EXPECT_EQ(std::u16string(Find(after, static_cast<CINFO_TYPE>(type))->GetInfoString()),
            std::u16string(Find(before, static_cast<CINFO_TYPE>(type))->GetInfoString()));
    }
    EXPECT_EQ(CountType(after, 0x0D05), 2);
    EXPECT_EQ(std::u16string(Find(after, 0x7777)->GetLabelName()), u"lbl");
    // The default phone keeps its mark.
    EXPECT_TRUE(Find(after, 0x0B03)->HasFlags(CContactInfo::kDefaultFlag));
    EXPECT_FALSE(Find(after, 0x0B02)->HasFlags(CContactInfo::kDefaultFlag));
}

TEST(EditorRules, RebuildNumbersEntries)
{
    // In row order the ids set in RichContact are 9, 3, 4, 5, 6, 7 and 8, and the expected ones
    // are 1 to 7, so a rebuild that copied the old ids would fail in every case.
    const CPersonalInfo before = RichContact();
    const CPersonalInfo after = RebuildContact(before, BuildEntryRows(before));
    // Rows: name 1, mobile 2, home 3, home address 4, work address 5, groups
    // 6 and 7 (each membership its own id, then one more after the row).
    const struct
    {
        CINFO_TYPE type;
        int nth;
        DWORD dataId;
    } cases[] = {
        {0x0701, 0, 1},
        {0x0702, 0, 1},
        {0x0B03, 0, 2},
        {0x0B02, 0, 3},
        {0x0913, 0, 4},
        {0x0914, 0, 4},
        {0x0903, 0, 5},
        {0x0D05, 0, 6},
        {0x0D05, 1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type << " #" << c.nth);
        ASSERT_NE(Find(after, c.type, c.nth), nullptr);
        EXPECT_EQ(Find(after, c.type, c.nth)->GetDataId(), c.dataId);
    }
}

// The name lives in the name fields, so a rebuild drops the whole name;
// but a contact downloaded with only its whole name has no name field and
// no name entry, and would lose its name in an edit of another field.
TEST(EditorRules, RebuildKeepsAWholeNameThatNoNameEntryHolds)
{
    CPersonalInfo wholeNameOnly;
    wholeNameOnly.SetName(u"Anna Adler");
    wholeNameOnly.Add(0x0B03, u"555");
    CPersonalInfo withParts = wholeNameOnly;
    withParts.Add(0x0701, u"Anna");
    struct Case
    {
        const char* what;
        // Refers to the contacts declared above, which must outlive the table.
        const CPersonalInfo& before;
        std::function<void(std::vector<EntryRow>&)> edit;
        const char16_t* name;
    };
    const Case cases[] = {
        {"a whole name only, another entry edited", wholeNameOnly, [](std::vector<EntryRow>&) {}, u"Anna Adler"},
        {"a whole name only, a name entry added", wholeNameOnly,
            [](std::vector<EntryRow>& rows) {
                rows.push_back(EntryRow{1, {CContactInfo(0x0701, u"Ann", nullptr, 0)}});
            },
            u""},
        {"name fields", withParts, [](std::vector<EntryRow>&) {}, u""},
        {"name fields, the name entry deleted", withParts,
            [](std::vector<EntryRow>& rows) { std::erase_if(rows, [](const EntryRow& row) { return row.kind == 1; }); },
            u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows are edited between the build and the rebuild, as in an editor. In the last case
        // the contact did have a name field and its entry was deleted, so the whole name must not
        // bring the name back.
        auto rows = BuildEntryRows(c.before);
        c.edit(rows);
        const CPersonalInfo once = RebuildContact(c.before, rows);
        EXPECT_EQ(std::u16string(once.GetName()), c.name);
        // The editor rebuilds after every change: the next one keeps it too.
        EXPECT_EQ(std::u16string(RebuildContact(once, rows).GetName()), c.name);
    }
}

// The types are compared in order, which pins the order RebuildContact writes: the account comes
// first although RichContact sets it last, and 0x0710 moves behind 0xFE60.
TEST(EditorRules, DeletingEveryEntryLeavesTheEditorsOwnFields)
{
    const CPersonalInfo after = RebuildContact(RichContact(), {});
    std::vector<CINFO_TYPE> types;
    for (int i = 0; i < after.GetContactInfoCount(); ++i)
        types.push_back(after.GetContactInfo(i).GetType());
    EXPECT_EQ(types, (std::vector<CINFO_TYPE>{0x0D04, 0xFE50, 0xFE60, 0x0710, 0x0D06, 0x7777}));
}
