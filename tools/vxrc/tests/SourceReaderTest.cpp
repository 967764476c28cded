#include "tools/vxrc/SourceReader.h"
#include "tools/vxrc/PictureProbe.h"
#include "tools/vxrc/TableWriter.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct Source
{
    const char* file;
    const char* text;
};

class SourceReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_res = fs::path(std::getenv("VERDIGO_ROOT")) / "res";
        fs::create_directories(m_res / "pictures");
        // A 16x16 bitmap header and a 24x12 PNG header are all the reader looks at.
        std::string bmp(54, '\0');
        bmp[0] = 'B';
        bmp[1] = 'M';
        bmp[14] = 40;
        bmp[18] = 16;
        bmp[22] = 16;
        put("pictures/dot.bmp", bmp);
        std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + std::string("\0\0\0\x18\0\0\0\x0c", 8);
        put("pictures/logo.png", png);
    }

    void put(const std::string& name, const std::string& text) const
    {
        std::ofstream(m_res / name, std::ios::binary) << text;
    }

    fs::path m_res;
};

} // namespace

TEST_F(SourceReaderTest, RefusesFaultySources)
{
    const struct
    {
        Source source;
        const char* fault;
    } cases[] = {
        {{"strings.tsv", "1\tone\n2\ttwo\n1\tanother\n"}, "strings.tsv:3: duplicate string id 1"},
        {{"strings.tsv", "x\tone\n"}, "bad string id 'x'"},
        {{"strings.tsv", "70000\ttoo big\n"}, "bad string id"},
        {{"strings.tsv", "1 no tab\n"}, "expected id<TAB>text"},
        {{"strings.tsv", "1\tbad \\q escape\n"}, "unknown escape \\q"},
        {{"strings.tsv", "1\tcut \\u20\n"}, "cut short"},
        {{"strings.tsv", "1\t\xff\xfe\n"}, "not UTF-8"},
        {{"dialogs.txt", "DIALOG 5 \"A\" 10,10 FONT 8 \"Arial\"\nDIALOG 5 \"B\" 10,10 FONT 8 \"Arial\"\n"},
            "dialogs.txt:2: duplicate dialog id 5"},
        {{"dialogs.txt", "DIALOG 5 \"A\" 10,10 FONT 8 \"Arial\"\nBUTTON 1 \"x\" 0,0,1,1\nEDIT 1 \"\" 0,0,1,1\n"},
            "dialogs.txt:3: duplicate control id 1 in one dialog"},
        {{"dialogs.txt", "DIALOG 5 \"A\" 10,10 FONT 8 \"Arial\"\nWIDGET 1 \"x\" 0,0,1,1\n"},
            "unknown control kind 'WIDGET'"},
        {{"dialogs.txt", "DIALOG 5 \"A\" 10,10 FONT 8 \"Arial\"\nBUTTON 1 \"x\" 0,0,1\n"}, "expected <KIND>"},
        {{"dialogs.txt", "DIALOG 5 \"A\" 10 FONT 8 \"Arial\"\n"}, "expected DIALOG <id>"},
        {{"dialogs.txt", "BUTTON 1 \"x\" 0,0,1,1\n"}, "expected DIALOG first"},
        {{"dialogs.txt", "DIALOG 5 \"unclosed 10,10 FONT 8 \"Arial\"\n"}, "expected DIALOG"},
        {{"dialogs.txt", "DIALOG 5 \"A\" 10,10 FONT 8 \"Arial\"\nBUTTON 1 \"x\" 0,0,1,1 default\n"},
            "bad style word 'default'"},
        {{"dialogs.txt", "DIALOG 5 \"A\" 10,10 FONT 8 \"Arial\"\nBUTTON 1 \"x\" 0,0,1,1 DEFUALT\n"},
            "dialogs.txt:2: unknown style 'DEFUALT'"},
        {{"dialogs.txt", "DIALOG 5 \"A\" 10,10 FONT 8 \"Arial\" RESIZEABLE\n"},
            "dialogs.txt:1: unknown style 'RESIZEABLE'"},
        {{"menus.txt", "MENU 1\nITEM 5 \"a\"\nEND\nMENU 1\nEND\n"}, "menus.txt:4: duplicate menu id 1"},
        {{"menus.txt", "MENU 1\nITEM 5 \"a\"\nPOPUP \"p\"\nITEM 5 \"b\"\nEND\nEND\n"}, "duplicate command id 5"},
        {{"menus.txt", "MENU 1\nPOPUP \"p\"\nITEM 5 \"b\"\n"}, "not closed by END"},
        {{"menus.txt", "ITEM 5 \"b\"\n"}, "expected MENU <id> first"},
        {{"images.txt", "1412 BITMAP pictures/dot.bmp 16x16\n1412 PNG pictures/logo.png 24x12\n"},
            "images.txt:2: duplicate image key 1412"},
        {{"images.txt", "1412 BITMAP pictures/dot.bmp 32x32\n"}, "dot.bmp is 16x16, expected 32x32"},
        {{"images.txt", "Logo PNG pictures/logo.png 12x24\n"}, "logo.png is 24x12, expected 12x24"},
        {{"images.txt", "1412 BITMAP pictures/gone.bmp 16x16\n"}, "missing picture"},
        {{"images.txt", "1412 BITMAP ../outside.bmp 16x16\n"}, "must stay inside the folder"},
        {{"images.txt", "1412 BITMAP strings.tsv 16x16\n"}, "not a BMP, PNG, GIF, ICO or CUR picture"},
        {{"images.txt", "1412 JPEG pictures/dot.bmp 16x16\n"}, "expected <key>"},
        {{"images.txt", "1412 BITMAP pictures/dot.bmp 16x16 1,1\n"}, "hotspot is given only for a cursor"},
        {{"images.txt", "9x BITMAP pictures/dot.bmp 16x16\n"}, "bad image key"},
        // Named ids: one number per name, one name per number of a kind.
        {{"strings.tsv", "kOne=1\tone\nkOne=2\ttwo\n"}, "strings.tsv:2: kOne names 1 already, not 2"},
        {{"strings.tsv", "kOne=1\tone\n2\ttwo\nkFirst=1\tagain\n"},
            "strings.tsv:3: 1 is named kOne already, not kFirst"},
        {{"strings.tsv", "9k=1\tone\n"}, "bad id name '9k'"},
        {{"menus.txt", "MENU kMenu=1\nITEM kOpen=5 \"a\"\nEND\nMENU 2\nITEM kRun=5 \"b\"\nEND\n"},
            "menus.txt:5: 5 is named kOpen already, not kRun"},
        {{"dialogs.txt",
             "DIALOG kForm=5 \"A\" 10,10 FONT 8 \"Arial\"\nBUTTON kGo=7 \"x\" 0,0,1,1\n"
             "DIALOG 6 \"B\" 10,10 FONT 8 \"Arial\"\nBUTTON kGo=8 \"y\" 0,0,1,1\n"},
            "dialogs.txt:4: kGo names 7 already, not 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source.file) + ": " + c.source.text);
        for (const char* name : {"strings.tsv", "menus.txt", "dialogs.txt", "images.txt"})
            fs::remove(m_res / name);
        put(c.source.file, c.source.text);
        if (std::string(c.source.file) == "images.txt")
            put("strings.tsv", "1\tx\n");
        vxrc::SourceReader reader("Lib", m_res);
        EXPECT_FALSE(reader.read());
        ASSERT_FALSE(reader.errors().empty());
        EXPECT_NE(reader.errors().front().find(c.fault), std::string::npos) << reader.errors().front();
    }
}

TEST_F(SourceReaderTest, ReadsGoodSourcesIntoOneSet)
{
    put("strings.tsv",
        "# comment\n\n592\tConfirm\\nTitle\n3118\tA file with the specified name already exists.\n"
        "7\t\\\"quoted\\\" \\u00c4 \\x41\n");
    put("menus.txt",
        "MENU 4006\nPOPUP \"File\"\n  ITEM 36000 \"Import...\"\n  SEPARATOR\nEND\nITEM 36005 \"Exit\" GRAYED\nEND\n");
    put("dialogs.txt",
        "DIALOG 592 \"Confirm File Replace\" 307,173 FONT 8 \"MS Sans Serif\"\r\n"
        "  STATIC -1 \"Would you like to replace the existing file\" 44,40,180,8\r\n"
        "  STATIC -1 \"with this one ?\" 44,80,180,8\r\n"
        "  BUTTON 593 \"&Yes\" 50,150,50,14 DEFAULT\r\n"
        "  EDIT 596 \"\" 7,130,200,12 HIDDEN NUMBER\r\n");
    put("images.txt",
        "1412 BITMAP pictures/dot.bmp 16x16\nAppSkinLogo PNG \"pictures/logo.png\" 24x12\n"
        "Again BITMAP pictures/dot.bmp 16x16\n");

    vxrc::SourceReader reader("Lib", m_res);
    ASSERT_TRUE(reader.read()) << (reader.errors().empty() ? "" : reader.errors().front());
    const compat::ResourceSet& set = reader.set();
    EXPECT_EQ(*set.findString(592), u"Confirm\nTitle");
    EXPECT_EQ(*set.findString(7), u"\"quoted\" \u00c4 A");

    const compat::MenuTemplate* menu = set.findMenu(4006);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items.size(), 2u);
    EXPECT_EQ(menu->items[0].kind, compat::MenuItem::Kind::Popup);
    ASSERT_EQ(menu->items[0].children.size(), 2u);
    EXPECT_EQ(menu->items[0].children[0].id, 36000u);
    EXPECT_EQ(menu->items[0].children[1].kind, compat::MenuItem::Kind::Separator);
    EXPECT_EQ(menu->items[1].styles, std::vector<std::string>{"GRAYED"});

    const compat::DialogTemplate* dialog = set.findDialog(592);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->caption, u"Confirm File Replace");
    EXPECT_EQ(dialog->width, 307);
    EXPECT_EQ(dialog->height, 173);
    EXPECT_EQ(dialog->fontPoints, 8);
    EXPECT_EQ(dialog->fontName, u"MS Sans Serif");
    ASSERT_EQ(dialog->controls.size(), 4u);
    EXPECT_EQ(dialog->controls[0].id, -1);
    const compat::DialogControl* edit = dialog->control(596);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->kind, compat::ControlKind::Edit);
    EXPECT_EQ(edit->x, 7);
    EXPECT_EQ(edit->y, 130);
    EXPECT_EQ(edit->width, 200);
    EXPECT_EQ(edit->height, 12);
    EXPECT_EQ(edit->styles, (std::vector<std::string>{"HIDDEN", "NUMBER"}));

    ASSERT_NE(set.findImage(1412), nullptr);
    EXPECT_EQ(set.findImage(1412)->path, ":/vx/Lib/pictures/dot.bmp");
    EXPECT_EQ(set.findImage("AppSkinLogo")->width, 24);
    // One picture under two keys is listed once in the .qrc.
    const std::string qrc = vxrc::qrcSource("Lib", reader.images());
    EXPECT_EQ(qrc.find("alias=\"pictures/dot.bmp\""), qrc.rfind("alias=\"pictures/dot.bmp\""));
    EXPECT_NE(qrc.find("<qresource prefix=\"/vx/Lib\">"), std::string::npos);
}

TEST_F(SourceReaderTest, NamedIdsGoIntoOneHeaderOnceEach)
{
    put("strings.tsv", "kTitle=592\tConfirm\n593\tplain\nkLimit=0x10\tsixteen\n");
    put("menus.txt",
        "MENU kFileMenu=4006\nITEM kCmdOpen=36000 \"Open\"\nEND\nMENU 4007\nITEM kCmdOpen=36000 \"Open\"\nEND\n");
    // A control id is named per dialog; the same name for the same id in
    // two dialogs is one name. A string and a dialog may share a number.
    put("dialogs.txt",
        "DIALOG kReplaceForm=592 \"Replace\" 307,173 FONT 8 \"MS Sans Serif\"\n"
        "  BUTTON kYes=593 \"&Yes\" 50,150,50,14\n  STATIC -1 \"text\" 44,40,180,8\n"
        "DIALOG 600 \"Other\" 100,100 FONT 8 \"MS Sans Serif\"\n  BUTTON kYes=593 \"&Yes\" 50,50,50,14\n"
        "  BUTTON kNo=2 \"&No\" 50,70,50,14\n");

    vxrc::SourceReader reader("MediaShelf", m_res);
    ASSERT_TRUE(reader.read()) << (reader.errors().empty() ? "" : reader.errors().front());
    EXPECT_EQ(*reader.set().findString(16), u"sixteen");
    ASSERT_NE(reader.set().findDialog(592), nullptr);
    EXPECT_NE(reader.set().findDialog(600)->control(593), nullptr);

    EXPECT_EQ(vxrc::idsHeader("MediaShelf", reader.names()),
        "// Made by vxrc from the resources of MediaShelf; do not edit.\n"
        "#pragma once\n\n"
        "namespace mediashelf::ids {\n\n"
        "inline constexpr unsigned int kTitle = 592;\n"
        "inline constexpr unsigned int kLimit = 16;\n"
        "inline constexpr unsigned int kFileMenu = 4006;\n"
        "inline constexpr unsigned int kCmdOpen = 36000;\n"
        "inline constexpr unsigned int kReplaceForm = 592;\n"
        "inline constexpr int kYes = 593;\n"
        "inline constexpr int kNo = 2;\n\n"
        "} // namespace mediashelf::ids\n");
}

TEST(PictureProbeTest, ReadsSizesFromHeaders)
{
    std::string error;
    std::string bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[14] = 40;
    bmp[18] = 20;
    bmp[22] = static_cast<char>(0xF6); // -10: top-down
    bmp[23] = bmp[24] = bmp[25] = static_cast<char>(0xFF);
    auto info = vxrc::probePictureBytes(bmp, error);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sizes.front(), std::make_pair(20, 10));

    std::string gif = "GIF89a";
    gif += std::string("\x40\x01\xF0\x00", 4);
    info = vxrc::probePictureBytes(gif, error);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format, vxrc::PictureFormat::Gif);
    EXPECT_EQ(info->sizes.front(), std::make_pair(320, 240));

    // An icon with a 16x16 and a 256x256 image.
    std::string ico = std::string("\0\0\1\0\2\0", 6) + std::string("\x10\x10", 2) + std::string(14, '\0')
        + std::string("\0\0", 2) + std::string(14, '\0');
    info = vxrc::probePictureBytes(ico, error);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format, vxrc::PictureFormat::Ico);
    EXPECT_EQ(info->sizes, (std::vector<std::pair<int, int>>{{16, 16}, {256, 256}}));

    EXPECT_FALSE(vxrc::probePictureBytes(ico.substr(0, 20), error));
    EXPECT_FALSE(vxrc::probePictureBytes("BM", error));
    EXPECT_FALSE(vxrc::probePictureBytes("", error));
}

TEST(TableWriterTest, LiteralsKeepEveryCharacter)
{
    EXPECT_EQ(vxrc::utf16Literal(u"plain"), "u\"plain\"");
    EXPECT_EQ(vxrc::utf16Literal(u"a\"b\\c"), "u\"a\\\"b\\\\c\"");
    // Octal escapes end after three digits, so a digit after one stays a digit.
    EXPECT_EQ(vxrc::utf16Literal(u"\n1\t"), "u\"\\0121\\011\"");
    EXPECT_EQ(vxrc::utf16Literal(u"\u20AC"), "u\"\xE2\x82\xAC\"");
}

// Pictures over the limit stay uncompressed in the .qrc; smaller ones, and
// one exactly at the limit, are left to the resource compiler.
TEST_F(SourceReaderTest, OnlyPicturesOverTheLimitAreStoredPlainly)
{
    const struct
    {
        const char* alias;
        std::uintmax_t size;
        bool plain;
    } cases[] = {{"small.bmp", 54, false}, {"limit.bmp", vxrc::kPlainPictureBytes, false},
        {"large.bmp", vxrc::kPlainPictureBytes + 1, true}};
    std::vector<vxrc::ImageSource> images;
    for (const auto& c : cases) {
        put(c.alias, std::string(c.size, 'B'));
        images.push_back({c.alias, m_res / c.alias, c.alias});
    }
    const std::string qrc = vxrc::qrcSource("Lib", images);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alias);
        const std::string entry = std::string("alias=\"") + c.alias + "\"";
        const std::size_t at = qrc.find(entry);
        ASSERT_NE(at, std::string::npos);
        const std::string line = qrc.substr(at, qrc.find('\n', at) - at);
        EXPECT_EQ(line.find("compression-algorithm=\"none\"") != std::string::npos, c.plain) << line;
    }
}

namespace {

void putLe32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void putBe32(std::string& out, std::uint32_t value)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void putBe16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xFF));
}

// A top-down 32-bit BMP of w x h distinct opaque pixels and `slack` spare
// bytes after its rows.
std::string readyBitmap(int w, int h, int slack)
{
    std::string out = "BM";
    const auto rows = static_cast<std::uint32_t>(w * h * 4);
    putLe32(out, 54 + rows + static_cast<std::uint32_t>(slack));
    putLe32(out, 0);
    putLe32(out, 54);
    putLe32(out, 40);
    putLe32(out, static_cast<std::uint32_t>(w));
    putLe32(out, static_cast<std::uint32_t>(-h));
    putLe32(out, (32u << 16) | 1u);
    for (int i = 0; i < 6; ++i)
        putLe32(out, i == 1 ? rows : 0);
    for (int i = 0; i < w * h; ++i)
        putLe32(out, 0xFF000000u | static_cast<std::uint32_t>(i * 0x010305));
    return out + std::string(static_cast<std::size_t>(slack), '\0');
}

// Compiled pictures as rcc --binary lays them out (version 3): a root
// folder holding one file whose bytes start `pad` bytes into the data.
std::string compiledTree(const std::string& file, int pad, bool compressed)
{
    std::string out = "qres";
    putBe32(out, 3);
    const std::uint32_t data = 24;
    const auto names = static_cast<std::uint32_t>(data + pad + 4 + file.size());
    const std::uint32_t tree = names + 4;
    putBe32(out, tree);
    putBe32(out, data);
    putBe32(out, names);
    putBe32(out, 0);
    out += std::string(static_cast<std::size_t>(pad), 'x');
    putBe32(out, static_cast<std::uint32_t>(file.size()));
    out += file;
    putBe32(out, 0); // an empty name
    // The root: a folder of one child, node 1.
    putBe32(out, 0);
    putBe16(out, 0x02);
    putBe32(out, 1);
    putBe32(out, 1);
    out += std::string(8, '\0');
    // The file, its bytes at the start of the data (after the padding).
    putBe32(out, 0);
    putBe16(out, compressed ? 0x04 : 0x00);
    putBe32(out, 0);
    putBe32(out, static_cast<std::uint32_t>(pad));
    out += std::string(8, '\0');
    return out;
}

} // namespace

// The rows of a ready bitmap start on a 4-byte boundary of the compiled
// pictures wherever the file lands, and the file still reads as the same
// picture; what is compressed, or has no room to move, stays as it is.
TEST(TableWriterTest, ReadyBitmapsGetTheirRowsOnAFourByteBoundary)
{
    const std::string picture = readyBitmap(5, 3, 3);
    const QImage expected
        = QImage::fromData(reinterpret_cast<const uchar*>(picture.data()), static_cast<int>(picture.size()), "BMP");
    ASSERT_EQ(expected.size(), QSize(5, 3));
    const struct
    {
        const char* name;
        std::string file;
        int pad;
        bool compressed;
        int aligned;
        bool moved;
    } cases[] = {
        {"lands aligned", picture, 2, false, 1, false},
        {"one byte on", picture, 3, false, 1, true},
        {"two bytes on", picture, 0, false, 1, true},
        {"three bytes on", picture, 1, false, 1, true},
        {"compressed", picture, 1, true, 0, false},
        {"no spare bytes", readyBitmap(5, 3, 0), 1, false, 0, false},
        {"24-bit rows", std::string(picture).replace(28, 1, 1, '\x18'), 1, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = compiledTree(c.file, c.pad, c.compressed);
        std::string after = before;
        EXPECT_EQ(vxrc::alignReadyBitmaps(after), c.aligned);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after != before, c.moved);
        const std::size_t at = 24 + static_cast<std::size_t>(c.pad) + 4;
        const std::string file = after.substr(at, c.file.size());
        EXPECT_EQ(file.size(), c.file.size());
        if (c.aligned == 1) {
            std::uint32_t rows = 0;
            for (int i = 3; i >= 0; --i)
                rows = (rows << 8) | static_cast<unsigned char>(file[10 + static_cast<std::size_t>(i)]);
            EXPECT_EQ((at + rows) % 4, 0u);
            const QImage read
                = QImage::fromData(reinterpret_cast<const uchar*>(file.data()), static_cast<int>(file.size()), "BMP");
            EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
        }
    }
    // Not compiled pictures at all, or a cut tree: nothing is touched.
    for (std::string other : {std::string("qre"), std::string("not compiled pictures at all"),
             compiledTree(picture, 1, false).substr(0, 40)}) {
        const std::string before = other;
        EXPECT_EQ(vxrc::alignReadyBitmaps(other), 0);
        EXPECT_EQ(other, before);
    }
}
