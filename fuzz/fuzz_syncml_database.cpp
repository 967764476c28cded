// .dbx files come from disk, where anything may stand in them: every byte
// sequence loads what precedes its damage without a fault, and what loaded is
// written back and read again unchanged.
#include "syncml/SyncDataBase.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CSyncDataBase db;
    db.DecodeDbx(std::span<const std::uint8_t>(data, size));
    const std::vector<std::uint8_t> written = db.EncodeDbx();
    CSyncDataBase again;
    if (again.DecodeDbx(written) != syncml::DbxResult::Loaded || again.EncodeDbx() != written)
        std::abort();
    return 0;
}
