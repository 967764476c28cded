// Where the panel's settings live in the registry store: <root>\GUI and
// <root>\GUI\<model>. Read after the root and the model are known.
#pragma once

#include "dashletcore_export.h"

#include "sdk/CxString.h"

namespace panel {

DASHLETCORE_EXPORT CxString GuiSettingsKey();
DASHLETCORE_EXPORT CxString ModelSettingsKey();

// The UI language kept in <root>\GUI "Language" (the panel's choice, or the
// installer's) becomes the one every program of the suite reads; an unset or
// empty value leaves it as it is. Before any language library is loaded.
DASHLETCORE_EXPORT void TakeStoredUiLanguage();

} // namespace panel
