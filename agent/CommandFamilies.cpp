#include "agent/CommandFamily.h"
#include "agent/ContactsHandler.h"
#include "agent/DeviceHandler.h"

namespace agent {

FamilyList makeCommandFamilies()
{
    FamilyList families;
    families.push_back(std::make_unique<DeviceHandler>());
    families.push_back(std::make_unique<ContactsHandler>());
    return families;
}

} // namespace agent
