// Where the panel's settings live in the registry store: <root>\GUI and
// <root>\GUI\<model>. Read after the root and the model are known.
#pragma once

#include "dashletcore_export.h"

#include "sdk/CxString.h"

namespace panel {

DASHLETCORE_EXPORT CxString GuiSettingsKey();
DASHLETCORE_EXPORT CxString ModelSettingsKey();

} // namespace panel
