// A second process for the registry tests.
//   write <writer> <count>      writes count values of the shared stress key
//   set <name> <text>           writes one REG_SZ value of the stress key
// Exits 0 when every write succeeded.
#include "compat/win/Registry.h"
#include "compat/win/tests/RegistryPeerData.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    using namespace verdigo::test;
    if (argc < 4)
        return 2;
    HKEY key = nullptr;
    LONG rc = compat::RegCreateKeyEx(
        HKEY_CURRENT_USER, kStressKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) {
        std::fprintf(stderr, "peer: create failed: %d\n", int(rc));
        return 1;
    }
    std::string command = argv[1];
    int failures = 0;
    if (command == "write") {
        int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i) {
            PeerValue value = peerValue(argv[2], i);
            rc = compat::RegSetValueEx(
                key, value.name.c_str(), 0, value.type, value.data.data(), DWORD(value.data.size()));
            if (rc != ERROR_SUCCESS) {
                std::fprintf(stderr, "peer %s: value %d failed: %d\n", argv[2], i, int(rc));
                ++failures;
            }
        }
    } else if (command == "set") {
        std::string name = argv[2], text = argv[3];
        std::u16string name16(name.begin(), name.end()), text16(text.begin(), text.end());
        rc = compat::RegSetValueEx(key, name16.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text16.c_str()),
            DWORD((text16.size() + 1) * 2));
        failures = rc != ERROR_SUCCESS;
    } else {
        failures = 1;
    }
    compat::RegCloseKey(key);
    return failures ? 1 : 0;
}
