// Twinner as the host meets it: the descriptor its entry hands over and the
// view its template opens.
#include "modules/substitutes/tests/SubstituteHost.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

TEST(Twinner, OneSyncItemWhoseViewOffersBothSynchronisationsDisabled)
{
    SubstituteHost host;
    const QWidget* view = host.open({u"Twinner", u"Sync", 15100, 26, 27}, QStringLiteral("PC synchronisation"));
    ASSERT_NE(view, nullptr);
    // The synchronisation components are not part of the suite: both
    // actions stay disabled, and the note says why.
    const auto buttons = view->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Synchronise contacts..."));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Synchronise calendar..."));
    for (const QPushButton* button : buttons)
        EXPECT_FALSE(button->isEnabled());
    const auto* note = view->findChild<QLabel*>(QStringLiteral("note"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("The synchronisation components are not installed."));
}
