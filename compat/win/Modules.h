// Libraries loaded by name from the program folder, as LoadLibraryW does on
// Win32: each library is opened once (RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)
// and never unloaded, because its code may still be on a stack when the
// program ends. A module object lives for the life of the process. Its attach
// step (compat/mfc's VX_ATTACH_LIBRARY) runs while it loads; a failed attach
// fails the load. Any thread.
#pragma once

#include "verdigowin_export.h"

#include "compat/win/WinHandles.h"
#include "compat/win/WinTypes.h"

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace compat {
class ResourceSet;
}

// The module object an HINSTANCE points at.
struct HINSTANCE__
{
    void* handle = nullptr; // dlopen's handle
    std::u16string name; // as asked for ("Rolodeck"); the program's file name for the program
    std::filesystem::path path;
    const compat::ResourceSet* resources = nullptr; // from its attach step, or null
};

// Opens "<program folder>/lib<name>.so" ("Rolodeck", "Rolodeck.dll" and
// "libRolodeck.so" name the same library); the same module object for every
// later call. Null when the name is not a plain file name, the library cannot
// be opened, or its attach step failed; GetLastError tells why. A library
// file or program folder that another user owns or that group or others may
// write is not loaded (anyone who can replace it runs code as this user).
VERDIGOWIN_EXPORT HINSTANCE LoadLibraryW(const char16_t* name);

// Why a library file (as lstat sees it) in its folder (as stat sees it)
// must not be loaded by user; empty when it may.
VERDIGOWIN_EXPORT std::string moduleFileProblem(
    const std::filesystem::path& file, const struct stat& fileStatus, const struct stat& folderStatus, unsigned user);

// dlsym: functions and exported data alike. Null for an unknown name.
VERDIGOWIN_EXPORT FARPROC GetProcAddress(HINSTANCE module, const char* name);

// Modules stay loaded; true for a module, false for null.
VERDIGOWIN_EXPORT BOOL FreeLibrary(HINSTANCE module);

// The program's own module for null, else a library already loaded (by
// LoadLibraryW or as a link dependency); null when it is not loaded.
VERDIGOWIN_EXPORT HINSTANCE GetModuleHandleW(const char16_t* name);

// Why the last LoadLibraryW on this thread failed ("" after a success).
VERDIGOWIN_EXPORT std::string moduleLoadError();

namespace compat {

// What one library's attach step did.
struct AttachRecord
{
    std::string library;
    bool ok = false;
    bool program = false; // the program's own resources, not a library's
    std::string message;
    const ResourceSet* resources = nullptr;
};

// Called by a library's attach step while it loads; a failure fails the
// LoadLibraryW that loads it. Logged through the module log.
VERDIGOWIN_EXPORT void noteLibraryAttach(AttachRecord record);

// Every attach so far, in order.
VERDIGOWIN_EXPORT std::vector<AttachRecord> attachRecords();

// Where attach and load lines go (the host points it at its logger). Without
// one, failures go to stderr and the rest is dropped.
VERDIGOWIN_EXPORT void setModuleLog(std::function<void(const std::string& line, bool failure)> log);

} // namespace compat
