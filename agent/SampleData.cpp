#include "agent/SampleData.h"

#include "agent/SampleMedia.h"

#include "agent/PhoneImage.h"
// -- calendar and messages
#include "agent/PimSample.h"
#include "agent/SampleMedia.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace agent {

namespace {

constexpr const char* kFirstNames[] = {"Anna", "Ben", "Chloé", "David", "Eva", "Farid", "Grace", "Hiro", "Ines",
    "Jonas", "Kofi", "Łucja", "Mateo", "Nora", "Omar", "Priya", "Quinn", "Rosa", "Sven", "Tomás", "Uma", "李雷"};
constexpr const char* kLastNames[] = {"Adler", "Brandt", "Costa", "Dubois", "Eriksen", "Fischer", "García", "Hansen",
    "Ito", "Jensen", "Kowalski", "Lund", "Moreau", "Nakamura", "Okafor", "Petrov", "Rossi", "Schmidt"};
constexpr const char* kStreets[] = {"Elm Street", "Harbour Road", "Mill Lane", "Station Square", "Linden Allee"};
constexpr const char* kCities[] = {"Springfield", "Lakeside", "Northport", "Bergheim", "Riverton"};
constexpr const char* kCompanies[] = {"Copperleaf Ltd", "Northwind Traders", "Bluefin Labs", "Harbor & Sons"};
constexpr const char* kPositions[] = {"Engineer", "Manager", "Designer", "Accountant"};

ContactElement text(std::uint16_t type, const std::string& value, const std::string& label = {}, bool preferred = false)
{
    return {0, type, static_cast<std::uint16_t>(preferred ? kPreferredFlag : 0), joinValueLabel(value, label)};
}

// A 96x96 JPEG per contact (the size and format phones keep contact photos
// in): a light head and shoulders on a colour of its own, so the sample's
// photos look like the placeholders people keep on a phone (a plain dark
// tile looked like a picture that failed to load).
std::vector<std::uint8_t> photo(int index)
{
    constexpr int kSide = 96;
    constexpr int kSamples = 4; // per pixel and axis: smooth edges
    struct Colour
    {
        std::uint8_t r, g, b;
    };
    constexpr Colour kBackgrounds[] = {{0x2E, 0x8B, 0x85}, {0xE0, 0x8A, 0x3C}, {0x6A, 0x5A, 0xCD}, {0x3C, 0x7D, 0xD9},
        {0x4C, 0xA6, 0x5A}, {0xC8, 0x5A, 0x7C}, {0x8D, 0x6E, 0x63}};
    constexpr Colour kFigure = {0xF4, 0xF1, 0xEC};
    // Every seventh contact has a photo: the colour steps once per photo.
    const Colour background = kBackgrounds[static_cast<std::size_t>(index / 7) % std::size(kBackgrounds)];
    std::vector<std::uint8_t> rgb;
    rgb.reserve(kSide * kSide * 3);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            int inside = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // The figure is drawn on a 48-unit square; (x, y) from the top left.
                    const double u = (x + (sx + 0.5) / kSamples) * 48.0 / kSide;
                    const double v = (y + (sy + 0.5) / kSamples) * 48.0 / kSide;
                    const double hx = u - 24, hy = v - 18; // head, radius about 9.5
                    const double bx = u - 24, by = v - 48; // shoulders, radius about 19.5, cut by the edge
                    inside += hx * hx + hy * hy < 90 || bx * bx + by * by < 380;
                }
            }
            const auto mix = [inside](std::uint8_t from, std::uint8_t to) {
                constexpr int kAll = kSamples * kSamples;
                return static_cast<std::uint8_t>((from * (kAll - inside) + to * inside + kAll / 2) / kAll);
            };
            rgb.push_back(mix(background.r, kFigure.r));
            rgb.push_back(mix(background.g, kFigure.g));
            rgb.push_back(mix(background.b, kFigure.b));
        }
    }
    return encodeJpeg(rgb, kSide, kSide);
}

std::string phoneNumber(int index, int kind)
{
    char buffer[32];
    std::snprintf(
        buffer, sizeof buffer, "+1 555 %03d %04d", (index * 7 + kind * 101) % 1000, (index * 37 + kind) % 10000);
    return buffer;
}

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::vector<ContactElement> sampleContact(int i, std::uint32_t account)
{
    const std::string first = kFirstNames[i % std::size(kFirstNames)];
    const std::string last = kLastNames[(i * 7 + i / 5) % std::size(kLastNames)];
    const std::string mailName
        = lower(std::string(kLastNames[(i * 7 + i / 5) % std::size(kLastNames)])) + std::to_string(i);
    std::vector<ContactElement> fields;
    fields.push_back(text(kTypeName, first + " " + last));
    fields.push_back(text(0x0B03, phoneNumber(i, 0), {}, true)); // mobile
    if (i % 2 == 0)
        fields.push_back(text(0x0B02, phoneNumber(i, 1))); // home
    if (i % 3 == 0)
        fields.push_back(text(0x0B06, phoneNumber(i, 2))); // work
    if (i % 5 == 0)
        fields.push_back(text(0x0B19, phoneNumber(i, 3), "Boat")); // custom, labelled
    fields.push_back(text(0x0800, mailName + "@example.com", {}, true)); // home e-mail
    if (i % 4 == 1)
        fields.push_back(text(0x0804, mailName + "@" + "work.example.org")); // work e-mail
    if (i % 3 == 1) {
        const std::string address = std::to_string(1 + i % 120) + " " + kStreets[i % std::size(kStreets)] + "\n"
            + kCities[i % std::size(kCities)];
        fields.push_back(text(0x0913, address)); // home address
    }
    if (i % 4 == 2) {
        fields.push_back(text(0xFE10, kCompanies[i % std::size(kCompanies)]));
        fields.push_back(text(0xFE11, kPositions[i % std::size(kPositions)]));
    }
    if (i % 6 == 3)
        fields.push_back(text(0x0A00, "Met at the spring fair.\nCall back about the boat."));
    if (i % 7 == 0)
        fields.push_back({0, kTypePhoto, 0, photo(i)});
    char handle[16];
    std::snprintf(handle, sizeof handle, "%x", account);
    fields.push_back(text(0x0D04, handle)); // account the contact belongs to
    return fields;
}

} // namespace

bool makeSamplePhone(PhoneImage& image, int contacts, std::string& error)
{
    // One transaction for the whole phone; the emptiness test is inside it,
    // so a phone another agent writes meanwhile is never replaced.
    PhoneImage::Batch batch(image);
    if (!batch.open()) {
        error = "cannot start writing the sample phone";
        return false;
    }
    const auto existing = image.contactHandles();
    if (!existing || !existing->empty() || !image.accounts().empty()) {
        error = "the image already holds a phone; a sample is made only in an empty one";
        return false;
    }
    DeviceInfo info;
    info.brand = "Verdant";
    info.manufacturer = "Verdant Mobile";
    info.model = "VD-7 Sample";
    info.systemVersion = "13";
    info.deviceId = "356938035643809";
    info.hardware = "vd7";
    info.buildNumber = "TQ3A.230805.001";
    info.radioVersion = "M8998-0.1.7";
    info.kernelVersion = "5.10.157-android13-4\n#1 SMP PREEMPT";
    info.agentVersion = "1.4.0";
    // An agent as new as the newest one known (the host tells the user of a
    // newer agent when the running version is below it), with extended
    // information (above 13).
    info.versionNumber = 14;
    info.number2 = 1;
    info.versionCode = 14;
    info.batteryLevel = 76;
    info.charging = false;
    info.signalDbm = -71;
    info.internalTotal = 32ull << 30;
    info.externalState = 1;
    info.externalTotal = 64ull << 30;
    info.externalFree = 48ull << 30;
    info.appCode = 1200ull << 20;
    info.appData = 800ull << 20;
    info.appCache = 150ull << 20;
    info.appExternal = 60ull << 20;
    if (!image.setDeviceInfo(info)) {
        error = "cannot store the device information";
        return false;
    }

    const auto phone = image.addAccount("Phone", "vnd.verdant.phone");
    const auto mail = image.addAccount("sam@example.com", "com.example.mail");
    const auto work = image.addAccount("Work", "com.example.exchange");
    if (!phone || !mail || !work || !image.addGroup(*phone, 0, "Family") || !image.addGroup(*phone, 0, "Friends")
        || !image.addGroup(*mail, 0, "Coworkers") || !image.addGroup(*mail, 1, "Starred in Android")
        || !image.addGroup(*work, 0, "Project Heron")) {
        error = "cannot store the accounts and groups";
        return false;
    }
    const std::array<std::uint32_t, 3> accounts = {*phone, *mail, *work};
    for (int i = 0; i < contacts; ++i)
        if (!image.addContact(sampleContact(i, accounts[static_cast<std::size_t>(i) % accounts.size()]))) {
            error = "cannot store sample contact " + std::to_string(i);
            return false;
        }
    if (!batch.commit()) {
        error = "cannot store the sample phone";
        return false;
    }

    if (!makeSampleStorage(image.storageFolder(), error)) // -- files
        return false;
    if (!makeSamplePim(image, error)) // -- calendar and messages
        return false;
    // -- media and applications
    return makeSampleMedia(image, error);
}

} // namespace agent
