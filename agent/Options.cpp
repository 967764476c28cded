#include "agent/Options.h"

#include <charconv>
#include <fstream>

namespace agent {

namespace {

bool parseInt(const std::string& text, int low, int high, int& value)
{
    int v = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() || v < low || v > high)
        return false;
    value = v;
    return true;
}

bool parseHex(const std::string& text, std::vector<std::uint8_t>& bytes)
{
    if (text.size() != 32)
        return false;
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        std::uint8_t byte = 0;
        const auto result = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
        if (result.ec != std::errc() || result.ptr != text.data() + i + 2)
            return false;
        out.push_back(byte);
    }
    bytes = std::move(out);
    return true;
}

} // namespace

const char* usageText()
{
    return "usage: verdigo-agent --image DIR [options]\n"
           "  --image DIR            phone image folder (database and storage)\n"
           "  --sample N             make a sample phone with N contacts in an empty image\n"
           "  --address ADDR         IPv4 address to serve on (default 127.0.0.1)\n"
           "  --port N               TCP port (default 7749; 0 picks one, printed as \"PORT n\")\n"
           "  --discovery-port N     UDP discovery port (default 7720; 0 picks one, printed as\n"
           "                         \"DISCOVERY n\"; -1 turns discovery off)\n"
           "  --token-file FILE      pairing token: the file's first line (default empty)\n"
           "  --token TEXT           pairing token on the command line\n"
           "  --discovery-key HEX    16-byte key phrase of the discovery reply cipher\n"
           "  --idle-timeout MS      silence allowed inside a request (default 10000)\n"
           "  --stall-ms MS          how long the stall fault holds a reply (default 15000)\n"
           "  --fault KIND[:N][@CMD][+SKIP]   misbehave; repeatable. KIND is drop-mid-reply,\n"
           "                         stall, busy, bad-header or retry; it fires N times (default 1)\n"
           "                         on command CMD (default any) after SKIP matching requests\n";
}

bool parseArguments(const std::vector<std::string>& args, AgentOptions& options, std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--help" || name == "-h") {
            options.help = true;
            return true;
        }
        if (i + 1 >= args.size()) {
            error = name.rfind("--", 0) == 0 ? name + " needs a value" : "unknown argument " + name;
            return false;
        }
        const std::string& value = args[++i];
        int number = 0;
        if (name == "--image") {
            options.image = value;
        } else if (name == "--address") {
            options.address = value;
        } else if (name == "--port" && parseInt(value, 0, 65535, number)) {
            options.port = number;
        } else if (name == "--discovery-port" && parseInt(value, -1, 65535, number)) {
            options.discoveryPort = number;
        } else if (name == "--sample" && parseInt(value, 0, 1000000, number)) {
            options.sample = number;
        } else if (name == "--idle-timeout" && parseInt(value, 100, 3600000, number)) {
            options.idleTimeoutMs = number;
        } else if (name == "--stall-ms" && parseInt(value, 0, 3600000, number)) {
            options.stallMs = number;
        } else if (name == "--token") {
            options.token = value;
        } else if (name == "--token-file") {
            std::ifstream in(value);
            if (!in) {
                error = "cannot read the token file " + value;
                return false;
            }
            std::getline(in, options.token);
        } else if (name == "--discovery-key") {
            if (!parseHex(value, options.discoveryKey)) {
                error = "--discovery-key needs 32 hex digits";
                return false;
            }
        } else if (name == "--fault") {
            const auto fault = parseFault(value, error);
            if (!fault)
                return false;
            options.faults.push_back(*fault);
        } else {
            error = "bad argument: " + name + " " + value;
            return false;
        }
    }
    if (options.image.empty()) {
        error = "--image DIR is required";
        return false;
    }
    return true;
}

} // namespace agent
