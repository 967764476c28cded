#include "engine/PhoneRecords.h"

namespace engine {

bool PhoneContact::hasField(std::uint16_t type) const
{
    for (const auto& f : fields)
        if (f.type == type)
            return true;
    return false;
}

std::u16string PhoneContact::displayName() const
{
    for (const auto& f : fields)
        if (f.type == kTypeName)
            return f.value;
    for (const auto& f : fields)
        if (!f.value.empty() && f.type != kTypePhoto)
            return f.value;
    return {};
}

void PhoneContact::setName(const std::u16string& name, std::uint32_t dataId)
{
    for (auto& f : fields) {
        if (f.type == kTypeName) {
            f.value = name;
            f.dataId = dataId;
            return;
        }
    }
    ContactField f;
    f.type = kTypeName;
    f.value = name;
    f.dataId = dataId;
    fields.insert(fields.begin(), f);
}

} // namespace engine
