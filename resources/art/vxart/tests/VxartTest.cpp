/*
 * Checks the vxart parsers, painter, file encoders and chime, partly on small inputs written here
 * and partly on the real style.txt, manifest.tsv and glyphs of the art folder. The plain tests
 * call the parsers, flatten, encodeIcon and MakeChimeWave directly. Tests on the Rendering fixture
 * follow the same path as the tool: parse style and manifest, paint a row into frames, then
 * flatten or encode those frames. They share one QGuiApplication, which must exist before anything
 * is painted, while the style and rows are parsed afresh for each test. Several expectations are
 * tied to the art itself, so a change in the art folder can require a change here.
 */
#include "resources/art/vxart/ArtFiles.h"
#include "resources/art/vxart/ArtManifest.h"
#include "resources/art/vxart/ArtPainter.h"
#include "resources/art/vxart/ArtSound.h"
#include "resources/art/vxart/ArtStyle.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

namespace {

// A file that cannot be opened gives an empty string, not an error, so a wrong art folder shows up
// only in the checks that follow the read.
std::string readArt(const char* name)
{
    // Binary mode hands the parsers the bytes as they are on disk, as the tool's own reader does.
    std::ifstream in(std::string(VERDIGO_ART_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Painting text needs a GUI application; the offscreen platform stands in.
class Rendering : public testing::Test
{
protected:
    // Runs once before the first Rendering test. The platform variable must be set before the
    // application is constructed, because Qt picks its platform plugin there.
    static void SetUpTestSuite()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps references to argc and argv for its whole life, so they are
        // static; plain locals would be gone when this function returns.
        static int argc = 1;
        static char name[] = "VxartTests";
        static char* argv[] = {name, nullptr};
        s_app = std::make_unique<QGuiApplication>(argc, argv);
    }
    // Destroys the application while main is still running, instead of leaving it to the
    // destruction of static objects after main.
    static void TearDownTestSuite() { s_app.reset(); }

    // One error list serves both parsers, so the last check covers the style as well as the
    // manifest. A failed ASSERT here keeps the test body from running on half-loaded art.
    void SetUp() override
    {
        std::vector<std::string> errors;
        ASSERT_TRUE(m_style.parse(readArt("style.txt"), errors));
        m_rows = vxart::parseManifest(readArt("manifest.tsv"), errors);
        ASSERT_TRUE(errors.empty());
    }

    // Matches owner and key together, since a key alone does not say which library's picture is
    // meant. The result refers into m_rows and holds only while that vector is unchanged.
    const vxart::ArtRow& row(const std::string& owner, const std::string& key) const
    {
        for (const vxart::ArtRow& r : m_rows)
            if (r.owner == owner && r.key == key)
                return r;
        // ASSERT macros return void and cannot be used in a function that returns a reference;
        // GoogleTest reports the exception as a failure of the running test.
        throw std::runtime_error("no row " + key);
    }

    static std::unique_ptr<QGuiApplication> s_app;
    vxart::ArtStyle m_style;
    std::vector<vxart::ArtRow> m_rows;
};

std::unique_ptr<QGuiApplication> Rendering::s_app;

} // namespace

// Each case departs from a well-formed seven-cell row in one respect, so its single error can only
// come from that fault. A refused row must give no ArtRow and exactly one message.
TEST(ArtManifest, RefusesBadRows)
{
    struct Case
    {
        const char* line;
        const char* why;
    };
    const Case cases[] = {
        {"Lacquer\t1\tBITMAP\t10x10\tplaceholder\t-", "six cells"},
        {"Lacquer\t1\tBITMAP\t0x10\tplaceholder\t-\tnone", "zero width"},
        {"Lacquer\t1\tBITMAP\t10x\tplaceholder\t-\tnone", "no height"},
        {"Lacquer\t1\tJPEG\t10x10\tplaceholder\t-\tnone", "unknown type"},
        {"Lacquer\t../x\tBITMAP\t10x10\tplaceholder\t-\tnone", "a path for a key"},
        {"Lacquer\t1\tBITMAP\t10x10\tbutton(add\t-\tnone", "unclosed recipe"},
        {"Lacquer\t1\tBITMAP\t10x10\tplaceholder\t-\tshadow", "unknown transparency"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> errors;
        EXPECT_TRUE(vxart::parseManifest(c.line, errors).empty());
        EXPECT_EQ(errors.size(), 1u);
    }
    // The comment line is skipped without an error. The two rows share owner and key but differ in
    // recipe: the first is kept and the second refused, which is why the surviving recipe is gif.
    std::vector<std::string> errors;
    const auto rows = vxart::parseManifest("# "
                                           "comment\nVarnish\t20530\tGIF\t32x11\tgif(dots,6,brand)\t-"
                                           "\tnone\nVarnish\t20530\tGIF\t32x11\tplaceholder\t-\tnone\n",
        errors);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(errors.size(), 1u) << "the duplicate key";
    EXPECT_EQ(rows[0].recipe, "gif");
    // The text gif(dots,6,brand) splits into the recipe name before the bracket and three
    // arguments, all kept as strings, the number included.
    EXPECT_EQ(rows[0].arguments, (std::vector<std::string>{"dots", "6", "brand"}));
    EXPECT_EQ(rows[0].fileName(), "20530.gif");
}

TEST(ArtStyle, StatesFollowTheRules)
{
    vxart::ArtStyle style;
    std::vector<std::string> errors;
    ASSERT_TRUE(style.parse(readArt("style.txt"), errors));
    const QColor brand = style.colour("brand");
    // Hover must lighten and press must darken relative to the same base colour; the exact amounts
    // stay free for style.txt to choose.
    EXPECT_GT(style.inState(brand, "over").lightness(), brand.lightness());
    EXPECT_LT(style.inState(brand, "down").lightness(), brand.lightness());
    EXPECT_EQ(style.shift("down"), 1);
    const QColor grey = style.inState(brand, "gray");
    // Red and blue may differ by up to 11, so a slightly tinted grey still passes.
    EXPECT_LT(std::abs(grey.red() - grey.blue()), 12) << "disabled is grey";
    for (const char* fixed : {"window", "highlight", "surface", "ink", "muted", "list"})
        EXPECT_NE(style.colour(fixed), QColor(Qt::black)) << fixed;
    // The one colour pinned to an exact value: changing it in style.txt means changing it here
    // too.
    EXPECT_EQ(style.colour("list"), QColor(0xE8, 0xF7, 0xF5));

    vxart::ArtStyle broken;
    errors.clear();
    // Three bad lines must give three errors, so the parser has to go on after the first fault and
    // report all of them in one run.
    EXPECT_FALSE(broken.parse("colour brand 12345\nstate over brighter\nfrobnicate 3\n", errors));
    EXPECT_EQ(errors.size(), 3u);
}

TEST(ArtFiles, TransparencyRulesKeepTheKeyColourMeaningful)
{
    // One pixel for each case the rules must tell apart; each expectation below looks at one of
    // them by its x.
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 20, 30, 40)); // mostly see-through
    image.setPixel(1, 0, qRgba(255, 0, 255, 255)); // opaque, the key colour itself
    image.setPixel(2, 0, qRgba(255, 255, 255, 200)); // edge: blends into the backdrop
    const QColor backdrop(0, 0, 0);
    const QImage magenta = vxart::flatten(image, "magenta", backdrop);
    // Alpha 40 is low enough for the pixel to become the key colour itself.
    EXPECT_EQ(magenta.pixel(0, 0), qRgb(255, 0, 255));
    // An opaque pixel that happens to be magenta must be moved off the key, or it would turn
    // see-through when the picture is drawn.
    EXPECT_NE(magenta.pixel(1, 0), qRgb(255, 0, 255));
    // White at alpha 200 over black gives 255 * 200 / 255 = 200 in each channel, so no magenta
    // leaks into soft edges.
    EXPECT_EQ(magenta.pixel(2, 0), qRgb(200, 200, 200));
    const QImage outline = vxart::flatten(image, "outline", backdrop);
    // A plain blend over black would leave about (2, 3, 5) here, so exact black shows that the
    // faint pixel was dropped and not mixed in.
    EXPECT_EQ(outline.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(vxart::flatten(image, "alpha", backdrop).pixel(0, 0), qRgba(10, 20, 30, 40));
}

TEST(ArtFiles, IconAndCursorFilesHoldEverySize)
{
    QImage big(32, 32, QImage::Format_ARGB32);
    big.fill(Qt::transparent);
    const std::vector<std::uint8_t> ico = vxart::encodeIcon({big.scaled(16, 16), big}, false, QPoint());
    // The header takes 6 bytes and each directory entry 16, so two images need 38 bytes before any
    // picture data.
    ASSERT_GT(ico.size(), 6u + 32);
    EXPECT_EQ(ico[2], 1); // icon
    EXPECT_EQ(ico[4], 2); // two images
    // Byte 6 opens the first directory entry and byte 22 the second; each starts with the image's
    // width, in the order the images were passed.
    EXPECT_EQ(ico[6], 16);
    EXPECT_EQ(ico[6 + 16], 32);
    const std::vector<std::uint8_t> cur = vxart::encodeIcon({big}, true, QPoint(13, 4));
    EXPECT_EQ(cur[2], 2); // cursor
    // In a cursor entry the hotspot stands at offsets 4 and 6, hence file bytes 10 and 12. Only
    // the low bytes are read, which is enough for values below 256.
    EXPECT_EQ(cur[10], 13); // hotspot x
    EXPECT_EQ(cur[12], 4); // hotspot y
}

// The tool leaves a file alone when its bytes have not changed, which only helps if painting is
// repeatable. One painter does both rounds, so anything it carried over from the first would show
// as a difference.
TEST_F(Rendering, SamePictureGivesTheSameBytes)
{
    vxart::ArtPainter painter(m_style, std::string(VERDIGO_ART_DIR) + "/glyphs");
    for (const auto& [owner, key] : {std::pair{"Lacquer", "PANEL_BMP"}, std::pair{"Lacquer", "783"},
             std::pair{"Lacquer", "IDB_TITLEBAR_ENG"}, std::pair{"Varnish", "148"}, std::pair{"Lacquer", "900"}}) {
        SCOPED_TRACE(key);
        const vxart::ArtRow& r = row(owner, key);
        std::string error;
        const auto first = vxart::encode(r, painter.paint(r, error), m_style.colour("window"), error);
        const auto second = vxart::encode(r, painter.paint(r, error), m_style.colour("window"), error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first, second);
    }
}

// The window's panel picture is written ready to draw in place (32-bit rows
// top-down, spare bytes after them); smaller bitmaps stay 24-bit. Both read
// back as the picture that was painted.
TEST_F(Rendering, LargeOpaqueBitmapsAreWrittenWithReadyRows)
{
    vxart::ArtPainter painter(m_style, std::string(VERDIGO_ART_DIR) + "/glyphs");
    // Reads four bytes, lowest first. The top byte is widened to unsigned before the shift,
    // because shifting it as an int could reach the sign bit.
    const auto little = [](const std::vector<std::uint8_t>& bytes, std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16)
            | (static_cast<std::uint32_t>(bytes[at + 3]) << 24));
    };
    const struct
    {
        const char* key;
        bool ready;
    } cases[] = {{"PANEL_BMP", true}, {"PANEL_TOOLBAR_BMP", false}, {"ALBUM_HANDSET_BMP", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const vxart::ArtRow& r = row("Lacquer", c.key);
        std::string error;
        const vxart::ArtPicture picture = painter.paint(r, error);
        const auto bytes = vxart::encode(r, picture, m_style.colour("window"), error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_GT(bytes.size(), vxart::kBitmapHeaderBytes);
        // Used only for the ready case, where four bytes per pixel need no row padding. The 24-bit
        // product leaves out the padding to a multiple of four, so it is not a general row size.
        const std::uint32_t rows = static_cast<std::uint32_t>(r.width * r.height) * (c.ready ? 4 : 3);
        // The bit count is a 16-bit field, so the mask drops the two bytes of the next field.
        EXPECT_EQ(little(bytes, 28) & 0xFFFF, c.ready ? 32u : 24u);
        // A negative height is how a BMP says its rows run from the top down.
        EXPECT_EQ(static_cast<std::int32_t>(little(bytes, 22)), c.ready ? -r.height : r.height);
        if (c.ready) {
            EXPECT_EQ(little(bytes, 10), vxart::kBitmapHeaderBytes);
            EXPECT_EQ(bytes.size(), vxart::kBitmapHeaderBytes + rows + vxart::kReadyBitmapSlack);
            EXPECT_EQ(little(bytes, 2), bytes.size());
            EXPECT_GT(bytes.size(), vxart::kReadyBitmapBytes);
        }
        // Reading back through Qt's own BMP reader checks the row order and also that the spare
        // bytes do no harm. Both sides go to RGB32, so only colours are compared.
        const QImage read = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "BMP");
        const QImage flat = vxart::flatten(picture.frames.front(), r.transparency, m_style.colour("window"));
        EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), flat.convertToFormat(QImage::Format_RGB32));
    }
}

TEST_F(Rendering, EveryRowPaintsAtItsSize)
{
    vxart::ArtPainter painter(m_style, std::string(VERDIGO_ART_DIR) + "/glyphs");
    for (const vxart::ArtRow& r : m_rows) {
        SCOPED_TRACE(r.key);
        std::string error;
        const vxart::ArtPicture picture = painter.paint(r, error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_FALSE(picture.frames.empty());
        // Still pictures must have a delay for their frame too, so the two lists can be walked
        // with one index.
        EXPECT_EQ(picture.frames.size(), picture.delays.size());
        for (const QImage& frame : picture.frames)
            EXPECT_EQ(frame.size(), QSize(r.width, r.height));
    }
    // A copy of a valid row keeps everything else correct, so the failure can only come from the
    // missing glyph.
    vxart::ArtRow unknown = m_rows.front();
    unknown.recipe = "glyph";
    unknown.arguments = {"no-such-glyph"};
    std::string error;
    EXPECT_TRUE(painter.paint(unknown, error).frames.empty());
    EXPECT_FALSE(error.empty());
    unknown.recipe = "button";
    // Without the clear, the message left by the first failure could satisfy the search for the
    // glyph name below.
    error.clear();
    EXPECT_TRUE(painter.paint(unknown, error).frames.empty());
    EXPECT_NE(error.find("no-such-glyph"), std::string::npos);
}

// A face carries no words (its button writes them): one plain light key,
// its corners left for the magenta key, its middle row of a single colour.
TEST_F(Rendering, AFaceIsAPlainKeyWithoutWords)
{
    vxart::ArtPainter painter(m_style, std::string(VERDIGO_ART_DIR) + "/glyphs");
    const vxart::ArtRow& face = row("Lacquer", "10623");
    ASSERT_EQ(face.recipe, "face");
    std::string error;
    const vxart::ArtPicture picture = painter.paint(face, error);
    ASSERT_TRUE(error.empty()) << error;
    const QImage flat = vxart::flatten(picture.frames.at(0), face.transparency, m_style.colour("window"))
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(flat.size(), QSize(78, 23));
    // The mask removes the alpha byte, which is 0xFF in an RGB32 pixel, before comparing with the
    // key.
    EXPECT_EQ(flat.pixel(0, 0) & 0xFFFFFF, 0xFF00FFu);
    EXPECT_EQ(flat.pixel(77, 22) & 0xFFFFFF, 0xFF00FFu);
    const QRgb middle = flat.pixel(39, 11);
    EXPECT_GT(QColor(middle).lightness(), 200);
    // Four columns at each end are left out, so the outline of the key may differ; columns 4 to 73
    // must match the centre exactly.
    for (int x = 4; x < 74; ++x)
        EXPECT_EQ(flat.pixel(x, 11), middle) << "something drawn on the face at x " << x;
}

// The smiley picker's faces, named by their argument, are not the wordless
// key above: each one has ink in its middle (eyes and mouth), and no two
// expressions look alike.
TEST_F(Rendering, SmileyFacesShowTheirExpression)
{
    vxart::ArtPainter painter(m_style, std::string(VERDIGO_ART_DIR) + "/glyphs");
    std::map<std::string, QImage> plain;
    for (const vxart::ArtRow& r : m_rows) {
        // Rows without arguments are the wordless keys, which would fail the ink check.
        if (r.recipe != "face" || r.arguments.empty())
            continue;
        std::string error;
        const vxart::ArtPicture picture = painter.paint(r, error);
        ASSERT_TRUE(error.empty()) << r.key << ": " << error;
        const QImage flat = vxart::flatten(picture.frames.at(0), r.transparency, m_style.colour("window"))
                                .convertToFormat(QImage::Format_RGB32);
        // Counts dark pixels at least 6 pixels from every edge, so a dark outline cannot pass for
        // eyes and a mouth.
        int ink = 0;
        for (int y = 6; y < r.height - 6; ++y)
            for (int x = 6; x < r.width - 6; ++x)
                ink += QColor(flat.pixel(x, y)).lightness() < 100 ? 1 : 0;
        EXPECT_GE(ink, 6) << r.key << " " << r.arguments[0] << " (" << r.state << ") has no face drawn";
        // Only the normal state is compared between expressions; the ink check above covers every
        // state.
        if (r.state == "normal")
            plain.emplace(r.arguments[0], flat);
    }
    // The number of distinct expressions in the manifest; adding or removing one changes it.
    EXPECT_EQ(plain.size(), 14u);
    for (auto a = plain.begin(); a != plain.end(); ++a)
        for (auto b = std::next(a); b != plain.end(); ++b)
            EXPECT_FALSE(a->second == b->second) << a->first << " and " << b->first << " look alike";
}

// Captions under function buttons keep both ends of their word inside the
// picture in every state, a long word ("Download", bold when hovered or
// pressed) included.
TEST_F(Rendering, CaptionsFitTheirPicture)
{
    vxart::ArtPainter painter(m_style, std::string(VERDIGO_ART_DIR) + "/glyphs");
    for (const char* key : {"6069", "6068", "6070", "6067", "6065", "4031"}) {
        SCOPED_TRACE(key);
        std::string error;
        const vxart::ArtPicture picture = painter.paint(row("Lacquer", key), error);
        ASSERT_TRUE(error.empty()) << error;
        const QImage caption = picture.frames.at(0).convertToFormat(QImage::Format_ARGB32);
        int edge = 0;
        // Any cover at all in the first or last column counts, even a faint one, because it means
        // the word touches the border.
        for (int y = 0; y < caption.height(); ++y) {
            edge += qAlpha(caption.pixel(0, y)) != 0;
            edge += qAlpha(caption.pixel(caption.width() - 1, y)) != 0;
        }
        EXPECT_EQ(edge, 0) << "the word runs past the picture's edge";
        // What survives the magenta key (half cover or more): no letter may
        // vanish, so no gap inside the word is wider than a space.
        int first = -1, last = -1, widestGap = 0, gap = 0, inked = 0;
        // A gap is measured only when ink follows it, so empty columns before and after the word
        // do not count. Ink in columns 5, 6 and 9 gives a widest gap of 2 and passes; ink in 5, 6
        // and 10 gives 3 and fails.
        for (int x = 0; x < caption.width(); ++x) {
            int column = 0;
            for (int y = 0; y < caption.height(); ++y)
                column += qAlpha(caption.pixel(x, y)) >= 128;
            inked += column;
            if (column == 0) {
                ++gap;
                continue;
            }
            if (first >= 0)
                widestGap = std::max(widestGap, gap);
            else
                first = x;
            last = x;
            gap = 0;
        }
        EXPECT_GT(inked, 40) << "the word is missing";
        EXPECT_GT(last - first, 14);
        EXPECT_LE(widestGap, 2) << "a letter vanished under the key";
    }
}

// The title picture shows the logo and the suite's name, and nothing at its
// right end: no language code or other marker beside the name.
TEST_F(Rendering, TitlePicturesCarryTheNameAndNoMarker)
{
    vxart::ArtPainter painter(m_style, std::string(VERDIGO_ART_DIR) + "/glyphs");
    for (const char* key : {"IDB_TITLEBAR_ENG", "IDB_TITLEBAR_ARA", "IDB_TITLEBAR_DEU"}) {
        SCOPED_TRACE(key);
        std::string error;
        const vxart::ArtPicture picture = painter.paint(row("Lacquer", key), error);
        ASSERT_TRUE(error.empty()) << error;
        const QImage& title = picture.frames.at(0);
        const int plainFrom = 130; // well right of "Verdigo"
        int marked = 0;
        int named = 0;
        for (int y = 0; y < title.height(); ++y) {
            // The last pixel of each row serves as that row's background, so the band may shade
            // from top to bottom but must be even from left to right.
            const QRgb band = title.pixel(title.width() - 1, y);
            for (int x = plainFrom; x < title.width(); ++x)
                marked += title.pixel(x, y) != band;
            // Starting at x equal to the height skips a square at the left end, so what is drawn
            // there does not count towards the name.
            for (int x = title.height(); x < plainFrom; ++x)
                named += title.pixel(x, y) != band;
        }
        EXPECT_EQ(marked, 0) << "something is drawn right of the name";
        EXPECT_GT(named, 50) << "the name is missing";
    }
}

TEST(VxartSound, TheChimeIsAShortPcmWaveAndTheSameEveryTime)
{
    const std::string wave = vxart::MakeChimeWave();
    ASSERT_GT(wave.size(), 44u);
    // Each char goes through uint8_t first; where char is signed, a byte of 0x80 or more would
    // otherwise spread its sign into the higher bits.
    const auto u32 = [&wave](std::size_t at) {
        return std::uint32_t(std::uint8_t(wave[at])) | std::uint32_t(std::uint8_t(wave[at + 1])) << 8
            | std::uint32_t(std::uint8_t(wave[at + 2])) << 16 | std::uint32_t(std::uint8_t(wave[at + 3])) << 24;
    };
    const auto u16
        = [&wave](std::size_t at) { return std::uint16_t(std::uint8_t(wave[at]) | std::uint8_t(wave[at + 1]) << 8); };
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    // The RIFF size leaves out the 8 bytes of its own tag and size field, and the data size below
    // leaves out the whole 44-byte header.
    EXPECT_EQ(u32(4), wave.size() - 8);
    EXPECT_EQ(wave.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1); // PCM
    EXPECT_EQ(u16(22), 1); // mono
    EXPECT_EQ(u32(24), 22050u);
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(wave.substr(36, 4), "data");
    EXPECT_EQ(u32(40), wave.size() - 44);
    // About a third of a second, audible, never clipped, silent at the end.
    const std::size_t samples = (wave.size() - 44) / 2;
    // 0.36 * 22050 is 7938 samples, or 15876 bytes of sound at two bytes each.
    EXPECT_EQ(samples, std::size_t(0.36 * 22050));
    int peak = 0;
    // The unsigned pair is turned back into a signed sample, then widened to int so that the
    // absolute value of -32768 fits.
    for (std::size_t i = 0; i < samples; ++i)
        peak = std::max(peak, std::abs(int(std::int16_t(u16(44 + 2 * i)))));
    EXPECT_GT(peak, 5000);
    EXPECT_LT(peak, 32767);
    // The last sample must be close to zero, since a sound cut off at a high level ends in a
    // click.
    EXPECT_LT(std::abs(int(std::int16_t(u16(wave.size() - 2)))), 200);
    EXPECT_EQ(vxart::MakeChimeWave(), wave);
}
