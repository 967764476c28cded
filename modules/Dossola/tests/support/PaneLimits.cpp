/*
 * Publishes a zeroed capability record with just the size, name and path limits set, then clears
 * the cache-modified flag.
 */
#include "modules/Dossola/tests/support/PaneLimits.h"

#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"

namespace dossola::test {

void PublishPaneLimits()
{
    ME_CAPABILITY cap{};
    cap.nMaxFileSize = 1 << 20;
    cap.nMaxFileNameCLen = cap.nMaxFileNameWLen = 64;
    cap.nMaxPathLen = 255;
    commonry::publishCapability(cap, {});
    SetCacheModify(false);
}

} // namespace dossola::test
