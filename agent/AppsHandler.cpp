/*
 * Answers the commands on installed applications from the MediaStore records and the package
 * copies in the apps folder. handle() opens a store for each request; listing and installing have
 * helpers of their own, uninstalling takes a bare package name, and the rest find their record
 * through appOfHandle(). Installing keeps the package as the package name plus ".apk", the name
 * under which it is later sent or deleted, so all three places must build it alike.
 */
#include "agent/AppsHandler.h"

#include "agent/MediaStore.h"
#include "agent/PhoneImage.h"
#include "agent/Wire.h"
#include "agent/ZipArchive.h"

#include <charconv>
#include <fstream>

namespace fs = std::filesystem;

namespace agent {

namespace {

constexpr std::uint16_t kAppCommands[]
    = {cmd::kListApps, cmd::kAppProperty, cmd::kAppIcon, cmd::kAppPackage, cmd::kInstallApp, cmd::kUninstallApp};

constexpr const char* kManifest = "AndroidManifest.xml";
constexpr const char* kIconEntry = "res/icon.png";
// Flags of a user-installed application (the sample's system ones add 1).
constexpr std::uint32_t kFlagUserApp = 0x10;

// "[name](number)": the application, when both parts name the same one;
// number 0 asks for the application of that package, whatever its number
// (what a desktop asks after an install, before it knows the number).
std::optional<AppRecord> appOfHandle(MediaStore& store, std::string_view handle)
{
    // Five characters is the shortest form, "[](0)". The checks on both ends also keep the
    // substring lengths below from going under zero.
    if (handle.size() < 5 || handle.front() != '[' || handle.back() != ')')
        return std::nullopt;
    const auto close = handle.rfind("](");
    if (close == std::string_view::npos)
        return std::nullopt;
    // In "[a.b](12)" the separator is at 4, so the name is the 3 characters from 1 and the digits
    // are the 9 - 4 - 3 = 2 characters from 6.
    const std::string_view name = handle.substr(1, close - 1);
    const std::string_view digits = handle.substr(close + 2, handle.size() - close - 3);
    std::uint32_t number = 0;
    // The number must use up all the digits: "12x", an empty text and a value beyond 32 bits are
    // all refused.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    if (number == 0) {
        for (AppRecord& app : store.apps())
            if (app.packageName == name)
                return std::move(app);
        return std::nullopt;
    }
    // Both parts must agree, so a handle whose number now belongs to another package finds
    // nothing.
    auto app = store.app(number);
    if (!app || app->packageName != name)
        return std::nullopt;
    return app;
}

// A property field: tag, a length word (0 for an empty text) and the text.
void field(Writer& w, std::uint16_t tag, const std::string& text)
{
    w.u16(tag);
    w.u16(static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 0xFFFF)));
    if (!text.empty())
        w.text(text);
}

Reply list(MediaStore& store)
{
    const auto apps = store.apps();
    Writer w;
    // The count leads, so an empty store still gives a valid payload, just with no records.
    w.u32(static_cast<std::uint32_t>(apps.size()));
    for (const auto& app : apps) {
        w.u32(0);
        w.u32(0);
        w.u32(app.number);
        w.u32(0);
        w.text(app.packageName);
    }
    return withPayload(w.take());
}

Reply install(const Request& request, PhoneImage& image, MediaStore& store)
{
    Reader r(request.payload);
    const std::string path = r.text();
    const auto file = r.ok() ? resolvePhonePath(image.storageFolder(), path) : std::nullopt;
    std::error_code ec;
    // is_regular_file() follows links, so a symlink needs its own test; otherwise it could lead to
    // a file outside the storage folder.
    if (!file || fs::is_symlink(*file, ec) || !fs::is_regular_file(*file, ec))
        return withStatus(status::kNotFound);
    const auto manifest = readZipEntry(*file, kManifest);
    const auto info = manifest
        ? readManifest(std::string_view(reinterpret_cast<const char*>(manifest->data()), manifest->size()))
        : std::nullopt;
    // The package name becomes a file name of the agent.
    if (!info || !isValidPackageName(info->packageName))
        return withStatus(status::kFailed);
    const fs::path folder = image.appsFolder();
    // The result is not checked here: without the folder the copy below fails and reports it.
    fs::create_directories(folder, ec);
    const fs::path kept = folder / (info->packageName + ".apk");
    // The copy is made beside its final name and renamed only when complete, so a failed copy
    // leaves an earlier package untouched. Both names are in one folder, which keeps the rename on
    // one file system.
    fs::path partial = kept;
    partial += ".part";
    fs::copy_file(*file, partial, fs::copy_options::overwrite_existing, ec);
    // copy_file takes the source's mode past the umask; the kept copy is the agent's own.
    if (!ec)
        fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write, ec);
    if (!ec)
        fs::rename(partial, kept, ec);
    if (ec) {
        fs::remove(partial, ec);
        return withStatus(status::kStorageError);
    }
    AppRecord app;
    app.packageName = info->packageName;
    app.label = info->label;
    app.versionName = info->versionName;
    app.versionCode = info->versionCode;
    // Only a text reported to the PC as a property; the agent's own copy is the file in the apps
    // folder.
    app.sourceDir = "/data/app/" + info->packageName + "/base.apk";
    app.flags = kFlagUserApp;
    // A package without a readable icon still installs; the empty icon later makes kAppIcon answer
    // kStatusNoIcon.
    app.icon = readZipEntry(*file, kIconEntry, 1u << 20).value_or(std::vector<std::uint8_t>());
    // The record comes last, so a new application is listed only once its package is in place.
    return withStatus(store.putApp(app) ? status::kOk : status::kStorageError);
}

} // namespace

std::span<const std::uint16_t> AppsHandler::commands() const
{
    return kAppCommands;
}

Reply AppsHandler::handle(const Request& request, PhoneImage& image)
{
    MediaStore store(image);
    if (!store.ok())
        return withStatus(status::kStorageError);
    if (request.command == cmd::kListApps)
        return list(store);
    if (request.command == cmd::kInstallApp)
        return install(request, image, store);
    Reader r(request.payload);
    const std::string text = r.text();
    if (!r.ok())
        return withStatus(status::kMalformed);
    if (request.command == cmd::kUninstallApp) {
        // The name is checked first because it becomes part of a path below; an invalid one is
        // answered like an application that is not installed.
        if (!isValidPackageName(text) || !store.removeApp(text))
            return withStatus(kStatusNotInstalled);
        std::error_code ec;
        // The error is ignored on purpose of the result: the record is gone, so a missing package
        // file does not turn the uninstall into a failure.
        fs::remove(image.appsFolder() / (text + ".apk"), ec);
        return {};
    }
    const auto app = appOfHandle(store, text);
    if (!app)
        return withStatus(status::kNotFound);
    Reply reply;
    if (request.command == cmd::kAppProperty) {
        Writer w;
        field(w, 1, app->label);
        field(w, 2, app->versionName);
        field(w, 3, app->packageName);
        field(w, 4, app->sourceDir);
        field(w, 5, std::to_string(app->versionCode));
        // The flags are a number, not a text: tag 6, length 4, then the 32-bit value.
        w.u16(6);
        w.u16(4);
        w.u32(app->flags);
        reply.payload = w.take();
    } else if (request.command == cmd::kAppIcon) {
        if (app->icon.empty())
            return withStatus(kStatusNoIcon);
        reply.payload = app->icon;
    } else {
        // A record can exist without a kept package, so the file is checked. The reply carries
        // only its path; the bytes are read when the reply is sent.
        const fs::path kept = image.appsFolder() / (app->packageName + ".apk");
        std::error_code ec;
        if (!fs::is_regular_file(kept, ec))
            return withStatus(status::kNotFound);
        reply.file = kept;
    }
    return reply;
}

} // namespace agent
