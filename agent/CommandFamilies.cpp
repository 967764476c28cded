/*
 * Builds the set of command handlers that serve one connection, a new object for each of eight
 * families, and hands their ownership to the caller.
 */
#include "agent/AppsHandler.h"
#include "agent/CommandFamily.h"
#include "agent/ContactsHandler.h"
#include "agent/DeviceHandler.h"
#include "agent/FilesHandler.h"
// -- calendar and messages
#include "agent/BookmarksHandler.h"
#include "agent/CalendarHandler.h"
#include "agent/MediaHandler.h"
#include "agent/MessagesHandler.h"

namespace agent {

FamilyList makeCommandFamilies()
{
    // Fresh objects on each call keep state such as the calendar's list position from leaking
    // between connections.
    FamilyList families;
    families.push_back(std::make_unique<DeviceHandler>());
    families.push_back(std::make_unique<ContactsHandler>());
    // -- media and applications
    families.push_back(std::make_unique<MediaHandler>());
    families.push_back(std::make_unique<AppsHandler>());
    families.push_back(std::make_unique<FilesHandler>());
    // -- calendar and messages
    families.push_back(std::make_unique<CalendarHandler>());
    families.push_back(std::make_unique<MessagesHandler>());
    families.push_back(std::make_unique<BookmarksHandler>());
    return families;
}

} // namespace agent
