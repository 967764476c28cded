// The state the suite's programs share, one copy for every process of the
// user: a named shared-memory block under the current object namespace
// (VERDIGO_ROOT relocates it), mapped on first use and again whenever the
// namespace changes. Values are read and written without locks, each as one
// aligned access; any thread of any process.
#pragma once

#include "commonry_export.h"
#include "compat/commonry/CommonryRecords.h"

#include <atomic>
#include <cstdint>
#include <string>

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

    ME_CAPABILITY cap;
    // The capability tables (CapabilityTables.h); the first word is 0 while
    // the engine rewrites them.
    alignas(8) std::uint8_t capTables[16384];
    CONN_CAP_INFO engineConnCap;
    COMMUNICATION_INFO_DATA progress;

    SharedInt bLaunchUIFunction;
    SharedInt bReleaseEnginePort;
    SharedInt bTerminateThread;
    SharedInt bPanelRunning;
    SharedInt bEnableSyncAlways;
    SharedInt bRestartPhone;
    SharedInt nPlugInTestCounter;
    SharedInt nRSSI;
    SharedInt nBattery;
    SharedInt bBatteryCharging;
    SharedInt bCablePlugIn;
    SharedInt bEnableNameOrder;
    SharedInt bCacheModify;
    SharedInt nSystemFlag;
    SharedInt nSystemOwner; // process id of the program that set the flag

    char16_t strOperator[255];
    char16_t szProductName[64];
    char16_t szTL_Model[64];
    char16_t szHS_Card[64];
    char16_t szInterface[64];
    char16_t szRegSecPhone[64];
    char16_t szComPort[64];
    char16_t szOEMName[64];
    SharedInt nVX_USB;
    SharedInt dwAACCodecCap;
    SharedInt nDrvModel;
    SharedInt nCableType;
    SharedInt bCdmaTarget;
    SharedInt bFileTransOnly;

    NAMEORDER_INFO nameOrder;
    char16_t szProductNameHW[64]; // the product name in names the system sees
    char16_t szQueueName[32]; // the product's part of the queue names
    char16_t szEngineQueueName[64]; // the host's queue to the engine
    char16_t szAppDataPath[1024]; // the suite's data folder, no closing separator
    SharedInt UIFontHeightMinus; // the UI font's height (negative: pixels of the glyphs)

    // The web-install hand-over: the launcher panel stores the command line
    // of a web link and raises the flag; the host's sidebar takes the flag
    // and has the module views take the line.
    SharedInt bEnableWebInstall;
    char16_t szWebInstallCmdLine[kWebInstallCapacity];
};

// The shared block of the current namespace. A block that cannot be mapped
// falls back to one private to this process, so callers never see null.
COMMONRY_EXPORT SharedState& state();
// Empty while state() is the block every program shares; otherwise why it is
// not (this process then works on a private copy no other program sees).
COMMONRY_EXPORT std::string sharedStateProblem();
// This process's pointer to the progress record; it follows the shared
// block unless a caller pointed it elsewhere.
COMMONRY_EXPORT COMMUNICATION_INFO_DATA*& progressPointer();
// Copies at most capacity - 1 units of text (NUL-terminated) into target.
COMMONRY_EXPORT void copyText(char16_t* target, std::size_t capacity, const char16_t* text);

} // namespace commonry

// The shared values under the names the suite's code uses.
#define g_nEngineStatus (::commonry::state().nEngineStatus)
#define g_cap (::commonry::state().cap)
#define g_EngineConnCap (::commonry::state().engineConnCap)
#define g_pCommunicationInfo (::commonry::progressPointer())
#define g_bLaunchUIFunction (::commonry::state().bLaunchUIFunction)
#define g_bReleaseEnginePort (::commonry::state().bReleaseEnginePort)
#define g_bTerminateThread (::commonry::state().bTerminateThread)
#define g_bPanelRunning (::commonry::state().bPanelRunning)
#define g_bEnableSyncAlways (::commonry::state().bEnableSyncAlways)
#define g_bRestartPhone (::commonry::state().bRestartPhone)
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
#define g_szAppDataPath (static_cast<const char16_t*>(::commonry::state().szAppDataPath))
#define g_UIFontHeightMinus (::commonry::state().UIFontHeightMinus)
#define g_bEnableWebInstall (::commonry::state().bEnableWebInstall)
#define g_szWebInstallCmdLine (static_cast<const char16_t*>(::commonry::state().szWebInstallCmdLine))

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
