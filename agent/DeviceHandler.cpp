#include "agent/DeviceHandler.h"

#include "agent/MediaStore.h"
#include "agent/PhoneImage.h"
#include "agent/Wire.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

namespace agent {

namespace {

constexpr std::uint16_t kDeviceCommands[] = {cmd::kDeviceInfo, cmd::kBattery, cmd::kSignal, cmd::kExtendedInfo,
    cmd::kAppSizes, cmd::kMediaFolder, cmd::kStorageStats};

// Folder kinds of command 615 and their phone paths (the storage folder is
// the phone's "/").
constexpr std::uint16_t kCameraFolder = 11;
constexpr std::uint16_t kMusicFolder = 30;
// Status of command 615 for a kind the phone has no folder for.
constexpr std::uint8_t kNoSuchFolder = 7;

// Types of the extended identity list.
constexpr std::uint16_t kTlvBrand = 256;
constexpr std::uint16_t kTlvManufacturer = 257;
constexpr std::uint16_t kTlvModel = 258;
constexpr std::uint16_t kTlvHardware = 259;
constexpr std::uint16_t kTlvDeviceId = 260;
constexpr std::uint16_t kTlvBuildNumber = 261;
constexpr std::uint16_t kTlvSystemVersion = 262;
constexpr std::uint16_t kTlvVersionNumber = 263;
constexpr std::uint16_t kTlvRadioVersion = 264;
constexpr std::uint16_t kTlvKernelVersion = 265;
constexpr std::uint16_t kTlvNumber2 = 272;
constexpr std::uint16_t kTlvAgentVersion = 273;
constexpr std::uint16_t kTlvVersionCode = 274;
// Capability entries of the extended list: big-endian words, then the
// UTF-8 name (for a file type, its extension).
constexpr std::uint16_t kTlvImageCap = 288;
constexpr std::uint16_t kTlvMelodyCap = 289;
constexpr std::uint16_t kTlvVideoCap = 290;
constexpr std::uint16_t kTlvFileTypeCap = 291;

struct CapEntry
{
    std::uint16_t type;
    std::vector<std::uint32_t> words;
    std::string_view name;
};

// What the phone this agent stands in for can take: three picture kinds, two
// sound kinds, one video kind and the file types with their upload limits.
const std::vector<CapEntry>& capabilities()
{
    static const std::vector<CapEntry> entries = {
        // kind, options, depth, formats, largest converted and file upload,
        // functions, data type, 3 spare, text number, width, height, 2
        // spare, 2 name-selector values. The picture library (kind 0x1010,
        // the engine's picture page) comes first: named pictures kept in
        // folders, readable, uploads taken (functions 0x500C), a picture
        // file taken as it is (format 0x10000000) and an edited one as a
        // JPEG (0x4): the library keeps files, which raw pixels are not.
        // Offered as wallpaper (option 0x10). Unlike the two kinds below, a
        // picture needs no restart to show (no option 0x10000).
        {kTlvImageCap, {0x1010, 0x10, 24, 0x10000004, 2000000, 20000000, 0x500C, 0, 0, 0, 0, 8, 1080, 1920, 0, 0, 0, 0},
            "Pictures"},
        {kTlvImageCap, {1, 0x10000, 24, 0x3, 2000000, 10000000, 0x4, 0, 0, 0, 0, 7, 1080, 1920, 0, 0, 0, 0},
            "Wallpaper"},
        {kTlvImageCap, {2, 0x10000, 24, 0x3, 200000, 1000000, 0x2, 0, 0, 0, 0, 0, 96, 96, 0, 0, 0, 0}, "Contact photo"},
        // kind, formats (0x2000 MP3), effects, largest file, text number, 3 spare
        {kTlvMelodyCap, {1, 0x2001, 0, 5000000, 0, 0, 0, 0}, "Ringtone"},
        {kTlvMelodyCap, {2, 0x2001, 0, 1000000, 1, 0, 0, 0}, "Notification"},
        // kind, options, functions, formats, largest file, 7 spare, text
        // number, width, height, 1 spare. Videos: kept in folders,
        // readable, uploads taken (functions 0x7008); kind 0x1030 is the
        // engine's video page.
        {kTlvVideoCap, {0x1030, 0, 0x7008, 0x1, 200000000, 0, 0, 0, 0, 0, 0, 0, 0, 1920, 1080, 0}, "Videos"},
        // largest upload, longest 8-bit and wide name
        {kTlvFileTypeCap, {20000000, 255, 255}, "MP3"},
        {kTlvFileTypeCap, {10000000, 255, 255}, "JPG"},
        {kTlvFileTypeCap, {200000000, 255, 255}, "MP4"},
        {kTlvFileTypeCap, {0x7FFFFFFF, 255, 255}, "*"},
    };
    return entries;
}

// Types of the storage statistics list: the record, then the bytes of
// pictures, videos and music on that storage.
constexpr std::uint16_t kTlvStorageRecord = 64;
constexpr std::uint16_t kTlvPictureBytes = 65;
constexpr std::uint16_t kTlvVideoBytes = 66;
constexpr std::uint16_t kTlvMusicBytes = 67;

struct MediaBytes
{
    std::uint64_t pictures = 0;
    std::uint64_t videos = 0;
    std::uint64_t music = 0;
};

// The storage's media by kind; one walk of the tree, asked for only when
// the PC shows the phone's figures.
MediaBytes mediaBytes(const std::filesystem::path& storage)
{
    MediaBytes bytes;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(storage, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sizeError;
        if (!it->is_regular_file(sizeError))
            continue;
        const auto size = it->file_size(sizeError);
        if (sizeError)
            continue;
        switch (mediaKindOf(it->path())) {
        case MediaKind::Picture:
            bytes.pictures += size;
            break;
        case MediaKind::Video:
            bytes.videos += size;
            break;
        case MediaKind::Audio:
            bytes.music += size;
            break;
        default:
            break;
        }
    }
    return bytes;
}

Reply storageStats(std::uint8_t selector, const DeviceInfo& info, PhoneImage& image)
{
    std::uint8_t state = 0;
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    MediaBytes media;
    if (selector == kInternalStorage) {
        state = 1;
        total = info.internalTotal;
        free = image.internalFree(info);
        media = mediaBytes(image.storageFolder());
    } else {
        // The card holds no files of the image.
        // Without a card the phone still answers, with its state and zeros.
        state = info.externalState;
        total = info.externalState ? info.externalTotal : 0;
        free = info.externalState ? std::min(info.externalFree, total) : 0;
    }
    // Block counts are 32-bit: sizes are reported in whole blocks.
    const auto blocks = [](std::uint64_t bytes) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes / kBlockSize, 0xFFFFFFFFu));
    };
    Writer record;
    record.u8(state);
    record.u32(blocks(total));
    record.u32(blocks(free));
    record.u32(kBlockSize);

    Writer writer;
    writer.u16(4);
    writer.tlv(kTlvStorageRecord, record.data());
    writer.tlvU64(kTlvPictureBytes, media.pictures);
    writer.tlvU64(kTlvVideoBytes, media.videos);
    writer.tlvU64(kTlvMusicBytes, media.music);
    return withPayload(writer.take());
}

} // namespace

std::span<const std::uint16_t> DeviceHandler::commands() const
{
    return kDeviceCommands;
}

Reply DeviceHandler::handle(const Request& request, PhoneImage& image)
{
    const auto info = image.deviceInfo();
    if (!info)
        return withStatus(status::kStorageError);
    Writer writer;
    switch (request.command) {
    case cmd::kDeviceInfo:
        writer.text(info->brand);
        writer.text(info->manufacturer);
        writer.text(info->model);
        writer.text(info->systemVersion);
        writer.text(info->deviceId);
        writer.u16(info->versionNumber);
        writer.u16(info->number2);
        writer.u32(info->versionCode);
        writer.text(info->agentVersion);
        return withPayload(writer.take());
    case cmd::kBattery:
        writer.u32(static_cast<std::uint32_t>(std::clamp(info->batteryLevel, 0, 100)));
        writer.u32(info->charging ? 1 : 0);
        return withPayload(writer.take());
    case cmd::kSignal:
        writer.u32(static_cast<std::uint32_t>(info->signalDbm));
        return withPayload(writer.take());
    case cmd::kExtendedInfo:
        writer.u16(static_cast<std::uint16_t>(13 + capabilities().size()));
        writer.tlvText(kTlvBrand, info->brand);
        writer.tlvText(kTlvManufacturer, info->manufacturer);
        writer.tlvText(kTlvModel, info->model);
        writer.tlvText(kTlvHardware, info->hardware);
        writer.tlvText(kTlvDeviceId, info->deviceId);
        writer.tlvText(kTlvBuildNumber, info->buildNumber);
        writer.tlvText(kTlvSystemVersion, info->systemVersion);
        writer.tlvU32(kTlvVersionNumber, info->versionNumber);
        writer.tlvText(kTlvRadioVersion, info->radioVersion);
        writer.tlvText(kTlvKernelVersion, info->kernelVersion);
        writer.tlvU32(kTlvNumber2, info->number2);
        writer.tlvText(kTlvAgentVersion, info->agentVersion);
        writer.tlvU32(kTlvVersionCode, info->versionCode);
        for (const CapEntry& entry : capabilities()) {
            Writer value;
            for (std::uint32_t word : entry.words)
                value.u32(word);
            value.bytes(std::span(reinterpret_cast<const std::uint8_t*>(entry.name.data()), entry.name.size()));
            writer.tlv(entry.type, value.data());
        }
        return withPayload(writer.take());
    case cmd::kAppSizes: {
        // The PC sends one (empty) text: the package to measure, none for all.
        Reader reader(request.payload);
        reader.text();
        if (!reader.atEnd())
            return withStatus(status::kMalformed);
        writer.u64(info->appCode);
        writer.u64(info->appData);
        writer.u64(info->appCache);
        writer.u64(info->appExternal);
        return withPayload(writer.take());
    }
    case cmd::kMediaFolder: {
        Reader reader(request.payload);
        const std::uint16_t kind = reader.u16();
        if (!reader.atEnd())
            return withStatus(status::kMalformed);
        if (kind != kCameraFolder && kind != kMusicFolder)
            return withStatus(kNoSuchFolder);
        writer.u16(kind);
        writer.text(kind == kCameraFolder ? "/DCIM/Camera" : "/Music");
        return withPayload(writer.take());
    }
    case cmd::kStorageStats: {
        Reader reader(request.payload);
        const std::uint8_t selector = reader.u8();
        if (!reader.atEnd())
            return withStatus(status::kMalformed);
        if (selector != kInternalStorage && selector != kExternalStorage)
            return withStatus(status::kNotFound);
        return storageStats(selector, *info, image);
    }
    default:
        return withStatus(status::kUnknownCommand);
    }
}

} // namespace agent
