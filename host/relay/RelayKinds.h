// The relay functions of the request kinds: each turns its record into a
// package, exchanges it with the engine and hands the record back to its
// reply window (or deletes it when that window is gone). Any ending without
// a usable reply (refused, timed out, interrupted, wrong routing) fails the
// record with result 0 and last error 54. Relay thread only.
#pragma once

#include "keystonerelay_export.h"

#include "datamodel/CmdBlkRecords.h"
#include "host/relay/EngineExchange.h"

#include "compat/win/Messages.h"

#include <functional>

namespace relay {

class KEYSTONERELAY_EXPORT RelayKinds
{
public:
    // postConnect: WM_ENGINE_CONNECT with the given wParam to the main frame.
    RelayKinds(EngineExchange& exchange, std::function<void(WPARAM)> postConnect);

    // Runs the record's relay function; a record of no known kind goes back
    // to its reply window with wParam kErrNotSupported.
    void dispatch(void* record);

private:
    void relayPb(CPbCmdBlk* r);
    void relayCal(CCalCmdBlk* r);
    void relayMelody(CMelodyCmdBlk* r);
    void relayLogo(CLogoCmdBlk* r);
    void relayVideo(CVideoCmdBlk* r);
    void relayFmgr(CFmgrCmdBlk* r);
    void relayAppMgr(CAppMgrCmdBlk* r);
    void relayEms(CEmsCmdBlk* r);
    void relayReflash(CReflashCmdBlk* r);
    void relayAudio(CAudioCmdBlk* r);
    void relayBookmark(CBookmarkCmdBlk* r);
    void relayDevInfo(CDevInfoCmdBlk* r);
    void answerUnknown(void* record);

    EngineExchange& m_exchange;
    std::function<void(WPARAM)> m_postConnect;
};

namespace detail {

// The record back to its reply window, or deleted when it cannot get there
// (now or before the window takes it).
template<class Record>
void finish(Record* r)
{
    compat::postOwned(r->m_hReplyWnd, r->m_nReplyMsg, 0, std::unique_ptr<Record>(r));
}

// Result and last error from the class-prefixed keys, else the plain ones
// (the engine's answer while the phone restarts carries only those).
KEYSTONERELAY_EXPORT void ReadResultPair(CUnpackageBlk& reply, const char16_t* prefix, int& result, int& lastError);

inline void FailUnlessReplied(ExchangeOutcome outcome, int& result, int& lastError)
{
    if (outcome != ExchangeOutcome::Replied) {
        result = 0;
        lastError = kErrNotConnected;
    }
}

} // namespace detail

} // namespace relay
