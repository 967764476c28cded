#include "sync/Datemesh/dialogs/CalRun.h"

namespace datemesh {

void CalRun::Post(unsigned stage, unsigned percent, HWND from) const
{
    PostProgress(notify, int(stage), int(percent), from);
}

} // namespace datemesh
