// verdigo-agent: the phone agent stand-in. Reads the arguments, opens the
// phone image and runs the server until SIGINT or SIGTERM.
#include "agent/AgentServer.h"
#include "agent/Options.h"
#include "agent/PhoneImage.h"
#include "agent/SampleData.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdio>

namespace {

std::atomic<bool> g_stop{false};

void onSignal(int)
{
    g_stop = true;
}

} // namespace

int main(int argc, char** argv)
{
    agent::AgentOptions options;
    std::string error;
    if (!agent::parseArguments(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "verdigo-agent: %s\n%s", error.c_str(), agent::usageText());
        return 2;
    }
    if (options.help) {
        std::fputs(agent::usageText(), stdout);
        return 0;
    }
    // Whatever umask it was started with, the phone's files are the user's alone.
    ::umask(077);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    auto image = agent::PhoneImage::open(options.image, error);
    if (!image) {
        std::fprintf(stderr, "verdigo-agent: %s\n", error.c_str());
        return 1;
    }
    if (options.sample) {
        // An image that already holds a phone is served as it is, never replaced.
        const auto handles = image->contactHandles();
        if (handles && handles->empty() && image->accounts().empty()) {
            if (!agent::makeSamplePhone(*image, *options.sample, error)) {
                std::fprintf(stderr, "verdigo-agent: %s\n", error.c_str());
                return 1;
            }
        } else {
            std::fprintf(stderr, "verdigo-agent: the image already holds a phone; --sample left it as it is\n");
        }
    }
    // Said in words for whoever started it (scripts/run tells the user).
    if (const auto handles = image->contactHandles())
        std::fprintf(stderr, "verdigo-agent: the phone holds %zu contacts\n", handles->size());
    agent::AgentServer server(options, std::move(image));
    if (!server.start(error)) {
        std::fprintf(stderr, "verdigo-agent: %s\n", error.c_str());
        return 1;
    }
    // Tests read these lines to learn the ports picked for them.
    std::printf("PORT %d\n", server.port());
    if (server.discoveryPort() >= 0)
        std::printf("DISCOVERY %d\n", server.discoveryPort());
    std::fflush(stdout);
    server.run(g_stop);
    return 0;
}
