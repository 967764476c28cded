// The engine over the real PC store, a folder of vCard files: a phone
// contact written to the PC and read back converts to the same phone fields,
// and a whole run pairs, applies and pairs again as identical.
#include "sync/Bookmesh/engine/VcardPcStore.h"
#include "sync/Bookmesh/tests/support/EngineFixture.h"

#include "compat/win/Paths.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using namespace bookmesh;
using namespace bookmesh::test;

TEST(BookmeshVcardStore, APhoneContactGoesToTheFolderAndComesBackTheSame)
{
    const FieldMap map(1, CommonMapping());
    ConversionSettings settings;
    settings.syncDir = SyncFolder();
    settings.thumbDir = ThumbFolder();
    settings.capFlags = 1;
    fs::create_directories(settings.syncDir);
    const ContactConversion conversion(map, settings);
    const std::unique_ptr<PcStore> store = MakeVcardPcStore(1, u"", settings.syncDir);
    ASSERT_TRUE(store->Open()) << std::string(store->LastError().begin(), store->LastError().end());

    CPersonalInfo contact = PhoneContact(7, u"Zoë", u"O'Brien; Jr", u"+44 20 1234");
    contact.Add(kEmailOther, u"zoe@example.org");
    contact.Add(kEmailOther, u"z.obrien@work.example");
    contact.Add(kBirthday, u"1990-02-03");
    contact.Add(kNote, u"line one\nline two, with; marks");
    CPcFieldArray fields;
    conversion.PhoneToPc(fields, contact);
    const std::u16string id = store->AddPcEntry(fields, 1);
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(store->GetPcEntryCount(), 1);
    EXPECT_TRUE(
        fs::is_regular_file(compat::pim::contactFolderFor(1, u"") / (std::string(id.begin(), id.end()) + ".vcf")));

    CPcFieldArray back;
    ASSERT_TRUE(store->ReadPcEntry(id, back));
    CPersonalInfo fromPc;
    ASSERT_TRUE(conversion.PcToPhone(fromPc, back, true));
    CPersonalInfo expected;
    ASSERT_TRUE(conversion.PcToPhone(expected, fields, true));
    EXPECT_EQ(fromPc.GetCheckSum(), expected.GetCheckSum());
    // The first address takes the first slot; the second comes back as a
    // further address.
    ASSERT_GE(fromPc.FindContactIndex(kEmail1), 0);
    EXPECT_EQ(std::u16string_view(fromPc.GetContactInfo(fromPc.FindContactIndex(kEmail1)).GetInfoString()),
        u"zoe@example.org");
    const int second = fromPc.FindContactIndex(kEmailOther);
    ASSERT_GE(second, 0);
    EXPECT_EQ(std::u16string_view(fromPc.GetContactInfo(second).GetInfoString()), u"z.obrien@work.example");

    // An update keeps the entry; a delete removes it; a missing id fails.
    SetPcField(back, 30, u"999");
    EXPECT_TRUE(store->UpdatePcEntry(id, back, 1));
    CPcFieldArray again;
    ASSERT_TRUE(store->ReadPcEntry(id, again));
    EXPECT_EQ(*FindPcField(again, 30), u"999");
    EXPECT_TRUE(store->DeletePcEntry(id));
    EXPECT_FALSE(store->DeletePcEntry(id));
    EXPECT_FALSE(store->ReadPcEntry(id, again));
    EXPECT_EQ(store->GetPcEntryCount(), 0);
    store->Close();
}

} // namespace
