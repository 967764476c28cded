// A one-thread HTTPS server on 127.0.0.1 for the online content's tests
// of the media modules,
// with a self-signed certificate made when it starts.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

namespace mediashelf::test {

// A one-thread HTTPS server with a self-signed certificate for the name
// given (an IP address or a DNS name).
class LocalHttpsServer
{
public:
    explicit LocalHttpsServer(const std::filesystem::path& folder, const char* subjectAltName = "IP:127.0.0.1")
    {
        // A client that refuses the certificate hangs up before the reply.
        std::signal(SIGPIPE, SIG_IGN);
        m_key = EVP_RSA_gen(2048);
        m_cert = X509_new();
        // Versions count from 0, so 2 means X.509 v3, the version that allows the extensions added
        // below.
        X509_set_version(m_cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(m_cert), 1);
        // Valid from a minute ago until an hour from now; the start in the past keeps it from
        // counting as not yet valid.
        X509_gmtime_adj(X509_getm_notBefore(m_cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(m_cert), 3600);
        X509_set_pubkey(m_cert, m_key);
        X509_NAME* name = X509_get_subject_name(m_cert);
        X509_NAME_add_entry_by_txt(
            name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("verdigo test"), -1, -1, 0);
        // Issuer and subject are the same name, which together with signing by its own key makes
        // the certificate self-signed.
        X509_set_issuer_name(m_cert, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, m_cert, m_cert, nullptr, nullptr, 0);
        // Clients compare the host they asked for with the alternative name. CA:TRUE lets the
        // certificate act as its own authority when a client loads it from caFile.
        for (auto [nid, value] :
            {std::pair{NID_subject_alt_name, subjectAltName}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            // X509_add_ext stores a copy, at the end because of -1, so the extension made here
            // still has to be freed.
            X509_add_ext(m_cert, extension, -1);
            X509_EXTENSION_free(extension);
        }
        // Signing comes after every field and extension is set, because the signature covers them
        // all; a later change would make it invalid.
        X509_sign(m_cert, m_key, EVP_sha256());
        caFile = folder / "server-cert.pem";
        std::FILE* out = std::fopen(caFile.c_str(), "w");
        PEM_write_X509(out, m_cert);
        std::fclose(out);

        m_ssl = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_ssl, m_cert);
        SSL_CTX_use_PrivateKey(m_ssl, m_key);
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        // The port stays 0, which lets the system pick a free one, so several servers can run side
        // by side. getsockname then tells which it was.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // Started last, because serve() uses the TLS context, the listening socket and the port
        // set above.
        m_thread = std::thread([this] { serve(); });
    }

    ~LocalHttpsServer()
    {
        // The flag goes first, so that a stalled reply ends its wait and the loop stops; the
        // shutdown then wakes a thread blocked in accept4. The socket is closed and the TLS
        // objects freed only after the join, as the thread uses them until then.
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
        SSL_CTX_free(m_ssl);
        X509_free(m_cert);
        EVP_PKEY_free(m_key);
    }

    // The path starts with a slash. Another host name for the same port lets a test ask under a
    // name the certificate does or doesn't carry.
    std::string url(const std::string& path, const char* host = "127.0.0.1") const
    {
        return "https://" + std::string(host) + ":" + std::to_string(port) + path;
    }

    std::filesystem::path caFile;
    int port = 0;
    // Counts finished TLS handshakes, so a client that breaks off during the handshake is not
    // included. Atomic because the server's thread raises it while a test may read it.
    std::atomic<int> requests{0};
    // What followed the headers of the latest request, whatever its path; empty for a request
    // without a body.
    std::string lastBody;
    // Bodies by path, answered before the fixed ones; set before requests.
    std::map<std::string, std::string> files;
    // Addresses by path, answered with a redirect; set before requests.
    std::map<std::string, std::string> redirects;
    // Paths answered with a body of the given size of which only the first
    // kilobytes come: the reply then stands still until the server stops or
    // half a minute passed.
    std::map<std::string, std::size_t> stalls;

private:
    // Looks the path up in files, then stalls, then redirects, and only then among the fixed
    // paths, so an entry in files can replace "/song.mp3". Anything else gets a 404.
    std::string answer(const std::string& request)
    {
        // Takes what stands between the first two spaces: in "GET /echo HTTP/1.1" they are at 3
        // and 9, so 9 - 3 - 1 = 5 characters from 4 on give "/echo".
        const std::string path
            = request.substr(request.find(' ') + 1, request.find(' ', request.find(' ') + 1) - request.find(' ') - 1);
        const auto ok = [](const std::string& body) {
            return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n"
                + body;
        };
        if (const auto head = request.find("\r\n\r\n"); head != std::string::npos)
            lastBody = request.substr(head + 4);
        if (const auto file = files.find(path); file != files.end())
            return ok(file->second);
        // Announces the full size but sends at most 4096 bytes: of 10000 the client waits in vain
        // for 5904. The word "Stalling" in the status line is how serve() knows to hold the
        // connection open.
        if (const auto stall = stalls.find(path); stall != stalls.end())
            return "HTTP/1.1 200 Stalling\r\nContent-Length: " + std::to_string(stall->second)
                + "\r\nConnection: close\r\n\r\n" + std::string(std::min<std::size_t>(stall->second, 4096), 'P');
        if (const auto to = redirects.find(path); to != redirects.end())
            return "HTTP/1.1 302 Found\r\nLocation: " + to->second
                + "\r\nContent-Length: 5\r\nConnection: close\r\n\r\nmoved";
        if (path == "/song.mp3")
            return ok(std::string(3000, 'S'));
        if (path == "/big.mp3")
            return ok(std::string(200000, 'B'));
        if (path == "/echo")
            return ok("<iq type=\"result\"/>");
        // Leads from HTTPS to a plain http address on this same port, where only TLS is spoken.
        if (path == "/to-http")
            return "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(port)
                + "/song.mp3\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }

    // Serves one connection at a time, one request each; others wait in the listen queue, also
    // while a reply stalls.
    void serve()
    {
        while (!m_stop) {
            // Fails once the destructor has shut the socket down, and that ends the thread.
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            SSL* ssl = SSL_new(m_ssl);
            SSL_set_fd(ssl, client);
            if (SSL_accept(ssl) == 1) {
                ++requests;
                std::string request;
                char buffer[4096];
                // A request may come in several pieces, so reading goes on until the headers and
                // the announced body are complete, or the client stops sending.
                for (;;) {
                    const int got = SSL_read(ssl, buffer, sizeof buffer);
                    if (got <= 0)
                        break;
                    request.append(buffer, static_cast<std::size_t>(got));
                    const std::size_t head = request.find("\r\n\r\n");
                    if (head == std::string::npos)
                        continue;
                    // The name with its colon and space is 16 characters long, and strtoul stops
                    // at the line's end. With the blank line at 100 and a length of 20, the
                    // request is complete at 100 + 4 + 20 = 124 bytes.
                    const std::size_t length = request.find("Content-Length: ");
                    const std::size_t body
                        = length == std::string::npos ? 0 : std::strtoul(request.c_str() + length + 16, nullptr, 10);
                    if (request.size() >= head + 4 + body)
                        break;
                }
                const std::string reply = answer(request);
                SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
                if (reply.rfind("HTTP/1.1 200 Stalling", 0) == 0) {
                    // 3000 waits of 10 ms make half a minute. The flag is looked at before each
                    // one, so a stopping server is held up by about 10 ms at most.
                    for (int waited = 0; waited < 3000 && !m_stop; ++waited)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                SSL_shutdown(ssl);
            }
            // SSL_free leaves a descriptor set with SSL_set_fd open, so the socket is closed
            // separately after it.
            SSL_free(ssl);
            ::close(client);
        }
    }

    EVP_PKEY* m_key = nullptr;
    X509* m_cert = nullptr;
    SSL_CTX* m_ssl = nullptr;
    int m_listen = -1;
    // Set by the destructor and read by the server's thread, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace mediashelf::test
