// Misbehaviour on request, for reliability tests of the engine. A fault is
// written KIND[:N][@COMMAND][+SKIP]: it lets SKIP matching requests pass,
// then fires on the next N (default 1). Without @COMMAND it matches every
// command. Shared by all connections; any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace agent {

enum class FaultKind {
    DropMidReply, // send part of the reply, then close the link
    Stall, // hold the reply past the engine's idle time-out
    Busy, // answer status 150 instead of serving
    BadHeader, // reply under another command number
    Retry, // answer status 8 (contact list not ready) instead of serving
    Dribble, // send the reply one byte at a time, each under the idle time-out
    // -- files
    HostileNames, // listings report names that try to leave a folder
};

struct FaultRule
{
    FaultKind kind = FaultKind::Busy;
    std::uint32_t count = 1;
    std::optional<std::uint16_t> command;
    std::uint32_t skip = 0;

    bool operator==(const FaultRule&) const = default;
};

// Empty with error set when the text is not a fault.
std::optional<FaultRule> parseFault(std::string_view text, std::string& error);

class FaultPlan
{
public:
    void add(const FaultRule& rule);
    // The fault to apply to this request, if one fires; counts it.
    std::optional<FaultKind> next(std::uint16_t command);

private:
    std::mutex m_mutex;
    std::vector<FaultRule> m_specs;
};

} // namespace agent
