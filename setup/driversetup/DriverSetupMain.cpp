// verdigo-driver-setup: the distribution's driver setup program. The phone
// needs no driver here: "installing" gives the user at the seat access to the
// phone's USB device and to the 067B:2303 cable through one udev rules file,
// written through pkexec when the rules folder is not ours to write.
//   -l                          the handset keys of Driver.ini, one a line
//   -t VENDOR MODEL KIND NUMBER state: 0 none, 1 these rules, 2 other rules
//   -w VENDOR MODEL KIND NUMBER a warning before installing, or nothing
//   -s VENDOR MODEL KIND NUMBER install; answers "Exit" and "Reboot"
//   -g VXBTID | MSBTID          Bluetooth stack ids (BlueZ is the other stack)
// Driver.ini beside the program (as started): [Handsets] "<handset key>=<vendor id>:<product id>".
#include "compat/win/AtomicFile.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "setup/cdinstall/IniFile.h"
#include "setup/cdinstall/InstallTasks.h"

#include <cstdio>
#include <span>
#include <unistd.h>

namespace fs = std::filesystem;
using setup::StringList;

namespace {

constexpr const char* kRulesName = "70-verdigo.rules";
constexpr const char* kCable = "067b:2303";
constexpr int kBlueZStackId = 9;
// pkexec's status when the user dismissed the authentication dialog.
constexpr int kPkexecDismissed = 126;

bool hexId(const std::string& text)
{
    return text.size() == 4 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// "vvvv:pppp" when the text is one, else empty.
std::string usbId(const std::string& text)
{
    const std::string id = setup::TrimWhite(text);
    const auto colon = id.find(':');
    if (colon == std::string::npos || !hexId(id.substr(0, colon)) || !hexId(id.substr(colon + 1)))
        return {};
    std::string lower = id;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string modelPart(std::string key, const std::string& vendor)
{
    for (std::size_t at = key.find(vendor); !vendor.empty() && at != std::string::npos; at = key.find(vendor, at))
        key.erase(at, vendor.size());
    return setup::TrimWhite(key);
}

std::string rulesFor(const std::string& id)
{
    std::string text = "# Verdigo: the phone and its cable for the user at the seat.\n";
    for (const std::string& device : {id, std::string(kCable)}) {
        if (device.empty())
            continue;
        const std::string vendor = device.substr(0, 4);
        const std::string product = device.substr(5);
        text += "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"" + vendor + "\", ATTR{idProduct}==\"" + product
            + "\", TAG+=\"uaccess\"\n";
        text += "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"" + vendor + "\", ATTRS{idProduct}==\"" + product
            + "\", TAG+=\"uaccess\"\n";
    }
    return text;
}

std::string readFile(const fs::path& file)
{
    std::string text;
    if (FILE* in = std::fopen(file.c_str(), "rb")) {
        char piece[4096];
        for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, in)) > 0;)
            text.append(piece, got);
        std::fclose(in);
    }
    return text;
}

bool writableHere(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    return ::access(folder.c_str(), W_OK) == 0;
}

// 0 written, 1 the user declined, 2 failed.
int writeRules(const std::string& text)
{
    const fs::path folder = compat::udevRulesFolder();
    const fs::path target = folder / kRulesName;
    if (writableHere(folder)) {
        compat::AtomicFile out;
        const bool ok = out.open(target)
            && out.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) && out.commit();
        return ok ? 0 : 2;
    }
    auto made = compat::makeTempFile(compat::tempFolder(), "vxr");
    if (!made)
        return 2;
    const bool written = compat::writeAll(made.fd.get(), text.data(), text.size());
    made.fd.reset();
    int result = 2;
    if (written) {
        const int code = setup::RunAndWait(
            {"/usr/bin/pkexec", "/usr/bin/install", "-m", "0644", made.path.string(), target.string()}, INFINITE);
        result = code == 0 ? 0 : code == kPkexecDismissed ? 1 : 2;
        if (result == 0)
            setup::RunAndWait({"/usr/bin/pkexec", "/usr/bin/udevadm", "control", "--reload"}, INFINITE);
    }
    ::unlink(made.path.c_str());
    return result;
}

bool blueZPresent()
{
    std::error_code error;
    const fs::path adapters = compat::bluetoothAdaptersFolder();
    return fs::exists(adapters, error) && !fs::is_empty(adapters, error);
}

} // namespace

int main(int argc, char** argv)
{
    const StringList arguments(argv + 1, argv + argc);
    if (arguments.empty())
        return 2;
    // Beside the program as it was started: a distribution may link to it.
    const std::string started = argv[0];
    const std::string folder
        = started.find('/') != std::string::npos ? setup::FolderOf(started) : compat::programFolder().string();
    const setup::IniFile ini(folder + "/Driver.ini");
    const std::string& request = arguments[0];
    if (request == "-l") {
        for (const auto& line : ini.GetSection("Handsets")) {
            if (line.hasValue && !usbId(line.value).empty())
                std::printf("%s\r\n", line.name.c_str());
        }
        return 0;
    }
    if (request == "-g") {
        const bool other = arguments.size() > 1 && arguments[1] == "MSBTID";
        std::printf("%d\r\n", other && blueZPresent() ? kBlueZStackId : 0);
        return 0;
    }
    if (arguments.size() != 5)
        return 2;
    if (arguments[1] == "Test" && arguments[2] == "Test" && arguments[3] == "BT") {
        // The Bluetooth test: state 1 when BlueZ serves an adapter.
        std::printf("%d\r\n", blueZPresent() ? 1 : 0);
        return 0;
    }
    // The installer names a handset by its vendor as its catalogue spells it
    // and its key without the vendor's name; it takes the keys listed here
    // without regard to case, so a key here may spell the vendor otherwise.
    const std::string& vendor = arguments[1];
    std::string id;
    for (const auto& line : ini.GetSection("Handsets")) {
        const std::string& key = line.name;
        if (!line.hasValue || key.size() <= vendor.size() || key[vendor.size()] != ' '
            || !setup::EqualNoCase(key.substr(0, vendor.size()), vendor))
            continue;
        if (setup::EqualNoCase(modelPart(vendor + key.substr(vendor.size()), vendor), arguments[2])) {
            id = usbId(line.value);
            break;
        }
    }
    const std::string rules = rulesFor(id);
    const fs::path installed = compat::udevRulesFolder() / kRulesName;
    if (request == "-t") {
        // A handset without its id has nothing installed of its own.
        const std::string present = id.empty() ? std::string() : readFile(installed);
        std::printf("%d\r\n", present.empty() ? 0 : present == rules ? 1 : 2);
        return 0;
    }
    if (request == "-w") {
        if (!writableHere(compat::udevRulesFolder()) && ::access("/usr/bin/pkexec", X_OK) != 0)
            std::printf("Giving the phone's device to the user needs pkexec (the policykit-1 package).\r\n");
        return 0;
    }
    if (request == "-s") {
        setup::CRegistryKey answers(setup::kMachineRoot, setup::kDriverSetupKey);
        // Rules without the phone give it nothing and would replace another
        // phone's: a handset without its id fails, and the rules stay.
        answers.WriteDword("", "Exit", id.empty() ? 2 : DWORD(writeRules(rules)));
        // The uaccess tag needs no group change: no new login.
        answers.WriteDword("", "Reboot", 0);
        return 0;
    }
    return 2;
}
