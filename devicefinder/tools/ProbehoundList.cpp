// probehound-list VID PID: lists what the device finder finds for a vendor
// and product id ("0000" for any), each device with its tree of child nodes
// and serial ports, through the library's exports as a host would.
#include "devicefinder/Probehound.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A multi-string as "a; b".
std::string joined(const char* list)
{
    std::string text;
    // Each entry ends in a NUL and an empty entry ends the list, so the step is the length plus
    // one: "a\0b\0\0" gives "a; b". A null or empty list gives an empty text.
    for (const char* p = list; p && *p; p += std::strlen(p) + 1) {
        if (!text.empty())
            text += "; ";
        text += p;
    }
    return text;
}

void field(const std::string& pad, const char* label, const std::string& value)
{
    std::printf("%s  %s: %s\n", pad.c_str(), label, value.empty() ? "-" : value.c_str());
}

// Prints the node, then calls itself for each child, so the tree comes out depth first with two
// more spaces per level.
void printNode(CDevInfo* node, const char* kind, int indent)
{
    const std::string pad(std::size_t(indent) * 2, ' ');
    std::printf("%s%s %s\n", pad.c_str(), kind, node->GetDeviceID());
    field(pad, "hardware ids", joined(node->GetHardwareIDs()));
    field(pad, "description", node->GetDescription());
    field(pad, "manufacturer", node->GetManufacturer());
    field(pad, "driver", node->GetDriverKey());
    field(pad, "ports", joined(node->GetPortName(kGuidDevinterfaceComport)));
    const char* port = node->FindPortByLowerDeviceId(nullptr);
    // The port may be null, which must not reach the std::string parameter; as an empty text it
    // prints as "-".
    field(pad, "first port", port ? port : "");
    std::printf("%s  children: %d\n", pad.c_str(), node->GetChildCount());
    // GetNext keeps its position between calls, so the walk is rewound first. It ends at the first
    // null.
    node->MoveFirst();
    while (CDevInfo* child = node->GetNext())
        printNode(child, "node", indent + 1);
}

} // namespace

int main(int argc, char** argv)
{
    // Help has to be tested before the argument count, because a lone --help would otherwise be
    // refused as a missing product id.
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf("usage: probehound-list VID PID\n"
                    "Lists the USB devices whose hardware ids carry the vendor and product id\n"
                    "(four hex digits each, \"0000\" for any), with their child nodes and ports.\n");
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "probehound-list: expected a vendor and a product id (see --help)\n");
        // Exit status 2 means a wrong call; 1 means the search itself could not be done.
        return 2;
    }
    CProbehound* finder = CreateCProbehoundInstance();
    if (!finder) {
        std::fprintf(stderr, "probehound-list: out of memory\n");
        return 1;
    }
    // Both ids have to be set before Find, which takes no arguments.
    finder->SetVID(argv[1]);
    finder->SetPID(argv[2]);
    if (!finder->Find()) {
        std::fprintf(stderr, "probehound-list: the USB devices cannot be listed (no udev)\n");
        ReleaseCProbehound(finder);
        return 1;
    }
    std::printf("vendor %s, product %s: %d found\n", finder->GetVID(), finder->GetPID(), finder->GetDeviceCount());
    finder->MoveFirst();
    while (CDevInfo* device = finder->GetNext())
        printNode(device, "device", 0);
    // The nodes come from the finder, so it is released only after the last one is printed. The
    // failure path above releases it too.
    ReleaseCProbehound(finder);
    return 0;
}
