/*
 * Pins how a contact record is packed, stored, summed and shared. A record has a name, a few
 * numbers and up to 120 fields, and it travels either as keyed package items or as one flat image;
 * both are checked in exact form and read back. Copies share their fields until one side changes,
 * so the flat image also serves as a snapshot that shows whether a change reached the wrong
 * record. Writing an image takes two calls: one with null to learn the size, one to fill the
 * buffer.
 */
#include "datamodel/CPersonalInfo.h"
#include "datamodel/tests/RecordPackages.h"

#include "compat/testing/ProcessTools.h"
#include "compat/win/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

using namespace verdigo::test;

namespace {

// Field 0 is a phone marked as default, field 1 an e-mail labelled Work, field 2 a note. After
// type and value, Add takes the label, the data id and the default mark. Later tests rely on these
// positions and on the pinned checksums, so a change here breaks them.
std::unique_ptr<CPersonalInfo> sampleRecord()
{
    auto record = std::make_unique<CPersonalInfo>();
    record->SetName(u"Ann");
    record->SetGroup(2);
    record->SetMemory(1);
    record->SetHandle(0x1F);
    record->SetFlag(5);
    record->Add(0x0B03, u"5551234", nullptr, 10, 1);
    record->Add(0x0800, u"a@b.c", u"Work", 11, 0);
    record->Add(0x0A00, u"hi");
    return record;
}

// Unpacks into record a package of one record with one note.
void unpackOneNote(CPersonalInfo& record, const char16_t* note)
{
    // Goes through a package and not through Add, so that unpacking replaces the fields the record
    // had: a full record comes out with one.
    CPersonalInfo packed;
    packed.Add(0x0A00, note);
    CPackageBlk package(1);
    packed.PackData(u"p", package);
    Unpacker in(package);
    record.UnpackData(u"p", in.reader);
}

// Prefix, index and key are joined with nothing between them, and the order of the items is pinned
// along with their bytes. A receiver builds the same strings, so an added separator would hide the
// values from it.
TEST(PersonalInfo, PacksTheRecordKeysAfterThePrefixWithoutSeparator)
{
    CPersonalInfo record;
    record.SetName(u"Bo");
    record.SetHandle(0x1234);
    record.Add(0x0A00, u"n", u"", 4);
    CPackageBlk package;
    record.PackData(u"CPbCmdBlk::m_PInfo", package);

    const std::u16string p = u"CPbCmdBlk::m_PInfo";
    const std::u16string f = p + u"m_Contacts_0";
    // Values that were not set are packed too: group -1 as 0xFFFFFFFF, memory 0 and flag 1.
    const std::vector<PackedItem> expected = {
        {p + u"PI_VERSION", u32Bytes(0x1212)},
        {p + u"m_pszName", textBytes(u"Bo")},
        {p + u"m_nGroup", u32Bytes(0xFFFFFFFF)},
        {p + u"m_nMemory", u32Bytes(0)},
        {p + u"m_hHandle", u32Bytes(0x1234)},
        {p + u"m_dwFlag", u32Bytes(1)},
        {p + u"m_nContacts", u32Bytes(1)},
        {f + u"CINFO_VERSION", u32Bytes(0x1121)},
        {f + u"CINFO_TYPE", u32Bytes(0x0A00)},
        {f + u"CINFO_DID", u32Bytes(4)},
        {f + u"CINFO_FLAGS", u32Bytes(0)},
        {f + u"CINFO_LABEL", textBytes(u"")},
        {f + u"CINFO_INFO", textBytes(u"n")},
    };
    expectPackedItems(package, expected);
}

TEST(PersonalInfo, RoundTripsThroughAPackageIntoAFreshRecord)
{
    auto record = sampleRecord();
    record->SetUserData(77);
    record->SetOutlookHandle(u"outlook-id");
    CPackageBlk package;
    record->PackData(u"X", package);

    Unpacker in(package);
    CPersonalInfo back;
    back.UnpackData(u"X", in.reader);
    EXPECT_TRUE(back == *record);
    // Equality does not look at the handle, as a later test shows, so it is compared by itself,
    // and so are the flag, the data ids and the field flags.
    EXPECT_EQ(back.GetHandle(), 0x1Fu);
    EXPECT_EQ(back.GetFlag(), 5u);
    for (int i = 0; i < record->GetContactInfoCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.GetContactInfo(i).GetDataId(), record->GetContactInfo(i).GetDataId());
        EXPECT_EQ(back.GetContactInfo(i).GetFlags(), record->GetContactInfo(i).GetFlags());
    }
    // User data and the Outlook handle do not travel.
    EXPECT_EQ(back.GetUserData(), 0u);
    EXPECT_EQ(std::u16string(back.GetOutlookHandle()), u"");
}

// Unpacking writes each of these parts even when its item is missing, so nothing of the earlier
// contact survives. The defaults are not all zero: the group becomes -1 and the flag 1.
TEST(PersonalInfo, AbsentItemsGiveTheUnpackDefaults)
{
    auto record = sampleRecord();
    Unpacker in(handPackage({}));
    record->UnpackData(u"X", in.reader);
    EXPECT_EQ(std::u16string(record->GetName()), u"");
    EXPECT_EQ(record->GetGroup(), -1);
    EXPECT_EQ(record->GetMemory(), 0);
    EXPECT_EQ(record->GetHandle(), 0u);
    EXPECT_EQ(record->GetFlag(), 1u);
    EXPECT_EQ(record->GetContactInfoCount(), 0);
}

TEST(PersonalInfo, FieldCountsAreHeldToTheFieldsARecordHas)
{
    struct Case
    {
        DWORD count;
        int fields;
    };
    // Counts past 120 are cut to 120, while those with the top bit set are negative as an int and
    // give no fields at all.
    const Case cases[] = {{200, 120}, {121, 120}, {120, 120}, {3, 3}, {0xFFFFFFFF, 0}, {0x80000000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Only field 0 has items, whatever the count claims. With count 3, fields 1 and 2 come out
        // empty, and an empty field has type 0x0B03, not 0.
        Unpacker in(handPackage({{u"m_nContacts", u32Bytes(c.count)}, {u"m_Contacts_0CINFO_TYPE", u32Bytes(0x0A00)},
            {u"m_Contacts_0CINFO_INFO", textBytes(u"first")}}));
        CPersonalInfo record;
        record.UnpackData(u"", in.reader);
        ASSERT_EQ(record.GetContactInfoCount(), c.fields);
        if (c.fields) {
            EXPECT_EQ(std::u16string(record.GetContactInfo(0).GetInfoString()), u"first");
            // Fields without items are empty fields.
            EXPECT_EQ(record.GetContactInfo(c.fields - 1).GetType(), c.fields > 1 ? 0x0B03u : 0x0A00u);
        }
    }
}

TEST(PersonalInfo, RawImageIsPinnedAndReadsBack)
{
    CPersonalInfo record;
    record.SetName(u"Al");
    record.SetGroup(3);
    record.SetMemory(1);
    record.SetHandle(0x10);
    record.Add(0x0B03, u"12", u"L", 7, 1);
    // Both texts are stored with their 0 unit, but the length before them leaves it out: L has
    // length 1 and takes four bytes. The default mark given as 1 becomes 0x100 in the flags.
    const Bytes field = u32Bytes(0x1121) + u32Bytes(0x0B03) + u32Bytes(1) + textBytes(u"L") + u32Bytes(2)
        + textBytes(u"12") + u32Bytes(7) + u32Bytes(0x100);
    // The record's own flag has no place in this image, although the package form carries it as
    // m_dwFlag.
    const Bytes expected = u32Bytes(0x1212) + u32Bytes(2) + textBytes(u"Al") + u32Bytes(3) + u32Bytes(1)
        + u32Bytes(0x10) + u32Bytes(1) + field;
    ASSERT_EQ(record.WriteTo(nullptr), int(expected.size()));
    Bytes image(expected.size());
    EXPECT_EQ(record.WriteTo(image.data()), int(expected.size()));
    EXPECT_EQ(image, expected);

    CPersonalInfo back;
    // The index is not part of the image, so reading has to leave this 9 alone.
    back.SetIndex(9);
    EXPECT_EQ(back.ReadFrom(image.data(), DWORD(image.size())), int(image.size()));
    EXPECT_TRUE(back == record);
    EXPECT_EQ(back.GetHandle(), 0x10u);
    EXPECT_EQ(back.GetContactInfo(0).GetFlags(), 0x100u);
    EXPECT_EQ(back.GetIndex(), 9u);
}

// Reading is all or nothing: the old content may go only after the whole image has proved good, or
// a bad field near the end would leave a half-filled record.
TEST(PersonalInfo, DamagedRawImagesAreRefusedAndChangeNothing)
{
    auto source = sampleRecord();
    Bytes image(std::size_t(source->WriteTo(nullptr)));
    source->WriteTo(image.data());

    auto check = [](const Bytes& bytes, DWORD size) {
        CPersonalInfo record;
        record.SetName(u"keep");
        record.Add(0x0A00, u"note");
        EXPECT_EQ(record.ReadFrom(bytes.data(), size), -1);
        EXPECT_EQ(std::u16string(record.GetName()), u"keep");
        EXPECT_EQ(record.GetContactInfoCount(), 1);
    };
    // Tries each length from 0 to one byte short, so an image that ends between two values is
    // covered as well as one that ends inside a value or a text.
    for (std::size_t cut = 0; cut < image.size(); ++cut) {
        SCOPED_TRACE(cut);
        // A copy of exactly cut bytes, so reading one byte more is caught.
        Bytes shortImage(image.begin(), image.begin() + std::ptrdiff_t(cut));
        check(shortImage, DWORD(cut));
    }
    // Header: version, name length, "Ann" and 0 (8 bytes), group, memory, handle, count.
    const std::size_t countAt = 4 + 4 + 8 + 12;
    struct Case
    {
        const char* what;
        std::size_t at;
        DWORD value;
    };
    // The count stands at byte 28, so the first field and its version begin at 32. The image holds
    // three fields, so count 4 is within the limit of 120 but sends the reader past the end.
    const Case cases[] = {
        {"record version", 0, 0x1213},
        {"count past 120", countAt, 121},
        {"negative count", countAt, 0xFFFFFFFF},
        {"more fields than the image has", countAt, 4},
        {"field version", countAt + 4, 0x1122},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = image;
        // Overwrites four bytes with the value, lowest byte first, and leaves the rest intact, so
        // this one number is the sole cause of the refusal.
        for (int i = 0; i < 4; ++i)
            damaged[c.at + std::size_t(i)] = static_cast<unsigned char>(c.value >> (8 * i));
        check(damaged, DWORD(damaged.size()));
    }
    CPersonalInfo record;
    EXPECT_EQ(record.ReadFrom(nullptr, 64), -1);
}

// The sums run over text, so the order, the commas and the number format all count: the handle and
// the types are in hexadecimal without leading zeros. Data ids and flags are not in the text and
// do not affect the sum.
TEST(PersonalInfo, ChecksumsArePinned)
{
    auto record = sampleRecord();
    // CRC-32 of "Ann,2,1,1F,3,B03,5551234,,800,a@b.c,Work,A00,hi,," as UTF-16LE.
    EXPECT_EQ(record->GetCheckSum(), 0xb9e54d6bu);
    // Only phone, e-mail and address fields: "Ann,2,1,B03,5551234,,800,a@b.c,Work,".
    EXPECT_EQ(record->GetCheckSumHandle(), 0xFFFFFFFFu);
    // Until this call the stored value is 0xFFFFFFFF; the getter does not work it out. The text
    // summed here has neither the handle, the field count nor the note.
    record->UpdateCheckSumHandle();
    EXPECT_EQ(record->GetCheckSumHandle(), 0xbec9c755u);
}

// Takes the checksum of a fixed record whose one field, of type 0xFE50, names a picture.
// Everything else stays the same, so two sums differ only through the file's name or its content.
class PictureChecksum : public ::testing::Test
{
protected:
    std::filesystem::path writePicture(std::size_t length)
    {
        const std::filesystem::path path = compat::tempFolder() / ("face" + std::to_string(length) + ".jpg");
        std::ofstream out(path, std::ios::binary);
        // The bytes run 3, 10, 17 and so on. As 7 is odd, all 256 values occur before the pattern
        // repeats, so neighbouring bytes differ.
        for (std::size_t i = 0; i < length; ++i)
            out.put(static_cast<char>((i * 7 + 3) % 256));
        return path;
    }

    // XOR with a value other than 0 is sure to change the byte. Name and length stay the same, so
    // a new checksum can only come from the content.
    static void flipByte(const std::filesystem::path& path, std::streamoff at)
    {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekg(at);
        const char c = static_cast<char>(file.get());
        // Reading moved the stream one byte on, and a file stream needs a seek between reading and
        // writing anyway.
        file.seekp(at);
        file.put(static_cast<char>(c ^ 0x5A));
    }

    static DWORD checksumOf(const std::filesystem::path& path)
    {
        CPersonalInfo record;
        record.SetName(u"Ann");
        record.SetGroup(2);
        record.SetMemory(1);
        record.SetHandle(0x1F);
        const std::u16string text = path.u16string();
        record.Add(0xFE50, text.c_str());
        return record.GetCheckSum();
    }
};

// Up to 1024 bytes the whole file counts, so a change at 600 shows. Past that three blocks count,
// here 256 + 512 + 256 = 1024 of 1025 bytes, and a change to the byte left out goes unnoticed.
TEST_F(PictureChecksum, SmallFilesCountWholeLargeOnesByHeadMiddleAndTail)
{
    const auto small = writePicture(1024);
    EXPECT_EQ(checksumOf(small), 0xba7560b1u);
    flipByte(small, 600);
    EXPECT_NE(checksumOf(small), 0xba7560b1u);

    // 1025 bytes: 0-255, 256-767 and 769-1024 are read; byte 768 is not.
    const auto large = writePicture(1025);
    EXPECT_EQ(checksumOf(large), 0x5daa1f90u);
    flipByte(large, 768);
    EXPECT_EQ(checksumOf(large), 0x5daa1f90u);
    // Byte 769 is the first of the tail block. The change at 768 is still in the file but does not
    // count, so the new sum is due to this one.
    flipByte(large, 769);
    EXPECT_NE(checksumOf(large), 0x5daa1f90u);
}

// Only the last part of the path goes into the sum, so a missing file in the temporary folder and
// a Windows path with the same file name give the same number. For that, the backslash has to
// count as a separator too.
TEST_F(PictureChecksum, UnreadableFilesCountByTheirName)
{
    // "Ann,2,1,1F,1,FE50,face.jpg,,"
    EXPECT_EQ(checksumOf(compat::tempFolder() / "gone" / "face.jpg"), 0x3fe6809bu);
    CPersonalInfo record;
    record.SetName(u"Ann");
    record.SetGroup(2);
    record.SetMemory(1);
    record.SetHandle(0x1F);
    record.Add(0xFE50, u"C:\\Pictures\\face.jpg");
    EXPECT_EQ(record.GetCheckSum(), 0x3fe6809bu);
}

TEST_F(PictureChecksum, OnlyRegularFilesAreRead)
{
    // A pipe with no writer would block a reader that opened it; a folder
    // cannot be read. Both count by their name.
    const std::filesystem::path pipe = compat::tempFolder() / "pipe" / "face.jpg";
    std::filesystem::create_directories(pipe.parent_path());
    ASSERT_TRUE(verdigo::test::makeFifo(pipe));
    // An open that blocked would hang the test here and not fail it. The sum is the one of the
    // unreadable file above, as the name is the same.
    EXPECT_EQ(checksumOf(pipe), 0x3fe6809bu);
    const std::filesystem::path folder = compat::tempFolder() / "dir" / "face.jpg";
    // The folder itself is called face.jpg, so its sum can be compared with the same number.
    std::filesystem::create_directories(folder);
    EXPECT_EQ(checksumOf(folder), 0x3fe6809bu);
}

TEST(PersonalInfo, AddingStopsAtOneHundredAndTwentyFields)
{
    CPersonalInfo record;
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(record.Add(0x0A00, u"n"), 1);
    // A full record refuses in two ways: Add with a value and AddPhone answer 0, while Add with a
    // type alone answers null. Whoever writes through that pointer has to check it first.
    EXPECT_EQ(record.Add(0x0A00, u"over"), 0);
    EXPECT_EQ(record.Add(0x0A00), nullptr);
    EXPECT_EQ(record.GetContactInfoCount(), 120);
    EXPECT_EQ(record.Add(0x0800, u""), 0);
    EXPECT_EQ(record.AddPhone(0x0800, u"1", nullptr, nullptr), 0);
}

TEST(PersonalInfo, FreedFieldSlotsAreTakenAgainUpToOneHundredAndTwenty)
{
    struct Case
    {
        const char* how;
        void (*free)(CPersonalInfo&);
        int left;
    };
    // Each way starts from a full record of 60 notes and 60 e-mails in turn. Del takes the notes
    // and DelEmptyCInfo the blanked e-mails, so both leave 60; Empty leaves none, and unpacking
    // leaves the one note.
    const Case cases[] = {
        {"Del", [](CPersonalInfo& r) { r.Del(0x0A00); }, 60},
        {"DelEmptyCInfo", [](CPersonalInfo& r) { r.ClearCInfoString(0x0800), r.DelEmptyCInfo(); }, 60},
        {"Empty", [](CPersonalInfo& r) { r.Empty(); }, 0},
        {"UnpackData of fewer fields", [](CPersonalInfo& r) { unpackOneNote(r, u"one"); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        CPersonalInfo record;
        for (int i = 0; i < 120; ++i)
            ASSERT_EQ(record.Add(i % 2 ? 0x0800 : 0x0A00, i % 2 ? u"e@x" : u"n"), 1);
        EXPECT_EQ(record.Add(0x0A00, u"over"), 0);
        c.free(record);
        ASSERT_EQ(record.GetContactInfoCount(), c.left);
        for (int i = c.left; i < 120; ++i) {
            // The last value added has i = 119, and 119 % 10 = 9, so field 119 must read "again 9"
            // in each case, however many slots were freed.
            const std::u16string value = u"again " + std::u16string(1, char16_t(u'0' + i % 10));
            ASSERT_EQ(record.Add(0xFE10, value.c_str()), 1) << i;
        }
        EXPECT_EQ(record.Add(0xFE10, u"over"), 0);
        EXPECT_EQ(record.Add(0xFE10), nullptr);
        ASSERT_EQ(record.GetContactInfoCount(), 120);
        EXPECT_EQ(std::u16string(record.GetContactInfo(119).GetInfoString()), u"again 9");
        // Past the fields in use a stray index reads an empty field.
        for (int stray : {120, 500, -1}) {
            // The empty field has the default type 0x0B03 and no value at all, so GetInfoAddr
            // gives null. A negative index gets the same answer as one that is too high.
            EXPECT_EQ(record.GetContactInfo(stray).GetType(), 0x0B03u);
            EXPECT_EQ(record.GetContactInfo(stray).GetInfoAddr(), nullptr);
        }
        // A copy holds the same 120, and takes no 121st.
        CPersonalInfo copy(record);
        EXPECT_TRUE(copy == record);
        EXPECT_EQ(copy.Add(0xFE10, u"over"), 0);
    }
}

TEST(PersonalInfo, AFieldsOwnTextCanBeAddedAgainWhileTheFieldsGrow)
{
    // Each added field may move the others; the text passed in is one of
    // theirs (AddressSanitizer sees a read of freed memory if it moved).
    CPersonalInfo record;
    record.Add(0x0A00, u"same text");
    // Set so that the move further down can show it travels along with the fields.
    record.SetOutlookHandle(u"entry");
    while (record.GetContactInfoCount() < 120) {
        // Worked out anew on each turn, because the field added last is the source of the next
        // one's value and label.
        const int last = record.GetContactInfoCount() - 1;
        ASSERT_EQ(
            record.Add(0x0A00, record.GetContactInfo(last).GetInfoString(), record.GetContactInfo(last).GetLabelName()),
            1);
    }
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(std::u16string(record.GetContactInfo(i).GetInfoString()), u"same text") << i;

    // A moved record takes every part along, and the moved-from one is empty.
    const CPersonalInfo copy(record);
    CPersonalInfo moved(std::move(record));
    EXPECT_TRUE(moved == copy);
    EXPECT_EQ(std::u16string(moved.GetOutlookHandle()), u"entry");
    // The target starts with three fields of its own, which the assignment has to replace and not
    // add to.
    CPersonalInfo target(*sampleRecord());
    target = std::move(moved);
    EXPECT_TRUE(target == copy);
    EXPECT_EQ(target.GetContactInfoCount(), 120);
}

TEST(PersonalInfo, ADefaultPhoneClearsEarlierDefaultPhonesOnly)
{
    CPersonalInfo record;
    record.Add(0x0B02, u"1", nullptr, 0, 1);
    record.Add(0x0800, u"e@x", nullptr, 0, 1);
    record.Add(0xFE10, u"Acme", nullptr, 0, 1);
    record.Add(0xFE10, u"Other", nullptr, 0, 1);
    record.Add(0x0B03, u"2", nullptr, 0, 1);
    // The second phone as default takes the mark from the first, though their types differ. The
    // e-mail and both 0xFE10 fields keep theirs, so outside the phones two fields of one type may
    // both be marked.
    const DWORD flags[] = {0, 0x100, 0x100, 0x100, 0x100};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record.GetContactInfo(i).GetFlags(), flags[i]);
    }
}

// Del removes all fields of the type and answers how many. Of fields 0 to 3, numbers 0 and 2 go,
// and 1 and 3 become 0 and 1, so an index kept from before a Del may name another field.
TEST(PersonalInfo, DeletingMovesLaterFieldsDown)
{
    CPersonalInfo record;
    record.Add(0x0B03, u"1");
    record.Add(0x0800, u"e@x");
    record.Add(0x0B03, u"2");
    record.Add(0x0A00, u"note");
    EXPECT_EQ(record.Del(0x0B03), 2);
    ASSERT_EQ(record.GetContactInfoCount(), 2);
    EXPECT_EQ(record.GetContactInfo(0).GetType(), 0x0800u);
    EXPECT_EQ(record.GetContactInfo(1).GetType(), 0x0A00u);

    // Clearing blanks the value but leaves the field in its place; the removal is a separate step,
    // and both answer how many fields they touched.
    EXPECT_EQ(record.ClearCInfoString(0x0800), 1);
    EXPECT_EQ(record.DelEmptyCInfo(), 1);
    ASSERT_EQ(record.GetContactInfoCount(), 1);
    EXPECT_EQ(std::u16string(record.GetNote()), u"note");
}

TEST(PersonalInfo, EqualityMatchesFieldsInAnyOrderOnce)
{
    CPersonalInfo a;
    CPersonalInfo b;
    a.SetName(u"N");
    b.SetName(u"N");
    a.Add(0x0B03, u"1");
    a.Add(0x0800, u"e@x");
    b.Add(0x0800, u"e@x");
    b.Add(0x0B03, u"1");
    // The records now differ in handle as well as in field order, and still count as equal.
    b.SetHandle(5);
    EXPECT_TRUE(a == b);

    // The same field twice does not match two different fields.
    CPersonalInfo c;
    CPersonalInfo d;
    // Both fields of c would find a partner in d if the first field of d could be used twice. A
    // match has to use up its partner, and the check runs both ways so that the answer does not
    // depend on the side.
    c.Add(0x0B03, u"1");
    c.Add(0x0B03, u"1");
    d.Add(0x0B03, u"1");
    d.Add(0x0B03, u"2");
    EXPECT_TRUE(c != d);
    EXPECT_TRUE(d != c);
}

TEST(PersonalInfo, LookupsFindTheRightField)
{
    // The steps build on one another: each added field changes what the lookups prefer, so their
    // order matters.
    CPersonalInfo record;
    EXPECT_EQ(std::u16string(record.GetDisplayName()), u"");
    record.Add(0xFE10, u"Acme Ltd");
    EXPECT_EQ(std::u16string(record.GetDisplayName()), u"Acme Ltd");
    // The name field wins over the company field although it was added later.
    record.Add(0x0701, u"Given");
    EXPECT_EQ(std::u16string(record.GetDisplayName()), u"Given");

    record.Add(0x0B02, u"111");
    EXPECT_EQ(std::u16string(record.GetMobilePhone()), u"111");
    record.Add(0x0B03, u"222");
    record.Add(0x0B03, u"333");
    // Type 0x0B03 is preferred to 0x0B02, and the first of that type is taken. GetDefaultPhone
    // below answers 111, the first phone of all, since none is marked as default.
    EXPECT_EQ(std::u16string(record.GetMobilePhone()), u"222");
    EXPECT_EQ(std::u16string(record.GetDefaultPhone()), u"111");
    EXPECT_EQ(std::u16string(record.FindContactInfo(0x0B03, 0)), u"333");
    // The value picks out the second 0x0B03 field: 333 is the fifth field added, so it stands at
    // index 4.
    EXPECT_EQ(record.FindContactInfoAddr(0x0B03, 1, u"333"), &record.GetContactInfo(4));
    // For a missing type this form answers null and the Ex form below an empty text, so only the
    // latter can be used without a check.
    EXPECT_EQ(record.FindContactInfo(0x0800), nullptr);
    EXPECT_EQ(std::u16string(record.FindContactInfoEx(0x0800)), u"");
    EXPECT_EQ(record.FindContactIndex(0x0B03, 4), 4);
    EXPECT_EQ(record.FindContactIndex(0x0B03, -1), -1);
    EXPECT_EQ(record.GetPhoneCount(), 3);
    EXPECT_EQ(record.GetTextCount(), 2);

    record.SetAccountHandle(u"acct-1");
    // Replaces the value set just above and adds nothing: five fields and one for the account make
    // the six expected below.
    record.SetAccountHandle(u"acct-2");
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(record.GetAccountHandle())), u"acct-2");
    EXPECT_EQ(record.GetContactInfoCount(), 6);
}

TEST(PersonalInfo, EmptyKeepsThePlacementButDropsTheContent)
{
    auto record = sampleRecord();
    record->SetUserData(3);
    record->SetIndex(8);
    record->SetOutlookHandle(u"o");
    record->Empty();
    EXPECT_EQ(record->IsEmpty(), 1);
    // The group goes with the content and returns to -1, while memory, handle and index stay.
    EXPECT_EQ(record->GetGroup(), -1);
    EXPECT_EQ(record->GetUserData(), 0u);
    EXPECT_EQ(record->GetMemory(), 1);
    EXPECT_EQ(record->GetHandle(), 0x1Fu);
    EXPECT_EQ(record->GetIndex(), 8u);
    EXPECT_EQ(std::u16string(record->GetOutlookHandle()), u"o");

    const std::u16string longName(1500, u'n');
    record->SetName(longName.c_str());
    // A text that is too long is cut and not refused: 1500 units become 1001 here, and the 3000 of
    // the handle below become 2047.
    EXPECT_EQ(std::u16string(record->GetName()), longName.substr(0, 1001));
    const std::u16string longHandle(3000, u'h');
    record->SetOutlookHandle(longHandle.c_str());
    EXPECT_EQ(std::u16string(record->GetOutlookHandle()), longHandle.substr(0, 2047));
}

// The flat image: every part of a record a change could reach.
std::vector<unsigned char> imageOf(const CPersonalInfo& record)
{
    std::vector<unsigned char> bytes(std::size_t(record.WriteTo(nullptr)));
    record.WriteTo(bytes.data());
    return bytes;
}

TEST(PersonalInfo, CopiesShareTheirFieldsUntilOneChangesThem)
{
    struct Case
    {
        const char* how;
        void (*change)(CPersonalInfo&);
    };
    // Each entry changes a record by another route. Where the change goes through a pointer from
    // Add or FindContactInfoAddr, the record needs fields of its own before it gives the address
    // out, as it cannot see the later write.
    const Case cases[] = {
        {"Add", [](CPersonalInfo& r) { r.Add(0x0A00, u"more"); }},
        {"AddPhone", [](CPersonalInfo& r) { r.AddPhone(0x0B02, u"999", nullptr, nullptr); }},
        {"a default phone", [](CPersonalInfo& r) { r.Add(0x0B02, u"777", nullptr, 0, 1); }},
        {"Add of its own texts",
            [](CPersonalInfo& r) {
                // Both texts lie in fields shared with the copy, so they have to stay readable
                // while the record gets fields of its own and grows.
                r.Add(0x0A00, r.GetContactInfo(2).GetInfoString(), r.GetContactInfo(1).GetLabelName());
            }},
        {"Add of a type, then its value", [](CPersonalInfo& r) { r.Add(0xFE10)->SetInfoString(u"Acme"); }},
        {"FindContactInfoAddr, then its value",
            [](CPersonalInfo& r) { r.FindContactInfoAddr(0x0800)->SetInfoString(u"x@y.z"); }},
        {"FindContactInfoAddr, then its flags",
            [](CPersonalInfo& r) { r.FindContactInfoAddr(0x0B03)->ClearFlags(CContactInfo::kDefaultFlag); }},
        {"Del", [](CPersonalInfo& r) { r.Del(0x0800); }},
        {"ClearCInfoString", [](CPersonalInfo& r) { r.ClearCInfoString(0x0A00); }},
        {"ClearCInfoString and DelEmptyCInfo", [](CPersonalInfo& r) { r.ClearCInfoString(0x0A00), r.DelEmptyCInfo(); }},
        {"SetAccountHandle, new", [](CPersonalInfo& r) { r.SetAccountHandle(u"acct"); }},
        {"SetAccountHandle, again",
            [](CPersonalInfo& r) {
                r.SetAccountHandle(u"acct");
                CPersonalInfo again(r);
                // Here the account field exists already and is shared, so changing its value in
                // place would reach r as well. Assigning back then makes r take over the fields of
                // a record that ends with this block.
                again.SetAccountHandle(u"other");
                r = again;
            }},
        {"ReserveFields", [](CPersonalInfo& r) { r.ReserveFields(40), r.Add(0x0A00, u"after the room"); }},
        {"Empty", [](CPersonalInfo& r) { r.Empty(); }},
        {"assigned another", [](CPersonalInfo& r) { r = CPersonalInfo(); }},
        {"UnpackData", [](CPersonalInfo& r) { unpackOneNote(r, u"from the package"); }},
        {"ReadFrom",
            [](CPersonalInfo& r) {
                CPersonalInfo other;
                other.Add(0x0A00, u"from the image");
                const std::vector<unsigned char> image = imageOf(other);
                // A failure leaves just this lambda; the comparisons after the change still run.
                ASSERT_GT(r.ReadFrom(image.data(), DWORD(image.size())), 0);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Either side of a copy may be the one changed.
        for (const bool changeTheCopy : {true, false}) {
            SCOPED_TRACE(changeTheCopy ? "the copy changed" : "the original changed");
            const auto original = sampleRecord();
            CPersonalInfo copy(*original);
            // Equal addresses prove that there is one set of fields. Neither record is const here,
            // so reading through GetContactInfo must not count as lending a field out.
            ASSERT_EQ(&copy.GetContactInfo(0), &original->GetContactInfo(0)) << "a copy shares the fields";
            const std::vector<unsigned char> before = imageOf(*original);
            CPersonalInfo& changed = changeTheCopy ? copy : *original;
            const CPersonalInfo& kept = changeTheCopy ? *original : copy;
            c.change(changed);
            EXPECT_EQ(imageOf(kept), before);
            // Without this, a change that did nothing would pass the check above.
            EXPECT_NE(imageOf(changed), before);
            EXPECT_EQ(std::u16string(kept.GetContactInfo(2).GetInfoString()), u"hi");
            EXPECT_EQ(kept.GetContactInfo(0).GetFlags(), CContactInfo::kDefaultFlag);
        }
    }
}

TEST(PersonalInfo, AFieldLentOutIsNeverSharedWithALaterCopy)
{
    // A field's address held across a copy: the write through it reaches the
    // record it came from, not the copy (nor copies of the copy).
    const auto original = sampleRecord();
    // Both addresses are taken before any copy is made. The record cannot tell when a write will
    // come through them, so later copies get fields of their own at once and do not wait for a
    // change.
    CContactInfo* phone = original->FindContactInfoAddr(0x0B03);
    CContactInfo* added = original->Add(0xFE10);
    ASSERT_NE(phone, nullptr);
    ASSERT_NE(added, nullptr);
    CPersonalInfo copy(*original);
    CPersonalInfo assigned;
    assigned = *original;
    const CPersonalInfo copyOfCopy(copy);
    // The writes come after all the copies, so a copy that still shared the fields would show 000
    // or Acme below.
    phone->SetInfoString(u"000");
    added->SetInfoString(u"Acme");
    EXPECT_EQ(std::u16string(original->FindContactInfoEx(0x0B03)), u"000");
    EXPECT_EQ(std::u16string(original->FindContactInfoEx(0xFE10)), u"Acme");
    const CPersonalInfo* const others[] = {&copy, &assigned, &copyOfCopy};
    for (const CPersonalInfo* other : others) {
        EXPECT_EQ(std::u16string(other->GetContactInfo(0).GetInfoString()), u"5551234");
        // Field 3 is the one added without a value, and in the copies it must still be empty.
        EXPECT_EQ(std::u16string(other->GetContactInfo(3).GetInfoString()), u"");
    }
    // The copies themselves lent nothing: they share again.
    EXPECT_EQ(&copyOfCopy.GetContactInfo(0), &copy.GetContactInfo(0));

    // Emptied or given other fields, the record shares again.
    original->Empty();
    // Emptying let go of the fields that phone and added point to, so neither may be used from
    // here on.
    original->Add(0x0A00, u"fresh");
    const CPersonalInfo later(*original);
    EXPECT_EQ(&later.GetContactInfo(0), &original->GetContactInfo(0));
}

TEST(PersonalInfo, CopiesOnOtherThreadsChangeOnlyThemselves)
{
    // The relay thread reads records the UI thread keeps copies of; each
    // side changes its own copy while the other reads or lets go of its.
    const auto original = sampleRecord();
    const std::vector<unsigned char> before = imageOf(*original);
    // All 200 copies start on the same shared fields. One thread changes the even ones and the
    // other the odd ones, so no record is touched by both; what they do have in common is the
    // shared fields and the count of their users.
    std::vector<CPersonalInfo> copies(200, *original);
    std::thread other([&copies] {
        for (std::size_t i = 0; i < copies.size(); i += 2)
            copies[i].Add(0x0A00, u"on the other thread");
    });
    for (std::size_t i = 1; i < copies.size(); i += 2)
        copies[i].Del(0x0800);
    // The even copies may be read only after this; before it the other thread could still be
    // changing them.
    other.join();
    EXPECT_EQ(imageOf(*original), before);
    for (std::size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(i);
        // The sample has three fields: the even copies gained a note and have 4, the odd ones lost
        // the e-mail and have 2.
        EXPECT_EQ(copies[i].GetContactInfoCount(), i % 2 ? 2 : 4);
    }
}

TEST(PersonalInfo, TypeListIndexesBothWays)
{
    struct Case
    {
        int index;
        CINFO_TYPE type;
    };
    // Valid indexes run from 0 to 161, and -1 and 162 answer type 0. The type 0x2003 stands in the
    // list twice, at 61 and at 72.
    const Case list[] = {{0, 0x0B0A}, {1, 0x0B03}, {29, 0xFE50}, {61, 0x2003}, {71, 0xFE61}, {72, 0x2003},
        {154, 0x0D04}, {161, 0x093A}, {162, 0}, {-1, 0}};
    for (const Case& c : list) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Type0ToInfoType(c.index), c.type);
    }
    // The way back is not an exact inverse. 0x2003 gives 61, the first of its two places, and
    // 0x0B00 and 0x0B01 share index 0 with 0x0B0A. Index 71 reads as 0xFE61, but 0xFE61 gives 72,
    // so going there and back can end at another index. A type not in the list gives -1.
    const Case reverse[] = {{0, 0x0B0A}, {0, 0x0B00}, {0, 0x0B01}, {71, 0x1080}, {72, 0xFE61}, {61, 0x2003},
        {29, 0xFE50}, {161, 0x093A}, {-1, 0x0B7F}};
    for (const Case& c : reverse) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(InfoTypeToType0(c.type), c.index);
    }
}

} // namespace
