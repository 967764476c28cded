// The contact name templates: the five handset templates the user picks
// from, and the choice of the one in force from the stored value and the
// language default of "FullName.ini". Pure functions, any thread.
#pragma once

#include "compat/commonry/CommonryRecords.h"
#include "dashletcore_export.h"

#include <array>
#include <string>
#include <string_view>

namespace panel {

inline constexpr std::array<std::u16string_view, 5> kHandsetTemplates = {
    u"{{%%FirstName%%}}, {{%%LastName%%}}",
    u"{{%%LastName%%}}{{%%FirstName%%}}",
    u"{{%%FirstName%%}}{{%%LastName%%}}",
    u"{{%%FirstName%%}} {{%%LastName%%}}",
    u"{{%%LastName%%}}, {{%%FirstName%%}}",
};
inline constexpr std::u16string_view kDefaultSimTemplate = u"{{%%Name%%}}";
inline constexpr std::u16string_view kDefaultHandsetTemplate = u"{{%%FirstName%%}} {{%%LastName%%}}";

// The index of the template equal to text; 0 for any other text.
DASHLETCORE_EXPORT int HandsetTemplateIndex(std::u16string_view text);

// The two templates every process composes names with (Commonry's record,
// published as g_NameOrder).
using ::NAMEORDER_INFO;

// Reads "[PhoneBk]" "SIMNameOrder" and "TLNameOrder" under <root>\GUI; an
// empty handset value takes key "ME" of the language's section in iniPath.
// A SIM template longer than the record holds is cut at 39 characters.
DASHLETCORE_EXPORT NAMEORDER_INFO LoadNameOrder(const std::u16string& language, const std::u16string& iniPath);

// Writes the chosen template to "[PhoneBk]" and "[Message]" "TLNameOrder".
DASHLETCORE_EXPORT void StoreHandsetTemplate(int index);

} // namespace panel
