/*
 * Builds a library's resource set, runs its optional step, adds the set to the process chain and
 * notes the outcome. Both public functions wrap their step in a lambda taking the set and share
 * one template.
 */
#include "compat/mfc/LibraryAttach.h"

#include "compat/win/Modules.h"

#include <memory>

namespace compat {

namespace {

template<typename Step>
bool attach(const char* library, ResourceRole role, ResourceRegistrar registrar, Step step)
{
    AttachRecord record;
    record.library = library ? library : "";
    record.program = role == ResourceRole::Program;
    auto set = std::make_unique<ResourceSet>(record.library);
    if (record.library.empty()) {
        record.message = "no library name";
    } else if (registrar && !registrar(*set)) {
        // The order matters: the step sees a filled set that lookups in the chain cannot find yet,
        // and the first failure skips the rest, so the set is destroyed unadded.
        record.message = "its resources do not register";
    } else if (!step(*set)) {
        record.message = "its attach step failed";
    } else if (!(record.resources = ResourceChain::process().add(std::move(set), role))) {
        record.message = "a library of that name is already attached";
    } else {
        record.ok = true;
    }
    // Copied out first, since the record is moved away on the next line.
    const bool ok = record.ok;
    noteLibraryAttach(std::move(record));
    return ok;
}

} // namespace

bool attachLibrary(const char* library, ResourceRole role, ResourceRegistrar registrar, AttachStep step)
{
    return attach(library, role, registrar, [step](const ResourceSet&) { return !step || step(); });
}

bool attachLibraryReading(const char* library, ResourceRole role, ResourceRegistrar registrar, SetAttachStep step)
{
    return attach(library, role, registrar, [step](const ResourceSet& set) { return !step || step(set); });
}

} // namespace compat
