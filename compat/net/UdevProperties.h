// The properties of a libudev device as the compat/net sources hand them
// on; shared by the event monitor and the device tree.
#pragma once

#include "compat/net/DeviceWatch.h"

struct udev_device;

namespace compat::net {

DeviceProperties UdevProperties(udev_device* device);

} // namespace compat::net
