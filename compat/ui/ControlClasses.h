// One description per kind of control widget (the window class it stands in
// for): how its window text is read and set, what typing into it through
// the test probe does, and which notifications it sends its parent. CWnd's
// text, the data exchange, the test probe and the dialog builder's wiring
// all look a control up here instead of testing its type each on its own.
// GUI thread only.
#pragma once

#include "verdigoui_export.h"

#include <QString>

#include <string>

class QWidget;

namespace compat::ui {

struct ControlClass
{
    // The window class the kind stands in for ("Button", "Edit", ...).
    const char* name;
    bool (*matches)(const QWidget* widget);
    // The control's own text; null when the kind has none (its window
    // title serves).
    QString (*text)(const QWidget* widget);
    // Sets the control's text; false when this control takes none.
    bool (*setText)(QWidget* widget, const QString& text);
    // The test probe's typing: "ok\n" or "error ..."; null when the kind
    // takes no typing.
    std::string (*type)(QWidget* widget, const QString& text);
    // Connects the widget's signals to its parent's notifications; null
    // when the kind sends none.
    void (*wire)(QWidget* widget);
};

// The description of the widget's kind; null for a widget of no known kind.
VERDIGOUI_EXPORT const ControlClass* controlClassOf(const QWidget* widget);
// The control's text, or its window title when its kind has no text.
VERDIGOUI_EXPORT QString controlWindowText(const QWidget* widget);
// Sets the control's text, or its window title when its kind takes none.
VERDIGOUI_EXPORT void setControlWindowText(QWidget* widget, const QString& text);

} // namespace compat::ui
