#include "compat/win/HostSystem.h"

#include <array>
#include <cstdlib>
#include <sys/syscall.h>
#include <unistd.h>

namespace compat {

namespace {

struct LanguageEntry
{
    std::string_view iso;
    WORD primary;
};

// ISO 639-1 codes and their Windows primary language ids.
constexpr std::array<LanguageEntry, 22> kLanguages = {{
    {"ar", 0x01},
    {"zh", 0x04},
    {"cs", 0x05},
    {"de", 0x07},
    {"el", 0x08},
    {"en", 0x09},
    {"es", 0x0A},
    {"fr", 0x0C},
    {"hu", 0x0E},
    {"it", 0x10},
    {"ja", 0x11},
    {"ko", 0x12},
    {"nl", 0x13},
    {"pl", 0x15},
    {"pt", 0x16},
    {"ro", 0x18},
    {"ru", 0x19},
    {"sv", 0x1D},
    {"th", 0x1E},
    {"tr", 0x1F},
    {"vi", 0x2A},
    {"ms", 0x3E},
}};

struct RegionEntry
{
    std::string_view language;
    std::string_view region;
    WORD sub;
};

// Sub-languages where the suite tells them apart; everything else is 1.
constexpr std::array<RegionEntry, 9> kRegions = {{
    {"zh", "TW", 1},
    {"zh", "CN", 2},
    {"zh", "HK", 3},
    {"zh", "SG", 4},
    {"zh", "MO", 5},
    {"en", "US", 1},
    {"en", "GB", 2},
    {"en", "AU", 3},
    {"en", "CA", 4},
}};

constexpr WORD kEnglishUs = 0x0409;

} // namespace

DWORD hostThreadId()
{
    return static_cast<DWORD>(syscall(SYS_gettid));
}

std::filesystem::path executablePath()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

WORD langIdFromLocaleName(std::string_view locale)
{
    // language[_REGION][.codeset][@modifier]
    std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    std::string_view language = name.substr(0, name.find('_'));
    std::string_view region
        = name.find('_') == std::string_view::npos ? std::string_view() : name.substr(name.find('_') + 1);
    for (const auto& entry : kLanguages) {
        if (entry.iso != language)
            continue;
        WORD sub = 1;
        for (const auto& r : kRegions)
            if (r.language == language && r.region == region)
                sub = r.sub;
        return static_cast<WORD>((sub << 10) | entry.primary);
    }
    return kEnglishUs;
}

WORD userLangId()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return langIdFromLocaleName(value);
    }
    return kEnglishUs;
}

} // namespace compat
