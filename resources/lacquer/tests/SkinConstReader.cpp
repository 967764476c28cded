// Reads Lacquer's constants from the skin library named on the command line
// as the host does at start: a missing skin or constant ends the program with
// exit code 1.
#include "compat/commonry/ResourceLoader.h"
#include "compat/win/TextCodec.h"
#include "resources/lacquer/tests/LacquerConstants.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    HINSTANCE skin = _LoadSkinResource(compat::utf8ToUtf16(argv[1]).c_str(), 10041, 10042);
    if (!skin)
        return 1;
    for (const auto& constant : skintest::kLacquerConstants) {
        std::int32_t value = 0;
        if (!ReadSkinConst(skin, constant.name, value))
            return 1;
        if (value != constant.value) {
            std::fprintf(stderr, "%s is %d, not %d\n", constant.name, value, constant.value);
            return 3;
        }
    }
    return 0;
}
