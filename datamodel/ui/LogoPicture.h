// A picture turned into a phone logo: stretched to the logo size, grey, and
// reduced to one bit per pixel with entry 0 black and entry 1 white.
#pragma once

#include "sundrixui_export.h"

#include "datamodel/ui/LogoSizeRules.h"

class CPixmill;

namespace sundrix::ui {

// A new picture (the caller deletes it), or null for an invalid source.
SUNDRIXUI_EXPORT CPixmill* makeLogoPicture(const CPixmill& source, LogoSize size);

} // namespace sundrix::ui
