// The attach step of libSundrixUi.so: registers the dialog templates and
// strings of the data model's windows with the resource chain.
#include "compat/mfc/LibraryAttach.h"

VX_ATTACH_LIBRARY(SundrixUi)
