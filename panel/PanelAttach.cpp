// The attach step of the panel's library: registers the panel's strings,
// menus and dialogs with the resource chain.
#include "compat/mfc/LibraryAttach.h"

VX_ATTACH_LIBRARY(DashletCore)
