// A library's attach step: a static initializer, declared by one macro at
// namespace scope in one source of the library, that registers the
// library's compiled resources (verdigo_add_resources) with the process's
// resource chain, runs an optional extra step and logs. When a step fails
// nothing is registered and the LoadLibraryW that loads the library fails.
//
//   VX_ATTACH_LIBRARY(Rolodeck)                 // a library with res/
//   VX_ATTACH_LIBRARY_WITH(Lacquer, setConsts)  // plus bool setConsts()
//   VX_ATTACH_LIBRARY_READING(Lacquer, check)   // plus bool check(const ResourceSet&)
//   VX_ATTACH_LIBRARY_PLAIN(Kantora, nullptr)   // no res/ folder
//   VX_ATTACH_PROGRAM(Keystone)                 // a program's own resources
#pragma once

#include "verdigomfc_export.h"

#include "compat/mfc/ResourceChain.h"

namespace compat {

using ResourceRegistrar = bool (*)(ResourceSet&);
using AttachStep = bool (*)();
// A step that reads the library's registered set before it joins the chain.
using SetAttachStep = bool (*)(const ResourceSet&);

// Builds the library's set with registrar (may be null), runs step (may be
// null), adds the set to the process chain under role and notes the outcome
// for the module loader. False when any of it failed.
VERDIGOMFC_EXPORT bool attachLibrary(
    const char* library, ResourceRole role, ResourceRegistrar registrar, AttachStep step);
// The same with a step that reads the registered set.
VERDIGOMFC_EXPORT bool attachLibraryReading(
    const char* library, ResourceRole role, ResourceRegistrar registrar, SetAttachStep step);

} // namespace compat

#define VX_ATTACH_DETAIL(Name, Role, Registrar, Step)                                                                  \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool vxAttached_##Name = compat::attachLibrary(#Name, Role, Registrar, Step);               \
    }

#define VX_ATTACH_LIBRARY_WITH(Name, Step)                                                                             \
    bool vxRegisterResources_##Name(compat::ResourceSet& set);                                                         \
    VX_ATTACH_DETAIL(Name, compat::ResourceRole::Extension, &vxRegisterResources_##Name, Step)

#define VX_ATTACH_LIBRARY(Name) VX_ATTACH_LIBRARY_WITH(Name, nullptr)

#define VX_ATTACH_LIBRARY_READING(Name, Step)                                                                          \
    bool vxRegisterResources_##Name(compat::ResourceSet& set);                                                         \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool vxAttached_##Name                                                                      \
        = compat::attachLibraryReading(#Name, compat::ResourceRole::Extension, &vxRegisterResources_##Name, Step);     \
    }

#define VX_ATTACH_LIBRARY_PLAIN(Name, Step) VX_ATTACH_DETAIL(Name, compat::ResourceRole::Extension, nullptr, Step)

#define VX_ATTACH_PROGRAM(Name)                                                                                        \
    bool vxRegisterResources_##Name(compat::ResourceSet& set);                                                         \
    VX_ATTACH_DETAIL(Name, compat::ResourceRole::Program, &vxRegisterResources_##Name, nullptr)
