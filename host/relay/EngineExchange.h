// The host's ends of the engine's two system queues and one request's trip
// through them: drain stale replies of the message id, insert the package,
// wait for the reply in slices, check its routing names. Every wait ends on
// a reply, the restart, terminate or closing flag, or the request's
// deadline when one is set; a request that ends without its reply is taken back out of the
// command queue, and the temporary files its package names are removed. One
// the engine had already taken is answered later: that answer is dropped,
// never read as the reply to a newer request of the id. Made, used and
// destroyed on the relay thread.
#pragma once

#include "keystonerelay_export.h"

#include "sdk/CxSysIDMsgQueue.h"
#include "sdk/UnansweredRequests.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class CPackageBlk;
class CUnpackageBlk;

namespace relay {

struct RelayTiming
{
    std::chrono::milliseconds slice{2000};
    std::chrono::milliseconds emsSlice{3000};
    std::chrono::milliseconds restartPause{1000};
    // 0: a request waits for its reply, a restart, the shutdown or the
    // frame's closing. The engine bounds each phone operation itself, and a
    // transfer's or a long message's bound grows with its size, so no fixed
    // wait here would fit them all.
    std::chrono::milliseconds requestDeadline{0};
    // How often the flags are looked at while a request waits for its reply
    // (the engine's queue cannot be woken from here), and inside a slice when
    // the relay could not start its flag watcher.
    std::chrono::milliseconds flagPoll{100};
};

// A: preset 0/54, link check per empty slice, both names compared.
// B: names compared. C: both routing items present, values not compared.
enum class Variant { A, B, C };

enum class ExchangeOutcome {
    Replied, // a reply that passed the routing check was read
    Mismatch, // the first reply under the id failed the routing check
    Interrupted, // restart, terminate or closing flag
    TimedOut, // the request's deadline passed
    Refused, // the command queue did not take the package
};

inline constexpr char16_t kKeyPackageCommand[] = u"[*VxPackageCommand*]";
inline constexpr char16_t kKeyCommandType[] = u"[*VxCommandType*]";

KEYSTONERELAY_EXPORT void AddRouting(CPackageBlk& package, const char16_t* block, const char16_t* command);
// Removes the files that the package's temp-file items name, when they are
// the suite's own temporary files and still exist.
KEYSTONERELAY_EXPORT void RemovePackageTempFiles(const CPackageBlk& package);

class KEYSTONERELAY_EXPORT EngineExchange
{
public:
    // closing: the host's closing flag; onEmptySlice: what a variant-A
    // exchange does after a slice without a reply (the link check).
    EngineExchange(const std::u16string& queueName, RelayTiming timing, std::function<bool()> closing,
        std::function<void()> onEmptySlice);
    ~EngineExchange();

    // Restart, terminate or closing flag set.
    bool interrupted() const;
    const RelayTiming& timing() const { return m_timing; }

    using ReadReply = std::function<void(CUnpackageBlk&)>;
    // read runs only for a reply that passed the routing check.
    ExchangeOutcome exchange(const char16_t* msgId, const char16_t* block, const char16_t* command,
        CPackageBlk& package, Variant variant, std::chrono::milliseconds slice, const ReadReply& read);

private:
    std::unique_ptr<CxSysIDMsgQueue> m_commands;
    std::unique_ptr<CxSysIDMsgQueue> m_replies;
    RelayTiming m_timing;
    std::function<bool()> m_closing;
    std::function<void()> m_onEmptySlice;
    UnansweredRequests m_unanswered;
};

} // namespace relay
