// The state the suite's programs share, one copy for every process of the
// user: a named shared-memory block under the current object namespace
// (VERDIGO_ROOT relocates it), mapped on first use and again after
// compat::setSuiteRoot. Numbers are read and written without locks, each as
// one aligned access; texts and records behind a sequence counter, so a
// reader never sees one half written. Any thread of any process.
#pragma once

#include "commonry_export.h"
#include "compat/commonry/CommonryRecords.h"
#include "compat/win/ChangeCounter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace commonry {

// One shared 32-bit value; reads and writes are single atomic accesses, so
// a loop that tests a flag set by another process sees the change.
class SharedInt
{
public:
    SharedInt() = default;
    SharedInt(const SharedInt&) = delete;
    SharedInt& operator=(const SharedInt&) = delete;

    operator int() const { return m_value.load(); }
    SharedInt& operator=(int value)
    {
        m_value.store(value);
        return *this;
    }
    int operator++() { return m_value.fetch_add(1) + 1; }
    int operator--() { return m_value.fetch_sub(1) - 1; }

private:
    std::atomic<std::int32_t> m_value{0};
};
static_assert(std::atomic<std::int32_t>::is_always_lock_free);
static_assert(sizeof(SharedInt) == 4);

// A shared flag that threads of any process sleep on instead of polling it
// (see SharedState::flagChanges). Read like a SharedInt; written only through
// a FlagRef, whose write wakes them.
class SharedFlag
{
public:
    SharedFlag() = default;
    SharedFlag(const SharedFlag&) = delete;
    SharedFlag& operator=(const SharedFlag&) = delete;

    operator int() const { return m_value.load(); }

private:
    friend class FlagRef;
    std::atomic<std::int32_t> m_value{0};
};
static_assert(sizeof(SharedFlag) == 4);

// A watched flag with its block's change counter: a write that changes the
// flag moves the counter on and wakes its sleepers. What the g_b macros of
// the watched flags give; made and used in one expression, never kept.
class COMMONRY_EXPORT FlagRef
{
public:
    FlagRef(SharedFlag& flag, compat::ChangeCounter changes)
        : m_flag(flag)
        , m_changes(changes)
    { }
    FlagRef(const FlagRef&) = delete;
    FlagRef& operator=(const FlagRef&) = delete;

    operator int() const { return m_flag; }
    FlagRef& operator=(int value);

private:
    SharedFlag& m_flag;
    compat::ChangeCounter m_changes;
};

// A sequence counter in shared memory: odd while a writer is inside. Writers
// of all processes take turns on it; readers copy and retry when a write
// overlapped their copy. The word also names the process inside, so a writer
// that died inside is taken over at once, while a live one that is merely
// slow (a loaded machine deschedules it) is waited for; only one stuck far
// longer than any copy (a stopped process) is given up on.
class COMMONRY_EXPORT SeqLock
{
public:
    // The odd value this writer holds; release with endWrite.
    std::uint32_t beginWrite();
    void endWrite(std::uint32_t held);
    // The even value a copy may start at (a held value past the wait).
    std::uint32_t beginRead() const;
    // True when nothing was written since beginRead gave start.
    bool validate(std::uint32_t start) const;

private:
    // Sequence in the low half, the holding process's id in the high half
    // (zero while even), changed together by one exchange.
    std::atomic<std::uint64_t> m_word{0};
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

namespace detail {

// Shared bytes copied word by word with relaxed atomics, so a copy that
// races a write is only stale (the counter then says so), never undefined.
template<std::size_t Words>
struct SharedWords
{
    std::atomic<std::uint32_t> words[Words];

    void load(void* target, std::size_t bytes) const
    {
        std::uint32_t copy[Words];
        for (std::size_t i = 0; i < Words; ++i)
            copy[i] = words[i].load(std::memory_order_relaxed);
        std::memcpy(target, copy, bytes);
    }
    void store(const void* source, std::size_t bytes)
    {
        std::uint32_t copy[Words] = {};
        std::memcpy(copy, source, bytes);
        for (std::size_t i = 0; i < Words; ++i)
            words[i].store(copy[i], std::memory_order_relaxed);
    }
};

} // namespace detail

// A record of trivially copyable words: read whole, written whole.
template<class T>
class SharedRecord
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    SharedRecord() { store(T{}); }
    SharedRecord(const SharedRecord&) = delete;
    SharedRecord& operator=(const SharedRecord&) = delete;

    // A const copy: assigning to a field of it does not compile.
    const T load() const
    {
        T value;
        for (;;) {
            const std::uint32_t start = m_lock.beginRead();
            m_data.load(&value, sizeof value);
            if (m_lock.validate(start))
                return value;
        }
    }
    void store(const T& value)
    {
        const std::uint32_t held = m_lock.beginWrite();
        m_data.store(&value, sizeof value);
        m_lock.endWrite(held);
    }
    // Read, change and write back as one step among writers.
    template<class Change>
    void update(Change&& change)
    {
        const std::uint32_t held = m_lock.beginWrite();
        T value;
        m_data.load(&value, sizeof value);
        change(value);
        m_data.store(&value, sizeof value);
        m_lock.endWrite(held);
    }

private:
    SeqLock m_lock;
    detail::SharedWords<(sizeof(T) + 3) / 4> m_data;
};

// A NUL-terminated text of at most Capacity - 1 units.
template<std::size_t Capacity>
class SharedText
{
public:
    static constexpr std::size_t capacity = Capacity;

    SharedText() = default;
    SharedText(const SharedText&) = delete;
    SharedText& operator=(const SharedText&) = delete;

    std::u16string str() const
    {
        const Units units = m_units.load();
        return std::u16string(units.data(), std::find(units.begin(), units.end(), u'\0'));
    }
    operator std::u16string() const { return str(); }
    bool empty() const { return str().empty(); }
    // Longer texts are cut to the capacity; null clears.
    void set(const char16_t* text) { set(text ? std::u16string_view(text) : std::u16string_view()); }
    void set(std::u16string_view text)
    {
        Units units{};
        std::copy_n(text.begin(), std::min(text.size(), Capacity - 1), units.begin());
        m_units.store(units);
    }

private:
    using Units = std::array<char16_t, Capacity>;
    SharedRecord<Units> m_units;
};

// The progress of the engine's current transfer: the engine writes it, the
// module's progress dialog reads it and sets the cancel byte.
using SharedProgress = SharedRecord<COMMUNICATION_INFO_DATA>;

inline constexpr int kStatusHistory = 64;
// Room for the web-install hand-over line, with its terminating NUL.
inline constexpr int kWebInstallCapacity = 2048;

struct SharedState
{
    std::uint32_t magic;
    SharedInt initialised;

    SharedInt nEngineStatus;
    // Every change of the engine status, oldest first (a ring of
    // kStatusHistory entries), so other programs can follow it.
    SharedInt nStatusChanges;
    SharedInt statusHistory[kStatusHistory];

    SharedRecord<ME_CAPABILITY> cap;
    // The capability tables (CapabilityTables.h), read and written whole.
    SharedRecord<std::array<std::uint8_t, 16384>> capTables;
    SharedRecord<CONN_CAP_INFO> engineConnCap;
    SharedProgress progress;

    SharedInt bLaunchUIFunction;
    SharedInt bReleaseEnginePort;
    SharedFlag bTerminateThread; // watched: written through terminateThread()
    SharedInt bPanelRunning;
    SharedInt bEnableSyncAlways;
    SharedFlag bRestartPhone; // watched: written through restartPhone()
    SharedInt nPlugInTestCounter;
    SharedInt nRSSI;
    SharedInt nBattery;
    SharedInt bBatteryCharging;
    SharedInt bCablePlugIn;
    SharedInt bEnableNameOrder;
    SharedInt bCacheModify;
    SharedInt nSystemFlag;
    SharedInt nSystemOwner; // process id of the program that set the flag

    SharedText<255> strOperator;
    SharedText<64> szProductName;
    SharedText<64> szTL_Model;
    SharedText<64> szHS_Card;
    SharedText<64> szInterface;
    SharedText<64> szRegSecPhone;
    SharedText<64> szComPort;
    SharedText<64> szOEMName;
    SharedInt nVX_USB;
    SharedInt dwAACCodecCap;
    SharedInt nDrvModel;
    SharedInt nCableType;
    SharedInt bCdmaTarget;
    SharedInt bFileTransOnly;

    SharedRecord<NAMEORDER_INFO> nameOrder;
    SharedText<64> szProductNameHW; // the product name in names the system sees
    SharedText<32> szQueueName; // the product's part of the queue names
    SharedText<64> szEngineQueueName; // the host's queue to the engine
    SharedText<1024> szAppDataPath; // the suite's data folder, no closing separator
    SharedInt UIFontHeightMinus; // the UI font's height (negative: pixels of the glyphs)

    // The web-install hand-over: the launcher panel stores the command line
    // of a web link and raises the flag; the host's sidebar takes the flag
    // and has the module views take the line.
    SharedInt bEnableWebInstall;
    SharedText<kWebInstallCapacity> szWebInstallCmdLine;

    // The words of the watched flags' change counter (compat::ChangeCounter).
    std::uint32_t flagChangeWords[compat::ChangeCounter::kBytes / 4];

    // Moved on by every write that changes a watched flag (bTerminateThread,
    // bRestartPhone), so that a thread that must see them at once sleeps on
    // it instead of polling them. Futex words work on the private fallback
    // block as on the shared one.
    compat::ChangeCounter flagChanges() { return compat::ChangeCounter(flagChangeWords); }
    FlagRef terminateThread() { return FlagRef(bTerminateThread, flagChanges()); }
    FlagRef restartPhone() { return FlagRef(bRestartPhone, flagChanges()); }
};

// The shared block of the current namespace. A block that cannot be mapped
// falls back to one private to this process, so callers never see null.
COMMONRY_EXPORT SharedState& state();
// Empty while state() is the block every program shares; otherwise why it is
// not (this process then works on a private copy no other program sees).
COMMONRY_EXPORT std::string sharedStateProblem();
// This process's pointer to the progress record; it follows the shared
// block unless a caller pointed it elsewhere.
COMMONRY_EXPORT SharedProgress*& progressPointer();
// Copies at most capacity - 1 units of text (NUL-terminated) into target.
COMMONRY_EXPORT void copyText(char16_t* target, std::size_t capacity, const char16_t* text);

} // namespace commonry

// The shared values under the names the suite's code uses.
#define g_nEngineStatus (::commonry::state().nEngineStatus)
#define g_cap (::commonry::state().cap.load())
#define g_EngineConnCap (::commonry::state().engineConnCap.load())
#define g_pCommunicationInfo (::commonry::progressPointer())
#define g_bLaunchUIFunction (::commonry::state().bLaunchUIFunction)
#define g_bReleaseEnginePort (::commonry::state().bReleaseEnginePort)
#define g_bTerminateThread (::commonry::state().terminateThread())
#define g_bPanelRunning (::commonry::state().bPanelRunning)
#define g_bEnableSyncAlways (::commonry::state().bEnableSyncAlways)
#define g_bRestartPhone (::commonry::state().restartPhone())
#define g_nPlugInTestCounter (::commonry::state().nPlugInTestCounter)
#define g_nRSSI (::commonry::state().nRSSI)
#define g_nBattery (::commonry::state().nBattery)
#define g_bBatteryCharging (::commonry::state().bBatteryCharging)
#define g_bCablePlugIn (::commonry::state().bCablePlugIn)
#define g_bEnableNameOrder (::commonry::state().bEnableNameOrder)
#define g_strOperator (::commonry::state().strOperator)
#define g_szProductName (::commonry::state().szProductName)
#define g_szTL_Model (::commonry::state().szTL_Model)
#define g_szHS_Card (::commonry::state().szHS_Card)
#define g_szInterface (::commonry::state().szInterface)
#define g_szRegSecPhone (::commonry::state().szRegSecPhone)
#define g_szComPort (::commonry::state().szComPort)
#define g_szOEMName (::commonry::state().szOEMName)
#define g_nVX_USB (::commonry::state().nVX_USB)
#define g_dwAACCodecCap (::commonry::state().dwAACCodecCap)
#define g_nDrvModel (::commonry::state().nDrvModel)
#define g_nCableType (::commonry::state().nCableType)
#define g_bCdmaTarget (::commonry::state().bCdmaTarget)
#define g_bFileTransOnly (::commonry::state().bFileTransOnly)
#define g_NameOrder (::commonry::state().nameOrder)
#define g_szProductNameHW (::commonry::state().szProductNameHW)
#define g_szQueueName (::commonry::state().szQueueName)
#define g_szEngineQueueName (::commonry::state().szEngineQueueName)
#define g_szAppDataPath (::commonry::state().szAppDataPath.str())
#define g_UIFontHeightMinus (::commonry::state().UIFontHeightMinus)
#define g_bEnableWebInstall (::commonry::state().bEnableWebInstall)
#define g_szWebInstallCmdLine (::commonry::state().szWebInstallCmdLine.str())

// Non-zero while the suite's system flag stands and the program that set it
// is alive; the engine stops when it reads 0.
COMMONRY_EXPORT int CheckSystemExistFlag();
// Set by the program that leads the suite (the launcher panel) at start,
// cleared at its end.
COMMONRY_EXPORT void SetSystemExistFlag(bool set);
// Sets or clears the shared flag that the phone's data changed.
COMMONRY_EXPORT void SetCacheModify(bool modified);
COMMONRY_EXPORT int GetCacheModify();
// Writes the engine status and notes a change in the status history.
COMMONRY_EXPORT void SetEngineStatus(int status);
// The status history: up to kStatusHistory most recent changes, oldest first.
COMMONRY_EXPORT int GetEngineStatusHistory(int* statuses, int capacity);
