// The module's exported data: four content provider records (name,
// address, user id, allowed and answered), made empty with both flags clear
// when the library loads and gone when it unloads. The module itself
// neither fills nor reads them; they are there for whoever looks them up by
// name.
#pragma once

#include "wareshelf_export.h"

#include "modules/MediaShelf/online/OnlineContent.h"

using CONTENT_PROVIDER = mediashelf::ContentProvider;

inline constexpr int kAppDataProviders = 4;

extern "C" WARESHELF_EXPORT CONTENT_PROVIDER g_cpAppData[kAppDataProviders];
