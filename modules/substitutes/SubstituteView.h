// The one view of a substitute module: a column of cards centred on the
// module area, the first with a heading, a line of text and, when asked,
// action buttons (disabled) and a note. A module with more to show adds
// cards of its own. GUI thread only.
#pragma once

#include "compat/ui/CView.h"

#include <QString>
#include <QStringList>

class QPushButton;
class QVBoxLayout;
class QWidget;

class SubstituteView : public CView
{
public:
    static constexpr int kCardWidth = 420;

    SubstituteView(const QString& heading, const QString& text, const QStringList& actions, const QString& note,
        int cardWidth = kCardWidth);
    ~SubstituteView() override;

    QPushButton* action(int index) const;

protected:
    // The first card's layout, below its text, actions and note.
    QVBoxLayout* firstCard() const { return m_firstCard; }
    // A card below the others, its layout for the caller to fill; a heading
    // or text left empty is not shown.
    QVBoxLayout* addCard(const QString& heading, const QString& text, int maxWidth);
    // Disabled buttons of functions that are not installed, and the note
    // that says so, in a card's layout.
    void addUnavailableActions(QVBoxLayout* card, const QStringList& actions, const QString& note);

private:
    QVBoxLayout* m_column = nullptr;
    QVBoxLayout* m_firstCard = nullptr;
    QList<QPushButton*> m_actions;
};
