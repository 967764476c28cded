// Loads arbitrary bytes as a backup file through the file object (header
// check, then the whole parse from its mapping), and parses the same bytes
// in memory: neither may read outside the file, and a parse that keeps
// records agrees with the one in memory.
#include "backup/file/CBackupFile.h"
#include "compat/win/Paths.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path path
        = std::filesystem::temp_directory_path() / ("fuzz_backup_file_" + std::to_string(::getpid()) + ".mbk");
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    safekeep::CBackupFile check;
    check.Verify(path);
    safekeep::CBackupFile load;
    const safekeep::ParseResult mapped = load.Parse(path, {u"/sdcard"});

    safekeep::ParsedBackup parsed;
    const safekeep::ParseResult inMemory = safekeep::parseBackup(safekeep::ByteSpan(data, size), parsed);
    if (mapped != inMemory || load.Parsed().contacts.size() != parsed.contacts.size()
        || load.Parsed().messages.size() != parsed.messages.size()
        || load.Parsed().events.size() != parsed.events.size())
        std::abort();
    return 0;
}
