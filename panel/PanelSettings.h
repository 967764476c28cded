// Where the panel's settings live in the registry store: <root>\GUI and
// <root>\GUI\<model>. Read after the root and the model are known.
#pragma once

#include "sdk/CxString.h"

namespace panel {

CxString GuiSettingsKey();
CxString ModelSettingsKey();

} // namespace panel
