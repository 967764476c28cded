// What a family of agent commands looks like to the server: the commands it
// answers and one call per request. The server makes one instance of every
// family per connection, so a family keeps its per-link state (list
// positions, sessions) in members; the phone image is shared and locked by
// the server around each call. Called on the connection's thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace agent {

class PhoneImage;

// Reply statuses the agent sends; the engine maps 6, 7, 9, 10, 11 and 16 to
// its own errors and retries 150 and above.
namespace status {
inline constexpr std::uint8_t kOk = 0;
inline constexpr std::uint8_t kFailed = 1;
inline constexpr std::uint8_t kUnknownCommand = 2;
inline constexpr std::uint8_t kMalformed = 3;
inline constexpr std::uint8_t kNotFound = 4;
inline constexpr std::uint8_t kStorageError = 5;
inline constexpr std::uint8_t kEndOfList = 6;
inline constexpr std::uint8_t kRetry = 8; // contact list not ready: ask again
inline constexpr std::uint8_t kNotPaired = 13;
inline constexpr std::uint8_t kBusy = 150;
} // namespace status

struct Request
{
    std::uint16_t command = 0;
    std::uint8_t flags = 0;
    // The payload is these bytes followed by the file's. A streamed payload
    // keeps its leading text (most often a phone path) here, so the file
    // holds just the bytes after it and can be renamed into place.
    std::vector<std::uint8_t> payload;
    std::filesystem::path file; // large payload, when the sender streamed one
    // -- files
    bool hostileNames = false; // the hostile-names fault fired on this request
};

struct Reply
{
    std::uint8_t status = status::kOk;
    std::vector<std::uint8_t> payload;
    std::filesystem::path file; // streamed after payload as a large reply
};

// A reply that carries only a status.
inline Reply withStatus(std::uint8_t code)
{
    Reply reply;
    reply.status = code;
    return reply;
}

// A reply with status kOk and these bytes.
inline Reply withPayload(std::vector<std::uint8_t> payload)
{
    Reply reply;
    reply.payload = std::move(payload);
    return reply;
}

class CommandFamily
{
public:
    virtual ~CommandFamily() = default;
    virtual std::span<const std::uint16_t> commands() const = 0;
    virtual Reply handle(const Request& request, PhoneImage& image) = 0;
};

using FamilyList = std::vector<std::unique_ptr<CommandFamily>>;

// Every family the agent serves, fresh for one connection. A new family is
// one handler file plus one line in CommandFamilies.cpp.
FamilyList makeCommandFamilies();

} // namespace agent
