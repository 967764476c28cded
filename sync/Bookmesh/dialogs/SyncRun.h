// What one call of PbSyncDialog hands its dialogs: the settings, the window
// that gets the progress stages, the folders and mapping file, the phone's
// capability, the phone book as last read from or written to the phone
// (kept for the life of the library), and how to open the PC store. Made by
// the export for each run; GUI thread only.
#pragma once

#include "bookmesh_export.h"

#include "compat/win/WinTypes.h"
#include "sync/Bookmesh/core/PbSyncSettings.h"
#include "sync/Bookmesh/engine/FieldMap.h"
#include "sync/Bookmesh/engine/SyncEngine.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace bookmesh {

struct BOOKMESH_EXPORT SyncRun
{
    PbSyncSettings settings;
    std::u16string model;
    HWND notify = nullptr;
    std::filesystem::path syncDir;
    std::filesystem::path thumbDir;
    std::filesystem::path mappingFile;
    // The phone's capability flags word: bit 0 handset memory for new
    // contacts, 0x10 SIM memory, bit 28 a trial session first, bit 30 the
    // stop button stays during close.
    std::uint32_t capFlags = 0;
    std::uint32_t simCapacity = 0;
    std::uint32_t handsetCapacity = 0;
    ContactList* phoneBook = nullptr;
    std::function<std::unique_ptr<PcStore>()> openStore;
    std::function<FieldMap()> fieldMap;

    // Posts WM_SYNC_PROGRESS (stage, percent, lParam) when there is a window.
    void Post(unsigned stage, unsigned percent = 0, HWND from = nullptr) const;
    bool quick() const { return settings.quickSync; }
    bool outlook() const { return settings.outlook(); }
};

// The phone book of the library: the list as the phone last had it.
BOOKMESH_EXPORT ContactList& LibraryPhoneBook();

} // namespace bookmesh
