/*
 * Runs GET, POST and download requests through a transfer object taken from a library loaded on
 * first use. Each call sets up a BodySink on its own stack, pointing at a string or a file
 * descriptor and carrying the size limit, and perform passes it on. Failures come back in
 * FetchResult, including a library that would not load.
 */
#include "modules/MediaShelf/online/HttpsFetch.h"

#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "compat/win/SharedLibrary.h"
#include "modules/MediaShelf/online/HttpsTransfer.h"

#include <mutex>
#include <string>
#include <utility>

namespace mediashelf {

namespace {

// The transfer library's entry, loaded once a run and kept; null, with why,
// when it cannot be loaded.
HttpsTransfer* loadTransfer(std::string& why)
{
    // Both statics are written only inside call_once, so threads may read them afterwards without
    // a lock. A failed load is not tried again; its reason is given to each later call.
    static std::once_flag once;
    static HttpsTransfer* transfer = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        // Kept to the process's end: requests on other threads may use it.
        const auto get = reinterpret_cast<GetHttpsTransfer>(compat::keptLibraryEntry(
            compat::programFolder() / "libMediaShelfHttps.so", kGetHttpsTransfer, "the HTTPS client", failure));
        if (get)
            transfer = get();
    });
    why = failure;
    return transfer;
}

FetchResult perform(const std::string& url, const std::string* post, const std::string& contentType,
    const FetchOptions& options, BodySink& sink)
{
    std::string why;
    HttpsTransfer* transfer = loadTransfer(why);
    if (!transfer) {
        FetchResult result;
        result.error = why;
        return result;
    }
    return transfer->perform(url, post, contentType, options, sink);
}

} // namespace

FetchResult HttpsGet(const std::string& url, const FetchOptions& options)
{
    FetchResult result;
    BodySink sink;
    std::string body;
    sink.memory = &body;
    sink.limit = options.maxBytes;
    result = perform(url, nullptr, {}, options, sink);
    // A body cut short by a failure stays out of the result.
    if (result.ok)
        result.body = std::move(body);
    return result;
}

FetchResult HttpsPost(
    const std::string& url, const std::string& body, const std::string& contentType, const FetchOptions& options)
{
    BodySink sink;
    std::string reply;
    sink.memory = &reply;
    sink.limit = options.maxBytes;
    FetchResult result = perform(url, &body, contentType, options, sink);
    if (result.ok)
        result.body = std::move(reply);
    return result;
}

FetchResult HttpsDownload(const std::string& url, const std::filesystem::path& target, const FetchOptions& options)
{
    FetchResult result;
    std::error_code code;
    // symlink_status does not follow links, so a dangling link at target counts as existing too.
    if (std::filesystem::exists(std::filesystem::symlink_status(target, code))) {
        result.error = target.string() + " exists already";
        return result;
    }
    // Made in the target's own folder, so that the final rename stays within one file system.
    compat::MadeTempFile part = compat::makeTempFile(target.parent_path(), "dl");
    if (!part) {
        result.error = "cannot write in " + target.parent_path().string();
        return result;
    }
    BodySink sink;
    sink.fd = part.fd.get();
    sink.limit = options.maxBytes;
    result = perform(url, nullptr, {}, options, sink);
    // The descriptor is closed before the file gets its final name.
    part.fd.reset();
    if (result.ok && !compat::renameNoReplace(part.path, target)) {
        result.ok = false;
        result.error = target.string() + " could not be put in place";
    }
    // Covers a failed transfer and a failed rename alike; the error code of the removal is
    // ignored.
    if (!result.ok)
        std::filesystem::remove(part.path, code);
    return result;
}

// One object for the whole process, handed out for changing and not locked; set it before other
// threads start requests.
FetchOptions& ModuleFetchOptions()
{
    static FetchOptions options;
    return options;
}

} // namespace mediashelf
