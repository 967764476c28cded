// HTTPS of the online content against a local server on 127.0.0.1 whose
// certificate is made here: trusted it answers, untrusted or for another
// name it is refused; plain http, redirects to http and bodies past their
// limit are refused; downloads land whole or not at all; a provider query
// still running ends when its owner goes.
#include "modules/MediaShelf/online/HttpsFetch.h"
#include "compat/testing/ProcessTools.h"
#include "compat/win/Messages.h"
#include "modules/MediaShelf/online/ProviderQuery.h"
#include "modules/MediaShelf/tests/support/LocalHttpsServer.h"
#include "sdk/tests/support/MessageWait.h"
#include "sdk/tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace mediashelf {
namespace {

using test::LocalHttpsServer;

std::filesystem::path fetchRoot()
{
    return std::filesystem::path(std::getenv("VERDIGO_ROOT"));
}

TEST(HttpsFetch, OnlyATrustedCertificateForTheRightNameIsTalkedTo)
{
    LocalHttpsServer server(fetchRoot());
    FetchOptions trusted;
    trusted.caFile = server.caFile;
    FetchResult got = HttpsGet(server.url("/song.mp3"), trusted);
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, std::string(3000, 'S'));

    // The system's trust alone does not know the test's certificate.
    FetchOptions system;
    system.caFile = fetchRoot() / "no-such-ca.pem";
    got = HttpsGet(server.url("/song.mp3"), system);
    EXPECT_FALSE(got.ok);
    EXPECT_FALSE(got.error.empty());

    // Trusted, but made out to another name.
    LocalHttpsServer other(fetchRoot() / ".", "DNS:music.example.org");
    FetchOptions otherTrust;
    otherTrust.caFile = other.caFile;
    got = HttpsGet(other.url("/song.mp3"), otherTrust);
    EXPECT_FALSE(got.ok);
    EXPECT_TRUE(got.body.empty());
}

// libcurl and what it brings (TLS, LDAP, SSH) are mapped by the first
// request, not by loading the modules: the transfer is a library of its own.
TEST(HttpsFetch, TheHttpClientLibraryIsLoadedByTheFirstRequest)
{
    const std::vector<std::string> needed = verdigo::test::librariesNeededBy("libMediaShelf.so");
    ASSERT_FALSE(needed.empty());
    for (const std::string& name : needed)
        EXPECT_EQ(name.find("curl"), std::string::npos) << name;
    // Refused by the transfer itself, which the call loads.
    const FetchResult got = HttpsGet("http://127.0.0.1:1/", FetchOptions());
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.error, "only https addresses are fetched");
    EXPECT_TRUE(verdigo::test::libraryLoaded("libMediaShelfHttps.so"));
}

TEST(HttpsFetch, PlainHttpRedirectsErrorsAndLargeBodiesAreRefused)
{
    LocalHttpsServer server(fetchRoot());
    FetchOptions options;
    options.caFile = server.caFile;
    options.maxBytes = 100000;
    const struct
    {
        const char* name;
        std::string url;
    } cases[] = {
        {"plain http", "http://127.0.0.1:" + std::to_string(server.port) + "/song.mp3"},
        {"redirect to http", server.url("/to-http")},
        {"not found", server.url("/missing")},
        {"too large", server.url("/big.mp3")},
        {"no scheme", "127.0.0.1/song.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FetchResult got = HttpsGet(c.url, options);
        EXPECT_FALSE(got.ok);
        EXPECT_FALSE(got.error.empty());
        EXPECT_TRUE(got.body.empty());
    }
    const FetchResult posted = HttpsPost(server.url("/echo"), "<iq type=\"get\"/>", "text/xml", options);
    ASSERT_TRUE(posted.ok) << posted.error;
    EXPECT_EQ(posted.body, "<iq type=\"result\"/>");
    EXPECT_EQ(server.lastBody, "<iq type=\"get\"/>");
}

TEST(HttpsFetch, RedirectsAreFollowedOnlyWithinTheSiteAsked)
{
    std::filesystem::create_directories(fetchRoot() / "asked");
    std::filesystem::create_directories(fetchRoot() / "other");
    LocalHttpsServer server(fetchRoot() / "asked");
    LocalHttpsServer other(fetchRoot() / "other");
    // Both trusted: only the redirect rule keeps the other one out.
    const auto both = fetchRoot() / "both.pem";
    {
        std::ofstream out(both);
        for (const auto& file : {server.caFile, other.caFile})
            out << std::ifstream(file).rdbuf();
    }
    FetchOptions options;
    options.caFile = both;
    options.maxBytes = 100000;
    other.files["/song.mp3"] = "elsewhere";
    server.redirects["/moved"] = server.url("/song.mp3");
    server.redirects["/away"] = other.url("/song.mp3");
    server.redirects["/away-by-name"] = other.url("/song.mp3", "localhost");
    server.redirects["/loop"] = server.url("/loop");
    ASSERT_EQ(HttpsGet(other.url("/song.mp3"), options).body, "elsewhere") << "the other site is reachable";
    other.requests = 0;

    FetchResult got = HttpsGet(server.url("/moved"), options);
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.body, std::string(3000, 'S')) << "nothing of the redirect's own reply is kept";

    const auto folder = fetchRoot() / "redirected";
    std::filesystem::create_directories(folder);
    for (const char* path : {"/away", "/away-by-name", "/loop"}) {
        SCOPED_TRACE(path);
        got = HttpsGet(server.url(path), options);
        EXPECT_FALSE(got.ok);
        EXPECT_FALSE(got.error.empty());
        EXPECT_TRUE(got.body.empty());
        got = HttpsDownload(server.url(path), folder / "song.mp3", options);
        EXPECT_FALSE(got.ok);
        EXPECT_FALSE(std::filesystem::exists(folder / "song.mp3"));
    }
    EXPECT_EQ(other.requests, 0);
    got = HttpsDownload(server.url("/moved"), folder / "song.mp3", options);
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(std::filesystem::file_size(folder / "song.mp3"), 3000u);
}

TEST(HttpsFetch, DownloadsLandWholeOrNotAtAll)
{
    LocalHttpsServer server(fetchRoot());
    FetchOptions options;
    options.caFile = server.caFile;
    options.maxBytes = 100000;
    const auto folder = fetchRoot() / "downloads";
    std::filesystem::create_directories(folder);
    const auto target = folder / "song.mp3";
    FetchResult got = HttpsDownload(server.url("/song.mp3"), target, options);
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(std::filesystem::file_size(target), 3000u);

    // Never over an existing file, and nothing left from a refused body.
    got = HttpsDownload(server.url("/song.mp3"), target, options);
    EXPECT_FALSE(got.ok);
    got = HttpsDownload(server.url("/big.mp3"), folder / "big.mp3", options);
    EXPECT_FALSE(got.ok);
    got = HttpsDownload(server.url("/missing"), folder / "missing.mp3", options);
    EXPECT_FALSE(got.ok);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"song.mp3"}));
}

// A service that holds its answer back does not hold up the query's owner
// when it goes (the host closing): the request still running is cancelled,
// not waited out to its time-outs.
TEST(ProviderQuery, ARequestStillRunningIsCancelledWhenTheQueryGoes)
{
    LocalHttpsServer server(fetchRoot());
    server.stalls["/cu/"] = 200000;
    FetchOptions options;
    options.caFile = server.caFile;
    std::unique_ptr<NetReply> reply;
    const HWND window = compat::createWindow(u"", u"", [&reply](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message == WM_NET_REPLY)
            reply = compat::adoptPosted<NetReply>(lParam);
        return 0;
    });
    ASSERT_NE(window, nullptr);
    std::vector<ContentProvider> providers{{u"a", u"A", u"https://a.example", false, false}};
    auto query = std::make_unique<ProviderQuery>();
    ASSERT_TRUE(query->Start(window, providers, "music", {server.url("/cu/"), "pc", "cp"}, 1, options));
    ASSERT_TRUE(verdigo::test::waitUntil([&server] { return server.requests.load() == 1; }));
    query.reset();
    MSG msg;
    while (!reply && verdigo::test::getMessageWithin(&msg) == TRUE)
        DispatchMessage(&msg);
    ASSERT_NE(reply, nullptr);
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->error, "cancelled");
    DestroyWindow(window);
}

} // namespace
} // namespace mediashelf
