// Which phone field type each PC field number is synchronised with (the
// "Mapping Of <target>" settings), cut by the support table of the target,
// and the way back from a phone type to the PC field that has it. Built once
// per run; read-only afterwards, any thread.
#pragma once

#include "datamodel/ContactInfoTypes.h"

#include <array>
#include <string_view>

namespace bookmesh {

class FieldMap
{
public:
    static constexpr int kFields = 75;
    static constexpr int kSmallTypes = 158;
    enum Support { kNotSynced = 0, kSynced = 1, kSyncedEmptied = 2 };

    // From the configured phone type of every PC field number (0: not
    // synchronised) for target (1 Outlook's columns; any other value the
    // address book's).
    FieldMap(int target, const std::array<CINFO_TYPE, kFields>& configured);
    // Reads "Mapping Of <target>" under the model's settings key, writing
    // 65104 for field 74 when it reads 0.
    static FieldMap Read(std::u16string_view model, int target);

    static int SupportOf(int target, int field);

    int Target() const { return m_target; }
    CINFO_TYPE TypeOf(int field) const { return field >= 0 && field < kFields ? m_map[std::size_t(field)] : 0; }
    // The PC field of a phone type, -1 when none claims it.
    int FieldOf(CINFO_TYPE type) const;
    int Support(int field) const { return SupportOf(m_target, field); }

private:
    int m_target;
    std::array<CINFO_TYPE, kFields> m_map{};
    std::array<int, kSmallTypes> m_reverse{};
};

} // namespace bookmesh
