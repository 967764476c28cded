// Veyor, the phone engine: hands its command line to the process frame. An
// empty line and "/INIT_CAP" end at once (the latter after publishing the
// default capability); the start string runs the engine.
#include "engine/EngineProcess.h"

#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    int code = 0;
    {
        engine::EngineProcess process;
        code = process.Run(arguments);
        // A worker that would not stop still uses the process's objects.
        if (process.stuck())
            std::_Exit(code);
    }
    return code;
}
