#include "agent/SampleMedia.h"

#include "agent/MediaStore.h"
#include "agent/PhoneImage.h"
#include "agent/ZipArchive.h"

#include <zlib.h>

#include <cmath>
#include <fstream>

namespace fs = std::filesystem;

namespace agent {

namespace {

void putBe(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void putLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data)
{
    putBe(png, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    putBe(png, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

bool writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::error_code ec;
    if (fs::exists(path, ec))
        return true;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

struct SampleApp
{
    const char* packageName;
    const char* label;
    const char* versionName;
    std::uint32_t versionCode;
    std::uint32_t colour;
    std::uint32_t flags;
};

constexpr SampleApp kApps[] = {
    {"com.verdant.gallery", "Gallery", "4.2.1", 421, 0x3A7BD5, 0x01},
    {"com.verdant.notes", "Notes", "2.0", 20, 0xF2C94C, 0x10},
    {"org.example.chess", "Chess Club", "1.7.3", 173, 0x27AE60, 0x10},
    {"net.example.weather", "Weather Now", "3.11", 311, 0xEB5757, 0x10},
};

} // namespace

std::vector<std::uint8_t> makePng(std::uint32_t width, std::uint32_t height, std::uint32_t rgb)
{
    std::vector<std::uint8_t> raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        for (std::uint32_t x = 0; x < width; ++x) {
            const bool stripe = (x + y) % 8 < 2;
            const std::uint32_t c = stripe ? 0xFFFFFF : rgb;
            raw.push_back(static_cast<std::uint8_t>(c >> 16));
            raw.push_back(static_cast<std::uint8_t>(c >> 8));
            raw.push_back(static_cast<std::uint8_t>(c));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedSize);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBe(header, width);
    putBe(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return png;
}

std::vector<std::uint8_t> makeWav(std::uint32_t milliseconds, std::uint32_t hertz)
{
    constexpr std::uint32_t kRate = 8000;
    const std::uint32_t samples = kRate * milliseconds / 1000;
    std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F'};
    putLe(wav, 36 + samples, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(wav, 16, 4);
    putLe(wav, 1, 2); // PCM
    putLe(wav, 1, 2); // mono
    putLe(wav, kRate, 4);
    putLe(wav, kRate, 4); // bytes per second
    putLe(wav, 1, 2); // block align
    putLe(wav, 8, 2); // bits
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    putLe(wav, samples, 4);
    for (std::uint32_t i = 0; i < samples; ++i)
        wav.push_back(static_cast<std::uint8_t>(128 + 60 * std::sin(2 * M_PI * hertz * i / kRate)));
    return wav;
}

bool makeSampleMedia(PhoneImage& image, std::string& error)
{
    const fs::path& s = image.storageFolder();
    const bool files = writeFile(s / "DCIM" / "Camera" / "IMG_0001.png", makePng(64, 48, 0x2D9CDB))
        && writeFile(s / "DCIM" / "Camera" / "IMG_0002.png", makePng(48, 64, 0x6FCF97))
        && writeFile(s / "Pictures" / "Sunset.png", makePng(80, 60, 0xF2994A))
        && writeFile(s / "Pictures" / "Harbour.png", makePng(60, 60, 0x56CCF2))
        && writeFile(s / "Music" / "The Sample Band" / "First Light" / "Morning.wav", makeWav(600, 440))
        && writeFile(s / "Music" / "The Sample Band" / "First Light" / "Evening.wav", makeWav(800, 330))
        && writeFile(s / "Music" / "Loose Track.wav", makeWav(400, 520))
        && writeFile(s / "Ringtones" / "Chime.wav", makeWav(300, 880))
        && writeFile(s / "Ringtones" / "Bell.wav", makeWav(300, 660));
    std::error_code ec;
    fs::create_directories(s / "Movies", ec);
    if (!files || ec) {
        error = "cannot write the sample media files";
        return false;
    }
    MediaStore store(image);
    if (!store.ok()) {
        error = "cannot make the media tables";
        return false;
    }
    fs::create_directories(image.appsFolder(), ec);
    for (const SampleApp& sample : kApps) {
        AppRecord app;
        app.packageName = sample.packageName;
        app.label = sample.label;
        app.versionName = sample.versionName;
        app.versionCode = sample.versionCode;
        app.sourceDir = std::string("/data/app/") + sample.packageName + "/base.apk";
        app.flags = sample.flags;
        app.icon = makePng(16, 16, sample.colour);
        const std::string manifest = std::string("<manifest package=\"") + sample.packageName
            + "\" android:versionCode=\"" + std::to_string(sample.versionCode) + "\" android:versionName=\""
            + sample.versionName + "\" android:label=\"" + sample.label + "\"/>\n";
        const auto apk
            = makeStoredZip({{"AndroidManifest.xml", {manifest.begin(), manifest.end()}}, {"res/icon.png", app.icon}});
        if (!writeFile(image.appsFolder() / (app.packageName + ".apk"), apk) || !store.putApp(app)) {
            error = "cannot install the sample applications";
            return false;
        }
    }
    const auto playlist = store.addPlaylist("Favourites");
    const auto song = store.mediaId("/Music/The Sample Band/First Light/Morning.wav");
    if (!playlist || !song || !store.addMember(*playlist, song)) {
        error = "cannot make the sample playlist";
        return false;
    }
    return true;
}

} // namespace agent
