/*
 * Fills one card with resource strings 15001 and 15002 as heading and text, without buttons or a
 * note.
 */
#include "modules/substitutes/Cloudlet/CloudletView.h"

#include "compat/mfc/ResourceChain.h"

namespace {

QString text(unsigned id)
{
    return compat::ui::toQString(compat::ResourceChain::process().loadString(id));
}

} // namespace

CloudletView::CloudletView()
    : SubstituteView(text(15001), text(15002), {}, {})
{ }
