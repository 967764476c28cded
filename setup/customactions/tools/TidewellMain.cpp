// tidewell: the custom actions from a package's maintainer scripts.
//   tidewell ACTION [--property NAME=VALUE]... [--target NAME=FOLDER]... [--properties FILE]
//   tidewell command-line SETUP_PATH
// Properties the action sets are printed as NAME=VALUE; the exit code is
// the action's result (2 for a wrong command line).
#include "compat/win/TextCodec.h"
#include "sdk/ProfileFile.h"
#include "setup/customactions/MapSession.h"
#include "setup/customactions/Tidewell.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUsage
    = "usage: tidewell check-running|set-language|tune-language|uninstall [--property NAME=VALUE]...\n"
      "                [--target NAME=FOLDER]... [--properties FILE]\n"
      "       tidewell command-line SETUP_PATH\n"
      "Runs one custom action of the suite's package. --properties names the package's\n"
      "properties file (its [Property] section is the Property table).\n";

// The properties and targets of the command line; the Property table from
// the properties file.
class CommandLineSession : public tidewell::MapSession
{
public:
    // Empty means no file was given, and the table then answers with empty values.
    std::string propertiesFile;

    // Stores the value and prints it at once, so a script sees it even if the action fails later.
    // It answers true whatever the base class says.
    bool SetProperty(std::string_view name, std::string_view value) override
    {
        MapSession::SetProperty(name, value);
        // A string_view need not end in a null, so the lengths are passed as precisions.
        std::printf("%.*s=%.*s\n", int(name.size()), name.data(), int(value.size()), value.data());
        return true;
    }
    // Opens and closes the file on each call. A file that cannot be opened gives the same empty
    // text as a missing property, so for the caller there is simply nothing to do.
    std::string PropertyTableValue(std::string_view property) override
    {
        if (propertiesFile.empty())
            return {};
        const std::u16string file = compat::utf8ToUtf16(propertiesFile);
        const DWORD handle = RD_BEGIN(file.c_str(), false);
        if (!handle)
            return {};
        const std::u16string name = compat::utf8ToUtf16(property);
        // The value has to be read before RD_END gives the handle back.
        const CxString value = RD_STRING(u"Property", name.c_str(), u"", handle, true);
        RD_END(handle);
        return compat::utf16ToUtf8(std::u16string_view(value, std::size_t(value.GetLength())));
    }
};

// Splits at the first equals sign: "A=b=c" gives "A" and "b=c", and "A=" gives an empty value. An
// empty name is refused, and name and value are then left unchanged.
bool splitPair(const char* text, std::string& name, std::string& value)
{
    const char* equals = std::strchr(text, '=');
    if (!equals || equals == text)
        return false;
    name.assign(text, equals);
    value = equals + 1;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string_view action = argv[1];
    if (action == "-h" || action == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Handled before the options are parsed, because its argument is a path and it needs no
    // session.
    if (action == "command-line") {
        if (argc != 3) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        char buffer[1024];
        if (!SetupGetCommandLine(argv[2], buffer, int(sizeof buffer)))
            return 1;
        std::printf("%s\n", buffer);
        return 0;
    }
    CommandLineSession session;
    // Options come in pairs. One without its value fails the range test in every branch and ends
    // in the error below, as does a pair that cannot be split. When a name is repeated, the last
    // value wins.
    for (int i = 2; i < argc; i += 2) {
        const std::string_view option = argv[i];
        std::string name;
        std::string value;
        if (i + 1 < argc && option == "--property" && splitPair(argv[i + 1], name, value)) {
            session.properties[name] = value;
        } else if (i + 1 < argc && option == "--target" && splitPair(argv[i + 1], name, value)) {
            session.targets[name] = value;
        } else if (i + 1 < argc && option == "--properties") {
            session.propertiesFile = argv[i + 1];
        } else {
            std::fprintf(stderr, "tidewell: wrong argument %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    // The action's name is checked only now, so a wrong option is reported before an unknown
    // action. On POSIX a parent sees just the low eight bits of the result: 1627 would arrive as
    // 91, still a failure.
    if (action == "check-running")
        return int(CheckProgramRunning(&session));
    if (action == "set-language")
        return int(SetRegLang(&session));
    if (action == "tune-language")
        return int(TuneLanguage(&session));
    if (action == "uninstall")
        return int(OnUninstall(&session));
    std::fprintf(stderr, "tidewell: unknown action %s\n%s", argv[1], kUsage);
    return 2;
}
