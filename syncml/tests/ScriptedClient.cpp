/*
 * Plays the client's side of a SyncML exchange in memory and supplies the text tools that the
 * tests build messages and check replies with. Scripted messages stay XML until receive() hands
 * them out, and what the server sends becomes XML again in send(), so WBXML is met only in these
 * two callbacks. Messages are put together from the inside out: Change() strings go into SyncOf(),
 * and that result, with Alert(), StatusOf() or MapOf() strings, into Message(). The builders
 * escape nothing, so callers pass text that is already valid XML.
 */
#include "ScriptedClient.h"

#include "syncml/WbxmlCodec.h"

#include <cstring>

namespace synctest {

_SmlCallbacks ScriptedClient::Callbacks()
{
    _SmlCallbacks callbacks;
    // The static callbacks get their object back through this pointer, so the client must outlive
    // the callbacks and stay at the same address.
    callbacks.pUserData = this;
    callbacks.pfnSend = &ScriptedClient::send;
    callbacks.pfnReceive = &ScriptedClient::receive;
    return callbacks;
}

int ScriptedClient::send(void* user, const unsigned char* data, int length)
{
    auto* self = static_cast<ScriptedClient*>(user);
    if (self->refuseSends || length < 0)
        return 0;
    // The raw bytes are kept even when they cannot be decoded; the placeholder below then keeps
    // sent and sentBytes in step, index for index.
    self->sentBytes.emplace_back(data, data + length);
    std::string xml;
    if (self->m_wbxml) {
        if (!syncml::wbxmlToXml(data, static_cast<std::size_t>(length), xml))
            xml = "<undecodable/>";
    } else {
        xml.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    }
    self->sent.push_back(std::move(xml));
    return 1;
}

int ScriptedClient::receive(void* user, unsigned char* buffer, int* length)
{
    auto* self = static_cast<ScriptedClient*>(user);
    ++self->receives;
    // The script comes first; respond is asked only once it is empty and the server has sent
    // something. It sees counts 0 to 49, after which receive fails.
    if (self->m_script.empty() && self->respond && !self->sent.empty() && self->m_responses < 50)
        self->m_script.push_back(self->respond(self->sent.back(), self->m_responses++));
    if (self->m_script.empty())
        return 0;
    // The message leaves the script before it is encoded and measured, so one that fails either
    // step is not offered again.
    const std::string xml = std::move(self->m_script.front());
    self->m_script.pop_front();
    std::vector<std::uint8_t> bytes;
    if (self->m_wbxml) {
        if (!syncml::xmlToWbxml(xml, bytes))
            return 0;
    } else {
        bytes.assign(xml.begin(), xml.end());
    }
    // On entry length holds the buffer's size, on success the message's; a failure leaves it as it
    // was.
    if (static_cast<int>(bytes.size()) > *length)
        return 0;
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    *length = static_cast<int>(bytes.size());
    return 1;
}

std::string Message(const Hdr& hdr, const std::string& body, bool final)
{
    std::string m = "<?xml version=\"1.0\"?>\n<!DOCTYPE SyncML PUBLIC \"-//SYNCML//DTD SyncML 1.1//EN\" "
                    "\"http://www.syncml.org/docs/syncml_represent_v11_20020213.dtd\">\n"
                    "<SyncML xmlns=\"syncml:SYNCML1.1\"><SyncHdr><VerDTD>1.1</VerDTD><VerProto>SyncML/1.1</VerProto>";
    m += "<SessionID>" + std::to_string(hdr.session) + "</SessionID><MsgID>" + std::to_string(hdr.msgId) + "</MsgID>";
    m += "<Target><LocURI>" + hdr.target + "</LocURI></Target><Source><LocURI>" + hdr.source + "</LocURI></Source>";
    if (!hdr.cred.empty())
        m += "<Cred>" + hdr.cred + "</Cred>";
    if (hdr.maxMsgSize)
        m += "<Meta><MaxMsgSize xmlns=\"syncml:metinf\">" + std::to_string(hdr.maxMsgSize) + "</MaxMsgSize></Meta>";
    m += "</SyncHdr><SyncBody>" + body;
    if (final)
        m += "<Final></Final>";
    m += "</SyncBody></SyncML>";
    return m;
}

// An empty last anchor drops the Last element, while Next is written in any case.
std::string Alert(int cmdId, int code, const std::string& last, const std::string& next, int maxObjSize)
{
    std::string a = "<Alert><CmdID>" + std::to_string(cmdId) + "</CmdID><Data>" + std::to_string(code)
        + "</Data><Item><Target><LocURI>contacts</LocURI></Target><Source><LocURI>./contacts</LocURI>"
          "</Source><Meta><Anchor xmlns=\"syncml:metinf\">";
    if (!last.empty())
        a += "<Last>" + last + "</Last>";
    a += "<Next>" + next + "</Next></Anchor>";
    if (maxObjSize)
        a += "<MaxObjSize xmlns=\"syncml:metinf\">" + std::to_string(maxObjSize) + "</MaxObjSize>";
    a += "</Meta></Item></Alert>";
    return a;
}

std::string Change(const char* name, int cmdId, const std::string& id, const std::string& data)
{
    return std::string("<") + name + "><CmdID>" + std::to_string(cmdId)
        + "</CmdID><Meta><Type xmlns=\"syncml:metinf\">text/x-vcard</Type></Meta><Item><Source><LocURI>" + id
        + "</LocURI></Source><Data>" + data + "</Data></Item></" + name + ">";
}

std::string SyncOf(int cmdId, const std::string& changes)
{
    return "<Sync><CmdID>" + std::to_string(cmdId)
        + "</CmdID><Target><LocURI>contacts</LocURI></Target><Source><LocURI>./contacts</LocURI></Source>" + changes
        + "</Sync>";
}

// MsgRef and CmdRef are fixed at 2 and 5, whatever is being answered. A null refName or data
// leaves out its element.
std::string StatusOf(int cmdId, const char* cmd, const char* refName, const std::string& ref, const char* data)
{
    std::string s = "<Status><CmdID>" + std::to_string(cmdId) + "</CmdID><MsgRef>2</MsgRef><CmdRef>5</CmdRef><Cmd>"
        + cmd + "</Cmd>";
    if (refName)
        s += std::string("<") + refName + ">" + ref + "</" + refName + ">";
    if (data)
        s += std::string("<Data>") + data + "</Data>";
    return s + "</Status>";
}

// The pairs are client id first, but the server's id goes into Target and the client's into
// Source.
std::string MapOf(int cmdId, const std::vector<std::pair<std::string, std::string>>& clientToServer)
{
    std::string m = "<Map><CmdID>" + std::to_string(cmdId)
        + "</CmdID><Target><LocURI>contacts</LocURI></Target><Source><LocURI>./contacts</LocURI></Source>";
    for (const auto& [client, server] : clientToServer)
        m += "<MapItem><Target><LocURI>" + server + "</LocURI></Target><Source><LocURI>" + client
            + "</LocURI></Source></MapItem>";
    return m + "</Map>";
}

std::string Element(const std::string& message, const std::string& name, int n)
{
    std::size_t at = 0;
    for (;;) {
        std::size_t open = message.find("<" + name + ">", at);
        const std::size_t openAttr = message.find("<" + name + " ", at);
        // The name must be followed by ">" or a blank, so "Sync" does not match "<SyncHdr>". npos
        // is the largest value, so the minimum picks whichever form is present.
        open = std::min(open, openAttr);
        if (open == std::string::npos)
            return {};
        const std::size_t close = message.find("</" + name + ">", open);
        if (close == std::string::npos)
            return {};
        // The result includes both tags; the 3 stands for "</" and ">".
        if (n-- == 0)
            return message.substr(open, close + name.size() + 3 - open);
        at = close;
    }
}

// Matches do not overlap: "aa" occurs twice in "aaaa". The text sought must not be empty, since
// the search moves on by its length.
int Count(const std::string& text, const std::string& what)
{
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

} // namespace synctest
