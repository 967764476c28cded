#include "agent/CommandFamily.h"
#include "agent/ContactsHandler.h"
#include "agent/DeviceHandler.h"
#include "agent/FilesHandler.h"

namespace agent {

FamilyList makeCommandFamilies()
{
    FamilyList families;
    families.push_back(std::make_unique<DeviceHandler>());
    families.push_back(std::make_unique<ContactsHandler>());
    families.push_back(std::make_unique<FilesHandler>());
    return families;
}

} // namespace agent
