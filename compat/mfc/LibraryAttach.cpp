#include "compat/mfc/LibraryAttach.h"

#include "compat/win/Modules.h"

#include <memory>

namespace compat {

bool attachLibrary(const char* library, ResourceRole role, ResourceRegistrar registrar, AttachStep step)
{
    AttachRecord record;
    record.library = library ? library : "";
    record.program = role == ResourceRole::Program;
    auto set = std::make_unique<ResourceSet>(record.library);
    if (record.library.empty()) {
        record.message = "no library name";
    } else if (registrar && !registrar(*set)) {
        record.message = "its resources do not register";
    } else if (step && !step()) {
        record.message = "its attach step failed";
    } else if (!(record.resources = ResourceChain::process().add(std::move(set), role))) {
        record.message = "a library of that name is already attached";
    } else {
        record.ok = true;
    }
    const bool ok = record.ok;
    noteLibraryAttach(std::move(record));
    return ok;
}

} // namespace compat
