/*
 * Judges PIN and address in one stateless function.
 */
#include "host/panes/ConnectionRules.h"

namespace keystone {

bool IsConnectionOkAllowed(bool wifiOnly, bool pinEmpty, const AddressField& address)
{
    if (wifiOnly && pinEmpty)
        return false;
    // Passes before the range test, where a blank field's 0 would fail.
    if (address.blank)
        return true;
    return address.filledFields == 4 && address.address != 0 && address.address != 0xFFFFFFFFu;
}

} // namespace keystone
