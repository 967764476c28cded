/*
 * Checks the conversion between numbered PC fields and typed phone fields in both directions,
 * including what happens to fields that have no counterpart. Most tests run a table of cases
 * through the conversion held by the fixture's engine and compare the resulting field lists. The
 * picture tests write image files into the sync folder and look at the thumbnails and checksums
 * that come out. The last test goes through pairing and applying, to show that a failed conversion
 * leaves the phone contact alone.
 */
#include "sync/Bookmesh/tests/support/EngineFixture.h"

#include <QImage>

#include <gtest/gtest.h>

#include "compat/win/Paths.h"

#include <fstream>

namespace fs = std::filesystem;

namespace {

using namespace bookmesh;
using namespace bookmesh::test;

// Flattens a contact into type and text pairs in stored order, so a comparison also catches a
// doubled or reordered field.
std::vector<std::pair<CINFO_TYPE, std::u16string>> fieldsOf(const CPersonalInfo& contact)
{
    std::vector<std::pair<CINFO_TYPE, std::u16string>> fields;
    for (int i = 0; i < contact.GetContactInfoCount(); ++i)
        fields.emplace_back(contact.GetContactInfo(i).GetType(), contact.GetContactInfo(i).GetInfoString());
    return fields;
}

class BookmeshConversion : public ::testing::Test, public EngineFixture
{
protected:
    // The default size of 640 x 480 is what the thumbnail test halves to 320 x 240. A failed save
    // marks the test as failed but returns only from this helper, so the caller carries on.
    void writePicture(const fs::path& path, QColor colour, int height = 480)
    {
        fs::create_directories(path.parent_path());
        QImage image(640, height, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    }
};

TEST_F(BookmeshConversion, PcFieldsBecomePhoneFields)
{
    using Fields = std::vector<std::pair<CINFO_TYPE, std::u16string>>;
    struct Case
    {
        const char* what;
        CPcFieldArray pc;
        std::u16string name;
        Fields phone;
    };
    // Field 3 becomes the display name and no phone field of its own. In field 30 the spaces and
    // brackets go, so "+44 (20) 1234" ends as "+44201234". Numbers outside the table, such as -1
    // and 99, are skipped and must not make the conversion fail.
    const Case cases[] = {
        {"names", {{0, u"Ann"}, {1, u"Lee"}, {3, u"Ann Lee"}}, u"Ann Lee", {{kFirst, u"Ann"}, {kLast, u"Lee"}}},
        {"numbers keep the valid phone characters", {{30, u"+44 (20) 1234"}}, u"", {{kMobile, u"+44201234"}}},
        {"second and third e-mail go to other", {{48, u"a@x"}, {49, u"b@x"}, {50, u"c@x"}}, u"",
            {{kEmail1, u"a@x"}, {kEmailOther, u"b@x"}, {kEmailOther, u"c@x"}}},
        {"no-date text is no date", {{67, u"4501-01-01"}}, u"", {}},
        {"a date is copied", {{67, u"1990-02-03"}}, u"", {{kBirthday, u"1990-02-03"}}},
        {"unmapped and out of range fields", {{2, u"Org"}, {75, u"x"}, {-1, u"y"}, {99, u"z"}}, u"", {}},
        {"empty texts", {{0, u""}, {30, u""}}, u"", {}},
    };
    SyncEngine& engine = Engine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPersonalInfo contact;
        ASSERT_TRUE(engine.Conversion().PcToPhone(contact, c.pc, true));
        EXPECT_EQ(std::u16string_view(contact.GetName()), c.name);
        EXPECT_EQ(fieldsOf(contact), c.phone);
        EXPECT_EQ(contact.GetMemory(), 1); // capability bit 0: handset memory
    }
}

TEST_F(BookmeshConversion, MappedFieldsAreReplacedAndOthersKept)
{
    CPersonalInfo contact = PhoneContact(5, u"Old", u"Name", u"999");
    contact.Add(0x0900, u"Street 1"); // not mapped: kept
    contact.AddPhone(kMobile, u"888", nullptr, nullptr);
    // The PC side brings no last name, yet "Name" has to go: a mapped type is cleared even when
    // the PC has nothing for it. The second mobile number goes the same way, while the unmapped
    // street stays and ends up behind the new fields.
    ASSERT_TRUE(Engine().Conversion().PcToPhone(contact, {{0, u"New"}, {30, u"111"}}, true));
    const auto fields = fieldsOf(contact);
    const decltype(fields) expected = {{kFirst, u"New"}, {kMobile, u"111"}, {0x0900, u"Street 1"}};
    EXPECT_EQ(fields, expected);
    EXPECT_EQ(contact.GetHandle(), 5u);
}

TEST_F(BookmeshConversion, PhoneFieldsBecomePcFields)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<CINFO_TYPE, std::u16string>> phone;
        std::vector<std::pair<int, std::u16string>> expected;
    };
    // In the second case "2@x" comes first on the phone, but slot 48 belongs to the address typed
    // kEmail1. The further addresses then take 49 and 50 in their order, and "4@x" finds no slot
    // left.
    const Case cases[] = {
        {"three other e-mails fill the slots, a fourth is dropped",
            {{kEmailOther, u"1@x"}, {kEmailOther, u"2@x"}, {kEmailOther, u"3@x"}, {kEmailOther, u"4@x"}},
            {{48, u"1@x"}, {49, u"2@x"}, {50, u"3@x"}}},
        {"a first e-mail keeps slot one",
            {{kEmailOther, u"2@x"}, {kEmail1, u"1@x"}, {kEmailOther, u"3@x"}, {kEmailOther, u"4@x"}},
            {{48, u"1@x"}, {49, u"2@x"}, {50, u"3@x"}}},
        {"the first of several wins", {{kFirst, u"One"}, {kFirst, u"Two"}}, {{0, u"One"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPersonalInfo contact;
        contact.SetName(u"Shown");
        for (const auto& [type, value] : c.phone)
            contact.Add(type, value.c_str());
        CPcFieldArray pc;
        Engine().Conversion().PhoneToPc(pc, contact);
        // The array starts empty and comes back with slots 0 to 75, whatever the contact holds.
        ASSERT_EQ(pc.size(), 76u);
        for (const auto& [number, value] : c.expected)
            EXPECT_EQ(*FindPcField(pc, number), value) << number;
        EXPECT_EQ(*FindPcField(pc, 3), u"Shown");
        EXPECT_EQ(*FindPcField(pc, 52), u"Shown"); // file-as from the display name
    }
}

// The PC's second and third e-mail slots have no type of their own on the
// phone: written back, they go into the addresses they were taken from, so a
// change on the PC neither doubles the phone's addresses nor drops the one
// the PC has no slot for.
TEST_F(BookmeshConversion, EmailsGoBackIntoTheAddressesTheyCameFrom)
{
    using Fields = std::vector<std::pair<CINFO_TYPE, std::u16string>>;
    constexpr CINFO_TYPE kWorkEmail = 0x0804; // not mapped
    struct Case
    {
        const char* what;
        Fields phone;
        Fields afterSecondChanged; // the PC's second slot now "new@x"
    };
    // Without a kEmail1 address the first further one sits in slot 48. In "three further" slot 49
    // therefore stands for "c@x", and changing it must touch the second address, not the first.
    const Case cases[] = {
        {"home and two further", {{kEmail1, u"a@x"}, {kEmailOther, u"b@x"}, {kEmailOther, u"c@x"}},
            {{kEmail1, u"a@x"}, {kEmailOther, u"new@x"}, {kEmailOther, u"c@x"}}},
        {"three further", {{kEmailOther, u"b@x"}, {kEmailOther, u"c@x"}, {kEmailOther, u"d@x"}},
            {{kEmailOther, u"b@x"}, {kEmailOther, u"new@x"}, {kEmailOther, u"d@x"}}},
        {"a fourth without a slot",
            {{kEmailOther, u"a@x"}, {kEmailOther, u"b@x"}, {kEmailOther, u"c@x"}, {kEmailOther, u"d@x"}},
            {{kEmailOther, u"a@x"}, {kEmailOther, u"new@x"}, {kEmailOther, u"c@x"}, {kEmailOther, u"d@x"}}},
        {"an unmapped one first", {{kWorkEmail, u"w@x"}, {kEmail1, u"a@x"}, {kEmailOther, u"b@x"}},
            {{kWorkEmail, u"w@x"}, {kEmail1, u"a@x"}, {kEmailOther, u"new@x"}}},
        {"one further, the second slot new", {{kEmailOther, u"b@x"}}, {{kEmailOther, u"b@x"}, {kEmailOther, u"new@x"}}},
    };
    const auto emailsOf = [](const CPersonalInfo& contact) {
        Fields emails;
        // The high byte 0x08 is shared by the e-mail types, so the unmapped 0x0804 is compared
        // too.
        for (const auto& field : fieldsOf(contact))
            if ((field.first >> 8) == 0x08)
                emails.push_back(field);
        return emails;
    };
    const ContactConversion& conversion = Engine().Conversion();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPersonalInfo contact;
        for (const auto& [type, value] : c.phone)
            contact.Add(type, value.c_str());
        CPcFieldArray pc;
        conversion.PhoneToPc(pc, contact);

        // Starts from a copy of the contact, not an empty one: the old addresses decide where each
        // slot is written back.
        CPersonalInfo same(contact);
        ASSERT_TRUE(conversion.PcToPhone(same, pc, true));
        EXPECT_EQ(emailsOf(same), c.phone);

        SetPcField(pc, 49, u"new@x");
        CPersonalInfo changed(contact);
        ASSERT_TRUE(conversion.PcToPhone(changed, pc, true));
        EXPECT_EQ(emailsOf(changed), c.afterSecondChanged);
        // Written again with the same fields: nothing more changes.
        CPersonalInfo again(changed);
        ASSERT_TRUE(conversion.PcToPhone(again, pc, true));
        EXPECT_EQ(emailsOf(again), c.afterSecondChanged);
    }
}

TEST_F(BookmeshConversion, NamesFallBackToTheNumberAndNotesAreEmptiedFirst)
{
    CPersonalInfo contact;
    contact.AddPhone(kMobile, u"0123", nullptr, nullptr);
    // The contact has a number but no name. The empty texts in 0 and 1 check that a field which is
    // present but empty still gets the fallback.
    CPcFieldArray pc{{68, u"old note"}, {0, u""}, {1, u""}};
    Engine().Conversion().PhoneToPc(pc, contact);
    EXPECT_EQ(*FindPcField(pc, 68), u""); // support 2: emptied before the copy
    EXPECT_EQ(*FindPcField(pc, 52), u"0123");
    EXPECT_EQ(*FindPcField(pc, 0), u"0123");
}

TEST_F(BookmeshConversion, PicturesBecomeThumbnailsInsideTheThumbnailFolder)
{
    writePicture(conversion.syncDir / "face.png", Qt::red);
    SyncEngine& engine = Engine();
    struct Case
    {
        std::u16string name;
        bool converts;
    };
    const Case cases[] = {
        {u"face.png", true}, {u"../../Sync/face.png", true}, // only the base name counts
        {u"C:\\Users\\me\\face.png", true}, {u"..", false}, {u"missing.png", false},
        {u"", true}, // no picture: nothing to convert
    };
    for (const Case& c : cases) {
        // Narrowing each character is enough here because the names in the table are plain ASCII.
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        CPersonalInfo contact = PhoneContact(1, u"A", u"B", u"1");
        EXPECT_EQ(engine.Conversion().PcToPhone(contact, {{74, c.name}}, true), c.converts);
        const char16_t* picture = contact.FindContactInfo(kPicture);
        if (c.converts && !c.name.empty()) {
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(fs::path(picture), conversion.thumbDir / "face.png");
            QImage thumb(QString::fromStdU16String(picture));
            EXPECT_EQ(thumb.width(), 320);
            EXPECT_EQ(thumb.height(), 240);
        }
    }
    // Walks the whole data folder, because a name with "../.." taken literally could have put a
    // file somewhere else.
    for (const auto& entry : fs::recursive_directory_iterator(compat::dataFolder()))
        if (entry.is_regular_file())
            EXPECT_TRUE(
                entry.path().parent_path() == conversion.syncDir || entry.path().parent_path() == conversion.thumbDir)
                << entry.path();
}

TEST_F(BookmeshConversion, AThumbnailIsWrittenOnlyWhenItsPictureChanged)
{
    writePicture(conversion.syncDir / "face.png", Qt::red);
    const CPcFieldArray pc{{74, u"face.png"}};
    // Working out the checksum also converts the picture, so the thumbnail exists from here on.
    const DWORD first = *Engine().Conversion().PcChecksum(pc);
    const fs::path thumb = conversion.thumbDir / "face.png";
    const auto written = fs::last_write_time(thumb);
    const auto size = fs::file_size(thumb);
    fs::resize_file(thumb, size); // unchanged contents, so a rewrite would show only in the time
    fs::last_write_time(thumb, written);
    // The second checksum must match without a new conversion: the thumbnail's time would move if
    // it were written again.
    EXPECT_EQ(*Engine().Conversion().PcChecksum(pc), first);
    EXPECT_EQ(fs::last_write_time(thumb), written);

    // A new picture (newer than the thumbnail) is converted again.
    writePicture(conversion.syncDir / "face.png", Qt::blue, 240);
    // Two writes in quick succession could carry the same file time, so the picture is set five
    // seconds past the thumbnail to be clearly newer.
    fs::last_write_time(conversion.syncDir / "face.png", written + std::chrono::seconds(5));
    EXPECT_NE(*Engine().Conversion().PcChecksum(pc), first);
}

TEST_F(BookmeshConversion, APictureThatCannotBeReadLeavesTheContactAsItWas)
{
    store.add(u"pc", {{0, u"Changed"}, {30, u"5"}, {74, u"broken.jpg"}});
    fs::create_directories(conversion.syncDir);
    std::ofstream(conversion.syncDir / "broken.jpg") << "not a picture";
    phone.push_back(PhoneContact(1, u"Old", u"Name", u"1"));
    Remember(u"pc", phone.front());
    // Added after the pair was remembered, so only the PC side differs and the row has to come out
    // as kPcToPhone.
    store.find(u"pc")->fields.push_back({1, u"Touched"});
    const DWORD before = phone.front().GetCheckSum();
    auto& rows = Pair();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state, kPcToPhone);
    ApplyAll();
    ASSERT_EQ(Engine().FailedRows().size(), 1u);
    EXPECT_EQ(Engine().FailureOf(0), RowFailure::ConvertPc);
    // Fields 0 and 30 could have been converted without the picture. The equal checksum shows that
    // a failed conversion writes none of them.
    EXPECT_EQ(phone.front().GetCheckSum(), before);
}

} // namespace
