// The preview area of the image open dialogs: a white child window that
// shows one picture at its own size, centred, or shrunk without distortion
// when it does not fit. GUI thread only.
#pragma once

#include <QImage>
#include <QWidget>

namespace sundrix::ui {

class ImagePreviewWnd : public QWidget
{
public:
    explicit ImagePreviewWnd(QWidget* parent);
    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }
    // Where the picture lands inside a window of the given size.
    static QRect placement(QSize picture, QSize window);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

} // namespace sundrix::ui
