// The toolbox's libraries loaded on first use (the players, the tags): each
// from the program folder, once a run, kept to the process's end.
#pragma once

#include <mutex>
#include <string>

namespace kantora::detail {

// The entry's address; null, with failure set and logged, when the library
// or its entry cannot be loaded.
void* loadKeptEntry(const char* file, const char* entry, const char* what, std::string& failure);

// What the library's entry returns, asked once a run.
template<typename Parts>
Parts* keptParts(const char* file, const char* entry, const char* what, std::string* why)
{
    static std::once_flag once;
    static Parts* parts = nullptr;
    static std::string failure;
    std::call_once(once, [&] {
        if (void* get = loadKeptEntry(file, entry, what, failure))
            parts = reinterpret_cast<Parts* (*)()>(get)();
    });
    if (why)
        *why = failure;
    return parts;
}

} // namespace kantora::detail
