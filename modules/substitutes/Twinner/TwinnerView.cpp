#include "modules/substitutes/Twinner/TwinnerView.h"

#include "compat/mfc/ResourceChain.h"

namespace {

QString text(unsigned id)
{
    return compat::ui::toQString(compat::ResourceChain::process().loadString(id));
}

} // namespace

TwinnerView::TwinnerView()
    : SubstituteView(text(15101), text(15102), {text(15103), text(15104)}, text(15105))
{ }
