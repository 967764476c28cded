// The whole-record kinds (contacts, calendar, applications) and the short
// message, cache-commit, audio, bookmark and device-information kinds.
#include "datamodel/PackageFields.h"
#include "host/relay/RelayKinds.h"

#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"

#include <algorithm>
#include <cstring>

namespace relay {

using detail::FailUnlessReplied;
using detail::finish;
using detail::ReadResultPair;

namespace {

// Completes the record as not connected when the exchange is already interrupted. A true return
// means finish has run on the record, so the caller returns at once; going on would touch a record
// that has gone back and finish it twice.
template<class Record>
bool answerIfInterrupted(EngineExchange& exchange, Record* r)
{
    if (!exchange.interrupted())
        return false;
    r->m_nResult = 0;
    r->m_nLastError = kErrNotConnected;
    finish(r);
    return true;
}

// Refuses a command code before a package is built. It overwrites the result pair with 0 and
// kErrNotSupported, whereas relayPb, relayCal and relayBookmark send unknown codes back with the
// pair as it came.
template<class Record>
void answerNotSupported(Record* r)
{
    r->m_nResult = 0;
    r->m_nLastError = kErrNotSupported;
    finish(r);
}

} // namespace

// Sends the whole contact record in one form for each accepted code. The routing command is always
// ALL, so the packed m_nCmd is what tells the codes apart. The reply is unpacked over the same
// record, which therefore has to stay alive and unfinished until the exchange returns.
void RelayKinds::relayPb(CPbCmdBlk* r)
{
    if (answerIfInterrupted(m_exchange, r))
        return;
    // Codes 0, 2, 3 and those past 12 never reach the phone; the record goes back untouched.
    if (!(r->m_nCmd == 1 || (r->m_nCmd >= 4 && r->m_nCmd <= 12)))
        return finish(r);
    CPackageBlk package(1);
    FieldWriter w(package, u"CPbCmdBlk::");
    w.u32(u"m_nCmdType", r->m_nCmdType);
    w.u32(u"m_nCmd", std::uint32_t(r->m_nCmd));
    w.u32(u"m_nSessionType", std::uint32_t(r->m_nSessionType));
    // Goes out as raw bytes with the container's own size and comes back into the same storage
    // with that size. Changing the layout of m_PInfoSt changes the package in both directions.
    w.raw(u"m_PInfoSt", r->m_PInfoSt.data(), DWORD(r->m_PInfoSt.size()));
    w.u32(u"m_hHandle", r->m_hHandle);
    r->m_PInfo.PackData(CxString(u"CPbCmdBlk::m_PInfo"), package);
    r->m_Accounts.PackData(u"CPbCmdBlk::m_Accounts", package);
    r->m_Groups.PackData(u"CPbCmdBlk::m_Groups", package);
    AddRouting(package, u"CMDBLK_PBOOK", u"ALL");
    const ExchangeOutcome outcome = m_exchange.exchange(u"PHONEBK_VD", u"CMDBLK_PBOOK", u"ALL", package, Variant::B,
        m_exchange.timing().slice, [&](CUnpackageBlk& reply) {
            FieldReader f(reply, u"CPbCmdBlk::");
            f.u32(u"m_nCmd", r->m_nCmd);
            f.u32(u"m_nSessionType", r->m_nSessionType);
            f.raw(u"m_PInfoSt", r->m_PInfoSt.data(), DWORD(r->m_PInfoSt.size()));
            f.u32(u"m_hHandle", r->m_hHandle);
            ReadResultPair(reply, u"CPbCmdBlk::", r->m_nResult, r->m_nLastError);
            r->m_PInfo.UnpackData(CxString(u"CPbCmdBlk::m_PInfo"), reply);
            r->m_Accounts.UnpackData(u"CPbCmdBlk::m_Accounts", reply);
            r->m_Groups.UnpackData(u"CPbCmdBlk::m_Groups", reply);
        });
    // The outcome is settled into the result pair before finish, because whoever gets the record
    // back may read or delete it straight away.
    FailUnlessReplied(outcome, r->m_nResult, r->m_nLastError);
    finish(r);
}

// Works as relayPb does, one form for the accepted codes and ALL as the routing command, but takes
// an unbroken range of codes and uses its own queue name and variant.
void RelayKinds::relayCal(CCalCmdBlk* r)
{
    if (answerIfInterrupted(m_exchange, r))
        return;
    // Codes 1 to 9 go on; 0 or 10, for example, returns here with no field changed, the result
    // pair included.
    if (r->m_nCmd < 1 || r->m_nCmd > 9)
        return finish(r);
    CPackageBlk package(1);
    AddRouting(package, u"CMDBLK_CAL", u"ALL");
    FieldWriter w(package, u"CCalCmdBlk::");
    w.u32(u"m_nCmdType", r->m_nCmdType);
    w.u32(u"m_nCmd", std::uint32_t(r->m_nCmd));
    w.u32(u"m_nSessionType", std::uint32_t(r->m_nSessionType));
    w.raw(u"m_CalSt", r->m_CalSt.data(), DWORD(r->m_CalSt.size()));
    w.u32(u"m_hHandle", r->m_hHandle);
    w.text(u"m_hCalendar", static_cast<const char16_t*>(r->m_hCalendar));
    // Both times are narrowed to 32 bits for the package, so a wider value keeps its low 32 bits
    // only.
    w.u32(u"m_tStartTime", std::uint32_t(r->m_tStartTime));
    w.u32(u"m_tEndTime", std::uint32_t(r->m_tEndTime));
    r->m_Cal.PackData(CxString(u"CCalCmdBlk::m_Cal"), package);
    r->m_Accounts.PackData(u"CCalCmdBlk::m_Accounts", package);
    r->m_Calendars.PackData(u"CCalCmdBlk::m_Calendars", package);
    const ExchangeOutcome outcome = m_exchange.exchange(u"CALENDAR_VD", u"CMDBLK_CAL", u"ALL", package, Variant::C,
        m_exchange.timing().slice, [&](CUnpackageBlk& reply) {
            // The reader leaves out m_nCmdType, m_hCalendar, m_tStartTime and m_tEndTime, so the
            // record returns with the calendar and time range it was asked for.
            FieldReader f(reply, u"CCalCmdBlk::");
            f.u32(u"m_nCmd", r->m_nCmd);
            f.u32(u"m_nSessionType", r->m_nSessionType);
            f.raw(u"m_CalSt", r->m_CalSt.data(), DWORD(r->m_CalSt.size()));
            f.u32(u"m_hHandle", r->m_hHandle);
            ReadResultPair(reply, u"CCalCmdBlk::", r->m_nResult, r->m_nLastError);
            r->m_Cal.UnpackData(CxString(u"CCalCmdBlk::m_Cal"), reply);
            r->m_Accounts.UnpackData(u"CCalCmdBlk::m_Accounts", reply);
            r->m_Calendars.UnpackData(u"CCalCmdBlk::m_Calendars", reply);
        });
    FailUnlessReplied(outcome, r->m_nResult, r->m_nLastError);
    finish(r);
}

// Packs the same fields whatever the code, but names the command in the routing as well. The
// result pair the caller left in the record is sent too, so it is not preset to a failure here.
void RelayKinds::relayAppMgr(CAppMgrCmdBlk* r)
{
    // At shutdown too: a request the engine may never read is answered at once.
    if (answerIfInterrupted(m_exchange, r))
        return;
    // The order is the numbering: entry i belongs to code i + 1. A new command needs its name at
    // the right place and the upper bound of 8 in the next statement raised with it.
    static constexpr const char16_t* kNames[]
        = {u"CMD_APPMGR_BEGIN", u"CMD_APPMGR_END", u"CMD_APPMGR_GETHANDLES", u"CMD_APPMGR_GETPROPERTY",
            u"CMD_APPMGR_GETICON", u"CMD_APPMGR_GETPACKAGE", u"CMD_APPMGR_INSTALL", u"CMD_APPMGR_UNINSTALL"};
    // Code 4 gives kNames[3], CMD_APPMGR_GETPROPERTY. A code outside 1 to 8 is not refused as in
    // the message and audio kinds; it still goes to the engine, under CMD_APPMGR_UNKNOWN.
    const char16_t* command = r->m_nCmd >= 1 && r->m_nCmd <= 8 ? kNames[r->m_nCmd - 1] : u"CMD_APPMGR_UNKNOWN";
    CPackageBlk package(1);
    FieldWriter w(package, u"CAppMgrCmdBlk::");
    w.u32(u"m_nCmdType", r->m_nCmdType);
    w.u32(u"m_nCmd", std::uint32_t(r->m_nCmd));
    w.u32(u"m_nSessionType", std::uint32_t(r->m_nSessionType));
    w.u32(u"m_nResult", std::uint32_t(r->m_nResult));
    w.u32(u"m_nLastError", std::uint32_t(r->m_nLastError));
    r->m_obj.PackData(u"CAppMgrCmdBlk::m_obj", package);
    AddRouting(package, u"CMDBLK_APPMGR", command);
    const ExchangeOutcome outcome = m_exchange.exchange(u"APPMGR_VD", u"CMDBLK_APPMGR", command, package, Variant::B,
        m_exchange.timing().slice, [&](CUnpackageBlk& reply) {
            FieldReader f(reply, u"CAppMgrCmdBlk::");
            f.u32(u"m_nCmd", r->m_nCmd);
            f.u32(u"m_nSessionType", r->m_nSessionType);
            ReadResultPair(reply, u"CAppMgrCmdBlk::", r->m_nResult, r->m_nLastError);
            r->m_obj.UnpackData(u"CAppMgrCmdBlk::m_obj", reply);
        });
    FailUnlessReplied(outcome, r->m_nResult, r->m_nLastError);
    finish(r);
}

// Packs only what the given command uses. The flags worked out from the code steer both the
// packing and the reply reader, so a field sent for a command is also the one looked for in its
// answer, the signature and the two session fields of code 2 excepted.
void RelayKinds::relayEms(CEmsCmdBlk* r)
{
    if (answerIfInterrupted(m_exchange, r))
        return;
    // This numbering starts at 2, not 1: nine names for codes 2 to 10, with entry i belonging to
    // code i + 2.
    static constexpr const char16_t* kNames[]
        = {u"CMD_EMS_BEGIN", u"CMD_EMS_END", u"CMD_EMS_GETFIRST", u"CMD_EMS_GETNEXT", u"CMD_EMS_SEND", u"CMD_EMS_SAVE",
            u"CMD_EMS_REMOVE", u"CMD_EMS_SETTING", u"CMD_EMS_SET_READSTATE"};
    const int code = r->m_nCmd;
    if (code < 2 || code > 10)
        return answerNotSupported(r);
    // The range check above keeps the index within 0 to 8; code 6 gives kNames[4], CMD_EMS_SEND.
    const char16_t* command = kNames[code - 2];
    // By name, the handle goes with GETFIRST, GETNEXT and REMOVE, the recipient with SEND and
    // SAVE, and the message with those two, GETFIRST, GETNEXT and SET_READSTATE. CMD_EMS_END, code
    // 3, matches no flag and sends the routing alone.
    const bool handle = code == 4 || code == 5 || code == 8;
    const bool recipient = code == 6 || code == 7;
    const bool message = (code >= 4 && code <= 7) || code == 10;
    CPackageBlk package(1);
    FieldWriter w(package, u"CEmsCmdBlk::");
    if (code == 2) {
        w.u32(u"m_nSessionType", std::uint32_t(r->m_nSessionType));
        w.u32(u"m_tTimeStamp", std::uint32_t(r->m_tTimeStamp));
        w.raw(u"m_smSt", r->m_smSt.data(), DWORD(r->m_smSt.size()));
    }
    if (handle)
        w.u32(u"m_hHandle", r->m_hHandle);
    if (recipient)
        w.text(u"m_Recipient", static_cast<const char16_t*>(r->m_Recipient));
    if (code == 9) {
        // The array is written as text, so its last unit is forced to zero first to end the read
        // inside the array. This changes the record itself and limits a signature to
        // kSignatureUnits - 1 units.
        r->m_szSignature[CEmsCmdBlk::kSignatureUnits - 1] = 0;
        w.text(u"m_szSignature", r->m_szSignature);
    }
    AddRouting(package, u"CMDBLK_EMS", command);
    if (message)
        r->m_ems.PackData(CxString(u"CEmsCmdBlk::m_ems"), package);
    // Set after packing and before the exchange, so the record holds a failure until the reader
    // stores the pair from a reply.
    r->m_nResult = 0;
    r->m_nLastError = kErrNotConnected;
    // This kind waits with emsSlice, where the other kinds here use slice.
    const ExchangeOutcome outcome = m_exchange.exchange(u"MESSAGE_VD", u"CMDBLK_EMS", command, package, Variant::A,
        m_exchange.timing().emsSlice, [&](CUnpackageBlk& reply) {
            ReadResultPair(reply, u"", r->m_nResult, r->m_nLastError);
            FieldReader f(reply, u"CEmsCmdBlk::");
            if (code == 2)
                f.raw(u"m_smSt", r->m_smSt.data(), DWORD(r->m_smSt.size()));
            if (handle)
                f.u32(u"m_hHandle", r->m_hHandle);
            // The text is read into a local string, and m_Recipient is assigned only when the item
            // was read; otherwise the record keeps the recipient it was sent with.
            std::u16string number;
            if (recipient && f.text(u"m_Recipient", number))
                r->m_Recipient = number.c_str();
            if (message)
                r->m_ems.UnpackData(CxString(u"CEmsCmdBlk::m_ems"), reply);
        });
    FailUnlessReplied(outcome, r->m_nResult, r->m_nLastError);
    finish(r);
}

// Accepts code 1 alone and sends no record fields, just the routing; the result pair is all that a
// reply changes.
void RelayKinds::relayReflash(CReflashCmdBlk* r)
{
    if (answerIfInterrupted(m_exchange, r))
        return;
    if (r->m_nCmd != 1)
        return answerNotSupported(r);
    CPackageBlk package(1);
    AddRouting(package, u"CMDBLK_REFLASH", u"REFLASH_ALLMEDIA");
    r->m_nResult = 0;
    r->m_nLastError = kErrNotConnected;
    const ExchangeOutcome outcome = m_exchange.exchange(u"REFLASH_VD", u"CMDBLK_REFLASH", u"REFLASH_ALLMEDIA", package,
        Variant::A, m_exchange.timing().slice,
        [&](CUnpackageBlk& reply) { ReadResultPair(reply, u"", r->m_nResult, r->m_nLastError); });
    FailUnlessReplied(outcome, r->m_nResult, r->m_nLastError);
    // Runs whatever the outcome was, a failed exchange included, and before finish, so the
    // callback has returned by the time the requester gets its record.
    if (m_postConnect)
        m_postConnect(1);
    finish(r);
}

// Follows the pattern of relayEms: the code selects a name and a set of flags, and the folder and
// file flags decide what is packed and what is unpacked again.
void RelayKinds::relayAudio(CAudioCmdBlk* r)
{
    if (answerIfInterrupted(m_exchange, r))
        return;
    // Entry i belongs to code i + 1, so code 9 is kNames[8], CMD_AUDIO_RENAME. The flags below use
    // the bare codes and have to follow a change in this order.
    static constexpr const char16_t* kNames[] = {u"CMD_AUDIO_BEGIN", u"CMD_AUDIO_END", u"CMD_AUDIO_GETDIR",
        u"CMD_AUDIO_GETDATA", u"CMD_AUDIO_ADDDATA", u"CMD_AUDIO_ADDFOLDER", u"CMD_AUDIO_MODIFYDATA",
        u"CMD_AUDIO_MODIFYFOLDER", u"CMD_AUDIO_RENAME", u"CMD_AUDIO_REMOVE", u"CMD_AUDIO_SETRINGTONE"};
    const int code = r->m_nCmd;
    if (code < 1 || code > 11)
        return answerNotSupported(r);
    const char16_t* command = kNames[code - 1];
    // The folder goes with GETDIR, ADDFOLDER and MODIFYFOLDER, the file with GETDATA, ADDDATA and
    // MODIFYDATA. The two adds also send a handle, as do RENAME, REMOVE and SETRINGTONE; the two
    // modifies send their object without one.
    const bool folder = code == 3 || code == 6 || code == 8;
    const bool file = code == 4 || code == 5 || code == 7;
    const bool handle = code == 5 || code == 6 || (code >= 9 && code <= 11);
    CPackageBlk package(1);
    FieldWriter w(package, u"CAudioCmdBlk::");
    if (code == 1) {
        w.u32(u"m_nSessionType", std::uint32_t(r->m_nSessionType));
        w.u32(u"m_nOperType", std::uint32_t(r->m_nOperType));
    }
    if (handle)
        w.text(u"m_handle", static_cast<const char16_t*>(r->m_handle));
    if (code == 9)
        w.text(u"m_sNewName", static_cast<const char16_t*>(r->m_sNewName));
    AddRouting(package, u"CMDBLK_AUDIO", command);
    if (folder)
        r->m_folder.PackData(CxString(u"CAudioCmdBlk::m_folder"), package, true);
    if (file)
        r->m_file.PackData(CxString(u"CAudioCmdBlk::m_file"), package, true);
    r->m_nResult = 0;
    r->m_nLastError = kErrNotConnected;
    const ExchangeOutcome outcome = m_exchange.exchange(u"AUDIO_VD", u"CMDBLK_AUDIO", command, package, Variant::A,
        m_exchange.timing().slice, [&](CUnpackageBlk& reply) {
            ReadResultPair(reply, u"CAudioCmdBlk::", r->m_nResult, r->m_nLastError);
            // m_handle and m_sNewName are not read back; a reply replaces the result pair and the
            // one object that was sent, if there was one.
            if (folder)
                r->m_folder.UnpackData(CxString(u"CAudioCmdBlk::m_folder"), reply, true);
            if (file)
                r->m_file.UnpackData(CxString(u"CAudioCmdBlk::m_file"), reply, true);
        });
    FailUnlessReplied(outcome, r->m_nResult, r->m_nLastError);
    finish(r);
}

// Handles two codes with different packages: 3 sends the record as one 40-byte block, 4 sends a
// file name and the file data as separate items. Both replies go through the same reader.
void RelayKinds::relayBookmark(CBookmarkCmdBlk* r)
{
    if (answerIfInterrupted(m_exchange, r))
        return;
    if (r->m_nCmd != 3 && r->m_nCmd != 4)
        return finish(r);
    const char16_t* command = r->m_nCmd == 3 ? u"CMD_BOOKMARK_GETALL" : u"CMD_BOOKMARK_UPDATEALL";
    CPackageBlk package(1);
    FieldWriter w(package, u"CBookmarkCmdBlk::strfilename");
    if (r->m_nCmd == 3) {
        // The record's ten words as a 32-bit program laid them out; the engine does not read them.
        const std::uint32_t words[10] = {r->m_nCmdType, compat::handleId(r->m_hReplyWnd), r->m_nReplyMsg,
            r->m_dwReserved, std::uint32_t(r->m_nCmd), std::uint32_t(r->m_nResult), std::uint32_t(r->m_nLastError), 0,
            0, r->pFileData.size()};
        std::uint8_t raw[40];
        // Writes each word lowest byte first, whatever the host's own order. Word 4, m_nCmd with
        // value 3, fills raw[16] to raw[19] as 3, 0, 0, 0.
        for (int i = 0; i < 10; ++i)
            for (int b = 0; b < 4; ++b)
                raw[i * 4 + b] = std::uint8_t(words[i] >> (8 * b));
        package.Add(u"CBookmarkCmdBlk", raw, DWORD(sizeof raw));
    } else {
        w.text(u"szBookmarkFilename", static_cast<const char16_t*>(r->strfilename));
        // The data is dropped from the record once packed, so after an update the record returns
        // without it even when the exchange fails.
        if (!r->pFileData.isNull()) {
            w.data(u"pFileData", r->pFileData);
            r->pFileData.reset();
        }
    }
    AddRouting(package, u"CMDBLK_BOOKMARK", command);
    const ExchangeOutcome outcome = m_exchange.exchange(u"BOOKMARK_VD", u"CMDBLK_BOOKMARK", command, package,
        Variant::C, m_exchange.timing().slice, [&](CUnpackageBlk& reply) {
            void* data = nullptr;
            DWORD length = 0;
            // A block of another length is passed over whole, leaving these fields to the named
            // items read below.
            if (reply.GetData(u"CBookmarkCmdBlk", data, length) && length == 40 && data) {
                // Kind, reply window and message stay the record's own: a
                // reply never decides where the record goes.
                std::uint32_t words[7];
                // Copies 28 of the 40 bytes, words 0 to 6; the rest of the block is not used.
                // Copying avoids reading words through a pointer that may not be aligned.
                std::memcpy(words, data, sizeof words);
                r->m_dwReserved = words[3];
                r->m_nCmd = int(words[4]);
                r->m_nResult = int(words[5]);
                r->m_nLastError = int(words[6]);
            }
            // Comes after the block so that a separately named pair has the last word over words 5
            // and 6.
            ReadResultPair(reply, u"CBookmarkCmdBlk::", r->m_nResult, r->m_nLastError);
            std::u16string name;
            if (FieldReader(reply, u"CBookmarkCmdBlk::").text(u"strfilename", name))
                r->strfilename = name.c_str();
        });
    FailUnlessReplied(outcome, r->m_nResult, r->m_nLastError);
    finish(r);
}

// Asks for the phone's state with code 1 alone. The request holds nothing but routing, and
// m_devStat is written only from a reply, so on a failed exchange it stays as the caller left it.
void RelayKinds::relayDevInfo(CDevInfoCmdBlk* r)
{
    if (answerIfInterrupted(m_exchange, r))
        return;
    if (r->m_nCmd != 1)
        return answerNotSupported(r);
    CPackageBlk package(1);
    // The same block and command names are passed to exchange below; keep the two places in step.
    AddRouting(package, u"CMDBLK_DEVINFO", u"CMD_DEVIFO_GETSTATS");
    r->m_nResult = 0;
    r->m_nLastError = kErrNotConnected;
    const ExchangeOutcome outcome = m_exchange.exchange(u"DEVINFO_VD", u"CMDBLK_DEVINFO", u"CMD_DEVIFO_GETSTATS",
        package, Variant::A, m_exchange.timing().slice, [&](CUnpackageBlk& reply) {
            ReadResultPair(reply, u"CDevInfoCmdBlk::", r->m_nResult, r->m_nLastError);
            r->m_devStat.UnpackData(u"CDevInfoCmdBlk::m_devStat", reply);
        });
    FailUnlessReplied(outcome, r->m_nResult, r->m_nLastError);
    finish(r);
}

} // namespace relay
