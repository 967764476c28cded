// Icon handles of the resource chain become pictures for windows: the one
// HICON type that code without Qt (the module descriptor) hands out.
#include "compat/ui/ResourceImages.h"
#include "compat/commonry/ResourceLoader.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/mfc/ResourceHandles.h"
#include "compat/win/MessageBoxHook.h"
#include "compat/win/Modules.h"

#include <QColor>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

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

int answerOk(DWORD, std::u16string_view, std::u16string_view, UINT, UINT)
{
    return 1;
}

TEST(ResourceImages, ASkinWithAWrongStampLeavesNoPictureBehind)
{
    compat::ui::registerResourceImages();
    // Seen as it attaches: its picture is registered with Qt at that moment.
    struct Seen
    {
        QString path;
        bool registered = false;
    };
    // The listener stays with the chain: it shares what it saw.
    const auto seen = std::make_shared<Seen>();
    compat::ResourceChain::process().onAdd([seen](const compat::ResourceSet& set) {
        if (set.library() != "SkinWrongStamp" || !set.findImage(1412))
            return;
        seen->path = QString::fromStdString(set.findImage(1412)->path);
        seen->registered = QFile::exists(seen->path);
    });
    compat::setMessageBoxHandler(&answerOk);
    EXPECT_EQ(_LoadSkinResource(u"SkinWrongStamp", 10041, 10042), nullptr);
    compat::setMessageBoxHandler(nullptr);

    ASSERT_FALSE(seen->path.isEmpty());
    EXPECT_TRUE(seen->registered);
    EXPECT_FALSE(QFile::exists(seen->path));
    EXPECT_TRUE(QImage(seen->path).isNull());
    // Another skin of the process (Lacquer, loaded by a test before) may
    // carry a picture 1412 of its own; this skin's is gone from the chain.
    const compat::ImageEntry* left = compat::ResourceChain::process().findImage(1412);
    EXPECT_TRUE(left == nullptr || QString::fromStdString(left->path) != seen->path);
    EXPECT_TRUE(compat::ui::loadModuleBitmap(LoadLibraryW(u"SkinWrongStamp"), 1412).isNull());
}

// A picture is read as the format its name ends with; one whose bytes are
// another format than its name says is still read, by probing; a missing
// file gives a null picture.
TEST(ResourceImages, APictureIsReadByItsSuffixAndStillReadWhenItsBytesDiffer)
{
    const std::string root = std::getenv("VERDIGO_ROOT");
    QImage red(3, 2, QImage::Format_RGB32);
    red.fill(QColor(200, 0, 0));
    ASSERT_TRUE(red.save(QString::fromStdString(root + "/true.bmp"), "BMP"));
    ASSERT_TRUE(red.save(QString::fromStdString(root + "/png-inside.bmp"), "PNG"));
    const struct
    {
        const char* file;
        bool read;
    } cases[] = {{"true.bmp", true}, {"png-inside.bmp", true}, {"missing.bmp", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        compat::ImageEntry entry;
        entry.path = root + "/" + c.file;
        const QImage picture = compat::ui::readResourceImage(entry);
        ASSERT_EQ(!picture.isNull(), c.read);
        if (c.read) {
            EXPECT_EQ(picture.size(), QSize(3, 2));
            EXPECT_EQ(picture.pixelColor(2, 1), QColor(200, 0, 0));
        }
    }
}

} // namespace
