/*
 * Turns a slider's size, range and position into pixels and a mouse x back into a position.
 * compute fills the rectangles and both scale factors; the other methods only read them, so a new
 * size, range or position needs a new compute.
 */
#include "modules/MediaShelf/skin/SeekGeometry.h"

#include <algorithm>

namespace mediashelf {

SeekGeometry SeekGeometry::compute(QSize client, QSize thumbSize, int minimum, int maximum, int position)
{
    SeekGeometry geometry;
    geometry.minimum = minimum;
    geometry.maximum = maximum;
    // A client 200 wide with a thumb 20 wide gives right = 187 and a channel of 184 pixels,
    // columns 3 to 186.
    const int right = client.width() - 3 - thumbSize.width() / 2;
    geometry.channel = QRect(3, 0, right - 3, client.height());
    geometry.thumb = QRect(QPoint(0, 2), thumbSize);
    const int range = maximum - minimum;
    if (range < 0)
        return geometry;
    geometry.valid = true;
    const int width = geometry.channel.width();
    // A range of a single value counts as 1, which avoids dividing by zero.
    geometry.pixelsPerUnit = static_cast<double>(width) / (range == 0 ? 1 : range);
    // A client too narrow for a channel has no pixels to map to the range.
    geometry.unitsPerPixel = width > 0 ? static_cast<double>(range) / width : 0;
    geometry.thumb.moveLeft(static_cast<int>((position - minimum) * geometry.pixelsPerUnit));
    return geometry;
}

bool SeekGeometry::takesPress(int x) const
{
    return valid && x > channel.x() && x < channelEnd() + thumb.width() / 2;
}

int SeekGeometry::valueAt(int x) const
{
    if (!valid)
        return minimum;
    // The press zone reaches half a thumb past the channel, beyond the range.
    const int value = minimum + static_cast<int>((x - channel.x()) * unitsPerPixel);
    return std::clamp(value, minimum, maximum);
}

int SeekGeometry::dragValueAt(int x) const
{
    // The max keeps the upper bound from falling below the lower one in a very narrow client, as
    // std::clamp requires.
    return valueAt(std::clamp(x, channel.x(), std::max(channel.x(), channelEnd())));
}

bool SeekGeometry::overChannel(QPoint at) const
{
    return at.x() > channel.x() && at.x() < channelEnd() + thumb.width() / 2 && at.y() >= channel.top()
        && at.y() <= channel.bottom();
}

} // namespace mediashelf
