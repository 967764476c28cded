// Icon handles of the resource chain become pictures for windows: the one
// HICON type that code without Qt (the module descriptor) hands out.
#include "compat/ui/ResourceImages.h"
#include "compat/commonry/ResourceLoader.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/mfc/ResourceHandles.h"
#include "compat/win/MessageBoxHook.h"
#include "compat/win/Modules.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QResource>

#include <gtest/gtest.h>

#include <cstdint>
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

// A BMP built byte by byte: 40-byte header unless told, rows padded to four
// bytes, each pixel a colour of its place.
struct BmpShape
{
    std::int32_t width = 5;
    std::int32_t height = 3; // negative: rows stored top-down
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t headerSize = 40;
    std::uint32_t gap = 0; // bytes between the header and the rows
    std::int32_t dpm = 2835;
    int cut = 0; // bytes taken off the end
};

QByteArray bmp(const BmpShape& s)
{
    const auto put16 = [](QByteArray& b, std::uint32_t v) {
        b.append(static_cast<char>(v & 0xFF));
        b.append(static_cast<char>((v >> 8) & 0xFF));
    };
    const auto put32 = [&put16](QByteArray& b, std::uint32_t v) {
        put16(b, v & 0xFFFF);
        put16(b, v >> 16);
    };
    const int rows = s.height < 0 ? -s.height : s.height;
    const int bytesPerPixel = s.bits / 8;
    const int stride = (s.width * bytesPerPixel + 3) & ~3;
    const std::uint32_t offset = 14 + s.headerSize + s.gap;
    QByteArray b("BM");
    put32(b, offset + static_cast<std::uint32_t>(stride * rows));
    put32(b, 0);
    put32(b, offset);
    put32(b, s.headerSize);
    put32(b, static_cast<std::uint32_t>(s.width));
    put32(b, static_cast<std::uint32_t>(s.height));
    put16(b, 1);
    put16(b, s.bits);
    put32(b, s.compression);
    put32(b, static_cast<std::uint32_t>(stride * rows));
    put32(b, static_cast<std::uint32_t>(s.dpm));
    put32(b, static_cast<std::uint32_t>(s.dpm));
    put32(b, 0);
    put32(b, 0);
    b.append(QByteArray(static_cast<int>(s.headerSize - 40 + s.gap), '\0'));
    for (int r = 0; r < rows; ++r) {
        QByteArray row;
        for (int x = 0; x < s.width; ++x) {
            row.append(static_cast<char>(10 + 40 * x)); // blue
            row.append(static_cast<char>(20 + 60 * r)); // green
            row.append(static_cast<char>(200 - x - r)); // red
            if (bytesPerPixel == 4)
                row.append(static_cast<char>(0xFF));
        }
        row.append(QByteArray(stride - row.size(), '\0'));
        b.append(row);
    }
    b.chop(s.cut);
    return b;
}

// Plain 24-bit BMPs are decoded by the suite's own loop: every shape it takes
// must come out as Qt's reader gives it, and every other shape is left to Qt.
TEST(ResourceImages, PlainBitmapsDecodeAsQtsReaderDecodesThem)
{
    const struct
    {
        const char* name;
        BmpShape shape;
        bool plain;
    } cases[] = {
        {"bottom-up, padded rows", {}, true},
        {"top-down", {.width = 4, .height = -2}, true},
        {"one pixel", {.width = 1, .height = 1}, true},
        {"a gap before the rows", {.gap = 8}, true},
        {"no resolution", {.dpm = 0}, true},
        {"wide, three bytes of padding", {.width = 33, .height = 2}, true},
        {"32-bit rows", {.bits = 32}, false},
        {"run-length compressed", {.compression = 1}, false},
        {"a larger header", {.headerSize = 108}, false},
        {"cut short by a byte", {.cut = 1}, false},
        {"no width", {.width = 0}, false},
        {"no rows", {.height = 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = bmp(c.shape);
        const QImage mine
            = compat::ui::decodePlainBitmap(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
        ASSERT_EQ(!mine.isNull(), c.plain);
        if (!c.plain)
            continue;
        const QImage qt = QImage::fromData(bytes, "BMP");
        ASSERT_FALSE(qt.isNull());
        EXPECT_EQ(mine.format(), qt.format());
        EXPECT_EQ(mine, qt);
        EXPECT_EQ(mine.dotsPerMeterX(), qt.dotsPerMeterX());
        EXPECT_EQ(mine.dotsPerMeterY(), qt.dotsPerMeterY());
    }
    EXPECT_TRUE(compat::ui::decodePlainBitmap(nullptr, 0).isNull());
    const QByteArray notBmp("PK not a bitmap at all, but long enough to be one of fifty-four bytes");
    EXPECT_TRUE(compat::ui::decodePlainBitmap(reinterpret_cast<const unsigned char*>(notBmp.constData()), notBmp.size())
                    .isNull());
}

// Every picture of the host's skin library reads as Qt's reader reads it,
// and is stored as it is: read from the mapped library, not unpacked.
TEST(ResourceImages, TheSkinsPicturesReadAsQtReadsThem)
{
    HINSTANCE skin = LoadLibraryW(u"Lacquer");
    ASSERT_NE(skin, nullptr) << moduleLoadError();
    ASSERT_NE(skin->resources, nullptr);
    compat::ui::registerResourceImages();
    int bitmaps = 0;
    int compressed = 0;
    for (const auto& [key, entry] : skin->resources->images()) {
        if (entry.type != compat::ImageType::Bitmap)
            continue;
        SCOPED_TRACE(entry.path);
        const QString path = QString::fromStdString(entry.path);
        const QImage picture = compat::ui::readResourceImage(entry);
        const QImage qt(path, "BMP");
        ASSERT_FALSE(qt.isNull());
        // The panel picture is drawn from the library's bytes, in another
        // format; its pixels are the same.
        EXPECT_EQ(picture.convertToFormat(qt.format()), qt);
        ++bitmaps;
        compressed += QResource(path).compressionAlgorithm() != QResource::NoCompression;
    }
    EXPECT_GT(bitmaps, 100);
    EXPECT_EQ(compressed, 0);
}

} // namespace
