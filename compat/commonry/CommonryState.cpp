#include "compat/commonry/CommonryState.h"

#include "compat/win/NamedObjects.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <new>
#include <optional>
#include <signal.h>
#include <string>
#include <unistd.h>

namespace commonry {

namespace {

constexpr char16_t kBlockName[] = u"VX_COMMONRY_SHARED_STATE";
// Creation and first fill of the block happen under this mutex, so no
// process reads the block half filled.
constexpr char16_t kInitMutexName[] = u"VX_COMMONRY_SHARED_INIT";
constexpr std::uint32_t kMagic = 0x56584353; // "VXCS"

void fillDefaults(SharedState& s)
{
    s.nEngineStatus = 1;
    s.nPlugInTestCounter = 0x7FFFFFFF;
    s.bEnableNameOrder = 1;
    s.nCableType = 4;
    copyText(s.szProductName, std::size(s.szProductName), u"Verdigo");
}

struct Mapping
{
    std::string key; // VERDIGO_ROOT the block was mapped under
    compat::SharedMemory memory;
    SharedState* state = nullptr;
};

struct StateRegistry
{
    std::mutex lock;
    // Earlier namespaces' blocks stay mapped until the process ends, so a
    // reference handed out before a change never dangles.
    std::list<Mapping> mappings;
    Mapping* current = nullptr;
    std::optional<SharedState> fallback;
    COMMUNICATION_INFO_DATA* progress = nullptr;
    COMMUNICATION_INFO_DATA* progressDefault = nullptr;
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
    Mapping& m = r.mappings.emplace_back();
    m.key = key;
    std::string problem;
    m.state = mapBlock(m.memory, problem);
    if (!m.state) {
        r.mappings.pop_back();
        // Said at once: the programs of the suite cannot see each other now.
        if (r.problem != problem)
            std::fprintf(stderr, "verdigo: %s\n", problem.c_str());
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

SharedState& state()
{
    StateRegistry& r = stateRegistry();
    std::lock_guard guard(r.lock);
    return currentState(r);
}

std::string sharedStateProblem()
{
    StateRegistry& r = stateRegistry();
    std::lock_guard guard(r.lock);
    currentState(r);
    return r.problem;
}

COMMUNICATION_INFO_DATA*& progressPointer()
{
    StateRegistry& r = stateRegistry();
    std::lock_guard guard(r.lock);
    SharedState& s = currentState(r);
    if (r.progress == r.progressDefault)
        r.progress = &s.progress;
    r.progressDefault = &s.progress;
    return r.progress;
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
    s.nEngineStatus = status;
    // One writer (the engine's connection thread): slot first, then the count.
    const int n = s.nStatusChanges;
    s.statusHistory[n % commonry::kStatusHistory] = status;
    s.nStatusChanges = n + 1;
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

int GetImgCapCount()
{
    return 0;
}

const std::uint32_t* GetImgCapByIndex(int)
{
    return nullptr;
}

int GetMdyCapCount()
{
    return 0;
}

const std::uint32_t* GetMdyCapByIndex(int)
{
    return nullptr;
}

int GetVideoCapCount()
{
    return 0;
}

const std::uint32_t* GetVideoCapByIndex(int)
{
    return nullptr;
}

const std::uint32_t* GetFLCap()
{
    return nullptr;
}

int GetFLFileTypeCount()
{
    return 0;
}

const std::uint32_t* GetFLFileTypeAttr(int)
{
    return nullptr;
}

int GetFLPLCapCount()
{
    return 0;
}

const std::uint32_t* GetFLPLCapInfo(int)
{
    return nullptr;
}
