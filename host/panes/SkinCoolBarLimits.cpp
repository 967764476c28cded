/*
 * Bounds a dragged bar size by the frame and a minimum, and holds two line colours in unguarded
 * process-wide variables.
 */
#include "host/panes/SkinCoolBarLimits.h"

#include <algorithm>

namespace keystone {

namespace {

QColor g_topLine(0xB8, 0xB8, 0xB8);
bool g_topLineTaken = false;
QColor g_bottomLine(0xDA, 0xDA, 0xDA);

} // namespace

int ClampDockedSize(int frameExtent, int minOther, int minSize, int size)
{
    const int fitted = std::min(frameExtent - minOther, size);
    // The minimum wins over the frame: extent 300, minOther 250, minSize 80 and size 200 give
    // fitted 50, so 80 is returned.
    return fitted >= minSize ? fitted : minSize;
}

QColor CoolBarTopLineColour()
{
    return g_topLine;
}

void TakeCoolBarTopLineColour(const QImage& title)
{
    if (g_topLineTaken || title.isNull())
        return;
    g_topLine = title.pixelColor(0, 0);
    g_topLineTaken = true;
}

QColor CoolBarBottomLineColour()
{
    return g_bottomLine;
}

void SetCoolBarBottomLineColour(const QColor& colour)
{
    g_bottomLine = colour;
}

} // namespace keystone
