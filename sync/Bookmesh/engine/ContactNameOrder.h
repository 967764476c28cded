// The name a synchronisation list shows for a phone contact: the template
// of its memory (SIM or handset) with the name parts filled in, and a
// separator left over from a missing part cut off. Pure; any thread.
#pragma once

#include "datamodel/CPersonalInfo.h"

#include <string>
#include <string_view>

namespace bookmesh {

std::u16string ContactNameByOrder(
    const CPersonalInfo& contact, std::u16string_view simTemplate, std::u16string_view handsetTemplate);

} // namespace bookmesh
