// A driver setup program for the task tests. Its first argument names a
// scenario file of "name=value" lines; the rest is the request. Each request
// is appended to the scenario's log as one line, arguments joined by '|'.
//   supported=A,B     answer of -l, one key a line, CR LF
//   state=N  bt=N     answer of -t (bt: the Bluetooth test request)
//   vxbtid=N msbtid=N answers of -g
//   warning=text      answer of -w
//   exit=N reboot=N   values written by -s (missing: not written)
//   code=N            exit code of every request
#include "setup/cdinstall/InstallTasks.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 64;
    std::map<std::string, std::string> scenario;
    std::ifstream in(argv[1]);
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            scenario[line.substr(0, equals)] = line.substr(equals + 1);
    }
    std::string request;
    for (int i = 2; i < argc; ++i)
        request += (i > 2 ? "|" : "") + std::string(argv[i]);
    std::ofstream(std::string(argv[1]) + ".log", std::ios::app) << request << '\n';
    const std::string verb = argv[2];
    auto value = [&](const char* name) { return scenario.count(name) ? scenario[name] : std::string(); };
    if (verb == "-l") {
        setup::StringList keys;
        setup::SplitCommaList(value("supported").c_str(), &keys, true);
        for (const std::string& key : keys)
            std::printf("%s\r\n", key.c_str());
    } else if (verb == "-t") {
        const bool bluetoothTest = argc > 4 && std::string(argv[3]) == "Test";
        std::printf("%s\r\n", value(bluetoothTest ? "bt" : "state").c_str());
    } else if (verb == "-g" && argc > 3) {
        std::printf("%s\r\n", value(std::string(argv[3]) == "VXBTID" ? "vxbtid" : "msbtid").c_str());
    } else if (verb == "-w") {
        std::printf("%s\r\n", value("warning").c_str());
    } else if (verb == "-s") {
        setup::CRegistryKey key(setup::kMachineRoot, setup::kDriverSetupKey);
        if (scenario.count("exit"))
            key.WriteDword("", "Exit", DWORD(setup::ToInt(value("exit"))));
        if (scenario.count("reboot"))
            key.WriteDword("", "Reboot", DWORD(setup::ToInt(value("reboot"))));
    }
    return value("code").empty() ? 0 : setup::ToInt(value("code"));
}
