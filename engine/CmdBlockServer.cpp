/*
 * Takes request packages from one system queue, picks the block's server by name and sends its
 * answer through a second queue. Run pulls a package and Dispatch calls the server; a server that
 * needs the phone passes its record through ForwardAndWait, which posts it in the shared
 * EngineContext and waits for that same record to come back. MayRead then settles whether the
 * server or the connection thread may touch the record. While the engine is interrupted, Run still
 * dispatches what is queued, so that clients need not wait for the link.
 */
#include "engine/CmdBlockServer.h"

#include "compat/commonry/Commonry.h"
#include "engine/DevInfoCmdBlk.h"
#include "engine/FileTransCmdBlk.h" // -- files
#include "engine/FmgrCmdBlk.h" // -- files
#include "engine/MediaCmdBlks.h"
#include "engine/PbCmdBlk.h"
// -- calendar and messages
#include "engine/BookmarkCmdBlk.h"
#include "engine/CalCmdBlk.h"
#include "engine/EmsCmdBlk.h"
#include "engine/ReflashCmdBlk.h"
#include "sdk/MSGQUEUE_INFO.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <thread>

namespace engine {

namespace {

constexpr DWORD kQueueCapacity = 2048;
// Run can wait this long twice in a pass, so a stop may go unnoticed for about two seconds.
constexpr unsigned kTakeSliceMs = 1000;
// ForwardToConnection looks at the link and the connection thread again only between slices, so a
// longer slice delays the answer after a lost link.
constexpr unsigned kDoneSliceMs = 2000;

using ServeFunction
    = void (*)(CmdBlockServer&, const CxString& client, const CxString& block, const CxString& command, CUnpackageBlk&);

struct BlockServer
{
    const char16_t* name;
    ServeFunction serve;
};

// Each block's server by the block's routing name.
constexpr BlockServer kBlockServers[] = {
    {u"CMDBLK_PBOOK", ServePbCmdBlk},
    {u"CMDBLK_DEVINFO", ServeDevInfoCmdBlk},
    {u"CMDBLK_FMGR", ServeFmgrCmdBlk},
    {u"CMDBLK_FILETRANS", ServeFileTransCmdBlk},
    {u"CMDBLK_CAL", ServeCalCmdBlk},
    {u"CMDBLK_EMS", ServeEmsCmdBlk},
    {u"CMDBLK_BOOKMARK", ServeBookmarkCmdBlk},
    {u"CMDBLK_REFLASH", ServeReflashCmdBlk},
    {u"CMDBLK_LOGO", ServeLogoCmdBlk},
    {u"CMDBLK_RINGTONE", ServeMelodyCmdBlk},
    {u"CMDBLK_VIDEO", ServeVideoCmdBlk},
    {u"CMDBLK_APPMGR", ServeAppMgrCmdBlk},
    {u"CMDBLK_AUDIO", ServeAudioCmdBlk},
    // No program sends it, and it gets no reply.
    {u"CMDBLG_MMS", nullptr},
};

// found tells a missing item from an empty text: an item of 2 bytes holding only the NUL gives
// found true and an empty string. An odd last byte is ignored, so 7 bytes give at most 3 units.
// The temporary string supplies the terminator when the item has none.
CxString readText(CUnpackageBlk& package, const char16_t* key, bool& found)
{
    void* data = nullptr;
    DWORD length = 0;
    found = package.GetData(key, data, length) && length >= 2;
    if (!found)
        return CxString();
    // A text item is UTF-16 with its NUL; take at most what the item holds.
    const auto* units = static_cast<const char16_t*>(data);
    std::size_t n = 0;
    while (n < length / 2 && units[n])
        ++n;
    return CxString(std::u16string(units, n).c_str());
}

} // namespace

CmdBlockServer::CmdBlockServer(EngineContext& context, const CxString& queueName)
    : m_context(context)
{
    CxString cmdName, replyName;
    cmdName.Format(u"%s-[C->S]", static_cast<const char16_t*>(queueName));
    replyName.Format(u"%s-[S->C]", static_cast<const char16_t*>(queueName));
    m_cmdQueue = std::make_unique<CxSysIDMsgQueue>(cmdName, kQueueCapacity, 0, 0);
    m_replyQueue = std::make_unique<CxSysIDMsgQueue>(replyName, kQueueCapacity, 0, 0);
}

CmdBlockServer::~CmdBlockServer() = default;

// False means the end for good. A restarting link does not make it false, so Run stays in its
// outer loop and goes on answering.
bool CmdBlockServer::keepServing()
{
    return !g_bTerminateThread && m_context.quit.load() == 0 && CheckSystemExistFlag();
}

void CmdBlockServer::Run()
{
    while (keepServing()) {
        CxString last;
        while (!m_context.Interrupted()) {
            MSGQUEUE_INFO info;
            // The client served last is asked for first; only when it sends nothing within the
            // slice is a package taken from anyone.
            void* data = m_cmdQueue->GetMessageW(last, kTakeSliceMs, &info, 1);
            if (!data)
                data = m_cmdQueue->GetMessageW(nullptr, kTakeSliceMs, &info, 1);
            if (!data) {
                if (!CheckSystemExistFlag()) {
                    // The connection thread reads the same quit flag, so this stops both threads.
                    m_context.quit.store(1);
                    break;
                }
                continue;
            }
            last = info.strId;
            Dispatch(info.strId, data, info.nLength);
        }
        // Whatever is still queued is answered now (with kErrNotConnected while the link
        // restarts or the engine stops).
        MSGQUEUE_INFO info;
        // A wait of 0 takes only what is already there, so the loop ends once the queue is empty.
        while (void* data = m_cmdQueue->GetMessageW(nullptr, 0, &info, 1))
            Dispatch(info.strId, data, info.nLength);
        if (g_bRestartPhone && keepServing())
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    // From here on SendReplyBlk finds no reply queue and returns without sending.
    m_cmdQueue.reset();
    m_replyQueue.reset();
    if (m_context.onIpcEnd)
        m_context.onIpcEnd();
}

void CmdBlockServer::Dispatch(const CxString& client, void* data, DWORD length)
{
    CUnpackageBlk package(static_cast<unsigned char*>(data), length);
    bool hasBlock = false, hasCommand = false;
    const CxString block = readText(package, kKeyPackageCommand, hasBlock);
    const CxString command = readText(package, kKeyCommandType, hasCommand);
    // Both routing fields are needed to pick a server. A package without them, or with an unknown
    // block name, is answered only while the engine is interrupted; otherwise it is dropped
    // silently.
    if (hasBlock && hasCommand) {
        const auto* found = std::find_if(std::begin(kBlockServers), std::end(kBlockServers),
            [&block](const BlockServer& server) { return block == server.name; });
        if (found != std::end(kBlockServers)) {
            // A null server takes the package and drops it without a reply.
            if (found->serve)
                found->serve(*this, client, block, command, package);
        } else if (m_context.Interrupted()) {
            CPackageBlk reply;
            SendReplyBlk(client, block, command, reply, 0, kErrNotSupported);
        }
    } else if (m_context.Interrupted()) {
        CPackageBlk reply;
        SendReplyBlk(client, hasBlock ? block : CxString(u"unknow cmd"),
            hasCommand ? command : CxString(u"unknow cmdtype"), reply, 0, kErrNotSupported);
    }
    // Each path must reach this line, since data belongs to Dispatch; an early return above would
    // leak it.
    std::free(data);
}

RecordRef CmdBlockServer::ForwardToConnection(const CxString& client, std::uint32_t kind, const RecordRef& record)
{
    // A completion that came after its server gave up must not pass for this one.
    m_context.DropDone(client);
    // A record that could not be posted is still Queued, so MayRead lets the server read it and
    // its initial values, result 0 and kErrNotConnected, become the answer.
    if (!m_context.PostRecord(client, record))
        return {};
    while (!m_context.Interrupted() && m_context.connectionAlive.load()) {
        RecordRef done = m_context.TakeDone(client, kDoneSliceMs);
        // Comparing the pointer ties the completion to this request, even when another record has
        // the same kind. Anything else taken here is released and the wait goes on.
        if (done && done.get() == record.get() && done->m_nCmdType == kind)
            return done;
    }
    return {};
}

bool CmdBlockServer::MayRead(const RecordRef& completed, const RecordRef& record)
{
    if (completed)
        return true;
    // Abandon settles the race with BeginExecute in one atomic step. Found Queued, the record is
    // now the server's; found Done, it was finished just after the wait ended and can be read;
    // found Executing, the connection thread may still be writing to it.
    return record->Abandon() != CmdRecord::State::Executing;
}

bool CmdBlockServer::ForwardAndWait(const CxString& client, const CxString& block, const CxString& command,
    CPackageBlk& reply, std::uint32_t kind, const RecordRef& record)
{
    if (MayRead(ForwardToConnection(client, kind, record), record))
        return true;
    // The reply is sent here, so after false the caller must neither answer again nor touch the
    // record.
    SendReplyBlk(client, block, command, reply, 0, kErrNotConnected);
    return false;
}

bool CmdBlockServer::AnswerIfInterrupted(const CxString& client, const CxString& block, const CxString& command)
{
    if (!m_context.Interrupted())
        return false;
    CPackageBlk reply;
    SendReplyBlk(client, block, command, reply, 0, kErrNotConnected);
    return true;
}

void CmdBlockServer::SendReplyBlk(const CxString& client, const CxString& block, const CxString& command,
    CPackageBlk& reply, int result, int lastError)
{
    if (!m_replyQueue)
        return;
    // The fields are added to the caller's own package, so a reply object serves for one send
    // only.
    reply.Add(kKeyPackageCommand, static_cast<const char16_t*>(block));
    reply.Add(kKeyCommandType, static_cast<const char16_t*>(command));
    reply.Add(u"m_nResult", result);
    reply.Add(u"m_nLastError", lastError);
    m_replyQueue->InsertMessage(
        client, const_cast<unsigned char*>(reply.GetPackagePtr()), reply.GetPackageSize(), 0, nullptr);
}

} // namespace engine
