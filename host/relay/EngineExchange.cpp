/*
 * Carries requests to the engine over a pair of named queues and waits for each answer. A caller
 * puts the two routing names into a package with AddRouting and hands it to exchange, which drops
 * answers left over from earlier requests, inserts the package, polls the reply queue and runs the
 * caller's reader on a matching reply. A request given up after its insert is recorded in
 * m_unanswered, so its late answer can be told from the answer to a newer request under the same
 * id. Whichever way exchange returns, it first removes the temporary files the package names.
 */
#include "host/relay/EngineExchange.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxLogMsg.h"
#include "sdk/MSGQUEUE_INFO.h"
#include "sdk/MessageBytes.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace relay {

namespace {

constexpr DWORD kQueueCapacity = 2048;
// The writer's marker before the name of an item that names a temporary file.
constexpr std::u16string_view kTempItemMarker = u"@pKgbLK@teMpfILe@";

DWORD readU32(const unsigned char* p)
{
    // Each byte is widened to DWORD before its shift, so a top byte of 0x80 or more never lands in
    // the sign bit of an int. The bytes 78 56 34 12 give 0x12345678, at any alignment.
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

std::u16string unitsAt(const unsigned char* p, std::size_t bytes)
{
    std::u16string text;
    // Units are read low byte first. An odd last byte is dropped: 5 bytes give at most two units.
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        const char16_t unit = char16_t(p[i] | p[i + 1] << 8);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

bool textEquals(CUnpackageBlk& reply, const char16_t* key, const char16_t* expected)
{
    void* data = nullptr;
    DWORD length = 0;
    // A missing key fails, but an item of length 0 may come with a null pointer and then compares
    // as empty text, which a null expected value matches.
    if (!reply.GetData(key, data, length) || (length && !data))
        return false;
    const std::u16string found = unitsAt(static_cast<const unsigned char*>(data), length);
    return found == std::u16string_view(expected ? expected : u"");
}

} // namespace

void AddRouting(CPackageBlk& package, const char16_t* block, const char16_t* command)
{
    package.Add(kKeyPackageCommand, block ? block : u"");
    package.Add(kKeyCommandType, command ? command : u"");
}

void RemovePackageTempFiles(const CPackageBlk& package)
{
    const unsigned char* bytes = package.GetPackagePtr();
    const std::size_t size = package.GetPackageSize();
    std::size_t at = 0;
    // An item is a 4-byte total length, a UTF-16 name with its 2-byte terminator, a 4-byte data
    // length and the data. The smallest one, with no name and no data, therefore takes 4 + 2 + 4 =
    // 10 bytes.
    while (bytes && at + 10 <= size) {
        const DWORD itemLength = readU32(bytes + at);
        // A length of 0 would keep the walk on the same item for ever, and one beyond the rest of
        // the package would read past its end. Either stops the walk.
        if (itemLength < 10 || itemLength > size - at)
            break;
        const unsigned char* item = bytes + at;
        std::size_t nameEnd = 4;
        while (nameEnd + 1 < itemLength && (item[nameEnd] | item[nameEnd + 1]) != 0)
            nameEnd += 2;
        const std::u16string name = unitsAt(item + 4, nameEnd - 4);
        // A name of 3 units ends at 4 + 6 = 10, so its data starts at 16. A name without a
        // terminator puts dataAt past itemLength, and the item is skipped.
        const std::size_t dataAt = nameEnd + 2 + 4;
        if (dataAt <= itemLength && name.starts_with(kTempItemMarker)) {
            const DWORD dataLength = readU32(item + nameEnd + 2);
            if (dataLength <= itemLength - dataAt) {
                const std::filesystem::path file(compat::utf16ToUtf8(unitsAt(item + dataAt, dataLength)));
                std::error_code ec;
                // The marker alone is not enough to delete a file: the path must also pass
                // isSuiteTempFile. Through ec, a file that is already gone or cannot be removed
                // raises no exception.
                if (compat::isSuiteTempFile(file))
                    std::filesystem::remove(file, ec);
            }
        }
        at += itemLength;
    }
}

EngineExchange::EngineExchange(const std::u16string& queueName, RelayTiming timing, std::function<bool()> closing,
    std::function<void()> onEmptySlice)
    : m_commands(std::make_unique<CxSysIDMsgQueue>((queueName + u"-[C->S]").c_str(), kQueueCapacity, 0, 0))
    , m_replies(std::make_unique<CxSysIDMsgQueue>((queueName + u"-[S->C]").c_str(), kQueueCapacity, 0, 0))
    , m_timing(timing)
    , m_closing(std::move(closing))
    , m_onEmptySlice(std::move(onEmptySlice))
{ }

EngineExchange::~EngineExchange() = default;

bool EngineExchange::interrupted() const
{
    // An empty closing function counts as not closing.
    return g_bRestartPhone || g_bTerminateThread || (m_closing && m_closing());
}

ExchangeOutcome EngineExchange::exchange(const char16_t* msgId, const char16_t* block, const char16_t* command,
    CPackageBlk& package, Variant variant, std::chrono::milliseconds slice, const ReadReply& read)
{
    using Clock = std::chrono::steady_clock;
    // Done before the insert, while nothing queued under msgId can yet belong to this request.
    m_unanswered.DropQueuedAnswers(*m_replies, msgId);
    ExchangeOutcome outcome = ExchangeOutcome::Refused;
    if (m_commands->InsertMessage(
            msgId, const_cast<unsigned char*>(package.GetPackagePtr()), package.GetPackageSize(), 0, nullptr)
        < 0) {
        if (g_pDbgUI)
            g_pDbgUI->LogMsg(u"relay: the engine's queue refused a %s request\n", block);
        RemovePackageTempFiles(package);
        return outcome;
    }
    // With no deadline set, time_point::max() lets the same comparison below serve both cases.
    const auto deadline
        = m_timing.requestDeadline.count() > 0 ? Clock::now() + m_timing.requestDeadline : Clock::time_point::max();
    auto sliceEnd = Clock::now() + slice;
    for (;;) {
        if (interrupted()) {
            outcome = ExchangeOutcome::Interrupted;
            break;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            outcome = ExchangeOutcome::TimedOut;
            break;
        }
        // The wait is the shortest of the flag poll, the rest of the slice and the rest of the
        // deadline: with a 100 ms poll and 40 ms left in the slice it is 40 ms. A slice end
        // already passed gives a negative value, which the call below raises to 0 before it
        // becomes unsigned.
        const auto wait = std::min({m_timing.flagPoll,
            std::chrono::duration_cast<std::chrono::milliseconds>(std::min(deadline, sliceEnd) - now)});
        MSGQUEUE_INFO info;
        // A large reply (a folder of thousands of files) is read where the
        // engine wrote it, not copied.
        MessageBytes got = m_replies->TakeMessage(msgId, UINT(std::max<long long>(wait.count(), 0)), &info);
        if (!got) {
            // One empty poll is not an empty slice: with a 2000 ms slice and a 100 ms poll, about
            // twenty pass before the callback. The new slice starts after the callback, so its
            // running time is not counted.
            if (Clock::now() >= sliceEnd) {
                if (variant == Variant::A && m_onEmptySlice)
                    m_onEmptySlice();
                sliceEnd = Clock::now() + slice;
            }
            continue;
        }
        CUnpackageBlk reply(got.data(), got.size());
        // Tested before the routing names, because a late answer to the same command would pass
        // that check and one to another command would end this request as a mismatch.
        if (m_unanswered.IsLateAnswer(msgId, reply)) {
            if (g_pDbgUI)
                g_pDbgUI->LogMsg(u"relay: late answer to an abandoned %s request dropped\n", block);
            continue;
        }
        bool routed = false;
        if (variant == Variant::C) {
            void* data = nullptr;
            DWORD length = 0;
            routed = reply.GetData(kKeyPackageCommand, data, length) && reply.GetData(kKeyCommandType, data, length);
        } else {
            routed = textEquals(reply, kKeyPackageCommand, block) && textEquals(reply, kKeyCommandType, command);
        }
        // The reply object is gone when this pass ends, so read has to take what it needs before
        // it returns.
        if (routed && read)
            read(reply);
        outcome = routed ? ExchangeOutcome::Replied : ExchangeOutcome::Mismatch;
        break;
    }
    // Comes before the file removal below, so that a request still queued is withdrawn before its
    // files disappear. A mismatch is left out because its id has already been answered.
    if (outcome == ExchangeOutcome::Interrupted || outcome == ExchangeOutcome::TimedOut) {
        // Taken back when still queued: its files would stay otherwise.
        m_unanswered.GiveUp(*m_commands, msgId, {block ? block : u"", command ? command : u""});
        if (g_pDbgUI)
            g_pDbgUI->LogMsg(
                u"relay: %s request %s\n", block, outcome == ExchangeOutcome::TimedOut ? u"timed out" : u"abandoned");
    }
    // Files the engine did not read (an answer without reading, a request
    // that failed) would stay in the temp folder for good.
    RemovePackageTempFiles(package);
    return outcome;
}

} // namespace relay
