// Veyor, the phone engine: reads its command line. An empty line and
// "/INIT_CAP" end at once (the latter after publishing the default
// capability); the start string runs the engine.
#include "engine/C_AndroidME.h"
#include "engine/SharedRecords.h"

#include <string>

int main(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    if (line.empty())
        return 0;
    if (line == "/INIT_CAP") {
        engine::C_AndroidME phone;
        if (const ME_CAPABILITY* cap = phone.GetCapability(false))
            g_cap = *cap;
        return 0;
    }
    // The start string: the process frame, the command-block server and the
    // connection thread take over from here.
    return 0;
}
