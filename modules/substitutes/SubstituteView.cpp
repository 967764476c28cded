#include "modules/substitutes/SubstituteView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SubstituteView::SubstituteView(
    const QString& heading, const QString& text, const QStringList& actions, const QString& note)
{
    setObjectName(QStringLiteral("substituteView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#substituteView { background: #F2F2F2; }"
        "#card { background: #FFFFFF; border: 1px solid #D8DEDD; border-radius: 8px; }"
        "#heading { color: #303030; font-size: 16pt; font-weight: 600; }"
        "#text { color: #5A5A5A; font-size: 10pt; }"
        "#note { color: #8A8A8A; font-size: 9pt; }"
        "QPushButton { background: #14877C; color: white; border: none; border-radius: 4px; padding: 6px 16px; }"
        "QPushButton:disabled { background: #C9D3D2; color: #F7F7F7; }"));
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(2);
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("card"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setMaximumWidth(420);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(10);
    auto* title = new QLabel(heading, card);
    title->setObjectName(QStringLiteral("heading"));
    layout->addWidget(title);
    auto* body = new QLabel(text, card);
    body->setObjectName(QStringLiteral("text"));
    body->setWordWrap(true);
    layout->addWidget(body);
    for (const QString& label : actions) {
        auto* button = new QPushButton(label, card);
        button->setEnabled(false);
        layout->addWidget(button, 0, Qt::AlignLeft);
        m_actions.append(button);
    }
    if (!note.isEmpty()) {
        auto* hint = new QLabel(note, card);
        hint->setObjectName(QStringLiteral("note"));
        hint->setWordWrap(true);
        layout->addWidget(hint);
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(card, 3);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(3);
}

SubstituteView::~SubstituteView() = default;

QPushButton* SubstituteView::action(int index) const
{
    return index >= 0 && index < m_actions.size() ? m_actions[index] : nullptr;
}
