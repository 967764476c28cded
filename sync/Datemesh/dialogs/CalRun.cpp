/*
 * Passes a run's progress to its notify window, and looks up texts in the "Datemesh" resource set
 * before trying the whole process chain.
 */
#include "sync/Datemesh/dialogs/CalRun.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/mfc/ResourceSet.h"

namespace datemesh {

void CalRun::Post(unsigned stage, unsigned percent, HWND from) const
{
    PostProgress(notify, int(stage), int(percent), from);
}

std::u16string LoadText(unsigned id)
{
    const compat::ResourceChain& chain = compat::ResourceChain::process();
    if (const compat::ResourceSet* own = chain.find("Datemesh"))
        if (const std::u16string* text = own->findString(id))
            return *text;
    return chain.loadString(id);
}

} // namespace datemesh
