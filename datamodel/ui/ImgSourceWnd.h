// The source window of the area-select dialogs ("_VirIMGSourceWnd"): a child
// that leaves its painting and its mouse to the dialog through callbacks.
// GUI thread only.
#pragma once

#include <QWidget>

#include <functional>

namespace sundrix::ui {

class ImgSourceWnd : public QWidget
{
public:
    enum class Mouse { Press, Move, Release };
    std::function<void(QPainter&)> onPaint;
    std::function<void(Mouse, QPoint, Qt::MouseButton)> onMouse;

    explicit ImgSourceWnd(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace sundrix::ui
