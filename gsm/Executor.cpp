/*
 * Drives a phone's message storage over a channel by writing AT commands and searching the answers
 * for success or error text. Public methods fill the shared m_command and run it through
 * DoCommand(), which cuts answers into fields; runCommand() does the writing, reading and timing.
 * Open() must succeed first, since guard() turns calls away without a channel. New-message lines
 * that arrive between or during commands are kept in m_heldLines, and CheckEvents() later turns
 * them into callbacks. Methods call CheckEvents() before filling m_command, because a callback may
 * run commands of its own through the same object.
 */
#include "gsm/Executor.h"

#include "gsm/CableFinder.h"
#include "gsm/Results.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

namespace Briefpost {

namespace {

// A name's position is its EStorage value, so the order here must match that enumeration.
constexpr const char* kStorageNames[] = {"SM", "ME", "MT"};
constexpr int kStorageCount = 3;
constexpr int kSupportedFlag = 0; // the first record's mask marks the storages as read
constexpr int kReading = 1;
constexpr int kWriting = 2;
constexpr unsigned short kNewMessageEvent = 0;
constexpr const char* kNewMessageCode = "+CMTI:";
constexpr int kLineLimit = 2048;
// Lines one poll reads and handles at most; the rest waits for the next.
constexpr int kLinesPerPoll = 64;
// Lines waiting for a poll at most; holdLine() drops those that come beyond this.
constexpr std::size_t kHeldLineLimit = 256;
// A command without a total limit gives up after this many idle limits even
// while data keeps coming.
constexpr int kIdleLimitsPerCommand = 10;
constexpr char kLineEnd[] = "\r\n";

bool contains(const CBuffer& buffer, const char* text)
{
    // An empty text counts as not found; find() would otherwise report it at position 0 of any
    // buffer. The search goes by size, not to the first NUL, since cut answers hold NULs in the
    // middle.
    if (!text || !*text) {
        return false;
    }
    const std::string_view haystack(static_cast<const char*>(buffer), buffer.GetSize());
    return haystack.find(text) != std::string_view::npos;
}

ESmStat stateOf(const char* field)
{
    // A missing field becomes -1 and so StatNone, as does a number outside 0 to 3: "1" gives state
    // 1, "4" gives StatNone.
    const int value = field ? std::atoi(field) : -1;
    return value >= 0 && value <= 3 ? static_cast<ESmStat>(value) : StatNone;
}

// A field with its surrounding double quotes taken off, in place.
char* unquoted(char* field)
{
    if (!field) {
        return field;
    }
    const std::size_t n = std::strlen(field);
    // Needs two characters at least, so that a lone quote is not taken for both the opening and
    // the closing one. The result points into the same text, one character further on.
    if (n >= 2 && field[0] == '"' && field[n - 1] == '"') {
        field[n - 1] = 0;
        return field + 1;
    }
    return field;
}

// Fills the outputs that were asked for.
template<typename T>
void putPair(T* first, T* second, T a, T b)
{
    if (first) {
        *first = a;
    }
    if (second) {
        *second = b;
    }
}

bool onlyOk(const CBuffer& response)
{
    // An empty slot: nothing but blank lines and the final OK.
    std::string_view text(static_cast<const char*>(response), response.GetSize());
    // "\r\nOK\r\n" passes because only line ends precede the OK; an answer with a "+CMGR:" header
    // before it does not.
    const std::size_t ok = text.find("OK\r");
    if (ok == std::string_view::npos) {
        return false;
    }
    return text.substr(0, ok).find_first_not_of("\r\n ") == std::string_view::npos;
}

} // namespace

const char* CStorageName::Lookup(EStorage storage)
{
    return storage >= 0 && storage < kStorageCount ? kStorageNames[storage] : "";
}

EStorage CStorageName::Lookup(const char* name)
{
    if (!name || !*name) {
        return StorageNone;
    }
    for (int i = 0; i < kStorageCount; ++i) {
        // Case is ignored here, so "sm" finds the same storage as "SM".
        if (strcasecmp(name, kStorageNames[i]) == 0) {
            return static_cast<EStorage>(i);
        }
    }
    return StorageNone;
}

unsigned short CStorageName::GetWeight(EStorage storage)
{
    const int bit = static_cast<int>(storage);
    // Each storage is one bit of a mask: value 0 weighs 1, value 2 weighs 4, and a mask of 5 holds
    // both. Values outside 0 to 15 have no bit and weigh 0.
    return bit < 0 || bit > 15 ? 0 : static_cast<unsigned short>(1u << bit);
}

bool CStorageName::IsSupported(unsigned short mask, EStorage storage)
{
    return storage != StorageNone && (mask & GetWeight(storage)) != 0;
}

void CSmMemState::Reset()
{
    mask = 0;
    current = StorageNone;
    used = 0;
    total = 0;
}

Command::Command()
    : text(4096)
    , response(16384)
{
    // Leaves both buffers terminated, so that they can be read as C strings before anything is put
    // in.
    Reset();
}

void Command::Reset()
{
    text.Clear();
    text.Terminate();
    response.Clear();
    response.Terminate();
    // Zero means that no total limit is set; runCommand() then derives one from the idle limit. A
    // command that needs other limits or piecewise reading must set them after Reset(), which puts
    // these defaults back.
    totalLimitMs = 0;
    idleLimitMs = 3000;
    lineMode = true;
}

CSmExecutor::CSmExecutor()
{
    // Milliseconds of a steady clock, so that a change of the system time neither cuts a command
    // short nor prolongs it.
    m_clock = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

// Takes over the settings and the port path but not the channel, the storage records or the
// registered events. The copy can get its own connection through ReOpen(), which needs only the
// kind, path and speed copied here.
CSmExecutor::CSmExecutor(const CSmExecutor& other)
    : IErrorReporter(other)
    , m_kind(other.m_kind)
    , m_speed(other.m_speed)
    , m_removeAfterRead(other.m_removeAfterRead)
    , m_clock(other.m_clock)
{
    std::memcpy(m_port, other.m_port, sizeof m_port);
    m_portPath = other.m_portPath;
}

CSmExecutor& CSmExecutor::operator=(const CSmExecutor& other)
{
    if (this != &other) {
        // The old connection is shut down before the error reporter is replaced, so its last
        // result codes still go to the old status holder.
        Close();
        clearEvents();
        IErrorReporter::operator=(other);
        m_kind = other.m_kind;
        m_speed = other.m_speed;
        std::memcpy(m_port, other.m_port, sizeof m_port);
        m_portPath = other.m_portPath;
        m_removeAfterRead = other.m_removeAfterRead;
        m_clock = other.m_clock;
    }
    return *this;
}

CSmExecutor::~CSmExecutor()
{
    Close();
    clearEvents();
}

void CSmExecutor::SetClock(Clock clock)
{
    // An empty clock is ignored, because now() calls m_clock without a test.
    if (clock) {
        m_clock = std::move(clock);
    }
}

std::int64_t CSmExecutor::now() const
{
    return m_clock();
}

void CSmExecutor::sleepMs(int ms) const
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int CSmExecutor::setStatus(int code)
{
    // Records the code and hands it back, so that a caller can report and return in one statement.
    SetError(code);
    return code;
}

int CSmExecutor::guard()
{
    // Callers use the result directly as a condition, which relies on kOk being zero. With a
    // channel present the status is left untouched.
    return m_channel ? kOk : setStatus(kErrNotOpen);
}

void CSmExecutor::clearEvents()
{
    m_events.RemoveAll();
}

int CSmExecutor::Open(EChannel kind, const char* name, int speed)
{
    // An open executor keeps what it knows of the phone's storages: cleared,
    // every later selection would read as unsupported.
    if (m_channel) {
        return setStatus(kWarnAlreadyOpen);
    }
    // What was learnt from the phone of an earlier connection must not be taken for this one's;
    // InitialME() fills the records again.
    for (CSmMemState& record : m_storages) {
        record.Reset();
    }
    if (kind != ChannelSerial && kind != ChannelUsbCable) {
        return setStatus(kErrNotSupported);
    }
    std::string path;
    if (name && *name) {
        // A bare device name is looked for under /dev, as "COM3" is on Windows.
        path = std::strchr(name, '/') ? std::string(name) : std::string("/dev/") + name;
    } else if (kind == ChannelUsbCable) {
        char found[256];
        if (!FindUsbCablePort(found, sizeof found)) {
            return setStatus(kErrNoCable);
        }
        path = found;
    } else {
        return setStatus(kErrBadArgument);
    }
    CPortParam param;
    // A speed of -2 selects 9600 baud; every other value gives 115200.
    param.baudRate = speed == -2 ? 9600 : 115200;
    auto* port = new (std::nothrow) CComPort();
    if (!port) {
        return setStatus(kErrNoMemory);
    }
    port->SetErrorReportTo(GetErrorReportTo());
    // Set before InitialME() runs, since its commands go through m_channel and guard() would
    // refuse them.
    m_channel = port;
    if (!port->Open(path.c_str(), &param) || InitialME() != kOk) {
        // The status keeps what the port or the commands reported.
        port->SetErrorReportTo(nullptr);
        // The port had to be detached from the status first: its destructor closes it, and a good
        // close would put kOk over the reason for the failure.
        delete port;
        m_channel = nullptr;
        return kErrOpen;
    }
    // Kind, speed and path are remembered only after a successful open, and Close() leaves them
    // alone; ReOpen() depends on both.
    m_kind = kind;
    m_speed = speed;
    m_portPath = path;
    m_port[0] = 0;
    std::strncat(m_port, path.c_str(), sizeof m_port - 1);
    return kOk;
}

int CSmExecutor::ReOpen()
{
    if (m_kind == ChannelNone || m_portPath.empty()) {
        return setStatus(kErrNotOpen);
    }
    // The saved path is used as it stands, so a cable found by search earlier is reopened at the
    // same node without a new search.
    const std::string path = m_portPath;
    int result = kErrOpen;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Needed before each of the up to four tries, as Open() answers a still open executor with
        // kWarnAlreadyOpen and does nothing.
        Close();
        result = Open(m_kind, path.c_str(), m_speed);
        if (result == kOk || result == kErrNoCable || result == kErrNotSupported) {
            break;
        }
    }
    return result;
}

int CSmExecutor::Close()
{
    // Comes first because it still has to send a command to the phone, which needs the channel
    // that is deleted below.
    SmsDisableAutoReceiving();
    _SetEventTimer(0);
    if (m_channel) {
        m_channel->Close();
        delete m_channel;
        m_channel = nullptr;
    }
    // Bytes and lines left from this connection must not be handled as if they came from the next
    // one.
    m_readAhead.clear();
    m_readPos = 0;
    m_heldLines.clear();
    m_autoReceiving = false;
    return kOk;
}

int CSmExecutor::InitialME()
{
    if (const int g = guard()) {
        return g;
    }
    bool answered = false;
    // Up to three resets are tried, but a failed or short write ends the whole set-up at once,
    // since no later command could get through either.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_command.Reset();
        m_command.text = "ATZ\r";
        const int result = DoCommand(m_command, "OK\r", "ERROR");
        if (result == kErrWrite || result == kErrShortWrite) {
            return result;
        }
        if (result == kOk) {
            answered = true;
            break;
        }
    }
    // The call stands to the left of || so that it runs even when an earlier step has been
    // answered; swapped round, short-circuiting would skip it. One answered step out of all of
    // them is enough.
    answered = EnableEcho(false) == kOk || answered;
    answered = SmsGetStorages(nullptr, nullptr) == kOk || answered;
    answered = SmsGetPreferredStorage(nullptr, nullptr) == kOk || answered;
    answered = SmsSetFormat(true) == kOk || answered;
    // A port with no modem behind it must not read as an opened phone.
    return answered ? setStatus(kOk) : setStatus(kErrFailed);
}

int CSmExecutor::EnableEcho(bool on)
{
    if (const int g = guard()) {
        return g;
    }
    // Handled before m_command is filled: a callback may run commands, and they would overwrite a
    // text prepared earlier.
    CheckEvents();
    m_command.Reset();
    m_command.text = on ? "ATE1\r" : "ATE0\r";
    return DoCommand(m_command, "OK\r", "ERROR");
}

int CSmExecutor::SmsSetFormat(bool)
{
    if (const int g = guard()) {
        return g;
    }
    CheckEvents();
    m_command.Reset();
    m_command.text = "AT+CMGF=0\r";
    return DoCommand(m_command, "OK\r", "ERROR");
}

int CSmExecutor::SmsGetStorages(unsigned short* reading, unsigned short* writing)
{
    if (const int g = guard()) {
        return g;
    }
    // The masks are asked for once per connection; after that they come from the records without a
    // command.
    if (m_storages[kSupportedFlag].mask) {
        putPair(reading, writing, m_storages[kReading].mask, m_storages[kWriting].mask);
        return kOk;
    }
    CheckEvents();
    // The outputs are zeroed before the command, so a failure leaves the caller with empty masks
    // instead of stale values.
    putPair<unsigned short>(reading, writing, 0, 0);
    m_command.Reset();
    m_command.text = "AT+CPMS=?\r";
    char* fields[6] = {};
    const int result = DoCommand(m_command, "+CPMS:", fields, 6, '(');
    if (result != kOk) {
        return result;
    }
    for (int record = 0; record < 2; ++record) {
        unsigned short mask = 0;
        const char* group = fields[record] ? fields[record] : "";
        for (int s = 0; s < kStorageCount; ++s) {
            // Each storage named in the group adds its bit: a first group with "SM" and "ME" gives
            // a reading mask of 1 | 2 = 3. The second group becomes the writing mask.
            if (std::strstr(group, kStorageNames[s])) {
                mask |= CStorageName::GetWeight(static_cast<EStorage>(s));
            }
        }
        m_storages[kReading + record].mask = mask;
    }
    // Set only after both masks are stored, so a failed command is asked again at the next call.
    m_storages[kSupportedFlag].mask = 1;
    putPair(reading, writing, m_storages[kReading].mask, m_storages[kWriting].mask);
    return kOk;
}

int CSmExecutor::SmsGetPreferredStorage(EStorage* reading, EStorage* writing)
{
    if (const int g = guard()) {
        return g;
    }
    // The phone is asked only while neither storage is known; afterwards the records answer.
    if (m_storages[kReading].current == StorageNone && m_storages[kWriting].current == StorageNone) {
        CheckEvents();
        putPair(reading, writing, StorageNone, StorageNone);
        m_command.Reset();
        m_command.text = "AT+CPMS?\r";
        char* fields[10] = {};
        const int result = DoCommand(m_command, "+CPMS:", fields, 10, '"');
        if (result != kOk) {
            return result;
        }
        for (int record = 0; record < 2; ++record) {
            CSmMemState& state = m_storages[kReading + record];
            // Each record takes three fields, name, used and total: an answer of
            // "SM",5,30,"ME",2,100 gives reading SM with 5 of 30 from fields 0 to 2, and writing
            // ME with 2 of 100 from fields 3 to 5. A name outside the table leaves current as it
            // was.
            const char* storageName = unquoted(fields[3 * record]);
            for (int s = 0; s < kStorageCount; ++s) {
                if (storageName && std::strcmp(storageName, kStorageNames[s]) == 0) {
                    state.current = static_cast<EStorage>(s);
                }
            }
            state.used = fields[3 * record + 1] ? std::atoi(fields[3 * record + 1]) : 0;
            state.total = fields[3 * record + 2] ? std::atoi(fields[3 * record + 2]) : 0;
        }
    }
    putPair(reading, writing, m_storages[kReading].current, m_storages[kWriting].current);
    return kOk;
}

int CSmExecutor::SmsSetPreferredStorage(bool reading, EStorage storage)
{
    if (const int g = guard()) {
        return g;
    }
    if (m_storages[kReading].current == StorageNone || m_storages[kWriting].current == StorageNone) {
        SmsGetPreferredStorage(nullptr, nullptr);
    }
    // Must precede the comparison with the current storage, because handling a new message selects
    // the storage that message lies in.
    CheckEvents();
    CSmMemState& record = m_storages[reading ? kReading : kWriting];
    if (storage == StorageNone || !CStorageName::IsSupported(record.mask, storage)) {
        return setStatus(kErrNotSupported);
    }
    // No command goes out for a storage already selected, so used and total stay as the last
    // answer gave them.
    if (record.current == storage) {
        return kOk;
    }
    m_command.Reset();
    char text[64];
    if (reading) {
        std::snprintf(text, sizeof text, "AT+CPMS=\"%s\"\r", CStorageName::Lookup(storage));
    } else {
        // The command takes the reading storage first, so changing the writing one means repeating
        // the reading one unchanged.
        std::snprintf(text, sizeof text, "AT+CPMS=\"%s\",\"%s\"\r", CStorageName::Lookup(m_storages[kReading].current),
            CStorageName::Lookup(storage));
    }
    m_command.text = text;
    char* fields[10] = {};
    const int result = DoCommand(m_command, "+CPMS:", fields, 10, '"');
    if (result != kOk) {
        return result;
    }
    record.current = storage;
    // This answer carries no names, just used and total in pairs: in 5,30,2,100 the reading pair
    // starts at field 0 and the writing pair at field 2.
    const int first = reading ? 0 : 2;
    record.used = fields[first] ? std::atoi(fields[first]) : 0;
    record.total = fields[first + 1] ? std::atoi(fields[first + 1]) : 0;
    return kOk;
}

int CSmExecutor::SmsGetState(EStorage storage, int* used, int* total)
{
    putPair(used, total, 0, 0);
    // Asking for the counts selects the storage for reading, and it stays selected afterwards.
    const int result = SmsSetPreferredStorage(true, storage);
    if (result == kOk) {
        putPair(used, total, m_storages[kReading].used, m_storages[kReading].total);
    }
    return result;
}

int CSmExecutor::SmsRead(unsigned long handle, CSmPDU* pdu)
{
    if (const int g = guard()) {
        return g;
    }
    if (!pdu) {
        return setStatus(kErrBadArgument);
    }
    pdu->Reset();
    CheckEvents();
    // The index in a handle means something only within its own storage, so that storage is
    // selected first.
    int result = SmsSetPreferredStorage(true, StorageOfHandle(handle));
    if (result != kOk) {
        return result;
    }
    // Up to four tries. An empty slot is a success with an empty PDU, so callers have to look at
    // the PDU's size and not just at the result.
    for (int run = 0; run < 4; ++run) {
        m_command.Reset();
        char text[32];
        std::snprintf(text, sizeof text, "AT+CMGR=%d\r", IndexOfHandle(handle));
        m_command.text = text;
        m_command.idleLimitMs = 6000;
        char* fields[4] = {};
        result = DoCommand(m_command, "+CMGR:", fields, 4, '"');
        if (result == kOk) {
            // The PDU is the line after the answer's header line (whose
            // fields now hold NULs, so the bytes are searched by size).
            const char* const begin = static_cast<const char*>(m_command.response);
            const char* const end = begin + m_command.response.GetSize();
            // Cutting the fields put a NUL where the header's CR was, after the prefix, so strstr
            // still finds the header while the line end has to be sought with memchr.
            const char* header = std::strstr(begin, "+CMGR:");
            const char* afterHeader = header
                ? static_cast<const char*>(std::memchr(header, '\n', static_cast<std::size_t>(end - header)))
                : nullptr;
            while (afterHeader && afterHeader < end && (*afterHeader == '\n' || *afterHeader == '\r')) {
                ++afterHeader;
            }
            CBuffer hex(0);
            if (afterHeader && afterHeader < end) {
                const char* stop = afterHeader;
                while (stop < end && *stop != '\r' && *stop != '\n') {
                    ++stop;
                }
                hex.Copy(
                    reinterpret_cast<const unsigned char*>(afterHeader), static_cast<unsigned>(stop - afterHeader));
            }
            // For a header "+CMGR: 1,,25" field 0 gives the state 1 and field 2 the length 25;
            // field 1 is not used.
            pdu->SetStat(stateOf(fields[0]));
            pdu->SetPDUSize(fields[2] ? std::atoi(fields[2]) : 0, 0, 0);
            pdu->SetHandle(handle);
            ConvertHexAsc2Bin(hex, &pdu->GetPDU());
            return setStatus(kOk);
        }
        // Only a bare OK, or "invalid memory index", is an empty slot.
        if (onlyOk(m_command.response) || contains(m_command.response, "+CMS ERROR: 321")) {
            pdu->SetHandle(handle);
            pdu->SetPDUSize(0, 0, 0);
            pdu->GetPDU().Clear();
            return setStatus(kOk);
        }
        // A port that fails to write or read will not recover by repeating the command; other
        // failures are tried again.
        if (result == kErrWrite || result == kErrShortWrite || result == kErrRead) {
            return result;
        }
        // A plain "ERROR" line is retried at once. Other failures, such as "+CMS ERROR: 500",
        // where a colon and not CR follows the word, wait 500 ms first, and there is no wait after
        // the last try.
        if (run < 3 && !contains(m_command.response, "ERROR\r")) {
            sleepMs(500);
        }
    }
    return result;
}

// Appends one PDU for each complete pair of header line and hex line and returns how many were
// added. The list is not emptied first, so results of several storages can be gathered in it.
int CSmExecutor::_ParseSmListResponded(CBuffer& response, const char* prefix, CxTypedPtrList<CSmPDU*>* list)
{
    if (!list || !prefix || !*prefix) {
        return 0;
    }
    const char* const begin = response;
    const char* const end = begin + response.GetSize();
    const std::size_t prefixLength = std::strlen(prefix);
    int appended = 0;
    const char* at = begin;
    for (;;) {
        const char* found = std::search(at, end, prefix, prefix + prefixLength);
        if (found == end) {
            break;
        }
        const char* header = found + prefixLength;
        const char* headerEnd = std::search(header, end, kLineEnd, kLineEnd + 2);
        // A header or hex line without its CR LF is incomplete, so scanning stops there and keeps
        // what was added before.
        if (headerEnd == end) {
            break;
        }
        const char* hexStart = headerEnd + 2;
        const char* hexEnd = std::search(hexStart, end, kLineEnd, kLineEnd + 2);
        if (hexEnd == end) {
            break;
        }
        // The header is cut in a copy, which leaves the response intact for the pointers still
        // scanning it.
        std::string headerText(header, headerEnd);
        char* fields[4] = {};
        BreakStrQuotes(headerText.data(), fields, 4, -1);
        auto* pdu = new (std::nothrow) CSmPDU();
        if (!pdu) {
            break;
        }
        pdu->SetStat(stateOf(fields[1]));
        // The answer gives an index alone, so the handle takes the storage selected for reading;
        // it must still be the one that was listed. For "3,1,,24" the index is 3, the state 1 and
        // the length 24.
        pdu->SetHandle(m_storages[kReading].current, fields[0] ? std::atoi(fields[0]) : 0);
        pdu->SetPDUSize(fields[3] ? std::atoi(fields[3]) : 0, 0, 0);
        CBuffer hex(0);
        hex.Copy(reinterpret_cast<const unsigned char*>(hexStart), static_cast<unsigned>(hexEnd - hexStart));
        ConvertHexAsc2Bin(hex, &pdu->GetPDU());
        list->AddTail(pdu, 0, true);
        ++appended;
        // The search resumes behind the hex line, so each pair is taken once.
        at = hexEnd + 2;
    }
    return appended;
}

int CSmExecutor::SmsReadAll(CxTypedPtrList<CSmPDU*>* list)
{
    if (const int g = guard()) {
        return g;
    }
    if (!list) {
        return setStatus(kErrBadArgument);
    }
    list->RemoveAll();
    CheckEvents();
    const unsigned short mask = m_storages[kReading].mask;
    for (int s = 0; s < kStorageCount; ++s) {
        const auto storage = static_cast<EStorage>(s);
        // StoragePhone is passed over when StorageBoth is supported as well, so that messages
        // covered by both are not listed twice.
        if (!CStorageName::IsSupported(mask, storage)
            || (storage == StoragePhone && CStorageName::IsSupported(mask, StorageBoth))) {
            continue;
        }
        bool done = false;
        for (int attempt = 0; attempt < 4 && !done; ++attempt) {
            // A failed selection uses up one of the four tries, just as a failed listing does.
            if (SmsSetPreferredStorage(true, storage) != kOk) {
                continue;
            }
            m_command.Reset();
            m_command.text = "AT+CMGL=4\r";
            // A long listing may pause between lines. With no total limit set, the whole command
            // may take ten times this, 300 seconds.
            m_command.idleLimitMs = 30000;
            if (DoCommand(m_command, "OK\r", "ERROR") == kOk) {
                _ParseSmListResponded(m_command.response, "+CMGL: ", list);
                done = true;
            }
        }
        if (!done) {
            // The result is all or nothing: if one storage cannot be listed, what the others gave
            // is dropped too.
            list->RemoveAll();
            return setStatus(kErrFailed);
        }
    }
    return kOk;
}

int CSmExecutor::SmsSend(const CSmPDU& pdu)
{
    if (const int g = guard()) {
        return g;
    }
    if (pdu.GetPDU().GetSize() == 0) {
        return setStatus(kErrNoAnswer);
    }
    CheckEvents();
    // Converted once, before the loop, since each try sends the same text. The closing 0x1A tells
    // the phone that the PDU is complete, and runCommand() recognises a PDU by it.
    CBuffer hex(0);
    ConvertBin2HexAsc(pdu.GetPDU(), &hex);
    const unsigned char ctrlZ = 0x1A;
    hex.Append(&ctrlZ, 1);
    hex.Terminate();
    for (int attempt = 0; attempt < 4; ++attempt) {
        m_command.Reset();
        char text[32];
        std::snprintf(text, sizeof text, "AT+CMGS=%d\r", pdu.GetPDUSize());
        m_command.text = text;
        // The ">" prompt comes without a line end, so reading by lines would wait in vain for a
        // newline; pieces are read instead.
        m_command.lineMode = false;
        int result = DoCommand(m_command, ">", "ERROR");
        if (result == kOk) {
            m_command.Reset();
            // Sent only after the prompt has been seen. No events are polled in between, because a
            // command slipped in here would be taken as part of the message.
            m_command.text.Copy(hex);
            m_command.text.Terminate();
            m_command.idleLimitMs = 20000;
            m_command.lineMode = false;
            char* fields[4] = {};
            result = DoCommand(m_command, "+CMGS:", fields, 4, '"');
            if (result == kOk) {
                return setStatus(kOk);
            }
        }
        // A failed port ends the sending; anything else, a missing prompt included, starts again
        // from the AT+CMGS command after 500 ms, up to four times in all.
        if (result == kErrWrite || result == kErrRead) {
            return result;
        }
        if (attempt < 3) {
            sleepMs(500);
        }
    }
    return setStatus(kErrFailed);
}

int CSmExecutor::SmsRemove(unsigned long handle)
{
    if (const int g = guard()) {
        return g;
    }
    CheckEvents();
    int result = SmsSetPreferredStorage(true, StorageOfHandle(handle));
    if (result != kOk) {
        return result;
    }
    // Every failure is retried at once, up to four times in all, and the last result is what the
    // caller gets.
    for (int run = 0; run < 4; ++run) {
        m_command.Reset();
        char text[32];
        std::snprintf(text, sizeof text, "AT+CMGD=%d\r", IndexOfHandle(handle));
        m_command.text = text;
        m_command.idleLimitMs = 5000;
        result = DoCommand(m_command, "OK\r", "ERROR");
        if (result == kOk) {
            break;
        }
    }
    return result;
}

int CSmExecutor::SmsSave(const CSmPDU&, unsigned long*)
{
    if (const int g = guard()) {
        return g;
    }
    CheckEvents();
    return setStatus(kErrNotSupported);
}

int CSmExecutor::SmsEnableAutoReceiving(bool removeAfterRead, CMeEvent::Callback callback, void* userData)
{
    // Taken over even when receiving is already on. Such a call changes nothing else: the callback
    // registered first stays in use.
    m_removeAfterRead = removeAfterRead;
    if (m_autoReceiving) {
        return kOk;
    }
    if (const int g = guard()) {
        return g;
    }
    const int result = setNewMessageIndication("AT+CNMI=2,1\r");
    if (result != kOk) {
        return result;
    }
    // Set before the event is registered, because RegisterEventHandle() calls back into this
    // method while the flag is off.
    m_autoReceiving = true;
    return RegisterEventHandle(CMeEvent(kNewMessageEvent, callback, userData));
}

int CSmExecutor::SmsDisableAutoReceiving()
{
    m_idleTick = 0;
    if (!m_autoReceiving) {
        return kOk;
    }
    // Without a channel the phone cannot be told, but the event is removed all the same.
    const int result = m_channel ? setNewMessageIndication("AT+CNMI=2,0\r") : setStatus(kErrNotOpen);
    // Whatever the phone answered, the caller is not called back any more:
    // it may be gone as soon as this returns.
    m_autoReceiving = false;
    // The flag is already off at this point. UnRegisterEventHandle() calls this method again for
    // the same event, and that inner call then returns early instead of recursing further.
    if (_SearchEvent(kNewMessageEvent)) {
        UnRegisterEventHandle(kNewMessageEvent);
    }
    return result;
}

// Sends the text up to three times with 300 ms between tries, and returns the last result.
int CSmExecutor::setNewMessageIndication(const char* text)
{
    int result = kErrFailed;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_command.Reset();
        m_command.text = text;
        result = DoCommand(m_command, "OK\r", "ERROR");
        if (result == kOk) {
            break;
        }
        if (attempt < 2) {
            sleepMs(300);
        }
    }
    return result;
}

int CSmExecutor::RegisterEventHandle(const CMeEvent& event)
{
    // An event id can be registered once; a second registration is refused and leaves the first in
    // place.
    if (_SearchEvent(event.GetId())) {
        return kErrEventRegistered;
    }
    if (event.GetId() != kNewMessageEvent) {
        return setStatus(kErrEventUnknown);
    }
    if (!m_autoReceiving) {
        // Switching receiving on registers the caller's event itself.
        return SmsEnableAutoReceiving(m_removeAfterRead, event.GetCallback(), event.GetUserData());
    }
    // The list holds a copy of its own, so the caller's object need not outlive this call.
    auto* copy = new (std::nothrow) CMeEvent(event);
    if (!copy || !m_events.AddTail(copy, 0, true)) {
        delete copy;
        UnRegisterEventHandle(event.GetId());
        return setStatus(kErrNoMemory);
    }
    if (m_events.GetCount() == 1) {
        _SetEventTimer(500);
    }
    return kOk;
}

int CSmExecutor::UnRegisterEventHandle(unsigned short id)
{
    for (POSITION pos = m_events.GetHeadPosition(); pos;) {
        // The position is kept because GetNext() moves on to the following one before the match is
        // known.
        const POSITION here = pos;
        CMeEvent* event = m_events.GetNext(pos);
        if (event && event->GetId() == id) {
            delete m_events.RemoveAt(here);
            if (m_events.IsEmpty()) {
                _SetEventTimer(0);
            }
            if (id == kNewMessageEvent) {
                // Called after the event has left the list, so the search made there finds nothing
                // and does not come back here.
                SmsDisableAutoReceiving();
            }
            return kOk;
        }
    }
    return setStatus(kErrEventUnknown);
}

int CSmExecutor::_SetEventTimer(int)
{
    return kErrNotSupported;
}

CMeEvent* CSmExecutor::_SearchEvent(unsigned short id)
{
    for (POSITION pos = m_events.GetHeadPosition(); pos;) {
        CMeEvent* event = m_events.GetNext(pos);
        if (event && event->GetId() == id) {
            return event;
        }
    }
    return nullptr;
}

// Matches a line only if it begins with the indication code, and only while an event is registered
// for it. On a match the line is rewritten to its arguments: "+CMTI: "SM",3" with its line end
// becomes " "SM",3". Without a match it is left unchanged.
CMeEvent* CSmExecutor::_SearchEvent(CBuffer& line)
{
    const std::size_t codeLength = std::strlen(kNewMessageCode);
    if (line.GetSize() < codeLength || std::memcmp(line.GetData(), kNewMessageCode, codeLength) != 0) {
        return nullptr;
    }
    CMeEvent* event = _SearchEvent(kNewMessageEvent);
    if (!event) {
        return nullptr;
    }
    std::string text(static_cast<const char*>(line) + codeLength, line.GetSize() - codeLength);
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
    line = text.c_str();
    return event;
}

int CSmExecutor::CheckEvents()
{
    if (const int g = guard()) {
        return g;
    }
    // A callback may run commands, which poll again: the outer poll goes on
    // with what is left instead of nesting.
    if (m_inEvents) {
        return kOk;
    }
    // With no event registered nobody can be notified, so lines kept earlier are dropped.
    if (m_events.IsEmpty()) {
        m_heldLines.clear();
    }
    if (m_heldLines.empty() && !inputPending()) {
        // While nothing is waiting, the callback is called with a null pointer in place of a PDU,
        // once more than 1000 ms have passed since the last such call.
        if (now() - m_idleTick > 1000) {
            m_inEvents = true;
            if (CMeEvent* event = _SearchEvent(kNewMessageEvent)) {
                void* none = nullptr;
                event->Notify(*this, none);
            }
            m_inEvents = false;
            m_idleTick = now();
        }
        return kOk;
    }
    if (m_events.IsEmpty()) {
        return kOk; // left for the next command, whose purge drops it
    }
    m_inEvents = true;
    int result = kOk;
    // The channel is tested on each round because a callback may close the executor.
    for (int handled = 0; handled < kLinesPerPoll && m_channel; ++handled) {
        // Every line waiting now is read before one is handled: handling
        // runs commands, and a command drops the input it finds unread.
        for (int i = 0; i < kLinesPerPoll && inputPending(); ++i) {
            if (_ReadLn(1, &m_command.response, 1000, false) < 0) {
                result = kErrRead;
                break;
            }
            holdLine(std::string(static_cast<const char*>(m_command.response), m_command.response.GetSize()));
        }
        if (result != kOk || m_heldLines.empty()) {
            break;
        }
        const std::string text = std::move(m_heldLines.front());
        m_heldLines.pop_front();
        // A buffer of its own, since reading the message runs commands that overwrite
        // m_command.response.
        CBuffer line(0);
        line.Copy(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
        line.Terminate();
        if (CMeEvent* event = _SearchEvent(line)) {
            // The callback may unregister the event, which deletes the list's object, so the work
            // goes on with a copy.
            const CMeEvent copy(*event);
            _ProcessEvent(copy, line);
        }
    }
    m_inEvents = false;
    return result;
}

void CSmExecutor::holdLine(std::string line)
{
    if (m_heldLines.size() < kHeldLineLimit) {
        m_heldLines.push_back(std::move(line));
    }
}

// Keeps the complete new-message lines of a text for the next poll. From "\r\n+CMTI:
// "SM",3\r\nOK\r\n" only the middle line is held; anything after the last newline is ignored.
void CSmExecutor::holdIndications(std::string_view text)
{
    if (m_events.IsEmpty()) {
        return;
    }
    CBuffer probe(0);
    for (std::size_t start = 0, end = text.find('\n'); end != std::string_view::npos;
         start = end + 1, end = text.find('\n', start)) {
        const std::string_view one = text.substr(start, end + 1 - start);
        // Each line is tested in a scratch buffer, because a match rewrites what it is given; the
        // held line keeps its code for the poll that matches it again.
        probe.Copy(reinterpret_cast<const unsigned char*>(one.data()), static_cast<unsigned>(one.size()));
        probe.Terminate();
        if (_SearchEvent(probe)) {
            holdLine(std::string(one));
        }
    }
}

// Returns the unread rest of the read-ahead first and then what the port has, in the order of
// arrival.
std::string CSmExecutor::takeWaitingInput()
{
    std::string waiting;
    if (m_readPos < m_readAhead.size()) {
        waiting.assign(m_readAhead, m_readPos);
    }
    m_readAhead.clear();
    m_readPos = 0;
    char chunk[4096];
    // Sixteen reads of 4096 bytes, 65536 in all, bound the loop when a device never stops sending.
    for (int i = 0; i < 16 && m_channel && m_channel->IsRxDataPresent(); ++i) {
        const int n = m_channel->Read(chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        waiting.append(chunk, static_cast<std::size_t>(n));
    }
    return waiting;
}

// Reads the announced message and offers it to the callback. A callback that takes the PDU sets
// the pointer to null and owns it from then on; otherwise it is deleted here.
int CSmExecutor::_ProcessEvent(const CMeEvent& event, CBuffer& line)
{
    if (event.GetId() != kNewMessageEvent) {
        return kOk;
    }
    CSmPDU* pdu = nullptr;
    const int result = _ProcEvtNewMessage(line, pdu);
    if (result != kOk || !pdu) {
        return result;
    }
    // Read beforehand, since a callback that takes the PDU may delete it before the removal below.
    const unsigned long handle = pdu->GetHandle();
    void* handed = pdu;
    event.Notify(*this, handed);
    if (handed) {
        // Nobody took it: it stays on the phone for the next listing.
        delete static_cast<CSmPDU*>(handed);
        return kOk;
    }
    // Reached only when the PDU was taken, so a message nobody wanted is never removed from the
    // phone.
    if (m_removeAfterRead) {
        SmsRemove(handle);
    }
    return kOk;
}

int CSmExecutor::_ProcEvtNewMessage(CBuffer& line, CSmPDU*& pdu)
{
    pdu = nullptr;
    std::string text(static_cast<const char*>(line), line.GetSize());
    char* fields[3] = {};
    // Cut in a copy of the line; the first field names the storage and the second holds the
    // message's index there.
    BreakStrQuotes(text.data(), fields, 3, -1);
    const EStorage storage = CStorageName::Lookup(unquoted(fields[0]));
    if (storage == StorageNone) {
        return setStatus(kErrBadStorage);
    }
    auto* read = new (std::nothrow) CSmPDU();
    if (!read) {
        return setStatus(kErrNoMemory);
    }
    // Used just to combine storage and index into a handle in the form SmsRead() expects.
    CSmPDU probe;
    probe.SetHandle(storage, fields[1] ? std::atoi(fields[1]) : 0);
    const int result = SmsRead(probe.GetHandle(), read);
    // SmsRead() reports an empty slot as success, so the size is tested as well. On success the
    // caller owns the PDU, and on any failure pdu stays null.
    if (result != kOk || read->GetPDU().GetSize() == 0) {
        delete read;
        return result != kOk ? result : kErrNoAnswer;
    }
    pdu = read;
    return kOk;
}

bool CSmExecutor::inputPending() const
{
    // Bytes already read ahead count as well: the port may be empty while whole lines still wait
    // in m_readAhead.
    return m_readPos < m_readAhead.size() || (m_channel && m_channel->IsRxDataPresent());
}

// Returns 1 with a byte, 0 when none came within the channel's wait, and a negative value on
// failure or without a channel. The port is read again only once the read-ahead is used up.
int CSmExecutor::readByte(char* byte)
{
    if (m_readPos >= m_readAhead.size()) {
        if (!m_channel) {
            return -1;
        }
        // Whatever has come, in one read; lines are cut from it here.
        char chunk[4096];
        const int n = m_channel->Read(chunk, sizeof chunk);
        if (n <= 0) {
            return n;
        }
        m_readAhead.assign(chunk, static_cast<std::size_t>(n));
        m_readPos = 0;
    }
    *byte = m_readAhead[m_readPos++];
    return 1;
}

// Reads the given number of lines and returns the number of bytes, line ends included. Fewer lines
// give kErrTimeout, but the bytes that did come are still stored in out.
int CSmExecutor::_ReadLn(int lines, CBuffer* out, unsigned timeoutMs, bool append)
{
    if (!out) {
        return setStatus(kErrBadArgument);
    }
    std::string collected;
    int linesRead = 0;
    const std::int64_t start = now();
    int result = 0;
    // Besides the time limit, 2048 collected bytes end the loop, which bounds a stream without
    // newlines. A timeoutMs of 0 means no time limit.
    while (linesRead < lines && collected.size() < static_cast<std::size_t>(kLineLimit)
        && (timeoutMs == 0 || now() - start < static_cast<std::int64_t>(timeoutMs))) {
        char byte = 0;
        // Read waits a few milliseconds for the next byte by itself.
        const int n = readByte(&byte);
        if (n < 0) {
            DebugTrace("Read failed\n");
            result = kErrRead;
            break;
        }
        if (n == 0) {
            continue;
        }
        collected.push_back(byte);
        if (byte == '\n') {
            ++linesRead;
        }
    }
    if (!append) {
        out->Clear();
    }
    out->Append(reinterpret_cast<const unsigned char*>(collected.data()), static_cast<unsigned>(collected.size()));
    out->Terminate();
    if (result != 0) {
        return setStatus(result);
    }
    if (linesRead < lines) {
        return setStatus(kErrTimeout);
    }
    return static_cast<int>(collected.size());
}

// Writes the command and reads until okText or errorText turns up, a limit runs out or the port
// fails. found is set to 1 for okText, 2 for errorText and stays 0 otherwise.
int CSmExecutor::runCommand(Command& command, const char* okText, const char* errorText, int* found)
{
    *found = 0;
    if (!m_events.IsEmpty()) {
        // An indication that came since the last poll would go with the purge.
        holdIndications(takeWaitingInput());
    }
    // Old input is thrown away so that a late answer to an earlier command cannot pass for this
    // one's. The read-ahead must go as well, as the port's purge does not reach it.
    m_channel->Purge();
    m_readAhead.clear();
    m_readPos = 0;
    // Emptied before the write, so that a failed one leaves no old answer
    // to be read as this command's.
    command.response.Clear();
    command.response.Terminate();
    // A PDU may carry settings with credentials: the trace names its length only.
    const bool isPdu = command.text.GetSize() > 0 && command.text[static_cast<int>(command.text.GetSize() - 1)] == 0x1A;
    DebugTrace("Write len %d:%s\n", static_cast<int>(command.text.GetSize()),
        isPdu ? "<PDU>" : static_cast<const char*>(command.text));
    const int size = static_cast<int>(command.text.GetSize());
    const int written = m_channel->Write(command.text.GetData(), size);
    // The status is not set here because the port has already reported its own, more exact code.
    if (written < 0) {
        DebugTrace("Write %d bytes failed\n", size);
        return kErrWrite;
    }
    if (written < size) {
        DebugTrace("Written len (%d) is too short, should be %d\nCheck H/W FlowControl\n", written, size);
        return setStatus(kErrShortWrite);
    }
    m_channel->Flush();
    const std::int64_t start = now();
    std::int64_t lastData = start;
    // A device that keeps talking without ever giving the answer (no modem
    // at all, say a GPS receiver on the port) still ends the command.
    std::int64_t limit = command.totalLimitMs;
    // With the default idle limit of 3000 ms this gives 10 * 3000 = 30000 ms. If both limits are
    // 0, the loop has no time limit.
    if (limit <= 0 && command.idleLimitMs > 0) {
        limit = std::int64_t{kIdleLimitsPerCommand} * command.idleLimitMs;
    }
    while (limit <= 0 || now() - start < limit) {
        const unsigned before = command.response.GetSize();
        int n = 0;
        if (command.lineMode) {
            // One line may take as long as the larger limit: 3000 ms by default, 5000 ms with a
            // total limit of 5000. A line that does not come in that time ends the command, and
            // _ReadLn() has set the status by then.
            const int wait = std::max(command.totalLimitMs, command.idleLimitMs);
            n = _ReadLn(1, &command.response, static_cast<unsigned>(std::max(wait, 0)), true);
            if (n == kErrTimeout) {
                return kErrTimeout;
            }
        } else {
            unsigned char piece[512];
            // One byte is kept back for the terminating NUL: with a capacity of 16384 and 16000
            // bytes held, 383 are asked for. In a full buffer nothing more is read and the idle
            // limit ends the command.
            const unsigned room
                = command.response.GetCapacity() > before + 1 ? command.response.GetCapacity() - before - 1 : 0;
            const int want = static_cast<int>(std::min<unsigned>(sizeof piece, room));
            if (m_readPos < m_readAhead.size()) {
                n = static_cast<int>(
                    std::min<std::size_t>(m_readAhead.size() - m_readPos, static_cast<std::size_t>(want)));
                std::memcpy(piece, m_readAhead.data() + m_readPos, static_cast<std::size_t>(n));
                m_readPos += static_cast<std::size_t>(n);
            } else {
                n = want > 0 ? m_channel->Read(piece, want) : 0;
            }
            if (n > 0) {
                command.response.Append(piece, static_cast<unsigned>(n));
                command.response.Terminate();
            }
        }
        if (n < 0) {
            DebugTrace("Read failed\n");
            return setStatus(kErrRead);
        }
        if (n == 0) {
            // Applies to reading in pieces, where a read without data returns 0; the time is
            // counted from the last data and not from the start.
            if (command.idleLimitMs > 0 && now() - lastData > command.idleLimitMs) {
                break;
            }
            continue;
        }
        lastData = now();
        // The new piece, and before it as much of the earlier ones as an
        // answer cut between two reads may have begun in.
        const auto arrived = [&](const char* text) {
            if (!text || !*text) {
                return false;
            }
            // For "OK\r" this reaches two characters back. If one read ended in "O" at byte 10 and
            // the next brings "K\r", the search starts at 8 and finds the whole text.
            const std::size_t back = std::strlen(text) - 1;
            const std::size_t from = before > back ? before - back : 0;
            const std::string_view recent(
                static_cast<const char*>(command.response) + from, command.response.GetSize() - from);
            return recent.find(text) != std::string_view::npos;
        };
        // Tested before the error text, so an answer holding both counts as a success.
        if (arrived(okText)) {
            *found = 1;
            return kOk;
        }
        if (arrived(errorText)) {
            DebugTrace("!!! Find %s : %s\n", errorText, static_cast<const char*>(command.response));
            *found = 2;
            return kErrFailed;
        }
    }
    DebugTrace("Not found: duration=%d, CMD='%s'\n", static_cast<int>(now() - start),
        isPdu ? "<PDU>" : static_cast<const char*>(command.text));
    return setStatus(kErrTimeout);
}

int CSmExecutor::DoCommand(Command& command, const char* okText, const char* errorText)
{
    if (const int g = guard()) {
        return g;
    }
    // runCommand() sets the status only on failure, so an earlier code is cleared here.
    SetError(kOk);
    int found = 0;
    const int result = runCommand(command, okText, errorText, &found);
    // An indication may arrive in the middle of an answer; it is kept here, before the response is
    // reused.
    holdIndications(std::string_view(static_cast<const char*>(command.response), command.response.GetSize()));
    return result;
}

// Runs the command until its final OK, then cuts the line that follows the prefix into fields. The
// cutting is done inside command.response, so the fields must be used before the command is reset
// or run again.
int CSmExecutor::DoCommand(Command& command, const char* prefix, char** fields, int count, char group)
{
    if (const int g = guard()) {
        return g;
    }
    int found = 0;
    const int result = runCommand(command, "OK\r", "ERROR", &found);
    // Must come before the cutting below, which writes NULs into the response.
    holdIndications(std::string_view(static_cast<const char*>(command.response), command.response.GetSize()));
    if (result != kOk) {
        return result;
    }
    char* answer = command.response;
    if (prefix && *prefix) {
        char* at = std::strstr(answer, prefix);
        // An OK without the expected prefix is no usable answer. SmsRead() meets this case for an
        // empty slot and looks at the response itself to recognise it.
        if (!at) {
            DebugTrace("No prefix '%s' found within '%s'\n", prefix, answer);
            return setStatus(kErrNoAnswer);
        }
        answer = at + std::strlen(prefix);
    }
    if (count > 0 && fields) {
        // Ending the text at the CR keeps the following lines, such as a PDU or the OK, out of the
        // last field.
        char* cr = std::strchr(answer, '\r');
        if (!cr) {
            return setStatus(kErrNoAnswer);
        }
        *cr = 0;
        // The group character chooses the cutter: a double quote for plain fields, a parenthesis
        // for bracketed lists such as those of "AT+CPMS=?". Any other character leaves the fields
        // as the caller set them.
        if (group == '"') {
            BreakStrQuotes(answer, fields, count, -1);
        } else if (group == '(' || group == ')') {
            BreakStrParenthesis(answer, fields, count, -1);
        }
    }
    return setStatus(kOk);
}

} // namespace Briefpost
