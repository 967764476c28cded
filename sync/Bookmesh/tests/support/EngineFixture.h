// What the engine's tests share: a field map of the common fields, a fake
// store, a mapping table, the phone's lists and the engine over them, with
// the folders of the current test root.
#pragma once

#include "sync/Bookmesh/engine/SyncEngine.h"
#include "sync/Bookmesh/tests/support/FakePcStore.h"

#include <memory>

namespace bookmesh::test {

inline constexpr CINFO_TYPE kFirst = 0x0701;
inline constexpr CINFO_TYPE kLast = 0x0702;
inline constexpr CINFO_TYPE kName = 0x0700;
inline constexpr CINFO_TYPE kMobile = 0x0B03;
inline constexpr CINFO_TYPE kEmail1 = 0x0800;
inline constexpr CINFO_TYPE kEmail2 = 0x0801;
inline constexpr CINFO_TYPE kEmail3 = 0x0802;
inline constexpr CINFO_TYPE kEmailOther = 0x0807;
inline constexpr CINFO_TYPE kBirthday = 0x0720;
inline constexpr CINFO_TYPE kNote = 0x0A00;
inline constexpr CINFO_TYPE kPicture = 0xFE50;

// PC field numbers of the map: first, last and full name, mobile, the three
// e-mail slots, birthday, note, picture.
std::array<CINFO_TYPE, FieldMap::kFields> CommonMapping();
CPcFieldArray PcEntry(std::u16string first, std::u16string last, std::u16string mobile);
CPersonalInfo PhoneContact(DWORD handle, std::u16string first, std::u16string last, std::u16string mobile);

class EngineFixture
{
public:
    explicit EngineFixture(int target = 1);
    virtual ~EngineFixture();

    // The engine of the last Pair(), or a new one over the current settings.
    SyncEngine& Engine();
    // Pairs every PC entry, then the phone contacts; the engine's rows.
    std::vector<PB_SYNC_ITEM>& Pair(bool firstRun = false);
    void ApplyAll();
    // A record as a previous run left it for a pair of entry and contact.
    void Remember(const std::u16string& id, const CPersonalInfo& contact, int include = 1);

    PbSyncSettings settings;
    FieldMap map;
    ConversionSettings conversion;
    FakePcStore store;
    CPbMappingTable table;
    ContactList phone;
    AccountList accounts;

private:
    std::unique_ptr<SyncEngine> m_engine;
};

} // namespace bookmesh::test
