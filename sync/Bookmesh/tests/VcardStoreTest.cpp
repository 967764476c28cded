// The engine over the real PC store, a folder of vCard files: a phone
// contact written to the PC and read back converts to the same phone fields,
// and a card that cannot be read for a while costs neither side its copy.
#include "sync/Bookmesh/engine/VcardPcStore.h"
#include "sync/Bookmesh/tests/support/EngineFixture.h"

#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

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

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One whole run as the dialogs make it: the mapping file loaded, the store
// opened afresh, every row paired and applied, the mapping file saved.
struct RunOutcome
{
    std::vector<int> states;
    ChangeCounts counts;
};

RunOutcome SyncOnce(const PbSyncSettings& settings, const FieldMap& map, const ConversionSettings& conversion,
    const fs::path& mappingFile, ContactList& phone)
{
    CPbMappingTable table;
    const bool firstRun = !fs::exists(mappingFile);
    EXPECT_TRUE(firstRun || table.Load(mappingFile));
    const std::unique_ptr<PcStore> store = MakeVcardPcStore(1, u"", conversion.syncDir);
    EXPECT_TRUE(store->Open());
    // As downloaded from the phone again.
    for (CPersonalInfo& contact : phone)
        contact.SetFlag(0);
    const AccountList accounts;
    SyncEngine engine(settings, map, conversion, *store, table, phone, accounts);
    engine.BeginPairing(firstRun);
    for (int position = 0; engine.PairPcEntry(position); ++position) { }
    engine.PairPhoneContacts();
    RunOutcome outcome;
    for (const PB_SYNC_ITEM& row : engine.Items())
        outcome.states.push_back(row.state);
    outcome.counts = engine.CountChanges();
    for (std::size_t row = 0; engine.ApplyItem(row); ++row) { }
    EXPECT_TRUE(engine.FailedRows().empty());
    EXPECT_TRUE(table.Save(mappingFile));
    store->Close();
    return outcome;
}

TEST(BookmeshVcardStore, ACardThatCannotBeReadForARunDeletesNothing)
{
    const FieldMap map(1, CommonMapping());
    ConversionSettings conversion;
    conversion.syncDir = SyncFolder();
    conversion.thumbDir = ThumbFolder();
    conversion.capFlags = 1;
    fs::create_directories(conversion.syncDir);
    PbSyncSettings settings;
    settings.syncTarget = 1;
    settings.addNew = true;
    settings.doDelete = true;
    const fs::path mappingFile = conversion.syncDir / "V95OL-Model-35-0000.pb";
    ContactList phone{PhoneContact(7, u"Ann", u"Lee", u"+46 70 1")};

    // The phone contact goes to the PC, and the next run finds the pair equal.
    const RunOutcome first = SyncOnce(settings, map, conversion, mappingFile, phone);
    ASSERT_EQ(first.counts, (ChangeCounts{0, 1, 0, 0, 0, 0}));
    const fs::path contacts = compat::pim::contactFolderFor(1, u"");
    ASSERT_EQ(std::distance(fs::directory_iterator(contacts), fs::directory_iterator()), 1);
    const fs::path card = fs::directory_iterator(contacts)->path();
    const std::string cardText = fileText(card);
    ASSERT_EQ(SyncOnce(settings, map, conversion, mappingFile, phone).states, std::vector<int>{kIdentical});
    const std::string mappingBytes = fileText(mappingFile);
    const DWORD contactChecksum = phone.front().GetCheckSum();

    const std::string cutOff = cardText.substr(0, cardText.find("END:VCARD"));
    const struct
    {
        const char* what;
        std::string text;
    } damages[] = {
        {"no end", cutOff},
        {"two cards", cardText + cardText},
        {"nested card", cutOff + cardText},
        {"empty file", ""},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::ofstream(card, std::ios::binary | std::ios::trunc) << damage.text;
        const RunOutcome damaged = SyncOnce(settings, map, conversion, mappingFile, phone);
        EXPECT_TRUE(damaged.states.empty());
        EXPECT_EQ(damaged.counts, ChangeCounts{});
        ASSERT_EQ(phone.size(), 1u);
        EXPECT_EQ(phone.front().GetHandle(), 7u);
        EXPECT_EQ(fileText(card), damage.text);
        // The pair's record is kept as it was, byte for byte.
        EXPECT_EQ(fileText(mappingFile), mappingBytes);

        std::ofstream(card, std::ios::binary | std::ios::trunc) << cardText;
        const RunOutcome repaired = SyncOnce(settings, map, conversion, mappingFile, phone);
        EXPECT_EQ(repaired.states, std::vector<int>{kIdentical});
        EXPECT_EQ(repaired.counts, ChangeCounts{});
        EXPECT_EQ(fileText(card), cardText);
        ASSERT_EQ(phone.size(), 1u);
        EXPECT_EQ(phone.front().GetCheckSum(), contactChecksum);
    }
}

} // namespace
