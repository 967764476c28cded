// The one view of a substitute module: a heading, a line of text and, when
// asked, a column of action buttons, centred on the module area. GUI thread
// only.
#pragma once

#include "compat/ui/CView.h"

#include <QString>
#include <QStringList>

class QPushButton;

class SubstituteView : public CView
{
public:
    SubstituteView(const QString& heading, const QString& text, const QStringList& actions, const QString& note);
    ~SubstituteView() override;

    QPushButton* action(int index) const;

private:
    QList<QPushButton*> m_actions;
};
