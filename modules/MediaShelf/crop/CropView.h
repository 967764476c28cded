// The picture area of the edit views: the picture fitted into the view, and
// in crop mode a rectangle at the target's proportions that the mouse moves
// inside the picture's area. Its output is the part under the rectangle
// scaled to exactly the target size, or, outside crop mode, the whole
// picture fitted into it. GUI thread only.
#pragma once

#include "mediashelf_export.h"

#include "modules/MediaShelf/crop/CropGeometry.h"

#include <QImage>
#include <QWidget>

namespace mediashelf {

class MEDIASHELF_EXPORT CropView : public QWidget
{
public:
    explicit CropView(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }
    // A target of 0 x 0 means no crop.
    void setTarget(const CropSize& target);
    void setCropMode(bool on);
    bool cropMode() const { return m_cropMode; }
    // The rectangle back in the middle of the picture.
    void reset();
    CropRect cropRect() const { return m_rect; }
    void moveCrop(int dx, int dy);
    // Null without a picture.
    QImage output() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Where the picture is drawn in the view.
    QRect pictureRect() const;
    CropRect area() const;

    QImage m_picture;
    CropSize m_target;
    bool m_cropMode = false;
    CropRect m_rect;
    QPoint m_dragFrom;
};

} // namespace mediashelf
