/*
 * Checks the built Lacquer skin library: its exported constants, its version stamp and its
 * pictures, against the shared constant table, the art manifest and sizes listed here. The picture
 * tests load the skin through loadSkin and look entries up in its resource set. The Skin value
 * they hold keeps the picture data registered with Qt, so it must live as long as pictures are
 * being decoded. The constants go through the host's own loader instead, once in this process and
 * once in a child process whose exit code is the result.
 */
#include "resources/lacquer/tests/LacquerConstants.h"
#include "resources/tests/SkinChecks.h"

#include "compat/commonry/ResourceLoader.h"
#include "compat/win/Process.h"

#include <gtest/gtest.h>

#include <string>

using skintest::loadSkin;

namespace {

// Pictures are looked up by text keys, so a numeric id is found by its decimal digits: 912 becomes
// "912".
std::string key(int id)
{
    return std::to_string(id);
}

} // namespace

TEST(Lacquer, ExportsEveryConstantWithItsValue)
{
    // expectConstants checks only the entries it is given, so the count catches a table that has
    // lost some.
    EXPECT_EQ(std::size(skintest::kLacquerConstants), 55u);
    skintest::expectConstants(u"Lacquer", skintest::kLacquerConstants);
    HINSTANCE skin = _LoadSkinResource(u"Lacquer", 10041, 10042);
    ASSERT_NE(skin, nullptr);
    // A failed read must leave the output as it was; -1 is the marker that shows this.
    std::int32_t value = -1;
    EXPECT_FALSE(ReadSkinConst(skin, "AppSkinNoSuch_W", value));
    EXPECT_EQ(value, -1);
}

TEST(Lacquer, AReaderEndsWithCode1WhenTheSkinLacksAConstant)
{
    // The reader returns 1 for a missing skin or constant but 3 for a wrong value, so an expected
    // 1 cannot be met by a mere value mismatch.
    const struct
    {
        const char* skin;
        int exitCode;
    } cases[] = {{"Lacquer", 0}, {"SkinMissingConst", 1}, {"NoSuchSkin", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skin);
        compat::StartOptions quiet;
        quiet.quiet = true;
        auto reader = compat::Process::start("SkinConstReader", {c.skin}, quiet);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->wait(30000), c.exitCode);
    }
}

TEST(Lacquer, FunctionButtonWidthIsTheWidthOfBitmap912)
{
    const skintest::Skin skin = loadSkin(u"Lacquer");
    ASSERT_NE(skin.resources, nullptr);
    // The export is a variable, not a function: the address is that of the number itself, which is
    // read through the pointer.
    const auto* width = reinterpret_cast<const std::int32_t*>(GetProcAddress(skin.module, "AppSkinFuncBtn_W"));
    ASSERT_NE(width, nullptr);
    // The picture is decoded, so the constant is compared with real pixels and not with the size
    // noted in the resource table.
    const QImage bitmap = skintest::picture(*skin.resources, "912");
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_EQ(*width, bitmap.width());
    EXPECT_EQ(bitmap.height(), 12);
}

TEST(Lacquer, CarriesTheVersionStamp)
{
    const skintest::Skin skin = loadSkin(u"Lacquer");
    ASSERT_NE(skin.resources, nullptr);
    // This is the same id that the constants test passes to _LoadSkinResource as its first number.
    const std::u16string* stamp = skin.resources->findString(10041);
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(*stamp, u"DLL319(2004/12/14)");
}

TEST(Lacquer, EveryPictureHasTheManifestSize)
{
    // With no rows for this owner and no pictures in the library, the comparison below would pass
    // without checking anything; the lower bound rules that out.
    ASSERT_GT(skintest::manifestRows("Lacquer").size(), 700u);
    // The temporary Skin lives until the end of the full expression, so its pictures stay
    // registered during the whole call.
    skintest::expectPicturesAsInTheManifest(loadSkin(u"Lacquer"), "Lacquer");
}

// The sizes the host's layout and the module libraries expect.
TEST(Lacquer, PicturesHaveTheSizesTheirUsersExpect)
{
    const skintest::Skin skin = loadSkin(u"Lacquer");
    ASSERT_NE(skin.resources, nullptr);
    struct Expect
    {
        // An owned string, since many keys are put together at run time and have no literal to
        // point to.
        std::string key;
        const char* type;
        int width; // 0: any
        // As with the width, 0 leaves this side unchecked; an entry with 0 for both is checked for
        // presence and type only.
        int height;
    };
    std::vector<Expect> expects = {
        {"PANEL_BMP", "BITMAP", 755, 556},
        {"PANEL_TOOLBAR_BMP", "BITMAP", 187, 55},
        {"FM_BKCOLOR", "BITMAP", 562, 55},
        {"ALBUM_HANDSET_BMP", "BITMAP", 167, 267},
        {"MELOSY_HANDSET_BMP", "BITMAP", 167, 267},
        {"IDB_PLAYBACK_BACKGROUND", "BITMAP", 162, 48},
        {"912", "BITMAP", 46, 12},
        {"913", "BITMAP", 5, 9},
        {"914", "BITMAP", 9, 5},
        {"796", "BITMAP", 80, 40},
        {"915", "BITMAP", 104, 52},
        {"901", "GIF", 77, 58},
        {"900", "CURSOR", 32, 32},
        {"30500", "BITMAP", 60, 112},
        {"7610", "PNG", 48, 48},
        {"7616", "BITMAP", 46, 12},
    };
    // The comparison with "ENG" is made on a std::string so that it compares letters, not
    // pointers. English gets a height of 28, the other languages 25.
    for (const char* lang : {"ARA", "CHS", "CHT", "CZE", "DEU", "DUT", "ENG", "ESP", "FRA", "GRK", "HUN", "ITA", "JAP",
             "MAL", "POL", "POR", "ROM", "RUS", "SWE", "TAI", "TUR", "VIT"})
        expects.push_back({std::string("IDB_TITLEBAR_") + lang, "BITMAP", 232, std::string(lang) == "ENG" ? 28 : 25});
    // These share a height while their widths are free. The ids are listed one by one because they
    // have gaps: 755, for one, is not among them.
    for (int id : {750, 751, 752, 753, 754, 756, 757, 758, 759, 760, 761, 762, 813, 814, 815})
        expects.push_back({key(id), "BITMAP", 0, 22});
    for (int id = 764; id <= 775; ++id)
        expects.push_back({key(id), "BITMAP", 19, 19});
    for (int id = 776; id <= 782; ++id)
        expects.push_back({key(id), "BITMAP", 0, 0});
    for (int id = 788; id <= 795; ++id)
        expects.push_back({key(id), "BITMAP", 0, 0});
    for (int id = 783; id <= 786; ++id)
        expects.push_back({key(id), "GIF", 46, 29});
    for (int id = 797; id <= 812; ++id)
        expects.push_back({key(id), "BITMAP", 27, 20});
    // The sidebar's image list takes 700 to 743.
    for (int id = 700; id <= 743; ++id)
        expects.push_back({key(id), "BITMAP", 38, 28});
    for (int id = 1605; id <= 1644; ++id)
        expects.push_back({key(id), "BITMAP", 46, 12});
    for (int id = 1665; id <= 1704; ++id)
        expects.push_back({key(id), "BITMAP", 46, 32});
    // The contacts view's six tool-bar buttons: pictures and captions.
    for (int id = 4096; id <= 4120; ++id)
        if (id != 4098)
            expects.push_back({key(id), "BITMAP", 46, 32});
    for (int id = 4008; id <= 4031; ++id)
        expects.push_back({key(id), "BITMAP", 46, 12});
    // The image dialogs' buttons and icons and the replace dialog's picture.
    for (int id : {1315, 1316, 1317, 1318, 1319, 1321, 1322, 1323, 1324, 1325, 1326, 1327, 1328, 1329, 1330, 1331, 1332,
             1333, 1334, 1335, 1336, 1338, 1344, 1358, 1359, 1412})
        expects.push_back({key(id), "BITMAP", 0, 0});
    // The handset information page: Refresh button captions and states, the
    // storage gauges' ground (stretched, any size) and the rows' icons.
    for (int id = 16340; id <= 16343; ++id)
        expects.push_back({key(id), "BITMAP", 46, 12});
    for (int id = 16344; id <= 16347; ++id)
        expects.push_back({key(id), "BITMAP", 46, 32});
    expects.push_back({key(16348), "BITMAP", 0, 0});
    for (int id = 16349; id <= 16354; ++id)
        expects.push_back({key(id), "BITMAP", 16, 16});
    for (int id : {30979, 30980, 30981})
        expects.push_back({key(id), "CURSOR", 32, 32});
    for (int id : {148, 1301, 1302, 1303, 1304, 1404, 1405, 1406, 1410})
        expects.push_back({key(id), "ICON", 0, 0});
    // A missing picture ends the test at once, since there is no entry to read; a wrong type or
    // size is recorded and the loop goes on.
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.key);
        const compat::ImageEntry* entry = skin.resources->findImage(e.key);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(compat::imageTypeName(entry->type), e.type);
        if (e.width != 0) {
            EXPECT_EQ(entry->width, e.width);
        }
        if (e.height != 0) {
            EXPECT_EQ(entry->height, e.height);
        }
    }
    // The reset button has no disabled picture.
    EXPECT_EQ(skin.resources->findImage("1320"), nullptr);
}

TEST(Lacquer, WindowOutlineIsBlackOutsideTheRoundedShapeOnly)
{
    const skintest::Skin skin = loadSkin(u"Lacquer");
    ASSERT_NE(skin.resources, nullptr);
    const QImage panel = skintest::picture(*skin.resources, "PANEL_BMP");
    ASSERT_FALSE(panel.isNull());
    // The mask drops the alpha byte, so only the colour decides. For a panel of 755 by 556, (754,
    // 555) is the opposite corner and (377, 278) the middle.
    EXPECT_EQ(panel.pixel(0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(panel.pixel(754, 555) & 0xFFFFFF, 0u);
    EXPECT_NE(panel.pixel(377, 278) & 0xFFFFFF, 0u);
    // The three samples above would miss a wrong curve; this walks the whole picture for a corner
    // radius of 10 and leaves the edge itself some tolerance.
    EXPECT_EQ(skintest::outlineFaults(panel, 10), 0);
}

// The sidebar's item pictures go into an image list keyed on magenta: the
// key around the drawing, a drawing in each, and the selected picture of a
// pair unlike the normal one.
TEST(Lacquer, SidebarPicturesAreKeyedDrawingsInPairs)
{
    const skintest::Skin skin = loadSkin(u"Lacquer");
    ASSERT_NE(skin.resources, nullptr);
    const QRgb magenta = qRgb(255, 0, 255);
    // The even id is the normal picture and the next odd id the selected one: 700 with 701, up to
    // 742 with 743.
    for (int id = 700; id <= 743; id += 2) {
        SCOPED_TRACE(id);
        // RGB32 makes each pixel opaque, so it can equal the qRgb value, which has full alpha too.
        // It also gives both pictures one format for the comparison at the end.
        const QImage normal = skintest::picture(*skin.resources, key(id)).convertToFormat(QImage::Format_RGB32);
        const QImage selected = skintest::picture(*skin.resources, key(id + 1)).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(normal.isNull());
        ASSERT_FALSE(selected.isNull());
        for (const QImage* picture : {&normal, &selected}) {
            EXPECT_EQ(picture->pixel(0, 0), magenta);
            EXPECT_EQ(picture->pixel(picture->width() - 1, picture->height() - 1), magenta);
            int drawn = 0;
            for (int y = 0; y < picture->height(); ++y)
                for (int x = 0; x < picture->width(); ++x)
                    drawn += picture->pixel(x, y) != magenta ? 1 : 0;
            // A picture of nothing but the key colour would pass the corner checks; of the 38 by
            // 28 = 1064 pixels, more than 40 must differ from it.
            EXPECT_GT(drawn, 40);
        }
        EXPECT_NE(normal, selected);
    }
}
