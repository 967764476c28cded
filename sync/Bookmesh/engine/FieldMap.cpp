/*
 * Builds two lookup tables from the configured field types, one from PC field to phone type and
 * one back. Read gathers the 75 numbers from the target's settings section; the constructor
 * filters them through kSupport for the forward table and fills the reverse one unfiltered. Both
 * are fixed once the constructor returns.
 */
#include "sync/Bookmesh/engine/FieldMap.h"

#include "sdk/CxRegSDK.h"
#include "sync/Bookmesh/core/PbSyncSettings.h"

#include <string>

namespace bookmesh {

namespace {

// Both bounds are inclusive and the two columns hold FieldMap::Support values. SupportOf takes the
// first range that contains the field, and a number in none of them counts as not synchronised.
struct SupportRange
{
    int first;
    int last;
    std::uint8_t addressBook;
    std::uint8_t outlook;
};

// Fields 55 to 63 (user fields, the change time) are never synchronised;
// the address book has no room for the rest of Outlook's numbers.
constexpr SupportRange kSupport[] = {
    {0, 16, 1, 1},
    {17, 29, 0, 1},
    {30, 30, 1, 1},
    {31, 31, 0, 1},
    {32, 32, 1, 1},
    {33, 35, 0, 1},
    {36, 36, 1, 1},
    {37, 37, 0, 1},
    {38, 38, 1, 1},
    {39, 39, 0, 1},
    {40, 40, 1, 1},
    {41, 42, 0, 1},
    {43, 43, 1, 1},
    {44, 47, 0, 1},
    {48, 52, 1, 1},
    {53, 53, 0, 1},
    {54, 54, 1, 1},
    {55, 63, 0, 0},
    {64, 65, 1, 1},
    {66, 66, 0, 1},
    {67, 67, 1, 1},
    {68, 68, 2, 2},
    {69, 69, 0, 2},
    {70, 70, 2, 2},
    {71, 74, 1, 1},
};

constexpr CINFO_TYPE kDefaultPictureType = 65104;

} // namespace

int FieldMap::SupportOf(int target, int field)
{
    for (const SupportRange& range : kSupport)
        if (field >= range.first && field <= range.last)
            return target == 1 ? range.outlook : range.addressBook;
    return kNotSynced;
}

FieldMap::FieldMap(int target, const std::array<CINFO_TYPE, kFields>& configured)
    : m_target(target)
{
    m_reverse.fill(-1);
    for (int field = 0; field < kFields; ++field) {
        const CINFO_TYPE type = configured[std::size_t(field)];
        // For target 0, field 17 gets type 0 here, yet the reverse table may still lead from its
        // configured type back to 17.
        m_map[std::size_t(field)] = Support(field) != kNotSynced ? type : 0;
        // The way back is claimed by the configured value, supported or not.
        const int small = type ? InfoTypeToType0(type) : -1;
        // A slot is taken only while it is -1, so the lowest field number keeps a type that
        // several fields share. Types whose small number is outside 0 to 157 get no way back.
        if (small >= 0 && small < kSmallTypes && m_reverse[std::size_t(small)] == -1)
            m_reverse[std::size_t(small)] = field;
    }
}

int FieldMap::FieldOf(CINFO_TYPE type) const
{
    const int small = InfoTypeToType0(type);
    return small >= 0 && small < kSmallTypes ? m_reverse[std::size_t(small)] : -1;
}

FieldMap FieldMap::Read(std::u16string_view model, int target)
{
    CxRegSDK key(HKEY_CURRENT_USER, SettingsKey(model).c_str());
    const std::u16string section = u"Mapping Of " + [&] {
        const std::string digits = std::to_string(target);
        return std::u16string(digits.begin(), digits.end());
    }();
    std::array<CINFO_TYPE, kFields> configured{};
    for (int field = 0; field < kFields; ++field) {
        const std::string digits = std::to_string(field);
        const std::u16string name(digits.begin(), digits.end());
        int value = key.GetProfileIntW(section.c_str(), name.c_str(), 0);
        if (field == kFields - 1 && value == 0) {
            key.WriteProfileInt(section.c_str(), name.c_str(), int(kDefaultPictureType));
            // Read back after the write, so the map follows what the settings really hold.
            value = key.GetProfileIntW(section.c_str(), name.c_str(), 0);
        }
        configured[std::size_t(field)] = static_cast<CINFO_TYPE>(value);
    }
    return FieldMap(target, configured);
}

} // namespace bookmesh
