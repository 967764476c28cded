/*
 * Adjusts the limits of one exchange: SetTimeouts changes selected values, while SetRetries
 * overwrites both time-outs and the retry count.
 */
#include "engine/CAdTransaction.h"

namespace engine {

void CAdTransaction::SetTimeouts(int total, int idle, int retryCount)
{
    if (total != -1)
        totalTimeoutMs = total;
    if (idle != -1)
        idleTimeoutMs = idle;
    if (retryCount != -1)
        retries = retryCount;
}

void CAdTransaction::SetRetries(int n)
{
    totalTimeoutMs = 0;
    idleTimeoutMs = 0;
    retries = n;
}

} // namespace engine
