#include "sdk/VXLibConfig.h"

#include "compat/win/NamedObjects.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The layout every process maps: the character set, then 256 units of
// language name with its 0.
struct SharedConfig
{
    std::int32_t charset;
    char16_t language[256];
};
static_assert(sizeof(SharedConfig) == 516);

constexpr char16_t kSectionName[] = u"CX_VXLibSha";

SharedConfig& shared()
{
    // Held for the life of the process, so the values live while any process
    // of the suite runs. Without shared memory the values stay per process.
    static SharedConfig* config = [] {
        static compat::SharedMemory block = compat::SharedMemory::openOrCreate(kSectionName, sizeof(SharedConfig));
        static SharedConfig local{};
        SharedConfig* mapped = block.isValid() && block.size() >= sizeof(SharedConfig)
            ? static_cast<SharedConfig*>(block.data())
            : &local;
        if (mapped->language[0] == 0)
            std::memcpy(mapped->language, u"English", sizeof(u"English"));
        return mapped;
    }();
    return *config;
}

} // namespace

void VXLibConfig::SetCharset(int charset)
{
    shared().charset = charset;
}

int VXLibConfig::GetUICharset()
{
    const int charset = shared().charset;
    return (charset == 0 || charset == 136) ? 1 : charset;
}

void VXLibConfig::SetLanguage(const char16_t* name)
{
    char16_t* language = shared().language;
    std::size_t n = 0;
    while (name && n < 255 && name[n])
        ++n;
    std::copy_n(name ? name : u"", n, language);
    language[n] = 0;
}

const char16_t* VXLibConfig::GetUILanguage()
{
    return shared().language;
}
