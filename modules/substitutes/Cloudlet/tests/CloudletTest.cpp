// Cloudlet as the host meets it: the descriptor its entry hands over and the
// view its template opens.
#include "modules/substitutes/tests/SubstituteHost.h"

#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

TEST(Cloudlet, OneOnlineSpaceItemWhoseViewSaysThatItIsNotAvailable)
{
    SubstituteHost host;
    const QWidget* view
        = host.open({u"Cloudlet", u"WebSpace", 15000, 34, 35}, QStringLiteral("Online space is not available"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->findChildren<QPushButton*>().isEmpty());
}
