// The installer's INI files come from a distribution folder anyone may have
// made: any bytes as Install.ini, Models.ini and Strings.ini must load into a
// configuration and a catalogue, and expand and match, without a fault.
#include "compat/win/Paths.h"
#include "setup/cdinstall/CInstallConfig.h"
#include "setup/cdinstall/InstallTexts.h"
#include "setup/cdinstall/SystemChecks.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path made = compat::tempFolder() / ("install-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"Install.ini", "Models.ini", "Strings.ini"}) {
        if (FILE* file = std::fopen((folder / name).c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
    setup::CInstallConfig config(folder.string(), {}, 0x0407);
    config.Load();
    for (setup::HANDSET_INFO& handset : config.handsets) {
        for (const setup::INTERFACE_INFO& info : handset.interfaces)
            config.DiscIndexOf(info);
    }
    if (size < 4096) {
        setup::ExpandText(bytes);
        setup::MatchOSList(bytes, true);
    }
    return 0;
}
