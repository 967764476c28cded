// The HTTPS transfer over libcurl behind HttpsTransfer.h, the one thing this
// library exports; HttpsFetch.cpp loads it on the first request.
#include "mediashelfhttps_export.h"

#include "compat/win/Paths.h"
#include "modules/MediaShelf/online/HttpsTransfer.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include <unistd.h>

namespace mediashelf {

namespace {

struct CurlDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl hands over each piece of the body here. Returning fewer bytes than were given makes it
// stop with a write error, which does not say why, so the sink's flags keep the reason for
// performOverCurl.
std::size_t takeBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t bytes = size * count;
    // The limit itself is still allowed: with a limit of 100 and 90 taken, 10 more bytes pass and
    // 11 end the transfer. Nothing of the refused piece is stored.
    if (sink->taken + bytes > sink->limit) {
        sink->tooLarge = true;
        return 0; // ends the transfer
    }
    sink->taken += bytes;
    if (sink->memory) {
        sink->memory->append(data, bytes);
    } else if (!compat::writeAll(sink->fd, data, bytes)) {
        sink->writeFailed = true;
        return 0;
    }
    return bytes;
}

// libcurl calls this repeatedly during a transfer. A non-zero return ends it with
// CURLE_ABORTED_BY_CALLBACK, which is how a cancel flag set on another thread takes effect. An
// expected size of 0 means the length is not known.
int followProgress(void* user, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t)
{
    auto* progress = static_cast<FetchProgress*>(user);
    progress->expected = expected > 0 ? static_cast<std::uint64_t>(expected) : 0;
    progress->received = received > 0 ? static_cast<std::uint64_t>(received) : 0;
    return progress->cancel ? 1 : 0;
}

struct UrlDeleter
{
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// "host:port" of an address, the port filled in when it names none; empty
// when the address does not parse.
std::string originOf(const std::string& address)
{
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
        return {};
    std::string origin;
    for (const CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* text = nullptr;
        if (curl_url_get(url.get(), part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK || !text)
            return {};
        origin += text;
        origin += '|';
        // libcurl allocated the text, so its own free function has to release it.
        curl_free(text);
    }
    return origin;
}

// Forgets what a redirect's own reply put in the sink.
bool resetSink(BodySink& sink)
{
    sink.taken = 0;
    if (sink.memory) {
        sink.memory->clear();
        return true;
    }
    // Truncating does not move the write position; without the seek the next reply would start
    // after a gap of zeros.
    return ::ftruncate(sink.fd, 0) == 0 && ::lseek(sink.fd, 0, SEEK_SET) == 0;
}

FetchResult performOverCurl(const std::string& url, const std::string* post, const std::string& contentType,
    const FetchOptions& options, BodySink& sink)
{
    static std::once_flag once;
    // Transfers may start on several threads, so the global set-up is run once for all of them.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    FetchResult result;
    if (url.rfind("https://", 0) != 0) {
        result.error = "only https addresses are fetched";
        return result;
    }
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        result.error = "the HTTP client could not start";
        return result;
    }
    CURL* handle = curl.get();
    char problem[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects are followed here, and only within the host asked: a reply
    // never sends the request, or the user's download, to another site.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 makes libcurl check that the certificate names the host asked for; the option above checks
    // only its chain.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, options.caFile.c_str());
    // Keeps libcurl from using signals for time-outs, which do not go together with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // The limit holds for each curl_easy_perform, so every redirect followed below starts it
    // afresh.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, options.timeoutMs);
    // A transfer that stands still for half a minute ends before its limit.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 30L);
    // A status of 400 or above becomes an error code, so the server's error page does not end up
    // in the sink as if it were the content.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    // Stops early when the server announces too large a size; takeBody counts the bytes for
    // replies that announce none.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &takeBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, problem);
    if (options.progress) {
        // libcurl calls the progress function only when NOPROGRESS is off, so without a progress
        // record there is no cancelling either.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &followProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, options.progress);
    }
    std::unique_ptr<curl_slist, ListDeleter> headers;
    if (post) {
        headers.reset(curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str()));
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        // libcurl keeps only the pointer, so post must stay unchanged until the last hop is done.
        // The explicit size lets the body hold zero bytes.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, post->data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post->size()));
    }
    const std::string origin = originOf(url);
    std::string current = url;
    CURLcode code = CURLE_OK;
    std::string refused;
    // Each round is one request. Hops 0 to 2 may each follow a redirect; a redirect answered at
    // hop 3 is the fourth and is refused. Only the address changes between rounds, so a POST is
    // sent again as a POST with the same body and headers.
    for (int hop = 0;; ++hop) {
        code = curl_easy_perform(handle);
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
        char* next = nullptr;
        if (code != CURLE_OK || result.status < 300 || result.status >= 400
            || curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next)
            break;
        if (hop == 3) {
            refused = "the reply redirects more than 3 times";
            break;
        }
        // Compared with the first address, not the previous hop's. An address that does not parse
        // gives an empty origin and is refused.
        if (origin.empty() || originOf(next) != origin) {
            refused = "the reply redirects to another site";
            break;
        }
        if (!resetSink(sink)) {
            sink.writeFailed = true;
            break;
        }
        current = next;
        curl_easy_setopt(handle, CURLOPT_URL, current.c_str());
    }
    // The order matters: a cancel or a full sink also shows up as a plain libcurl error, so the
    // known reasons are tested before the general message. A refused redirect has code CURLE_OK
    // and would otherwise pass as a success.
    if (code == CURLE_ABORTED_BY_CALLBACK && options.progress && options.progress->cancel) {
        result.cancelled = true;
        result.error = "cancelled";
    } else if (!refused.empty())
        result.error = refused;
    else if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        result.error = "the reply is larger than " + std::to_string(options.maxBytes) + " bytes";
    else if (sink.writeFailed)
        result.error = "the download could not be written";
    else if (code != CURLE_OK)
        result.error = problem[0] ? problem : curl_easy_strerror(code);
    else if (result.status >= 300 && result.status < 400)
        result.error = "the reply is a redirect without an address";
    // Success is the absence of an error text, so each failure above has to set one.
    result.ok = result.error.empty();
    return result;
}

class CurlTransfer final : public HttpsTransfer
{
public:
    FetchResult perform(const std::string& url, const std::string* post, const std::string& contentType,
        const FetchOptions& options, BodySink& sink) override
    {
        return performOverCurl(url, post, contentType, options, sink);
    }
};

} // namespace

} // namespace mediashelf

extern "C" MEDIASHELFHTTPS_EXPORT mediashelf::HttpsTransfer* mediashelfHttpsTransfer()
{
    // One object serves all callers and holds no state of its own; it belongs to the library and
    // must not be deleted.
    static mediashelf::CurlTransfer transfer;
    return &transfer;
}
