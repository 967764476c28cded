// The attach step of libMediaShelf.so: registers the transfer dialog's
// template and texts with the resource chain.
#include "compat/mfc/LibraryAttach.h"

VX_ATTACH_LIBRARY(MediaShelf)
