// The attach step of libTrellisU.so: joins the process's resource chain so
// the controls' own strings and pictures load by id.
#include "compat/mfc/LibraryAttach.h"

VX_ATTACH_LIBRARY_PLAIN(TrellisU, nullptr)
