/*
 * Pins the two stored forms of a contact field, the named package items and the raw byte image,
 * together with its text rules, checksum and equality. Expected bytes are built by hand and
 * compared with what the field writes, then read into another field. Equality leaves out the data
 * id and the flags, so the round-trip tests check these separately. A raw read returns the number
 * of bytes used, or -1 on refusal.
 */
#include "datamodel/CContactInfo.h"
#include "datamodel/Checksums.h"
#include "datamodel/tests/RecordPackages.h"

#include <gtest/gtest.h>

using namespace verdigo::test;

namespace {

TEST(ContactInfo, PacksEveryKeyInOrderAndReadsBackWhole)
{
    CContactInfo field(0x0800, u"a@b.c", u"Work", 0x55);
    field.AddFlags(0x100);
    CPackageBlk package;
    field.PackData(u"Pm_Contacts_0", package);

    // The key follows the prefix with no separator. The constructor takes the value before the
    // label, but the label is packed first.
    const std::vector<PackedItem> expected = {
        {u"Pm_Contacts_0CINFO_VERSION", u32Bytes(0x1121)},
        {u"Pm_Contacts_0CINFO_TYPE", u32Bytes(0x0800)},
        {u"Pm_Contacts_0CINFO_DID", u32Bytes(0x55)},
        {u"Pm_Contacts_0CINFO_FLAGS", u32Bytes(0x100)},
        {u"Pm_Contacts_0CINFO_LABEL", textBytes(u"Work")},
        {u"Pm_Contacts_0CINFO_INFO", textBytes(u"a@b.c")},
    };
    expectPackedItems(package, expected);

    Unpacker in(package);
    CContactInfo back;
    back.UnpackData(u"Pm_Contacts_0", in.reader);
    EXPECT_TRUE(back == field);
    EXPECT_EQ(back.GetDataId(), 0x55u);
    EXPECT_EQ(back.GetFlags(), 0x100u);
}

TEST(ContactInfo, AbsentItemsGiveTheEmptyFieldsValues)
{
    CContactInfo field(0x0A00, u"note", u"label", 9);
    field.AddFlags(0x100);
    Unpacker in(handPackage({{u"FCINFO_INFO", textBytes(u"only value")}}));
    field.UnpackData(u"F", in.reader);
    // No type item: the field takes the empty field's type, so the value is
    // read as a phone number.
    EXPECT_EQ(field.GetType(), 0x0B03u);
    // The text "only value" has no digits, so the phone filter leaves nothing of it. The other old
    // contents are reset too, not kept.
    EXPECT_EQ(std::u16string(field.GetInfoString()), u"");
    EXPECT_EQ(std::u16string(field.GetLabelName()), u"");
    EXPECT_EQ(field.GetDataId(), 0u);
    EXPECT_EQ(field.GetFlags(), 0u);
}

TEST(ContactInfo, RawImageIsPinnedAndReadsBack)
{
    CContactInfo field(0x0B03, u"12", u"L", 7);
    field.AddFlags(0x100);
    // Layout: version, type, label length, label, value length, value, data id, flags. The lengths
    // count characters, not bytes: 1 for "L" and 2 for "12".
    const Bytes expected = u32Bytes(0x1121) + u32Bytes(0x0B03) + u32Bytes(1) + textBytes(u"L") + u32Bytes(2)
        + textBytes(u"12") + u32Bytes(7) + u32Bytes(0x100);
    // A null target writes nothing and returns the size needed, so a caller can allocate first and
    // write in a second call.
    ASSERT_EQ(field.WriteTo(nullptr), int(expected.size()));
    Bytes image(expected.size());
    EXPECT_EQ(field.WriteTo(image.data()), int(expected.size()));
    EXPECT_EQ(image, expected);

    CContactInfo back;
    EXPECT_EQ(back.ReadFrom(image.data(), DWORD(image.size())), int(image.size()));
    EXPECT_TRUE(back == field);
    EXPECT_EQ(back.GetDataId(), 7u);
    EXPECT_EQ(back.GetFlags(), 0x100u);

    // The older image ends after the value.
    const Bytes old = u32Bytes(0x1120) + u32Bytes(0x0A00) + u32Bytes(0) + textBytes(u"") + u32Bytes(2)
        + textBytes(u"hi") + u32Bytes(0xDEAD);
    CContactInfo fromOld(0x0800, u"x", u"y", 5);
    // Version 0x1120 has no data id or flags, so the last 4 bytes stay unread and the result is
    // the size less 4. The id becomes 0, neither the old 5 nor 0xDEAD.
    EXPECT_EQ(fromOld.ReadFrom(old.data(), DWORD(old.size())), int(old.size()) - 4);
    EXPECT_EQ(fromOld.GetType(), 0x0A00u);
    EXPECT_EQ(std::u16string(fromOld.GetInfoString()), u"hi");
    EXPECT_EQ(fromOld.GetDataId(), 0u);
}

TEST(ContactInfo, DamagedRawImagesAreRefusedAndChangeNothing)
{
    CContactInfo source(0x0800, u"a@b.c", u"Home", 3);
    Bytes image(std::size_t(source.WriteTo(nullptr)));
    source.WriteTo(image.data());

    // Every cut short of the whole image is refused, never read past.
    for (std::size_t cut = 0; cut < image.size(); ++cut) {
        SCOPED_TRACE(cut);
        Bytes shortImage(image.begin(), image.begin() + std::ptrdiff_t(cut));
        CContactInfo field(0x0A00, u"keep", u"me", 1);
        EXPECT_EQ(field.ReadFrom(shortImage.data(), DWORD(cut)), -1);
        // A refused image must leave the field untouched, even when the cut comes after parts that
        // could be read.
        EXPECT_EQ(std::u16string(field.GetInfoString()), u"keep");
    }
    Bytes wrongVersion = image;
    // The version is stored low byte first, so this turns 0x1121 into 0x1122.
    wrongVersion[0] = 0x22;
    CContactInfo field;
    EXPECT_EQ(field.ReadFrom(wrongVersion.data(), DWORD(wrongVersion.size())), -1);
    EXPECT_EQ(field.ReadFrom(nullptr, 100), -1);
}

TEST(ContactInfo, TextsAreCutAndPhoneValuesFiltered)
{
    const std::u16string longText(1500, u'x');
    CContactInfo note(0x0A00, longText.c_str(), longText.c_str(), 0);
    // 1500 characters are cut to 1001, for the value and the label alike.
    EXPECT_EQ(std::u16string(note.GetInfoString()), longText.substr(0, 1001));
    EXPECT_EQ(std::u16string(note.GetLabelName()), longText.substr(0, 1001));

    CContactInfo phone(0x0B03, u"(030) 123-45 ext 6", nullptr, 0);
    EXPECT_EQ(std::u16string(phone.GetInfoString()), u"030123456");
    EXPECT_EQ(phone.IsPhoneType(), 1);

    CContactInfo none;
    // An empty field returns null from GetInfoAddr but an empty text from GetInfoString, so only
    // the second can be used without a null check.
    EXPECT_EQ(none.GetInfoAddr(), nullptr);
    EXPECT_EQ(std::u16string(none.GetInfoString()), u"");
    EXPECT_EQ(none.GetType(), 0x0B03u);
}

TEST(ContactInfo, ChecksumIsTheCrcOfTheDoubledText)
{
    struct Case
    {
        CINFO_TYPE type;
        const char16_t* value;
        const char16_t* label;
        DWORD checksum;
    };
    // The text is the type in hex without its leading zero, the value and the label, each followed
    // by a comma, and all of it written twice. An empty label still leaves its comma. The data id,
    // 99 here, does not enter.
    const Case cases[] = {
        // CRC-32 of "B03,5551234,,B03,5551234,," as UTF-16LE.
        {0x0B03, u"5551234", u"", 0xba7a6c33},
        {0x0B02, u"+4912", u"Home", 0x95197595},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checksum);
        CContactInfo field(c.type, c.value, c.label, 99);
        EXPECT_EQ(field.GetCheckSum(), c.checksum);
    }
    // The standard check value of CRC-32. Null input gives 0 whatever length is passed.
    EXPECT_EQ(ComputeCRC32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(ComputeCRC32(nullptr, 9), 0u);
}

TEST(ContactInfo, EqualityIgnoresDataIdAndFlags)
{
    CContactInfo a(0x0800, u"a@b.c", u"x", 1);
    CContactInfo b(0x0800, u"a@b.c", u"x", 2);
    b.AddFlags(0x100);
    EXPECT_TRUE(a == b);
    // The value is compared with its letter case, unlike a calendar's location.
    EXPECT_FALSE(a == CContactInfo(0x0800, u"A@b.c", u"x", 1));
    EXPECT_FALSE(a == CContactInfo(0x0804, u"a@b.c", u"x", 1));
    EXPECT_FALSE(a == CContactInfo(0x0800, u"a@b.c", u"", 1));

    CContactInfo copy(b);
    EXPECT_EQ(copy.GetFlags(), 0x100u);
    EXPECT_EQ(copy.GetDataId(), 2u);
    // Set clears the flags.
    copy.Set(0x0800, u"z", nullptr, 0);
    EXPECT_EQ(copy.GetFlags(), 0u);
}

} // namespace
