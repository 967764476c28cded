// Loads the function-module libraries by name in the module table's order
// and keeps their descriptors in two lists of ten slots: list A feeds the
// sidebar's PC tree, list B its handset tree. Descriptors live as long as
// the process. UI thread only.
#pragma once

#include "keystoneframe_export.h"

#include "compat/win/WinHandles.h"

#include <array>
#include <functional>
#include <string>

class CFunDLLInfo;

namespace host {

inline constexpr int kModuleSlots = 10;
inline constexpr int kCloudletSlot = 1;

// LoadLibraryW in the program; tests give their own.
using LibraryLoader = std::function<HINSTANCE(const char16_t* name)>;
using LoadLog = std::function<void(const std::u16string& line)>;

struct ModuleLists
{
    std::array<CFunDLLInfo*, kModuleSlots> listA{};
    std::array<CFunDLLInfo*, kModuleSlots> listB{};
    // The first descriptor stored in list A.
    CFunDLLInfo* firstActive = nullptr;
    // The one library start-up cannot do without did not load; nothing
    // after it was loaded.
    bool cloudletMissing = false;
    // By slot, the descriptors whose documents are not open yet.
    std::array<CFunDLLInfo*, kModuleSlots> unopened{};
};

// Which modules' documents loadModules opens.
enum class OpenDocuments {
    // Each as its library loads.
    All,
    // The first active module's, once all are loaded; the others wait for
    // openRemainingDocuments.
    FirstActiveOnly,
};

// Loads each library, calls its InitFunDLLModule and opens the descriptor's
// documents as open says. A library that does not load is logged and skipped;
// a missing export is skipped silently; an entry that returns null is
// logged and skipped.
KEYSTONEFRAME_EXPORT ModuleLists loadModules(
    const LibraryLoader& load, const LoadLog& log, OpenDocuments open = OpenDocuments::All);

// Opens the documents loadModules left closed, in the table's order (a
// template that opened one on demand meanwhile keeps it); true when there
// were any.
KEYSTONEFRAME_EXPORT bool openRemainingDocuments(ModuleLists& lists);

// Deletes every descriptor of both lists once and clears them.
KEYSTONEFRAME_EXPORT void deleteModules(ModuleLists& lists);

} // namespace host
