// A second process for the library-configuration tests.
//   language-is <text>    exits 0 when the shared UI language is text
//   set <language> <charset>   sets both shared values
#include "sdk/VXLibConfig.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string command = argv[1];
    const std::string arg = argv[2];
    const std::u16string text(arg.begin(), arg.end());
    if (command == "language-is")
        return std::u16string(VXLibConfig::GetUILanguage()) == text ? 0 : 1;
    if (command == "set" && argc >= 4) {
        VXLibConfig::SetLanguage(text.c_str());
        VXLibConfig::SetCharset(std::atoi(argv[3]));
        return 0;
    }
    return 2;
}
