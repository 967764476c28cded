/*
 * Helpers shared by the skin tests: they load a skin, read the art manifest, decode pictures and
 * compare what a library holds with what is expected. Failures are reported through gtest from
 * inside the helpers. A fatal one ends only the helper, so the calling test carries on after it.
 * Pictures are read through Qt's resource system, which works only while the Skin returned by
 * loadSkin, or a copy of it, is alive.
 */
#include "resources/tests/SkinChecks.h"

#include "compat/commonry/ResourceLoader.h"

#include <QResource>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

namespace skintest {

// On failure the returned Skin has null resources, which callers check before using it.
Skin loadSkin(const char16_t* name)
{
    Skin skin;
    skin.module = LoadLibraryW(name);
    EXPECT_NE(skin.module, nullptr) << moduleLoadError();
    if (skin.module == nullptr)
        return skin;
    skin.resources = skin.module->resources;
    if (skin.resources != nullptr && skin.resources->imageData() != nullptr) {
        const unsigned char* data = skin.resources->imageData();
        EXPECT_TRUE(QResource::registerResource(data));
        // The pointer is null but the deleter still runs when the last copy goes, so copies of a
        // Skin share one registration and it is undone once.
        skin.registration = std::shared_ptr<void>(nullptr, [data](void*) { QResource::unregisterResource(data); });
    }
    return skin;
}

std::vector<vxart::ArtRow> manifestRows(const std::string& owner)
{
    std::ifstream in(std::string(VERDIGO_ART_DIR) + "/manifest.tsv", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::string> errors;
    std::vector<vxart::ArtRow> rows;
    for (vxart::ArtRow& row : vxart::parseManifest(text.str(), errors))
        if (row.owner == owner)
            rows.push_back(std::move(row));
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    return rows;
}

// An unknown key gives a null image, as does a picture that Qt cannot load.
QImage picture(const compat::ResourceSet& set, const std::string& key)
{
    const compat::ImageEntry* entry = set.findImage(key);
    return entry == nullptr ? QImage() : QImage(QString::fromStdString(entry->path));
}

// Reads the sizes from the icon or cursor directory: a 6-byte header with the image count at byte
// 4, low byte first, then 16 bytes per image starting with width and height.
std::vector<std::pair<int, int>> iconSizes(const compat::ResourceSet& set, const std::string& key)
{
    std::vector<std::pair<int, int>> sizes;
    const compat::ImageEntry* entry = set.findImage(key);
    if (entry == nullptr)
        return sizes;
    QResource resource(QString::fromStdString(entry->path));
    const QByteArray bytes = resource.uncompressedData();
    if (bytes.size() < 6)
        return sizes;
    const auto byte = [&](int at) { return static_cast<unsigned char>(bytes[at]); };
    const int count = byte(4) | (byte(5) << 8);
    // An entry is read only if all of it is there: two entries need 6 + 2 * 16 = 38 bytes, and a
    // shorter file gives just those that fit.
    for (int i = 0; i < count && 6 + 16 * (i + 1) <= bytes.size(); ++i) {
        const int w = byte(6 + 16 * i);
        const int h = byte(7 + 16 * i);
        // One byte cannot hold 256, so the format stores that size as 0.
        sizes.emplace_back(w == 0 ? 256 : w, h == 0 ? 256 : h);
    }
    return sizes;
}

void expectPicturesAsInTheManifest(const Skin& skin, const std::string& owner)
{
    ASSERT_NE(skin.resources, nullptr);
    const auto rows = manifestRows(owner);
    EXPECT_EQ(skin.resources->images().size(), rows.size());
    for (const vxart::ArtRow& row : rows) {
        SCOPED_TRACE(row.key);
        const compat::ImageEntry* entry = skin.resources->findImage(row.key);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(compat::imageTypeName(entry->type), row.type);
        EXPECT_EQ(entry->width, row.width);
        EXPECT_EQ(entry->height, row.height);
        // An icon or cursor can hold several images, so the listed size only has to be among them.
        if (row.type == "ICON" || row.type == "CURSOR") {
            const auto sizes = iconSizes(*skin.resources, row.key);
            EXPECT_NE(std::find(sizes.begin(), sizes.end(), std::make_pair(row.width, row.height)), sizes.end());
            continue;
        }
        const QImage image = picture(*skin.resources, row.key);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(row.width, row.height));
    }
}

void expectConstants(const char16_t* skinName, std::span<const ExpectedConstant> constants)
{
    HINSTANCE skin = _LoadSkinResource(skinName, 10041, 10042);
    ASSERT_NE(skin, nullptr);
    for (const ExpectedConstant& constant : constants) {
        SCOPED_TRACE(constant.name);
        std::int32_t value = -1;
        ASSERT_TRUE(ReadSkinConst(skin, constant.name, value));
        EXPECT_EQ(value, constant.value);
    }
}

// Counts pixels on the wrong side of a rounded rectangle that fills the image: black inside it, or
// another colour outside. For 755 by 556 and radius 10, pixel (0, 0) has qx = qy = 9.5, so its
// distance is about 13.4 - 10 = 3.4 and it must be black.
int outlineFaults(const QImage& image, double radius)
{
    const double w = image.width();
    const double h = image.height();
    int faults = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Measured at the pixel's centre, which treats opposite edges alike.
            const double px = x + 0.5;
            const double py = y + 0.5;
            // Signed distance to the rounded rectangle (negative inside).
            const double qx = std::abs(px - w / 2) - (w / 2 - radius);
            const double qy = std::abs(py - h / 2) - (h / 2 - radius);
            const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
            const double distance = outside + std::min(std::max(qx, qy), 0.0) - radius;
            const bool black = (image.pixel(x, y) & 0xFFFFFF) == 0;
            // Pixels within 1 of the outline are not judged, which leaves room for blended edge
            // colours.
            if ((distance < -1 && black) || (distance > 1 && !black))
                ++faults;
        }
    return faults;
}

} // namespace skintest
