/*
 * Builds matching PC entries and phone contacts and runs the sync engine over them for the tests.
 * Pair starts a new engine and lets it pair the PC entries first and the phone contacts after,
 * ApplyAll then works through the resulting rows, and Remember fills the mapping table beforehand
 * as if an earlier run had done so.
 */
#include "sync/Bookmesh/tests/support/EngineFixture.h"

namespace bookmesh::test {

std::array<CINFO_TYPE, FieldMap::kFields> CommonMapping()
{
    // The index is the PC field number. The braces zero the slots not set below.
    std::array<CINFO_TYPE, FieldMap::kFields> map{};
    map[0] = kFirst;
    map[1] = kLast;
    map[3] = kName;
    map[30] = kMobile;
    map[48] = kEmail1;
    map[49] = kEmail2;
    map[50] = kEmail3;
    map[67] = kBirthday;
    map[68] = kNote;
    map[74] = kPicture;
    return map;
}

CPcFieldArray PcEntry(std::u16string first, std::u16string last, std::u16string mobile)
{
    // The full name is joined exactly as PhoneContact joins it, so an entry and a contact made
    // from the same texts agree.
    CPcFieldArray fields{{0, first}, {1, last}, {3, first + u" " + last}};
    if (!mobile.empty())
        fields.push_back({30, mobile});
    return fields;
}

CPersonalInfo PhoneContact(DWORD handle, std::u16string first, std::u16string last, std::u16string mobile)
{
    CPersonalInfo contact;
    contact.SetHandle(handle);
    contact.SetMemory(1);
    contact.SetFlag(0);
    contact.SetName((first + u" " + last).c_str());
    contact.Add(kFirst, first.c_str());
    contact.Add(kLast, last.c_str());
    if (!mobile.empty())
        contact.AddPhone(kMobile, mobile.c_str(), nullptr, nullptr);
    return contact;
}

EngineFixture::EngineFixture(int target)
    : map(target, CommonMapping())
{
    settings.syncTarget = target;
    conversion.syncDir = SyncFolder();
    conversion.thumbDir = ThumbFolder();
    conversion.capFlags = 1;
}

EngineFixture::~EngineFixture() = default;

SyncEngine& EngineFixture::Engine()
{
    if (!m_engine)
        m_engine = std::make_unique<SyncEngine>(settings, map, conversion, store, table, phone, accounts);
    return *m_engine;
}

std::vector<PB_SYNC_ITEM>& EngineFixture::Pair(bool firstRun)
{
    // Without the reset, Engine() would hand back the engine of the last pairing. Rows returned by
    // an earlier Pair must not be used after this.
    m_engine.reset();
    SyncEngine& engine = Engine();
    engine.BeginPairing(firstRun);
    for (int position = 0; engine.PairPcEntry(position); ++position) { }
    engine.PairPhoneContacts();
    return engine.Items();
}

void EngineFixture::ApplyAll()
{
    for (std::size_t index = 0; Engine().ApplyItem(index); ++index) { }
}

void EngineFixture::Remember(const std::u16string& id, const CPersonalInfo& contact, int include)
{
    CPcFieldArray fields;
    // The result is not checked: for an id the store cannot read, the checksum is taken over no
    // fields.
    store.ReadPcEntry(id, fields);
    ContactConversion conversionNow(map, conversion);
    PB_LINK_RECORD record;
    record.include = include;
    record.pcChecksum = conversionNow.PcChecksum(fields).value_or(0);
    record.phoneChecksum = contact.GetCheckSum();
    record.phoneHandle = static_cast<std::int32_t>(contact.GetHandle());
    record.SetEntryId(id);
    table.Add(record);
}

} // namespace bookmesh::test
