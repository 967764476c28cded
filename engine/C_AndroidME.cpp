/*
 * Runs a session with the agent on an Android phone. Connect tries the last known address, then
 * discovery, and reads the device information that fills the capability record. Requests built
 * here go through transact, which notes a lost link, and most failures pass through MapAgentStatus
 * to become the engine's last error. The channel reports packet progress back to this object,
 * which publishes it in a shared record and picks up the user's cancel there.
 */
#include "engine/C_AndroidME.h"
#include "compat/commonry/Commonry.h"
#include "compat/net/Socket.h"
#include "compat/win/TextCodec.h"
#include "sdk/CxLogMsg.h"

#include "engine/CDroidDiscovery.h"
#include "sdk/CxRegSDK.h"

#include <algorithm>

namespace engine {

namespace {

constexpr std::uint16_t kCmdExtendedInfo = 7;
constexpr std::uint16_t kCmdAppSizes = 507;
constexpr std::uint16_t kCmdMediaFolder = 615;
constexpr std::uint16_t kCmdStorage = 616;
constexpr std::uint32_t kConnViaUsb = 0x10001;
constexpr std::uint32_t kConnViaNetwork = 0x20000;

std::u16string lower(std::u16string text)
{
    // Changes ASCII letters only; other characters stay as they are.
    for (auto& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

// One word of the shared link record; the other stays as it is.
void setLinkWord(int index, std::uint32_t value)
{
    commonry::state().engineConnCap.update([&](CONN_CAP_INFO& link) { link.dwWords[index] = value; });
}

} // namespace

// The default capability is marked valid at once, so the record can be asked for before a phone
// has been read. The manager is chosen from m_options because the parameter has already been moved
// from.
C_AndroidME::C_AndroidME(PhoneOptions options)
    : m_options(std::move(options))
    , m_manager(m_options.manager ? m_options.manager : CDroidManager::Shared())
{
    setLinkWord(0, 0x20004);
    m_capability = MakeDefaultCapability();
    m_capabilityTables = MakeDefaultCapabilityTables();
    m_capabilityValid = 1;
    m_deviceInfo.ToAgentInfo(m_agentInfo);
    m_capability.SetAgentInfo(m_agentInfo);
}

C_AndroidME::~C_AndroidME()
{
    // The channel was given this object as its monitor in OpenLink, so it goes first, while the
    // other members still exist.
    m_channel.reset();
}

// Only a lost link and a cancel keep their own meaning; other results become the error of the
// calling operation family.
int TransactionError(int result, int familyError)
{
    if (result == kErrLinkLost)
        return kErrNotConnected;
    return result == kErrCancelled ? int(kErrCancelledByUser) : familyError;
}

// Returns 0 when the exchange worked; the agent's own verdict is in the reply header and must be
// checked separately. A failed result is replaced by kErrLinkLost when the channel reports the
// link gone, which the error mappings turn into kErrNotConnected.
int C_AndroidME::transact(CAdTransaction& t)
{
    if (!m_channel)
        return kErrConnect;
    const int result = m_channel->Transact(t);
    if (result != 0 && m_channel->LinkLost()) {
        // Every later request would fail the same way; the connection
        // thread drops the session on this, so they are answered at once.
        m_linkLost = true;
        return kErrLinkLost;
    }
    return result;
}

// Closing counts as done whatever the agent answers, so the result is ignored and the last error
// cleared.
int C_AndroidME::closeSession(std::uint16_t command)
{
    CAdTransaction t;
    t.request.Set(command, nullptr, 0);
    transact(t);
    m_lastError = 0;
    return 1;
}

// Returns true only for status 0, and then leaves the last error untouched. Otherwise the error
// comes from the table, or is defaultError for an unlisted status, and an overrideError other than
// -1 beats both. With defaultError 70 and no override, status 7 gives 74 and status 8 gives 70.
// When set is false the last error is not written.
bool C_AndroidME::MapAgentStatus(int status, bool set, int defaultError, int overrideError)
{
    if (status == 0)
        return true;
    int error = defaultError;
    switch (status) {
    case 6:
        error = kErrEndOfList;
        break;
    case 7:
        error = 74;
        break;
    case 9:
        error = 59;
        break;
    case 10:
        error = 84;
        break;
    case 11:
        error = 72;
        break;
    case 16:
        error = 96;
        break;
    case kErrCancelled:
        error = kErrCancelledByUser;
        break;
    case kErrLinkLost:
        error = kErrNotConnected;
        break;
    default:
        break;
    }
    if (overrideError != -1)
        error = overrideError;
    if (set)
        m_lastError = error;
    return false;
}

// ---- link set-up

int C_AndroidME::Connect(const std::u16string&, std::uint32_t connectionFlags)
{
    m_connectionFlags = connectionFlags;
    m_linkLost = false;
    std::uint32_t supported = g_EngineConnCap.dwWords[0];
    m_manager->ReadConnectionType(supported);
    setLinkWord(0, supported);
    std::uint32_t address = 0;
    // The stored address comes first, so discovery runs only when there is none or its link does
    // not open.
    bool linked = m_manager->GetLastAddress(address) && OpenLink(address);
    if (!linked)
        linked = DiscoverAgent(address) != 0;
    if (!linked) {
        setLinkWord(1, 0);
        return 0;
    }
    if (g_pDbgEng)
        g_pDbgEng->LogMsg(u"linked to the agent at %s:%u\n",
            compat::utf8ToUtf16(compat::net::formatAddress(address)).c_str(), unsigned(m_options.agentPort));
    // The loopback address is not stored, so a USB session does not replace the network address
    // remembered for the next Connect.
    if (address == kLoopbackAddress) {
        setLinkWord(1, kConnViaUsb);
    } else {
        setLinkWord(1, kConnViaNetwork);
        m_manager->StoreLastAddress(address);
    }
    return RefreshAfterConnect();
}

int C_AndroidME::OpenLink(std::uint32_t address)
{
    // Loopback uses the port given by LoopbackAgentPort, other addresses the configured agent
    // port. Result 13 is reported as missing permission, other failures as no agent.
    const int result = CreateXfer(m_channel, address,
        address == kLoopbackAddress ? LoopbackAgentPort(m_options.agentPort) : m_options.agentPort, this, *m_manager,
        m_tempFolder, m_options.localAddress, m_options.linkStop);
    if (result != 0)
        return fail(result == 13 ? kErrNoPermission : kErrNoAgent);
    return 1;
}

int C_AndroidME::DiscoverAgent(std::uint32_t& address)
{
    if (!m_manager->IsAutoDiscoveryOn())
        return 0;
    CDroidDiscovery discovery(*m_manager, m_options.discoveryPort);
    if (m_options.interfaces)
        discovery.SetInterfaces(*m_options.interfaces);
    std::vector<CAgentInfo> agents;
    discovery.Discover(agents, 1, m_options.discoveryWaitMs);
    if (agents.empty())
        return fail(kErrNoAgent);
    // Only the first agent found is tried, and address is written only once its link is open, so
    // the caller's value survives a failure.
    if (!OpenLink(agents.front().address))
        return 0;
    address = agents.front().address;
    return 1;
}

int C_AndroidME::Disconnect()
{
    // The flush comes before the reset, while the channel still exists.
    m_photos.Flush();
    m_connectionFlags = 0;
    m_channel.reset();
    m_linkLost = false;
    m_fileCache.clear(); // -- files
    m_fileRoot.reset(); // the next session's phone may be another
    m_lastError = 0;
    return 1;
}

int C_AndroidME::RefreshAfterConnect()
{
    m_lastError = 0;
    // This is the first full read of the phone; if it fails, the last error it set is kept and
    // nothing is written to the registry.
    const ME_CAPABILITY* cap = GetCapability(true);
    if (!cap)
        return 0;
    CxRegSDK reg(HKEY_CURRENT_USER, (std::u16string(kRegistryRoot) + u"\\GUI\\AndroidME").c_str());
    reg.WriteProfileStringW(u"[AppMgr]", u"Model", cap->szModel);
    reg.WriteProfileStringW(u"[AppMgr]", u"IMEI", cap->szDeviceId);
    return 1;
}

const ME_CAPABILITY* C_AndroidME::GetCapability(bool refresh)
{
    if (refresh && !ReadDeviceInfo())
        return nullptr;
    // The refresh has already been done above, so the base is asked only for the record.
    return CMobileEquipment::GetCapability(false);
}

// ---- device information

int C_AndroidME::ReadDeviceInfo()
{
    if (!m_channel)
        return fail(kErrNotConnected);
    if (!ReadDeviceInfoAll(m_deviceInfo))
        return 0;
    m_deviceInfo.ToAgentInfo(m_agentInfo);
    m_capability.SetAgentInfo(m_agentInfo);
    CopyText(m_capability.szModel, 64, m_deviceInfo.m_sPhoneModelName);
    CopyText(m_capability.szModelName, 64, m_deviceInfo.m_sPhoneModelName);
    CopyText(m_capability.szDeviceId, 20, m_deviceInfo.m_sPhoneDeviceId);
    CopyText(m_capability.szSysVersion, 48, m_deviceInfo.m_sSysVerName);
    // The media kinds are the agent's; the file rules are the built-in ones
    // unless the agent names its file types.
    const commonry::CapabilityTables& described = m_deviceInfo.m_capabilities;
    // Starting again from the defaults keeps file types named by a previously read phone from
    // staying in the tables.
    m_capabilityTables = MakeDefaultCapabilityTables();
    m_capabilityTables.images = described.images;
    m_capabilityTables.melodies = described.melodies;
    m_capabilityTables.videos = described.videos;
    if (!described.fileTypes.empty())
        m_capabilityTables.fileTypes = described.fileTypes;
    // Both paths are emptied first, so a folder the agent does not report cannot keep an earlier
    // path. The results are ignored: a missing folder does not fail the device read.
    m_folder11.clear();
    m_folder30.clear();
    ReadMediaFolderPath(11, m_folder11);
    ReadMediaFolderPath(30, m_folder30);
    m_folder11Lower = lower(m_folder11);
    return 1;
}

int C_AndroidME::ReadDeviceInfoAll(AdDeviceInfoEx& info)
{
    if (!m_channel)
        return fail(kErrNotConnected);
    info.Reset();
    const int result = m_channel->GetDeviceInfo(info);
    if (result != 0) {
        // A link that gives no usable description counts as no answer.
        MapAgentStatus(result == 1 ? kErrReceive : result, true, kErrNoResponse, result == 13 ? kErrNoPermission : -1);
        return 0;
    }
    // Version 14 is the lowest that gets the extended request; for 13 the basic description is
    // enough. Once the request is sent, its failure fails the whole read.
    if (info.m_nVersionCode != 0xFFFFFFFFu && info.m_nVersionCode > 13)
        return ReadExtendedInfo(info);
    return 1;
}

int C_AndroidME::ReadExtendedInfo(AdDeviceInfoEx& info)
{
    CAdTransaction t;
    t.request.Set(kCmdExtendedInfo, nullptr, 0);
    const int result = transact(t);
    // A transport failure takes precedence over the reply's status, which counts only when the
    // exchange itself succeeded.
    if (!MapAgentStatus(result != 0 ? result : t.reply.header().status, true, 6))
        return 0;
    ParseExtendedInfoReply(t.reply.memory(), info);
    return 1;
}

int C_AndroidME::ReadMediaFolderPath(std::uint16_t id, std::u16string& path)
{
    Bytes payload;
    PutBeU16(payload, id);
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdMediaFolder, payload);
    const int result = transact(t);
    // Does not set the last error, since the caller treats the path as optional.
    if (result != 0 || t.reply.header().status != 0)
        return 0;
    return ParseMediaFolderReply(t.reply.memory(), path) ? 1 : 0;
}

int C_AndroidME::ReadStorageStats(std::uint8_t selector, StorageStats& stats)
{
    CAdTransaction t;
    t.request.Set(kCmdStorage, &selector, 1);
    const int result = transact(t);
    if (!MapAgentStatus(result != 0 ? result : t.reply.header().status, true, 70))
        return 0;
    return ParseStorageReply(t.reply.memory(), stats) ? 1 : 0;
}

int C_AndroidME::ReadAppSizes(std::array<std::uint64_t, 4>& sizes)
{
    Bytes payload;
    WriteAdString(payload, std::string_view());
    CAdTransaction t;
    t.request.SetFromBuffer(kCmdAppSizes, payload);
    t.SetTimeouts(30000, 30000, -1);
    const int result = transact(t);
    if (!MapAgentStatus(result != 0 ? result : t.reply.header().status, true, 100))
        return 0;
    // An unreadable reply gets the same error as a refused request.
    if (!ParseAppSizesReply(t.reply.memory(), sizes))
        return fail(100);
    return 1;
}

// Combines two storage requests, the app sizes and the identity texts already held in
// m_deviceInfo, which are not read again here. stats is cleared first, so a failure leaves it
// empty.
int C_AndroidME::GetDeviceStats(DeviceStatistics& stats)
{
    stats = DeviceStatistics{};
    StorageStats internal, external;
    if (!ReadStorageStats(0, internal) || !ReadStorageStats(16, external))
        return 0;
    std::array<std::uint64_t, 4> apps{};
    if (!ReadAppSizes(apps))
        return 0;
    const AdDeviceInfoEx& d = m_deviceInfo;
    stats.m_sPhoneBrandName = d.m_sPhoneBrandName;
    stats.m_sPhoneManfrName = d.m_sPhoneManfrName;
    stats.m_sPhoneModelName = d.m_sPhoneModelName;
    stats.m_sPhoneDeviceId = d.m_sPhoneDeviceId;
    stats.m_sSysVerName = d.m_sSysVerName;
    stats.m_sSysBuildNum = d.m_sSysBuildNum;
    stats.m_sSysRadioVerName = d.m_sSysRadioVerName;
    stats.m_sSysKernelVerName = d.m_sSysKernelVerName;
    stats.m_sAgentVerName = d.m_sAgentVerName;
    // The first three app sizes count against internal storage and the fourth against external:
    // sizes 10, 20, 5 and 7 give 35 and 7.
    stats.m_intStorage = MakeStorageBlock(
        internal.state, internal.freeBytes, internal.totalBytes, internal.values, apps[0] + apps[1] + apps[2]);
    stats.m_extStorage
        = MakeStorageBlock(external.state, external.freeBytes, external.totalBytes, external.values, apps[3]);
    return 1;
}

// ---- signal and battery

int C_AndroidME::GetSignal()
{
    if (!m_channel)
        return -2;
    std::int32_t dbm = -1;
    // A reading of -1 counts as no answer, so it too becomes -2.
    if (m_channel->GetSignal(dbm) != 0 || dbm == -1)
        return -2;
    return dbm;
}

int C_AndroidME::GetBattery()
{
    if (!m_channel)
        return -1;
    std::uint32_t level = 0, charging = 0;
    bool answered = m_channel->GetBattery(level, charging, 2) == 0;
    if (!answered) {
        // A failed first request marks the channel for reconnecting and is tried once more. The
        // level and charging state go into members; the return value tells only whether the phone
        // answered.
        m_channel->SetReconnect();
        answered = m_channel->GetBattery(level, charging, 1) == 0;
    }
    if (!answered)
        return -1;
    m_batteryLevel = level;
    m_batteryCharging = charging != 0;
    return -2;
}

// ---- progress monitor

void C_AndroidME::OnConnect(int) { }

void C_AndroidME::OnClose() { }

// Returns 0 when the user has cancelled, else 1, also when there is no shared record to write to.
int C_AndroidME::writeProgress(bool sending, const PacketHeader& header, std::uint64_t done)
{
    commonry::SharedProgress* info = g_pCommunicationInfo;
    if (!info)
        return 1;
    const bool large = (header.flags & kFlagLargePayload) != 0;
    // The sum is made in 64 bits so that a length near the 32-bit limit cannot wrap; the record's
    // fields are then capped to 32 bits, and done never exceeds the total.
    const std::uint64_t total = kPacketHeaderSize + std::uint64_t(header.length);
    // One write: the cancel byte, set by another process's progress dialog,
    // is taken in the same step, so neither side loses the other's change.
    bool cancelled = false;
    info->update([&](COMMUNICATION_INFO_DATA& record) {
        record.bSending = sending ? 1 : 0;
        record.bLargePayload = large ? 1 : 0;
        record.nTotalBytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
        record.nDoneBytes = static_cast<std::uint32_t>(std::min(done, total));
        // Only a large payload takes the cancel. During a small packet the byte stays set, so a
        // later large one can still act on it.
        if (large && record.bCancel != 0) {
            record.bCancel = 0;
            cancelled = true;
        }
    });
    if (cancelled) {
        if (m_channel)
            m_channel->SetReconnect();
        return 0;
    }
    return 1;
}

int C_AndroidME::OnSendProgress(const PacketHeader& header, std::uint64_t done, bool, int)
{
    return writeProgress(true, header, done);
}

int C_AndroidME::OnReceiveProgress(const PacketHeader& header, std::uint64_t done, bool, int)
{
    return writeProgress(false, header, done);
}

} // namespace engine
