// The album module reaches the shared name checks under its own namespace.
#pragma once

#include "modules/MediaShelf/store/SafeNames.h"

namespace pictora {

using mediashelf::ChildPath;
using mediashelf::FromPath;
using mediashelf::IsSingleComponent;
using mediashelf::ToPath;

} // namespace pictora
