// The message store comes from disk, written by this or an older release or
// damaged: every byte sequence must read to a clear outcome without a fault,
// what was read whole must write back and read again to the same records, and
// the file's load must agree with the read of its bytes and keep the file
// (moved aside) when it cannot be read.
#include "modules/Postwise/store/MessageStore.h"

#include "compat/win/Paths.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace postwise;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MessageList messages;
    std::string why;
    const auto result = MessageStore::ReadStore({data, size}, messages, &why);
    if (result != MessageStore::Result::Ok && why.empty())
        std::abort();
    if (result == MessageStore::Result::Ok) {
        const auto bytes = MessageStore::WriteStore(messages);
        MessageList again;
        if (MessageStore::ReadStore(bytes, again, nullptr) != MessageStore::Result::Ok
            || MessageStore::WriteStore(again) != bytes)
            std::abort();
    }

    const auto folder = compat::dataFolder() / "fuzz-message-store";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    MessageStoreFile file(folder);
    std::filesystem::create_directories(folder, ec);
    std::ofstream(file.storePath(), std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    MessageList loaded;
    const auto outcome = file.Load(loaded);
    const bool read = outcome.kind == MessageStoreFile::LoadKind::Loaded;
    if (read != (result == MessageStore::Result::Ok) || (read && loaded.size() != messages.size()))
        std::abort();
    if (!read && (outcome.movedTo.empty() || std::filesystem::file_size(outcome.movedTo, ec) != size))
        std::abort();
    return 0;
}
