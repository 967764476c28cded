// A SyncML client for the tests, on the library's two callbacks: it hands the
// server the messages of its script one by one (encoded as WBXML in WBXML
// mode) and keeps every message the server sent, as XML text. When the script
// runs out a receive fails, so no exchange can wait for ever.
#pragma once

#include "syncml/SyncTypes.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace synctest {

class ScriptedClient
{
public:
    explicit ScriptedClient(bool wbxml)
        : m_wbxml(wbxml)
    { }

    void Add(std::string xml) { m_script.push_back(std::move(xml)); }
    _SmlCallbacks Callbacks();

    // What the server sent, decoded, in order; and the bytes as they came.
    std::vector<std::string> sent;
    std::vector<std::vector<std::uint8_t>> sentBytes;
    int receives = 0;
    // Set to make the next send fail.
    bool refuseSends = false;
    // Once the script is done: the next message from the server's last one
    // and the count of answers so far; at most 50 answers.
    std::function<std::string(const std::string& last, int n)> respond;

private:
    static int send(void* user, const unsigned char* data, int length);
    static int receive(void* user, unsigned char* buffer, int* length);

    bool m_wbxml;
    std::deque<std::string> m_script;
    int m_responses = 0;
};

struct Hdr
{
    int session = 1;
    int msgId = 1;
    int maxMsgSize = 0; // 0: none announced
    std::string cred; // the Cred element's inner text, when given
    std::string target = "http://server";
    std::string source = "IMEI:1";
};

// A client message: envelope, SyncHdr and the body's elements, with Final when asked.
std::string Message(const Hdr& hdr, const std::string& body, bool final);
std::string Alert(int cmdId, int code, const std::string& last, const std::string& next, int maxObjSize = 0);
std::string Change(const char* name, int cmdId, const std::string& id, const std::string& data);
std::string SyncOf(int cmdId, const std::string& changes);
std::string StatusOf(int cmdId, const char* cmd, const char* refName, const std::string& ref, const char* data);
std::string MapOf(int cmdId, const std::vector<std::pair<std::string, std::string>>& clientToServer);
// The body of the n-th element named name in a server message (0-based), or empty.
std::string Element(const std::string& message, const std::string& name, int n = 0);
int Count(const std::string& text, const std::string& what);

} // namespace synctest
