// The facade over the PC contacts store of compat/pim (a folder of vCard
// files): the store of the run's target, its pictures handed over in the
// sync folder, its failures kept as text for the user. One thread at a time.
#pragma once

#include "sync/Bookmesh/engine/PcStore.h"

#include <filesystem>
#include <memory>

namespace bookmesh {

std::unique_ptr<PcStore> MakeVcardPcStore(int target, std::u16string_view folder, std::filesystem::path syncDir);

} // namespace bookmesh
