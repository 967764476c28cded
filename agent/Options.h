// Command line of verdigo-agent. Pure parsing; any thread.
#pragma once

#include "agent/DiscoveryWire.h"
#include "agent/Faults.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace agent {

struct AgentOptions
{
    std::filesystem::path image;
    std::string address = "127.0.0.1";
    // 0: any free port; -1: the protocol's 7749, or on 127.0.0.1 (the USB
    // forward's end) a port of the user's own.
    int port = -1;
    int discoveryPort = 7720; // 0: any free port; -1: no discovery
    std::string token; // the pairing token; empty by default, as the PC's
    std::vector<std::uint8_t> discoveryKey{kDefaultDiscoveryKey.begin(), kDefaultDiscoveryKey.end()};
    std::optional<int> sample; // contacts of a sample phone to make
    int sampleCount = 0; // where --sample is parsed into
    std::vector<FaultRule> faults;
    int stallMs = 15000; // past the engine's 10 s idle time-out
    int dribbleMs = 200; // between the bytes of a dribbled reply
    int idleTimeoutMs = 10000; // silence allowed inside a request
    // How long a new link may stay silent, or an unpaired one unpaired.
    int helloTimeoutMs = 5000;
    bool help = false;
};

bool parseArguments(const std::vector<std::string>& args, AgentOptions& options, std::string& error);
const char* usageText();

} // namespace agent
