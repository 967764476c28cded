// The records the engine shares with the other programs of the suite live in
// the shared-functions library; this header adds the engine's built-in
// default capability and its text helper.
#pragma once

#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The engine's built-in default capability.
ME_CAPABILITY MakeDefaultCapability();
// The tables of the built-in record: the file manager's and the file
// transfer's rules and one file type for any file; no media kinds (those
// come from the agent's description).
commonry::CapabilityTables MakeDefaultCapabilityTables();

// Copies at most capacity - 1 units and terminates.
void CopyText(char16_t* target, std::size_t capacity, std::u16string_view text);

// Before a contacts session opens: current memory -1, counts 0, cancel 0,
// direction sending, no file, no bytes.
void ResetProgressRecord();
