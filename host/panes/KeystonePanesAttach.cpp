// The attach step of libKeystonePanes.so: registers the host's dialogs and
// texts of its panes with the resource chain.
#include "compat/mfc/LibraryAttach.h"

VX_ATTACH_LIBRARY(KeystonePanes)
