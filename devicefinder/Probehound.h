// The device finder library's exports: plain C names that make and destroy
// its two objects (DeviceFinder.h). Creation gives null when memory runs
// out; release takes null.
#pragma once

#include "devicefinder/DeviceFinder.h"
#include "probehound_export.h"

extern "C" {
PROBEHOUND_EXPORT CDevInfo* CreateCDevInfoInstance();
PROBEHOUND_EXPORT CProbehound* CreateCProbehoundInstance();
// Destroys the node and all its descendants.
PROBEHOUND_EXPORT void ReleaseCDevInfo(CDevInfo* device);
// Destroys the finder and every device it found.
PROBEHOUND_EXPORT void ReleaseCProbehound(CProbehound* finder);
}
