// Icon handles of the resource chain become pictures for windows: the one
// HICON type that code without Qt (the module descriptor) hands out.
#include "compat/ui/ResourceImages.h"
#include "compat/mfc/ResourceHandles.h"
#include "compat/win/Modules.h"

#include <gtest/gtest.h>

namespace {

TEST(ResourceImages, AnIconHandleOfTheChainBecomesItsPicture)
{
    // The host's skin library carries the suite's icons.
    ASSERT_NE(LoadLibraryW(u"Lacquer"), nullptr) << moduleLoadError();
    const HICON logo = compat::loadChainIcon(1301);
    ASSERT_NE(logo, nullptr);
    const QIcon icon = compat::ui::iconFromHandle(logo);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(32, 32).size(), QSize(32, 32));

    EXPECT_EQ(compat::loadChainIcon(65000), nullptr);
    EXPECT_TRUE(compat::ui::iconFromHandle(nullptr).isNull());
}

} // namespace
