// Preloaded into the suite by bench/host_memory (VERDIGO_MEMORY_HEAPTRACK):
// in the host only, loads heaptrack's injection library before main and
// starts it on the pipe the script reads. The panel starts the host and
// checks the program it starts, so neither a wrapper nor an attach can
// stand in (an attach needs a debugger that can call into the host).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool isHost()
{
    char name[32] = {};
    std::FILE* comm = std::fopen("/proc/self/comm", "r");
    if (!comm)
        return false;
    const bool read = std::fgets(name, sizeof name, comm) != nullptr;
    std::fclose(comm);
    return read && std::strcmp(name, "Keystone\n") == 0;
}

__attribute__((constructor)) void injectIntoHost()
{
    const char* pipe = std::getenv("VERDIGO_HEAPTRACK_PIPE");
    const char* library = std::getenv("VERDIGO_HEAPTRACK_INJECT");
    if (!pipe || !library || !isHost())
        return;
    void* handle = dlopen(library, RTLD_NOW);
    if (!handle) {
        std::fprintf(stderr, "heap_inject: %s\n", dlerror());
        return;
    }
    using Inject = void (*)(const char*);
    if (auto inject = reinterpret_cast<Inject>(dlsym(handle, "heaptrack_inject")))
        inject(pipe);
}

} // namespace
