// The busy icon tree with a small progress bar right of the "Loading..."
// item: a black frame 56 pixels wide and a blue bar filled from the load's
// progress. GUI thread.
#pragma once

#include "modules/Dossola/pc/BusyBar.h"
#include "modules/Dossola/pc/CBusyIconTreeCtrl.h"

namespace dossola {

class DOSSOLA_EXPORT CBusyBarTreeCtrl : public CBusyIconTreeCtrl
{
public:
    const BusyRect& FrameRect() const { return m_place.frame; }
    const BusyRect& BarRect() const { return m_place.bar; }

protected:
    void OnBusyStart(HTREEITEM placeholder) override;
    void OnBusyStep(bool tick, int total, int done) override;
    void PaintBusy(QPainter& painter) override;

    BusyBarPlace m_place;
};

} // namespace dossola
