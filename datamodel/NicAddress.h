// The PC's network adapter addresses as texts "1-001122AABBCC" (an adapter
// with an IPv4 address) or "0-…" (without one). Any thread.
#pragma once

#include "sundrix_export.h"

#include "sdk/CxStringFwd.h"

// Adds one entry per adapter (at most 32) to list; returns the list's count
// afterwards, or -1 (list unchanged) when the adapters cannot be read.
SUNDRIX_EXPORT int GetNICMacAddress(CxStringList& list);
