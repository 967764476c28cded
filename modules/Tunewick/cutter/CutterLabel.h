// One of the cutter panel's texts: one line centred over its own background
// and cut at the end with an ellipsis when it is wider than the label, so the
// start of a time always shows. GUI thread only.
#pragma once

#include "tunewick_export.h"

#include "compat/ui/CWnd.h"

#include <QColor>
#include <QLabel>

class TUNEWICK_EXPORT CCutterLabel : public CWndT<QLabel>
{
public:
    explicit CCutterLabel(QWidget* parent = nullptr, const QColor& background = QColor(0xF4, 0xF4, 0xF4));

    // The text as the label's width lets it show.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background;
};
