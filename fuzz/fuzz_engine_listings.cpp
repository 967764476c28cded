// Arbitrary bytes as the phone's file replies and file-object packages: the
// first byte picks the reader (folder listing in the root or deeper, storage
// record, a file object with its children from a package).
#include "engine/FileObject.h"
#include "engine/PhoneListing.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> payload(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: {
        engine::PhoneFolder folder;
        folder.id = (data[0] & 0x80) ? u"/" : u"/sdcard/Music";
        engine::ParseListingPayload(payload, folder);
        break;
    }
    case 1: {
        engine::StorageRecord record;
        engine::ParseStorageInfo(payload, record, 1);
        break;
    }
    default: {
        // Plain mode: the reader never follows a temporary-file item.
        std::vector<unsigned char> bytes(payload.begin(), payload.end());
        CUnpackageBlk package(bytes.data(), static_cast<DWORD>(bytes.size()));
        engine::ME_FMOBJ object;
        object.UnpackData(u"Src_", package, true);
        break;
    }
    }
    return 0;
}
