// The attach step of the host's frame library: registers the host's own
// strings and menus with the resource chain.
#include "compat/mfc/LibraryAttach.h"

VX_ATTACH_LIBRARY(KeystoneFrame)
