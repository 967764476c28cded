// The library's attach step: registers the dialogs' resources.
#include "compat/mfc/LibraryAttach.h"

VX_ATTACH_LIBRARY(Datemesh)
