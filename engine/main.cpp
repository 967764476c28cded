// Veyor, the phone engine: hands its command line to the process frame. An
// empty line and "/INIT_CAP" end at once (the latter after publishing the
// default capability); the start string runs the engine.
#include "compat/win/Paths.h"
#include "compat/win/StopSignals.h"
#include "engine/EngineLog.h"
#include "engine/EngineProcess.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Before any thread: SIGINT and SIGTERM are read by the process frame's
    // watcher and stop the engine in order.
    compat::blockStopSignals();
    compat::usePrivateFileModes();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The launcher panel starts the engine; a start string never begins with '-'.
    if (!arguments.empty() && arguments[0].rfind('-', 0) == 0) {
        const bool help = arguments[0] == "--help" || arguments[0] == "-h";
        if (!help)
            std::fprintf(stderr, "Veyor: unknown option %s\n", arguments[0].c_str());
        std::fputs("usage: Veyor [/INIT_CAP | START-STRING]\n"
                   "The phone engine; the launcher panel starts it (scripts/run-engine-demo shows how).\n"
                   "  (nothing)      read the settings, write them back and end\n"
                   "  /INIT_CAP      publish the default phone capability into the shared state and end\n"
                   "  START-STRING   run: serve the command-block queues the string names, talk to the\n"
                   "                 phone's agent, until the shutdown flag, SIGINT or SIGTERM\n"
                   "  -h, --help     this text\n"
                   "VERDIGO_ROOT relocates the settings, folders and object names under one folder.\n",
            help ? stdout : stderr);
        return help ? 0 : 2;
    }
    int code = 0;
    // Before the process frame: its construction is logged.
    engine::OpenEngineLog();
    {
        engine::EngineProcess process;
        code = process.Run(arguments);
        // A worker that would not stop still uses the process's objects.
        if (process.stuck())
            std::_Exit(code);
    }
    engine::CloseEngineLog();
    return code;
}
