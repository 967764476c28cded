/*
 * Supplies the PC row as an empty, centred label that paints its own background; the context is
 * not used.
 */
#include "modules/Dossola/view/PcPaneSlot.h"

#include "compat/ui/CFrameWnd.h"

#include <QLabel>

namespace dossola {

QWidget* createPcPane(CCreateContext*)
{
    auto* pane = new QLabel;
    pane->setObjectName(QStringLiteral("pcPanePlaceholder"));
    pane->setAutoFillBackground(true);
    pane->setAlignment(Qt::AlignCenter);
    return pane;
}

} // namespace dossola
