// Version records are read out of files on disk without running them: any
// bytes, as a record or as a whole file, must parse or be refused without a
// fault.
#include "compat/win/Paths.h"
#include "compat/win/VersionRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (auto record = compat::parseVersionRecord({data, size})) {
        if (record->company.size() > 32 || record->product.size() > 32)
            __builtin_trap();
    }
    static const std::string path
        = (compat::tempFolder() / ("version-fuzz-" + std::to_string(getpid()) + ".bin")).string();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
        compat::readVersionRecord(path);
    }
    return 0;
}
