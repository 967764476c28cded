// A skin picture cut into equal frames: left to right, or top to bottom when
// the picture is narrower than it is high. The owner prepares the picture
// (its see-through colour already keyed out), so each module keeps its own
// way of loading and of drawing the whole picture; frames are drawn from it
// as it is. Owns its picture; drawing on the GUI thread only.
#pragma once

#include "mediashelf_export.h"

#include <QImage>
#include <QPoint>
#include <QRect>

class QPainter;

namespace mediashelf {

// The players' see-through colour in their skin pictures.
constexpr QRgb kSkinKey = 0xFF00FF;

// What an opaque draw of a skin picture copies: the picture as it is when
// keepPlain is set, else with black where its see-through colour is.
MEDIASHELF_EXPORT QImage opaqueSkinCopy(const QImage& picture, bool keepPlain);

class MEDIASHELF_EXPORT SkinStrip
{
public:
    SkinStrip() = default;
    // Frame sizes of 0 take the picture's width or height. A frame that
    // does not fit whole is dropped.
    SkinStrip(QImage picture, int frameWidth, int frameHeight);
    // Buttons own their strips through this type.
    virtual ~SkinStrip();

    bool isNull() const { return m_picture.isNull(); }
    const QImage& picture() const { return m_picture; }
    int frameCount() const { return m_frameCount; }
    int frameWidth() const { return m_frameWidth; }
    int frameHeight() const { return m_frameHeight; }
    bool vertical() const { return m_vertical; }

    // Frame index's place in the picture; empty when there is no such frame.
    QRect frameRect(int index) const;
    // Draws frame index at `at` with the picture's see-through parts; false
    // (nothing drawn) when there is no such frame.
    bool drawFrame(QPainter& painter, int index, QPoint at) const;

private:
    QImage m_picture;
    int m_frameCount = 0;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    bool m_vertical = false;
};

} // namespace mediashelf
