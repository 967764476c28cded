/*
 * Checks the built Varnish library from outside: its exported numbers, its version string, and the
 * size and content of its pictures. Each test loads the skin itself through the shared helpers and
 * so depends on no other test. Null checks use ASSERT, which ends the test before the pointer is
 * used, while value checks use EXPECT, so one run reports several differences.
 */
#include "resources/tests/SkinChecks.h"
#include "resources/varnish/tests/VarnishConstants.h"

#include <gtest/gtest.h>

#include <string>

using skintest::loadSkin;

TEST(Varnish, ExportsEveryConstantWithItsValue)
{
    // Guards the table itself: a row dropped from it would otherwise just go unchecked.
    EXPECT_EQ(std::size(skintest::kVarnishConstants), 48u);
    skintest::expectConstants(u"Varnish", skintest::kVarnishConstants);
}

TEST(Varnish, CarriesTheVersionStamp)
{
    const skintest::Skin skin = loadSkin(u"Varnish");
    ASSERT_NE(skin.resources, nullptr);
    const std::u16string* stamp = skin.resources->findString(10041);
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(*stamp, u"DLL319(2004/12/14)");
}

TEST(Varnish, EveryPictureHasTheManifestSize)
{
    skintest::expectPicturesAsInTheManifest(loadSkin(u"Varnish"), "Varnish");
}

// Sizes are spelled out here apart from the manifest, so changing artwork and manifest together
// still fails if a size listed here moves.
TEST(Varnish, PicturesHaveTheSizesThePanelExpects)
{
    const skintest::Skin skin = loadSkin(u"Varnish");
    ASSERT_NE(skin.resources, nullptr);
    struct Expect
    {
        std::string key;
        const char* type;
        int width;
        int height;
    };
    std::vector<Expect> expects = {
        {"IDB_PANEL_FUNCMASK", "BITMAP", 51, 51},
        {"IDB_PANEL_ICONLIST", "BITMAP", 80, 16},
        {"IDB_PANEL_ICONLIST_16C", "BITMAP", 80, 16},
        {"IDB_PANEL_ICONLIST_MASK", "BITMAP", 16, 16},
        {"20521", "BITMAP", 286, 570},
        {"20522", "BITMAP", 115, 46},
        {"20544", "GIF", 77, 58},
        {"30500", "BITMAP", 60, 112},
        {"1412", "BITMAP", 32, 32},
    };
    // Ten modules in four states give 40 keys, such as IDB_PANEL_ALBUM_DOWN. Their 51 by 51 size
    // equals AppSkinFunc_W and AppSkinFunc_H.
    for (const char* module :
        {"ALBUM", "APPMGR", "FILEMGR", "MESSAGE", "MMS", "MUSICMGR", "PHONEBK", "PIM", "SOUND", "VIDEO"})
        for (const char* state : {"DOWN", "GRAY", "NORMAL", "OVER"})
            expects.push_back({std::string("IDB_PANEL_") + module + "_" + state, "BITMAP", 51, 51});
    // Pictures with numeric ids are looked up by the id's decimal text.
    for (int id : {20530, 20531, 20532, 20538})
        expects.push_back({std::to_string(id), "GIF", 32, 11});
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.key);
        const compat::ImageEntry* entry = skin.resources->findImage(e.key);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(compat::imageTypeName(entry->type), e.type);
        EXPECT_EQ(entry->width, e.width);
        EXPECT_EQ(entry->height, e.height);
    }
}

TEST(Varnish, PanelOutlineIsBlackOutsideTheRoundedShapeOnly)
{
    const skintest::Skin skin = loadSkin(u"Varnish");
    ASSERT_NE(skin.resources, nullptr);
    const QImage panel = skintest::picture(*skin.resources, "20521");
    ASSERT_FALSE(panel.isNull());
    EXPECT_EQ(skintest::outlineFaults(panel, 14), 0);
    // The tray icons' mask: white around the mark, black on it.
    const QImage mask = skintest::picture(*skin.resources, "IDB_PANEL_ICONLIST_MASK");
    ASSERT_FALSE(mask.isNull());
    // QImage::pixel returns alpha in the top byte; the mask leaves only the colour to compare.
    EXPECT_EQ(mask.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(mask.pixel(8, 8) & 0xFFFFFF, 0u);
}
