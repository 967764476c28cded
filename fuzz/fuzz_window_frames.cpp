// Frames between the window servers come from other processes: any bytes
// must split into frames and parse, or be refused, without a fault.
#include "compat/win/WindowFrames.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace compat::detail;
    std::span<const std::uint8_t> in(data, size);
    // As a stream of frames, the way a server reads its connection.
    for (std::int64_t frame = frameSize(in); frame > 0; frame = frameSize(in)) {
        const auto body = in.subspan(4, static_cast<std::size_t>(frame) - 4);
        if (auto request = parseRequest(body)) {
            if (request->hasCopyData && request->copyData.size() > kMaxCopyData)
                __builtin_trap();
        }
        if (auto reply = parseReply(body)) {
            const auto again = encodeReply(*reply);
            if (frameSize(again) != static_cast<std::int64_t>(again.size()))
                __builtin_trap();
        }
        in = in.subspan(static_cast<std::size_t>(frame));
    }
    // And the whole input as one body.
    parseRequest({data, size});
    parseReply({data, size});
    return 0;
}
