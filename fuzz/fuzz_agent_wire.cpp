// Arbitrary bytes as requests to the agent: the packet parser, then the
// contacts and device commands against a scratch phone image, and the
// discovery request parser.
#include "agent/CommandFamily.h"
#include "agent/DiscoveryWire.h"
#include "agent/PhoneImage.h"
#include "agent/Wire.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

agent::PhoneImage* scratchImage()
{
    static std::unique_ptr<agent::PhoneImage> image = [] {
        const char* root = std::getenv("VERDIGO_ROOT");
        std::string pattern = (std::filesystem::path(root ? root : "/tmp") / "agent-fuzz-XXXXXX").string();
        std::string error;
        if (!::mkdtemp(pattern.data()))
            return std::unique_ptr<agent::PhoneImage>();
        return agent::PhoneImage::open(pattern, error);
    }();
    return image.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    agent::decodeDiscoveryRequest(bytes);

    agent::RequestPacket packet;
    const long used = agent::parseRequest(bytes, packet);
    if (used <= 0)
        return 0;
    agent::PhoneImage* image = scratchImage();
    if (!image)
        return 0;
    agent::Request request;
    request.command = packet.header.command;
    request.payload = std::move(packet.payload);
    static agent::FamilyList families = agent::makeCommandFamilies();
    for (auto& family : families)
        for (const std::uint16_t command : family->commands())
            if (command == request.command)
                family->handle(request, *image);
    return 0;
}
