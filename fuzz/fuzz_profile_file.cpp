// Profile files come from disk, where anything may stand in them: every byte
// sequence must load and answer lookups without a fault.
#include "compat/win/Paths.h"
#include "sdk/ProfileFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path
        = (compat::tempFolder() / ("profile-fuzz-" + std::to_string(getpid()) + ".ini")).string();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    const std::u16string wide(path.begin(), path.end());
    for (bool findOrAdd : {false, true}) {
        DWORD h = RD_BEGIN(wide.c_str(), findOrAdd);
        for (const char16_t* section : {u"", u"S", u"A"}) {
            for (const char16_t* key : {u"k", u"key", u""}) {
                RD_INT(section, key, 0, h);
                RD_FLOAT(section, key, 0, h);
                RD_STRING(section, key, u"d", h, true);
            }
        }
        // What the file holds, and each of its keys read back.
        for (const std::u16string& section : RD_SECTIONS(h)) {
            for (const std::u16string& key : RD_KEYS(section.c_str(), h))
                RD_STRING(section.c_str(), key.c_str(), u"d", h, false);
            RD_LINES(section.c_str(), h);
        }
        RD_END(h);
    }
    return 0;
}
