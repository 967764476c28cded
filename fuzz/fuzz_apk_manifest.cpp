// An APK's manifest comes from any file the user imports: every byte
// sequence must scan to a result, never past its end, and what it gives
// must stay within the string bound.
#include "modules/Wareshelf/apk/ApkReader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    wareshelf::CAppRecord record;
    const bool parsed
        = wareshelf::ParseManifestStrings(std::string_view(reinterpret_cast<const char*>(data), size), record);
    if (parsed
        && (record.m_strPackage.empty() || record.m_strPackage.size() > wareshelf::kMaxManifestString
            || record.m_strVersionName.size() > wareshelf::kMaxManifestString))
        std::abort();
    return 0;
}
