#include "devicefinder/Finder.h"
#include "devicefinder/Probehound.h"

#include <new>

using devicefinder::DevInfo;
using devicefinder::Finder;

extern "C" {

CDevInfo* CreateCDevInfoInstance()
{
    return new (std::nothrow) DevInfo();
}

CProbehound* CreateCProbehoundInstance()
{
    try {
        return new Finder(&compat::net::OpenUdevDeviceTree);
    } catch (...) {
        return nullptr;
    }
}

void ReleaseCDevInfo(CDevInfo* device)
{
    auto* node = static_cast<DevInfo*>(device);
    // A node of a finder's or another node's tree is its owner's to destroy.
    if (node && !node->owned())
        delete node;
}

void ReleaseCProbehound(CProbehound* finder)
{
    delete static_cast<Finder*>(finder);
}
}
