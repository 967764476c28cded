#include "sync/Bookmesh/dialogs/SyncRun.h"

#include "compat/win/Messages.h"

namespace bookmesh {

void SyncRun::Post(unsigned stage, unsigned percent, HWND from) const
{
    if (notify)
        ::PostMessage(notify, kSyncProgressMessage, ProgressParam(percent, stage),
            static_cast<LPARAM>(reinterpret_cast<std::uintptr_t>(from)));
}

ContactList& LibraryPhoneBook()
{
    // One per process, as long as the library is loaded: the next run
    // compares the phone with what this one left there.
    static ContactList phoneBook;
    return phoneBook;
}

} // namespace bookmesh
