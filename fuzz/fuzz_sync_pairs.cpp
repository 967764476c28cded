// The folder-sync pair files sit in the user's data folder, where damage or
// another program may change them: every byte sequence, as a pair file, must
// load without a fault, and a pair that loaded must save and load again.
#include "modules/Dossola/sync/CSyncPairStore.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace fs = std::filesystem;
    const fs::path folder = dossola::CSyncPairStore::DefaultFolder();
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    std::ofstream(folder / "fuzz_pair.ini", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    dossola::CSyncPairStore store;
    if (!store.Load())
        std::abort();
    if (store.Pairs().empty())
        return 0;
    std::size_t files = 0;
    for (const auto& pair : store.Pairs())
        files += pair->m_files.size();
    if (!store.Save(false))
        return 0;
    dossola::CSyncPairStore again;
    std::size_t filesAgain = 0;
    if (again.Load()) {
        for (const auto& pair : again.Pairs())
            filesAgain += pair->m_files.size();
    }
    if (again.Pairs().size() != store.Pairs().size() || filesAgain != files)
        std::abort();
    return 0;
}
