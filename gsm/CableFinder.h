// Finds the serial port of the maker's USB data cable (a PL2303 adapter,
// 067B:2303, whose manufacturer text begins with the maker's name) by asking
// udev; no device is opened.
#pragma once

#include "briefpost_export.h"

namespace Briefpost {

// Writes the cable's tty device node ("/dev/ttyUSB0") into buffer (size
// bytes); false, with an empty text, when no cable is there.
BRIEFPOST_EXPORT bool FindUsbCablePort(char* buffer, int size);

} // namespace Briefpost
