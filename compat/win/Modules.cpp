/*
 * Opens shared libraries from the program folder, keeps one module object per base name in a
 * table, and answers later lookups from it. LoadLibraryW reduces the name to its base, looks in
 * the table, checks file and folder, then calls dlopen. Attach steps that run inside dlopen call
 * noteLibraryAttach, and their records decide whether the load succeeds and which resources the
 * module gets. One recursive mutex guards the process-wide table, while the error text and the
 * record list of the running load belong to each thread.
 */
#include "compat/win/Modules.h"
#include "compat/win/LibraryFiles.h"

#include "compat/win/ProblemLog.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"

#include <cstdio>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ModuleTable
{
    // Recursive: a library's attach step may load another library.
    std::recursive_mutex mutex;
    // Keyed by what baseName returns, so every accepted spelling of a library name shares one
    // entry.
    std::map<std::string, std::unique_ptr<HINSTANCE__>> modules;
    // Libraries whose attach failed: they stay mapped, so a second dlopen
    // would run no attach step and must not succeed.
    std::map<std::string, std::string> failed;
    std::unique_ptr<HINSTANCE__> program;
    std::vector<compat::AttachRecord> attaches;
    std::function<void(const std::string&, bool)> log;
};

ModuleTable& table()
{
    // Never destroyed: modules outlive every static destructor.
    static ModuleTable* t = new ModuleTable;
    return *t;
}

thread_local std::string t_loadError;
// The attaches seen by the LoadLibraryW running on this thread.
thread_local std::vector<compat::AttachRecord>* t_loadFrame = nullptr;

void writeLog(const std::string& line, bool failure)
{
    std::function<void(const std::string&, bool)> log;
    {
        // The callback is copied under the lock and called after this guard is released, so
        // writeLog itself holds no lock while foreign code runs.
        std::lock_guard lock(table().mutex);
        log = table().log;
    }
    if (log)
        log(line, failure);
    else if (failure)
        compat::logProblem(line);
}

// "Rolodeck", "Rolodeck.dll" and "libRolodeck.so" all give "Rolodeck"; a
// path or anything odd gives "", so no caller can load code from elsewhere.
std::string baseName(const char16_t* name)
{
    if (!name)
        return {};
    std::string base = compat::utf16ToUtf8(name);
    for (char c : base) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return {};
    }
    // The strict size test keeps a bare ".dll" from counting as a suffix; it stays whole and the
    // leading-dot test below refuses it.
    const auto endsWith = [&](std::string_view tail) {
        return base.size() > tail.size() && base.compare(base.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(".dll") || endsWith(".DLL")) {
        // "Rolodeck.dll" has 12 characters, and cutting 4 leaves the 8 of "Rolodeck".
        base.resize(base.size() - 4);
    } else if (endsWith(".so") && base.rfind("lib", 0) == 0) {
        // "libRolodeck.so" has 14 characters: skip 3 and take 14 - 6 = 8. The prefix goes only
        // together with ".so", so "libRolodeck" alone keeps its "lib". "lib.so" becomes empty and
        // is refused below.
        base = base.substr(3, base.size() - 6);
    }
    if (base.empty() || base == "." || base == ".." || base.find('.') == 0)
        return {};
    return base;
}

// Gives the resources of the first successful attach recorded under this name, or null when there
// is none. The attach must therefore be recorded before the module object is built.
const compat::ResourceSet* resourcesOf(const std::string& library)
{
    std::lock_guard lock(table().mutex);
    for (const compat::AttachRecord& r : table().attaches) {
        if (r.ok && r.library == library)
            return r.resources;
    }
    return nullptr;
}

// Builds the module object and hands it to the table, which owns it; callers get a plain pointer.
// The caller must already hold the table mutex, because the insertion takes no lock of its own.
HINSTANCE addModule(const std::string& base, void* handle, std::filesystem::path path)
{
    auto module = std::make_unique<HINSTANCE__>();
    module->handle = handle;
    module->name = compat::utf8ToUtf16(base);
    module->path = std::move(path);
    module->resources = resourcesOf(base);
    HINSTANCE raw = module.get();
    table().modules.emplace(base, std::move(module));
    return raw;
}

} // namespace

std::string moduleFileProblem(
    const std::filesystem::path& file, const struct stat& fileStatus, const struct stat& folderStatus, unsigned user)
{
    // Root counts as an acceptable owner beside the user, so a system-wide installation passes.
    const auto foreign = [user](const struct stat& st) { return st.st_uid != user && st.st_uid != 0; };
    const std::string folder = file.parent_path().string();
    if (foreign(folderStatus))
        return "the program folder " + folder + " belongs to another user (uid " + std::to_string(folderStatus.st_uid)
            + ")";
    // Either write bit is enough to refuse: mode 0755 passes, 0775 does not. The folder is judged
    // before the file, since whoever can write the folder can swap the file.
    if ((folderStatus.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "other users may write the program folder " + folder;
    // With a status from lstat, a symbolic link shows up as a link and is refused here, even when
    // its target is a regular file.
    if (!S_ISREG(fileStatus.st_mode))
        return file.string() + " is not a regular file";
    if (foreign(fileStatus))
        return file.string() + " belongs to another user (uid " + std::to_string(fileStatus.st_uid) + ")";
    if ((fileStatus.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "other users may write " + file.string();
    return {};
}

bool compat::libraryInstalled(const char16_t* name)
{
    const std::string base = baseName(name);
    // The error_code overload makes a failed lookup read as false instead of throwing. Only
    // existence is tested, so a true result does not promise that LoadLibraryW will succeed.
    std::error_code error;
    return !base.empty() && std::filesystem::exists(compat::programFolder() / ("lib" + base + ".so"), error);
}

HINSTANCE LoadLibraryW(const char16_t* name)
{
    t_loadError.clear();
    const std::string base = baseName(name);
    if (base.empty()) {
        t_loadError = "not a plain library name";
        return nullptr;
    }
    // Held until the function returns, dlopen included, so a second thread asking for the same
    // library waits and then finds the finished entry.
    std::lock_guard lock(table().mutex);
    if (const auto it = table().modules.find(base); it != table().modules.end())
        return it->second.get();
    if (const auto it = table().failed.find(base); it != table().failed.end()) {
        t_loadError = it->second;
        return nullptr;
    }

    const std::filesystem::path path = compat::programFolder() / ("lib" + base + ".so");
    struct stat fileStatus
    { };
    struct stat folderStatus
    { };
    // A missing file is left to dlopen, which says so in its own words.
    const bool present
        = ::lstat(path.c_str(), &fileStatus) == 0 && ::stat(path.parent_path().c_str(), &folderStatus) == 0;
    // A refusal here is not stored in the failed map, so a later call examines the file again and
    // can succeed once ownership or mode has changed.
    if (std::string problem = present ? moduleFileProblem(path, fileStatus, folderStatus, ::getuid()) : std::string();
        !problem.empty()) {
        t_loadError = std::move(problem);
        writeLog("cannot load " + base + ": " + t_loadError + "; not loaded", true);
        return nullptr;
    }
    std::vector<compat::AttachRecord> frame;
    // Loads can nest when an attach step loads another library. Saving and restoring the outer
    // list gives each load only its own records, so a failed inner load does not by itself fail
    // the outer one.
    std::vector<compat::AttachRecord>* outer = t_loadFrame;
    t_loadFrame = &frame;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    t_loadFrame = outer;
    if (!handle) {
        const char* why = ::dlerror();
        t_loadError = why ? why : "cannot open " + path.string();
        writeLog("cannot load " + base + ": " + t_loadError, true);
        return nullptr;
    }
    // The list can also hold records of dependencies mapped by the same dlopen. The message names
    // the library that failed, while the failed map is keyed by the one asked for.
    for (const compat::AttachRecord& r : frame) {
        if (!r.ok) {
            // The code stays mapped (it has run), but nobody gets a handle.
            t_loadError = "the attach step of " + r.library + " failed: " + r.message;
            table().failed.emplace(base, t_loadError);
            writeLog("cannot load " + base + ": " + t_loadError, true);
            return nullptr;
        }
    }
    HINSTANCE module = addModule(base, handle, path);
    writeLog("loaded " + path.string(), false);
    return module;
}

FARPROC GetProcAddress(HINSTANCE module, const char* name)
{
    if (!module || !module->handle || !name)
        return nullptr;
    return ::dlsym(module->handle, name);
}

BOOL FreeLibrary(HINSTANCE module)
{
    // No reference count is kept and dlclose is not called, so the handle stays usable after this
    // returns TRUE.
    return module ? TRUE : FALSE;
}

HINSTANCE GetModuleHandleW(const char16_t* name)
{
    std::lock_guard lock(table().mutex);
    if (!name) {
        // Built on the first request and kept. Its resources are fixed at that moment; attaches
        // recorded later do not change them.
        if (!table().program) {
            auto program = std::make_unique<HINSTANCE__>();
            program->handle = ::dlopen(nullptr, RTLD_NOW);
            program->path = compat::programPath();
            program->name = compat::utf8ToUtf16(compat::programName());
            // There is no break, so the last successful program record wins, whereas resourcesOf
            // takes the first match.
            for (const compat::AttachRecord& r : table().attaches) {
                if (r.ok && r.program)
                    program->resources = r.resources;
            }
            table().program = std::move(program);
        }
        return table().program.get();
    }
    const std::string base = baseName(name);
    if (base.empty())
        return nullptr;
    if (const auto it = table().modules.find(base); it != table().modules.end())
        return it->second.get();
    // A link dependency of the program: already mapped, so NOLOAD finds it.
    const std::string file = "lib" + base + ".so";
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (!handle)
        return nullptr;
    // The bare file name is the fallback; the loader's link map replaces it with the path the
    // library was really mapped from, when it has one.
    std::filesystem::path path = file;
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        path = map->l_name;
    return addModule(base, handle, path);
}

std::string moduleLoadError()
{
    return t_loadError;
}

namespace compat {

// Puts the record in two places: the process-wide history, read by resourcesOf and attachRecords,
// and the list of the load running on this thread.
void noteLibraryAttach(AttachRecord record)
{
    const std::string line = (record.ok ? "attached " : "attach failed: ") + record.library
        + (record.message.empty() || record.ok ? "" : ": " + record.message);
    {
        std::lock_guard lock(table().mutex);
        table().attaches.push_back(record);
    }
    // Null when the attach runs outside LoadLibraryW, as for a library mapped at program start; a
    // failure is then recorded and logged, but no load is there to fail.
    if (t_loadFrame)
        t_loadFrame->push_back(record);
    writeLog(line, !record.ok);
}

std::vector<AttachRecord> attachRecords()
{
    // Returns a copy, so the caller can walk it while other threads add records.
    std::lock_guard lock(table().mutex);
    return table().attaches;
}

void setModuleLog(std::function<void(const std::string& line, bool failure)> log)
{
    std::lock_guard lock(table().mutex);
    table().log = std::move(log);
}

} // namespace compat
