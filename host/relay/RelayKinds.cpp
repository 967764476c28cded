// Dispatch, the shared steps, and the command-code kinds of pictures,
// ringtones, videos and the file manager.
#include "host/relay/RelayKinds.h"

#include "compat/commonry/Commonry.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxLogMsg.h"

#include <cstring>

namespace relay {

namespace detail {

// Each value is looked up under its prefixed key first and then under the plain one, independently
// of the other. If neither key is usable the argument keeps what the caller put there, so a
// failure preset before the exchange survives a reply without these items.
void ReadResultPair(CUnpackageBlk& reply, const char16_t* prefix, int& result, int& lastError)
{
    const auto read = [&](const std::u16string& key, int& value) {
        void* data = nullptr;
        DWORD length = 0;
        // Only an item of exactly four bytes counts as a number; any other length is treated like
        // a missing key, and the fallback key is tried.
        if (!reply.GetData(key.c_str(), data, length) || length != 4 || !data)
            return false;
        std::uint32_t v = 0;
        std::memcpy(&v, data, 4);
        value = static_cast<int>(v);
        return true;
    };
    const std::u16string p(prefix ? prefix : u"");
    if (!read(p + u"m_nResult", result))
        read(u"m_nResult", result);
    if (!read(p + u"m_nLastError", lastError))
        read(u"m_nLastError", lastError);
}

} // namespace detail

using detail::FailUnlessReplied;
using detail::finish;
using detail::ReadResultPair;

// The exchange is held by reference and must outlive this object.
RelayKinds::RelayKinds(EngineExchange& exchange, std::function<void(WPARAM)> postConnect)
    : m_exchange(exchange)
    , m_postConnect(std::move(postConnect))
{ }

// Takes over the record: the relay function it picks, or answerUnknown, passes it on, so the
// caller must not use it afterwards. A null record is ignored.
void RelayKinds::dispatch(void* record)
{
    if (!record)
        return;
    // The kind is the first four bytes of the record. A void pointer carries no type, so this
    // number alone decides the cast, and each case must name the type its sender allocated.
    DWORD kind = 0;
    std::memcpy(&kind, record, sizeof kind);
    switch (kind) {
    case kKindPbook:
        return relayPb(static_cast<CPbCmdBlk*>(record));
    case kKindCal:
        return relayCal(static_cast<CCalCmdBlk*>(record));
    case kKindMelody:
        return relayMelody(static_cast<CMelodyCmdBlk*>(record));
    case kKindLogo:
        return relayLogo(static_cast<CLogoCmdBlk*>(record));
    case kKindFmgr:
        return relayFmgr(static_cast<CFmgrCmdBlk*>(record));
    case kKindAppMgr:
        return relayAppMgr(static_cast<CAppMgrCmdBlk*>(record));
    case kKindEms:
        return relayEms(static_cast<CEmsCmdBlk*>(record));
    case kKindReflash:
        return relayReflash(static_cast<CReflashCmdBlk*>(record));
    case kKindVideo:
        return relayVideo(static_cast<CVideoCmdBlk*>(record));
    case kKindAudio:
        return relayAudio(static_cast<CAudioCmdBlk*>(record));
    case kKindBookmark:
        return relayBookmark(static_cast<CBookmarkCmdBlk*>(record));
    case kKindDevInfo:
        return relayDevInfo(static_cast<CDevInfoCmdBlk*>(record));
    default:
        return answerUnknown(record);
    }
}

void RelayKinds::answerUnknown(void* record)
{
    // Its layout past the header is unknown, so no result can be written
    // into it: the sender gets its record back with the error as wParam and
    // frees it. Only its sender knows its type, so one that cannot go back
    // (now, or before its window takes it) is left allocated and logged.
    CmdBlkHeader header;
    // A copy of the header serves the log and the post, so the record itself is not touched once
    // it has been handed over.
    std::memcpy(&header, record, sizeof header);
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(
            u"relay: record of unknown kind 0x%X answered %d\n", unsigned(header.m_nCmdType), int(kErrNotSupported));
    compat::postOwnedMessage(header.m_hReplyWnd, header.m_nReplyMsg, kErrNotSupported, record, [](void*) {
        if (g_pDbgUI)
            g_pDbgUI->LogMsg(u"relay: record of unknown kind dropped, its window is gone\n");
    });
}

namespace {

// Pictures, ringtones and videos share one shape: a state block for BEGIN,
// the operation type for GETFIRST and GETNEXT, the index for GET to RENAME,
// and the payload object from code 3 on.
struct MediaCommand
{
    // Null marks a code outside the command table.
    const char16_t* name = nullptr;
    enum Members { None, Begin, OperType, Index } members = None;
    bool payload = false;
};

MediaCommand mediaCommand(int code, const char16_t* const* names, int count)
{
    // Codes start at 1, so code 1 is names[0]. Code 0, or 21 with a table of 20, returns an empty
    // command, which relayMedia answers with kErrNotSupported.
    if (code < 1 || code > count)
        return {};
    MediaCommand c;
    c.name = names[code - 1];
    // Codes 3 and 4 get the operation type, 5 to 10 the index, 11 and up no members. Code 2 also
    // falls under the "<= 4" test and is set back to None just below.
    c.members = code == 1 ? MediaCommand::Begin
        : code <= 4       ? MediaCommand::OperType
        : code <= 10      ? MediaCommand::Index
                          : MediaCommand::None;
    if (code == 2)
        c.members = MediaCommand::None;
    // Independent of the members: code 11 sends no index but still carries the payload both ways.
    c.payload = code >= 3;
    return c;
}

// The position is the command code, so an entry inserted in the middle would renumber those after
// it. The count of 20 is repeated in relayLogo and has to change with the list.
constexpr const char16_t* kLogoCommands[] = {u"CMD_LOGO_BEGIN", u"CMD_LOGO_END", u"CMD_LOGO_GETFIRST",
    u"CMD_LOGO_GETNEXT", u"CMD_LOGO_GET", u"CMD_LOGO_ADD", u"CMD_LOGO_MODIFY", u"CMD_LOGO_REMOVE", u"CMD_LOGO_SEND",
    u"CMD_LOGO_RENAME", u"CMD_LOGO_SET_WALLPAPER", u"CMD_LOGO_SET_SCREEN2_WALLPAPER", u"CMD_LOGO_SET_STARTUP_LOGO",
    u"CMD_LOGO_SET_SCREEN2_STARTUP_LOGO", u"CMD_LOGO_SET_SHUTDOWN_LOGO", u"CMD_LOGO_SET_SCREEN2_SHUTDOWN_LOGO",
    u"CMD_LOGO_SET_OPERATOR_LOGO", u"CMD_LOGO_SET_SCREEN_SAVER", u"CMD_LOGO_GETCURDIR", u"CMD_LOGO_SETCURDIR"};
// The first ten entries match the picture list operation for operation, which lets mediaCommand
// use one set of ranges. From 11 on the lists part: 11 is GETCURDIR here but SET_WALLPAPER there.
constexpr const char16_t* kMelodyCommands[]
    = {u"CMD_MELODY_BEGIN", u"CMD_MELODY_END", u"CMD_MELODY_GETFIRST", u"CMD_MELODY_GETNEXT", u"CMD_MELODY_GET",
        u"CMD_MELODY_ADD", u"CMD_MELODY_MODIFY", u"CMD_MELODY_REMOVE", u"CMD_MELODY_SEND", u"CMD_MELODY_RENAME",
        u"CMD_MELODY_GETCURDIR", u"CMD_MELODY_SETCURDIR", u"CMD_MELODY_SET_SHUTDOWN"};
constexpr const char16_t* kVideoCommands[] = {u"CMD_VIDEO_BEGIN", u"CMD_VIDEO_END", u"CMD_VIDEO_GETFIRST",
    u"CMD_VIDEO_GETNEXT", u"CMD_VIDEO_GET", u"CMD_VIDEO_ADD", u"CMD_VIDEO_MODIFY", u"CMD_VIDEO_REMOVE",
    u"CMD_VIDEO_SEND", u"CMD_VIDEO_RENAME", u"CMD_VIDEO_GETCURDIR", u"CMD_VIDEO_SETCURDIR"};

// The shared run of a media record; Payload has PackData/UnpackData with a prefix.
template<class Record, class Payload>
void relayMedia(EngineExchange& exchange, Record* r, const char16_t* block, const char16_t* msgId,
    const MediaCommand& c, const std::array<std::uint8_t, 16>& state, const char16_t* stateKey, Payload& payload)
{
    // Checked before anything is packed, so a record that arrives during a restart or shutdown
    // fails at once and never enters the queue.
    if (exchange.interrupted()) {
        r->m_nResult = 0;
        r->m_nLastError = kErrNotConnected;
        return finish(r);
    }
    if (!c.name) {
        r->m_nResult = 0;
        r->m_nLastError = kErrNotSupported;
        return finish(r);
    }
    CPackageBlk package(1);
    switch (c.members) {
    case MediaCommand::Begin:
        package.Add(u"m_nSessionType", r->m_nSessionType);
        package.Add(u"m_nOperType", r->m_nOperType);
        package.Add(stateKey, state.data(), DWORD(state.size()));
        break;
    case MediaCommand::OperType:
        package.Add(u"m_nOperType", r->m_nOperType);
        break;
    case MediaCommand::Index:
        package.Add(u"m_nIndex", r->m_nIndex);
        break;
    case MediaCommand::None:
        break;
    }
    // The same block and name go to exchange below, which compares them with the names in the
    // reply.
    AddRouting(package, block, c.name);
    if (c.payload)
        payload.PackData(u"", package);
    // Preset as a failure, so values the sender left in the record cannot pass for the engine's
    // when the reply lacks the result pair.
    r->m_nResult = 0;
    r->m_nLastError = kErrNotConnected;
    // The reader runs inside this call, if at all, so its references to r, c and payload are still
    // valid.
    const ExchangeOutcome outcome = exchange.exchange(
        msgId, block, c.name, package, Variant::A, exchange.timing().slice, [&](CUnpackageBlk& reply) {
            // The payload is unpacked whatever the result says, so a reply reporting an error can
            // still change the record's object.
            ReadResultPair(reply, u"", r->m_nResult, r->m_nLastError);
            if (c.payload)
                payload.UnpackData(u"", reply);
        });
    FailUnlessReplied(outcome, r->m_nResult, r->m_nLastError);
    // Ownership leaves here. The payload and state references point into the same record, so
    // nothing may use them after this call.
    finish(r);
}

} // namespace

void RelayKinds::relayLogo(CLogoCmdBlk* r)
{
    // The record's own picture is both the object sent and the one the reply is unpacked into.
    relayMedia(m_exchange, r, u"CMDBLK_LOGO", u"LOGO_VD", mediaCommand(r->m_nCmd, kLogoCommands, 20), r->m_picSt,
        u"m_picSt", r->m_picture);
}

void RelayKinds::relayMelody(CMelodyCmdBlk* r)
{
    // The block name says RINGTONE while the message id and commands say MELODY. The engine's
    // reply is compared with exactly this block name.
    relayMedia(m_exchange, r, u"CMDBLK_RINGTONE", u"MELODY_VD", mediaCommand(r->m_nCmd, kMelodyCommands, 13),
        r->m_toneSt, u"m_toneSt", r->m_melody);
}

void RelayKinds::relayVideo(CVideoCmdBlk* r)
{
    relayMedia(m_exchange, r, u"CMDBLK_VIDEO", u"VIDEO_VD", mediaCommand(r->m_nCmd, kVideoCommands, 12), r->m_VideoSt,
        u"m_VideoSt", r->m_video);
}

// Looks the command up in a table that says which of the two file objects are sent, and which are
// read back from the reply. Unlike the media kinds, the codes have gaps, so they are matched by
// value and not by position.
void RelayKinds::relayFmgr(CFmgrCmdBlk* r)
{
    if (m_exchange.interrupted()) {
        r->m_nResult = 0;
        r->m_nLastError = kErrNotConnected;
        return finish(r);
    }
    struct Command
    {
        int code;
        const char16_t* name;
        // sendSrc and sendDest choose what is packed, readSrc and readDest what the reply
        // overwrites, and copies forces packing from a temporary.
        bool sendSrc, sendDest, copies, readSrc, readDest;
    };
    // Code 4 sends both objects and reads both back. Code 5 sends copies of both and reads
    // neither. Code 6 sends both but reads back only the source.
    static constexpr Command kCommands[] = {
        {1, u"CMD_FMGR_BEGIN", false, false, false, false, false},
        {2, u"CMD_FMGR_END", false, false, false, false, false},
        {3, u"CMD_FMGR_GET", true, false, false, true, false},
        {4, u"CMD_FMGR_SET", true, true, false, true, true},
        {5, u"CMD_FMGR_REMOVE", true, true, true, false, false},
        {6, u"CMD_FMGR_RENAME", true, true, false, true, false},
        {9, u"CMD_FMGR_GETTOTALSPACE", true, false, false, true, false},
        {10, u"CMD_FMGR_GETFREESPACE", true, false, false, true, false},
        {11, u"CMD_FMGR_GETCACHE", true, false, false, true, false},
        {17, u"CMD_FMGR_REMOVE_PC_FILE", true, true, true, false, false},
    };
    const int code = r->m_nCmd;
    // These four codes finish without the engine, with the result fields as the sender left them.
    // They are caught before the table search, which would answer them with kErrNotSupported.
    if (code == 7 || code == 8 || code == 14 || code == 15)
        return finish(r);
    const Command* c = nullptr;
    for (const Command& candidate : kCommands)
        if (candidate.code == code)
            c = &candidate;
    // Codes absent from the table, such as 0 or 12, end here.
    if (!c) {
        r->m_nResult = 0;
        r->m_nLastError = kErrNotSupported;
        return finish(r);
    }
    CPackageBlk package(1);
    if (code == 1) {
        package.Add(u"m_nSessionType", r->m_nSessionType);
        package.Add(u"m_nOperType", r->m_nOperType);
    }
    AddRouting(package, u"CMDBLK_FMGR", c->name);
    // Objects that do not come back travel as copies, so the record's stay
    // exactly as they were, data buffers included.
    if (c->sendSrc) {
        if (c->copies) {
            ME_FMOBJ copy(r->m_src);
            copy.PackData(u"Src_", package, true);
        } else {
            r->m_src.PackData(u"Src_", package, true);
        }
    }
    if (c->sendDest) {
        // A destination that is not read back is copied even when copies is false: code 6 packs
        // its source directly but its destination from a copy.
        if (c->copies || !c->readDest) {
            ME_FMOBJ copy(r->m_dest);
            copy.PackData(u"Dest_", package, false);
        } else {
            r->m_dest.PackData(u"Dest_", package, false);
        }
    }
    // Stands as the answer if the reply carries no result pair.
    r->m_nResult = 0;
    r->m_nLastError = kErrNotConnected;
    const ExchangeOutcome outcome = m_exchange.exchange(u"FILEMGR_VD", u"CMDBLK_FMGR", c->name, package, Variant::A,
        m_exchange.timing().slice, [&](CUnpackageBlk& reply) {
            // Only the objects marked for reading are overwritten. The prefixes and the true or
            // false flags repeat those used for packing, and the two sides have to stay in step.
            ReadResultPair(reply, u"", r->m_nResult, r->m_nLastError);
            if (c->readSrc)
                r->m_src.UnpackData(u"Src_", reply, true);
            if (c->readDest)
                r->m_dest.UnpackData(u"Dest_", reply, false);
        });
    FailUnlessReplied(outcome, r->m_nResult, r->m_nLastError);
    // The record is given away here, so neither r nor its file objects may be used afterwards.
    finish(r);
}

} // namespace relay
