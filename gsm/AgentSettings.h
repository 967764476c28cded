// Settings the agent holds for the whole process and the coding reads: the
// locale-free switch (texts decoded as UTF-16) and the preferred coding of
// new messages (-1 automatic).
#pragma once

#include "briefpost_export.h"

namespace Briefpost {

BRIEFPOST_EXPORT bool IsLocaleFree();
BRIEFPOST_EXPORT void SetLocaleFree(bool on);
BRIEFPOST_EXPORT int GetPreferredCodec();
BRIEFPOST_EXPORT void SetPreferredCodec(int codec);

} // namespace Briefpost
