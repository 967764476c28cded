// A shell folder tree that turns an animated icon left of its "Loading..."
// item, one frame further at every tick of the busy interval. GUI thread.
#pragma once

#include "modules/Dossola/pc/CShellTreeCtrl.h"

namespace dossola {

class DOSSOLA_EXPORT CBusyIconTreeCtrl : public CShellTreeCtrl
{
public:
    static constexpr int kFrames = 10;

    // Without an icon nothing turns, but a subclass's bar still fills.
    void SetBusyIcon(bool shown) { m_bIcon = shown; }
    int Frame() const { return m_nFrame; }
    const QRect& IconRect() const { return m_rcIcon; }
    bool Busy() const { return m_bBusy; }

protected:
    void OnBusyStart(HTREEITEM placeholder) override;
    void OnBusyStep(bool tick, int total, int done) override;
    void OnBusyStop() override;
    void PaintBusy(QPainter& painter) override;

    bool m_bBusy = false;
    QRect m_rcIcon;
    int m_nFrame = 0;
    bool m_bIcon = true;
    QColor m_background; // the tree's ground, under the icon
};

} // namespace dossola
