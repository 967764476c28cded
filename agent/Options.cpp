/*
 * Turns the agent's command-line words into an AgentOptions and holds the help text. The words are
 * walked from left to right: whole-number options go through one table of names, ranges and target
 * fields, text options through a chain of branches. The first bad word ends the parsing with a
 * message in error. What was parsed before it stays in options, so the caller must look at the
 * result first.
 */
#include "agent/Options.h"

#include <algorithm>
#include <charconv>
#include <fstream>

namespace agent {

namespace {

// The number must fill the whole text: "80x" stops at the x and fails, as do a leading blank, a
// plus sign and a number too large for int. value changes only on success, so a refused option
// leaves its default in place.
bool parseInt(const std::string& text, int low, int high, int& value)
{
    int v = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() || v < low || v > high)
        return false;
    value = v;
    return true;
}

// Reads two digits at a time, so 32 digits give 16 bytes and the pair "1f" gives 31. A pair that
// stops early, as "0x" does after its zero, fails the whole text, and bytes is replaced only once
// every pair was read.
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

struct IntOption
{
    const char* name;
    int low;
    int high;
    int AgentOptions::*field;
};

// A row here is enough for parseArguments to know, range-check and store an option; both limits
// are allowed values. --port starts at 0, so its default of -1 can only come from leaving the
// option out.
constexpr IntOption kIntOptions[] = {
    {"--port", 0, 65535, &AgentOptions::port},
    {"--discovery-port", -1, 65535, &AgentOptions::discoveryPort},
    {"--sample", 0, 1000000, &AgentOptions::sampleCount},
    {"--idle-timeout", 100, 3600000, &AgentOptions::idleTimeoutMs},
    {"--stall-ms", 0, 3600000, &AgentOptions::stallMs},
    {"--dribble-ms", 0, 3600000, &AgentOptions::dribbleMs},
    {"--hello-timeout", 100, 3600000, &AgentOptions::helloTimeoutMs},
};

const IntOption* findIntOption(const std::string& name)
{
    for (const auto& option : kIntOptions)
        if (name == option.name)
            return &option;
    return nullptr;
}

} // namespace

// The limits and defaults are typed out by hand here and must be changed along with kIntOptions
// and AgentOptions.
const char* usageText()
{
    return "usage: verdigo-agent --image DIR [options]\n"
           "  --image DIR            phone image folder (database and storage)\n"
           "  --sample N             make a sample phone with N contacts (0-1000000) in an empty image\n"
           "  --address ADDR         IPv4 address to serve on (default 127.0.0.1)\n"
           "  --port N               TCP port 0-65535 (0 picks one, printed as \"PORT n\"); default 7749,\n"
           "                         or on 127.0.0.1 a port of the user's own, 17000 + uid % 15000\n"
           "  --discovery-port N     UDP discovery port (default 7720; 0 picks one, printed as\n"
           "                         \"DISCOVERY n\"; -1 turns discovery off)\n"
           "  --token-file FILE      pairing token: the file's first line (default empty)\n"
           "  --token TEXT           pairing token on the command line\n"
           "  --discovery-key HEX    16-byte key phrase of the discovery reply cipher\n"
           "  --idle-timeout MS      silence allowed inside a request (100-3600000, default 10000)\n"
           "  --hello-timeout MS     how long a new link may stay silent, or a link from another\n"
           "                         address unpaired, before it is closed (100-3600000, default 5000)\n"
           "  --stall-ms MS          how long the stall fault holds a reply (0-3600000, default 15000)\n"
           "  --dribble-ms MS        the gap between the bytes of a dribbled reply (0-3600000,\n"
           "                         default 200)\n"
           "  --fault KIND[:N][@CMD][+SKIP]   misbehave; repeatable. KIND is drop-mid-reply,\n"
           "                         stall, dribble, busy, bad-header, retry or hostile-names; it fires N\n"
           "                         times (default 1) on command CMD (0-32767, default any) after\n"
           "                         SKIP matching requests\n"
           "  -h, --help             this text\n"
           "The image folder must be your own and writable by you alone; a missing one is made\n"
           "with mode 0700.\n";
}

// The first element is already read as an option, so args must come without the program name. A
// repeated option overwrites the earlier value, except --fault, which adds a rule each time.
bool parseArguments(const std::vector<std::string>& args, AgentOptions& options, std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // Help ends the parsing at once, even without --image, but a bad word before it has
        // already failed.
        if (name == "--help" || name == "-h") {
            options.help = true;
            return true;
        }
        static const char* const kTextOptions[]
            = {"--image", "--address", "--token", "--token-file", "--discovery-key", "--fault"};
        const bool known = findIntOption(name)
            || std::find(std::begin(kTextOptions), std::end(kTextOptions), name) != std::end(kTextOptions);
        // Checked before the value is fetched, so an unknown word at the very end is reported as
        // unknown, not as lacking a value.
        if (!known) {
            error = "unknown option " + name;
            return false;
        }
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return false;
        }
        // The next word is taken whatever it starts with, which is what lets -1 through.
        const std::string& value = args[++i];
        if (const IntOption* option = findIntOption(name)) {
            if (!parseInt(value, option->low, option->high, options.*(option->field))) {
                error = name + " must be a whole number from " + std::to_string(option->low) + " to "
                    + std::to_string(option->high) + ", not \"" + value + "\"";
                return false;
            }
            // Keeps "--sample 0" apart from no --sample at all, which leaves the optional empty.
            if (name == "--sample")
                options.sample = options.sampleCount;
            continue;
        }
        if (name == "--image") {
            options.image = value;
        } else if (name == "--address") {
            options.address = value;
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
            error = "unknown option " + name;
            return false;
        }
    }
    // Checked after the loop, so --image may stand anywhere among the options.
    if (options.image.empty()) {
        error = "--image DIR is required";
        return false;
    }
    return true;
}

} // namespace agent
