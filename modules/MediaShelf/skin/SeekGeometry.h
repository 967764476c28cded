// The layout both players' seek sliders share: a channel 3 pixels in from
// the client's sides whose right end stops half a thumb short, the thumb
// placed along it by the position, and which presses land in it. Pure
// arithmetic over the client size, the thumb size, the range and the
// position; each slider keeps its own drawing and mouse handling.
#pragma once

#include "mediashelf_export.h"

#include <QPoint>
#include <QRect>
#include <QSize>

namespace mediashelf {

struct MEDIASHELF_EXPORT SeekGeometry
{
    // An inverted range (maximum below minimum) draws nothing and takes no
    // press; its channel is still laid out and its thumb sits at the left.
    static SeekGeometry compute(QSize client, QSize thumbSize, int minimum, int maximum, int position);

    // Past the channel's left end and short of half a thumb beyond its
    // right end, both ends excluded.
    bool takesPress(int x) const;
    bool onThumb(QPoint at) const { return valid && thumb.contains(at); }
    // The position under x, counted from the channel's left end and kept
    // within the range.
    int valueAt(int x) const;
    // A drag past either end of the channel stays at that end.
    int dragValueAt(int x) const;
    // Where the channel's cursor shows: from one pixel into the channel to
    // half a thumb beyond its right end.
    bool overChannel(QPoint at) const;
    // One past the channel's right column.
    int channelEnd() const { return channel.x() + channel.width(); }

    bool valid = false;
    QRect channel;
    QRect thumb;
    double pixelsPerUnit = 0;
    double unitsPerPixel = 0;
    int minimum = 0;
    int maximum = 0;
};

} // namespace mediashelf
