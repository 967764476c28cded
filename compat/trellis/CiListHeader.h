// The header of a CiList: the list's colours and column pictures, the sort
// arrow beside the sorted column's caption, hover and pressed sections.
// Owned by its tree widget; GUI thread only.
#pragma once

#include <QHeaderView>

class CiList;

class CiListHeader : public QHeaderView
{
public:
    CiListHeader(CiList* list, QWidget* parent);

    // The list is going: draw plainly from now on.
    void detach() { m_list = nullptr; }

    int hoverSection() const { return m_hover; }
    int pressedSection() const { return m_pressed; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CiList* m_list;
    int m_hover = -1;
    int m_pressed = -1;
};
