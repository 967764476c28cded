// Reads the contacts module's store "Contacts.pbf" for names and groups; never
// writes it. Contacts marked deleted there are left out. Any thread.
#pragma once

#include "postwise_export.h"

#include "datamodel/CGroup.h"
#include "datamodel/CPersonalInfo.h"

#include <filesystem>
#include <list>
#include <span>

namespace postwise {

using ContactList = std::list<CPersonalInfo>;
using GroupList = std::list<Pim::CGroup>;

// False when the file is missing, of another version or damaged: contacts
// then hold what was read before the damage; groups change only once their
// count was read.
POSTWISE_EXPORT bool ReadContactsStore(const std::filesystem::path& path, ContactList& contacts, GroupList& groups);
POSTWISE_EXPORT bool ReadContactsBytes(std::span<const std::uint8_t> bytes, ContactList& contacts, GroupList& groups);

} // namespace postwise
