#include "compat/commonry/CommonryState.h"

#include "compat/commonry/Commonry.h"

#include "compat/win/NamedObjects.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <list>
#include <mutex>
#include <new>
#include <optional>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace commonry {

namespace {

constexpr char16_t kBlockName[] = u"VX_COMMONRY_SHARED_STATE";
// Creation and first fill of the block happen under this mutex, so no
// process reads the block half filled.
constexpr char16_t kInitMutexName[] = u"VX_COMMONRY_SHARED_INIT";
// "SCX4": texts and records behind sequence counters, the watched flags'
// change counter at the end.
constexpr std::uint32_t kMagic = 0x34584353;

void fillDefaults(SharedState& s)
{
    s.nEngineStatus = 1;
    s.nPlugInTestCounter = 0x7FFFFFFF;
    s.bEnableNameOrder = 1;
    s.nCableType = 4;
    s.szProductName.set(u"Verdigo");
    s.szProductNameHW.set(u"Verdigo");
    s.szQueueName.set(u"VERDIGO");
    s.szEngineQueueName.set(u"PlatformMsgQueue");
    // Under the namespace's VERDIGO_ROOT, as the block is.
    const std::u16string data = compat::dataFolder().u16string();
    // A path that does not fit is left empty rather than cut to another folder.
    if (data.size() < s.szAppDataPath.capacity)
        s.szAppDataPath.set(data);
    s.UIFontHeightMinus = -12;
    s.nameOrder.update([](NAMEORDER_INFO& order) {
        copyText(order.sim, std::size(order.sim), u"{{%%Name%%}}");
        copyText(order.handset, std::size(order.handset), u"{{%%FirstName%%}} {{%%LastName%%}}");
    });
}

struct Mapping
{
    std::string key; // VERDIGO_ROOT the block was mapped under
    compat::SharedMemory memory;
    SharedState* state = nullptr;
};

// One resolution of the namespace; kept until the process ends, so the
// fast path may hand out its block without a lock.
struct Resolved
{
    SharedState* state = nullptr;
    unsigned generation = 0;
};

struct StateRegistry
{
    std::mutex lock;
    std::list<Resolved> resolutions;
    std::atomic<const Resolved*> resolved{nullptr};
    // Earlier namespaces' blocks stay mapped until the process ends, so a
    // reference handed out before a change never dangles.
    std::list<Mapping> mappings;
    Mapping* current = nullptr;
    std::optional<SharedState> fallback;
    SharedProgress* progress = nullptr;
    SharedProgress* progressDefault = nullptr;
    std::string problem; // why the fallback serves, for the current namespace
};

StateRegistry& stateRegistry()
{
    static StateRegistry r;
    return r;
}

std::string namespaceKey()
{
    const char* root = std::getenv("VERDIGO_ROOT");
    return root ? std::string("R") + root : std::string("-");
}

SharedState* mapBlock(compat::SharedMemory& memory, std::string& problem)
{
    compat::NamedMutex gate = compat::NamedMutex::openOrCreate(kInitMutexName);
    const compat::WaitResult waited = gate.isValid() ? gate.wait(5000) : compat::WaitResult::Failed;
    const bool locked = waited == compat::WaitResult::Signaled || waited == compat::WaitResult::Abandoned;
    bool existed = false;
    memory = compat::SharedMemory::openOrCreate(kBlockName, sizeof(SharedState), &existed);
    SharedState* s = nullptr;
    if (memory.isValid() && memory.size() >= sizeof(SharedState)) {
        s = static_cast<SharedState*>(memory.data());
        if (!existed || s->magic != kMagic) {
            s = new (memory.data()) SharedState();
            fillDefaults(*s);
            s->magic = kMagic;
            s->initialised = 1;
        }
    }
    if (locked)
        gate.release();
    if (!s && problem.empty())
        problem = compat::SharedMemory::describeFailure(kBlockName, memory.isValid() ? EINVAL : memory.error());
    return s;
}

SharedState& currentState(StateRegistry& r)
{
    const std::string key = namespaceKey();
    if (r.current && r.current->key == key)
        return *r.current->state;
    // Back to a root mapped before: its block, not a second mapping of it.
    for (Mapping& earlier : r.mappings) {
        if (earlier.key == key) {
            r.current = &earlier;
            r.problem.clear();
            return *earlier.state;
        }
    }
    Mapping& m = r.mappings.emplace_back();
    m.key = key;
    std::string problem;
    m.state = mapBlock(m.memory, problem);
    if (!m.state) {
        r.mappings.pop_back();
        // Said at once: the programs of the suite cannot see each other now.
        if (r.problem != problem)
            reportProblem(compat::utf8ToUtf16(problem) + u"\n");
        r.problem = problem;
        if (!r.fallback) {
            r.fallback.emplace();
            fillDefaults(*r.fallback);
        }
        return *r.fallback;
    }
    r.current = &m;
    r.problem.clear();
    return *m.state;
}

bool processAlive(int pid)
{
    return pid <= 0 || ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

namespace {

// Under r.lock: the block of the current root, resolved again only after
// compat::setSuiteRoot.
SharedState& resolve(StateRegistry& r)
{
    const unsigned generation = compat::rootGeneration();
    const Resolved* resolved = r.resolved.load(std::memory_order_acquire);
    if (resolved && resolved->generation == generation)
        return *resolved->state;
    SharedState& s = currentState(r);
    r.resolved.store(&r.resolutions.emplace_back(Resolved{&s, generation}), std::memory_order_release);
    return s;
}

} // namespace

SharedState& state()
{
    StateRegistry& r = stateRegistry();
    const Resolved* resolved = r.resolved.load(std::memory_order_acquire);
    if (resolved && resolved->generation == compat::rootGeneration())
        return *resolved->state;
    std::lock_guard guard(r.lock);
    return resolve(r);
}

std::string sharedStateProblem()
{
    StateRegistry& r = stateRegistry();
    std::lock_guard guard(r.lock);
    resolve(r);
    return r.problem;
}

SharedProgress*& progressPointer()
{
    StateRegistry& r = stateRegistry();
    std::lock_guard guard(r.lock);
    SharedState& s = resolve(r);
    if (r.progress == r.progressDefault)
        r.progress = &s.progress;
    r.progressDefault = &s.progress;
    return r.progress;
}

FlagRef& FlagRef::operator=(int value)
{
    // Only a change wakes the sleepers: writers set the flags again and again.
    if (m_flag.m_value.exchange(value) != value)
        m_changes.bump();
    return *this;
}

namespace {

// A live writer inside for this long is stuck (a stopped process), not slow:
// far longer than any copy of a few kilobytes takes, even on a loaded machine.
constexpr auto kStuck = std::chrono::seconds(10);

constexpr std::uint32_t sequenceOf(std::uint64_t word)
{
    return static_cast<std::uint32_t>(word);
}

constexpr int holderOf(std::uint64_t word)
{
    return static_cast<int>(word >> 32);
}

std::uint64_t heldBy(std::uint32_t sequence)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(::getpid())) << 32 | sequence;
}

// A held word whose holder is gone, or has sat on it past kStuck.
bool abandoned(std::uint64_t word, std::chrono::steady_clock::time_point since)
{
    const int holder = holderOf(word);
    return (holder > 0 && !processAlive(holder)) || std::chrono::steady_clock::now() - since > kStuck;
}

template<class Done>
void spinUntil(Done&& done)
{
    for (int i = 0; i < 64; ++i)
        if (done())
            return;
    while (!done())
        std::this_thread::yield();
}

} // namespace

std::uint32_t SeqLock::beginWrite()
{
    std::uint64_t seen = m_word.load(std::memory_order_relaxed);
    auto since = std::chrono::steady_clock::now();
    std::uint32_t mine = 0;
    for (;;) {
        if (!(sequenceOf(seen) & 1u)) {
            if (m_word.compare_exchange_weak(
                    seen, heldBy(sequenceOf(seen) + 1), std::memory_order_acquire, std::memory_order_relaxed)) {
                mine = sequenceOf(seen) + 1;
                break;
            }
            continue;
        }
        // Held: wait for it to move, or for its holder to be gone.
        const std::uint64_t held = seen;
        bool gone = false;
        spinUntil([&] {
            seen = m_word.load(std::memory_order_relaxed);
            gone = seen == held && abandoned(held, since);
            return seen != held || gone;
        });
        if (!gone) {
            since = std::chrono::steady_clock::now();
            continue;
        }
        if (m_word.compare_exchange_strong(
                seen, heldBy(sequenceOf(held) + 2), std::memory_order_acquire, std::memory_order_relaxed)) {
            mine = sequenceOf(held) + 2;
            break;
        }
    }
    // The odd value is visible before any of the writes that follow it.
    std::atomic_thread_fence(std::memory_order_release);
    return mine;
}

void SeqLock::endWrite(std::uint32_t held)
{
    m_word.store(held + 1, std::memory_order_release);
}

std::uint32_t SeqLock::beginRead() const
{
    std::uint64_t seen = m_word.load(std::memory_order_acquire);
    if (!(sequenceOf(seen) & 1u))
        return sequenceOf(seen);
    auto since = std::chrono::steady_clock::now();
    for (;;) {
        const std::uint64_t held = seen;
        bool gone = false;
        spinUntil([&] {
            seen = m_word.load(std::memory_order_acquire);
            gone = seen == held && abandoned(held, since);
            return seen != held || gone;
        });
        if (!(sequenceOf(seen) & 1u) || gone)
            break;
        since = std::chrono::steady_clock::now();
    }
    // Still odd: a writer that never came back; what it left is read as it is.
    return sequenceOf(seen);
}

bool SeqLock::validate(std::uint32_t start) const
{
    std::atomic_thread_fence(std::memory_order_acquire);
    return sequenceOf(m_word.load(std::memory_order_relaxed)) == start;
}

void copyText(char16_t* target, std::size_t capacity, const char16_t* text)
{
    if (!target || capacity == 0)
        return;
    std::size_t n = 0;
    if (text)
        while (n + 1 < capacity && text[n])
            ++n;
    std::copy_n(text ? text : u"", n, target);
    target[n] = 0;
}

} // namespace commonry

int CheckSystemExistFlag()
{
    commonry::SharedState& s = commonry::state();
    return s.nSystemFlag != 0 && commonry::processAlive(s.nSystemOwner) ? 1 : 0;
}

void SetSystemExistFlag(bool set)
{
    commonry::SharedState& s = commonry::state();
    s.nSystemOwner = set ? static_cast<int>(::getpid()) : 0;
    s.nSystemFlag = set ? 1 : 0;
}

void SetCacheModify(bool modified)
{
    commonry::state().bCacheModify = modified ? 1 : 0;
}

int GetCacheModify()
{
    return commonry::state().bCacheModify;
}

void SetEngineStatus(int status)
{
    commonry::SharedState& s = commonry::state();
    if (s.nEngineStatus == status && s.nStatusChanges != 0)
        return;
    // One writer (the engine's connection thread): slot first, then the
    // count, then the status, so whoever sees a status finds it in the history.
    const int n = s.nStatusChanges;
    s.statusHistory[n % commonry::kStatusHistory] = status;
    s.nStatusChanges = n + 1;
    s.nEngineStatus = status;
}

int GetEngineStatusHistory(int* statuses, int capacity)
{
    commonry::SharedState& s = commonry::state();
    const int n = s.nStatusChanges;
    const int kept = std::min({n, commonry::kStatusHistory, std::max(capacity, 0)});
    for (int i = 0; i < kept; ++i)
        statuses[i] = s.statusHistory[(n - kept + i) % commonry::kStatusHistory];
    return kept;
}

void ME_CAPABILITY::SetAgentInfo(const AGENT_INFO& info)
{
    nAgentVersionNumber = info.nVersionNumber;
    nAgentVersionCode = info.nVersionCode;
}
