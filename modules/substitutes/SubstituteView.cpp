/*
 * Builds a scrolling page of cards, one below the other, each centred in its own row. The
 * constructor sets up the scroll area and the card column, then makes the first card with addCard
 * and addUnavailableActions, which derived views can call for further cards. A card is handed
 * around as its layout, whose parent widget owns the labels and buttons.
 */
#include "modules/substitutes/SubstituteView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

SubstituteView::SubstituteView(
    const QString& heading, const QString& text, const QStringList& actions, const QString& note, int cardWidth)
{
    setObjectName(QStringLiteral("substituteView"));
    // A subclass of QWidget paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#substituteView { background: #F2F2F2; }"
        "#card { background: #FFFFFF; border: 1px solid #D8DEDD; border-radius: 8px; }"
        "#heading { color: #303030; font-size: 16pt; font-weight: 600; }"
        "#text { color: #5A5A5A; font-size: 10pt; }"
        "#note { color: #8A8A8A; font-size: 9pt; }"
        "QPushButton { background: #14877C; color: white; border: none; border-radius: 4px; padding: 6px 16px; }"
        "QPushButton:disabled { background: #C9D3D2; color: #F7F7F7; }"));
    // Cards taller than a small window scroll rather than squeeze.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(area);
    content->setAutoFillBackground(false);
    area->setWidget(content);
    frame->addWidget(area);
    auto* outer = new QVBoxLayout(content);
    // Spare height is split 2 to 3, so the cards sit a little above the middle: of 500 spare
    // pixels, 200 go above and 300 below.
    outer->addStretch(2);
    m_column = new QVBoxLayout;
    m_column->setSpacing(16);
    // Must come before the first addCard, which finds the content widget through the column's
    // parent layout.
    outer->addLayout(m_column);
    outer->addStretch(3);
    m_firstCard = addCard(heading, text, cardWidth);
    addUnavailableActions(m_firstCard, actions, note);
}

SubstituteView::~SubstituteView() = default;

QVBoxLayout* SubstituteView::addCard(const QString& heading, const QString& text, int maxWidth)
{
    auto* card = new QWidget(m_column->parentWidget());
    card->setObjectName(QStringLiteral("card"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setMaximumWidth(maxWidth);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(10);
    if (!heading.isEmpty()) {
        auto* title = new QLabel(heading, card);
        title->setObjectName(QStringLiteral("heading"));
        layout->addWidget(title);
    }
    if (!text.isEmpty()) {
        auto* body = new QLabel(text, card);
        body->setObjectName(QStringLiteral("text"));
        body->setWordWrap(true);
        layout->addWidget(body);
    }
    // Centred: a wide card takes more of the row than a narrow one.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // Between two stretches of 1, a card of 760 aims at 8 of 10 parts of the row and one of 420 at
    // 3 of 5, each up to its maximum width.
    row->addWidget(card, maxWidth > kCardWidth ? 8 : 3);
    row->addStretch(1);
    m_column->addLayout(row);
    return layout;
}

void SubstituteView::addUnavailableActions(QVBoxLayout* card, const QStringList& actions, const QString& note)
{
    QWidget* owner = card->parentWidget();
    for (const QString& label : actions) {
        auto* button = new QPushButton(label, owner);
        button->setEnabled(false);
        card->addWidget(button, 0, Qt::AlignLeft);
        // The list runs on across cards, so a second call's buttons continue the numbering that
        // action() uses.
        m_actions.append(button);
    }
    if (!note.isEmpty()) {
        auto* hint = new QLabel(note, owner);
        hint->setObjectName(QStringLiteral("note"));
        hint->setWordWrap(true);
        card->addWidget(hint);
    }
}

QPushButton* SubstituteView::action(int index) const
{
    return index >= 0 && index < m_actions.size() ? m_actions[index] : nullptr;
}
