/*
 * Tests the effective uid, so a set-uid root program counts too.
 */
#include "compat/win/RootUser.h"

#include <unistd.h>

namespace compat {

bool runsAsRoot()
{
    return ::geteuid() == 0;
}

} // namespace compat
