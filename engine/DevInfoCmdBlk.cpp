/*
 * Carries one statistics request from the client to the phone and back. The first callback given
 * to ServeRecord turns the command name into m_nCmd, or refuses it; ExecuteDevInfoCmdBlk then
 * fills m_devStat from the phone, and the second callback packs the statistics and the outcome
 * into the reply.
 */
#include "engine/DevInfoCmdBlk.h"

#include "engine/CMobileEquipment.h"
#include "engine/CmdBlockServer.h"

namespace engine {

namespace {

// The member name follows with no separator, so the brand travels under
// "CDevInfoCmdBlk::m_devStatm_sPhoneBrandName". Adding a dot here would change the key of every
// statistics item.
constexpr char16_t kStatPrefix[] = u"CDevInfoCmdBlk::m_devStat";

void addText(CPackageBlk& reply, const char16_t* member, const std::u16string& text)
{
    CxString k(kStatPrefix);
    k += member;
    reply.Add(k, text.c_str());
}

void addBlock(CPackageBlk& reply, const char16_t* member, const StorageBlock& block)
{
    CxString k(kStatPrefix);
    k += member;
    reply.Add(k, block.data(), DWORD(block.size()));
}

void packStats(const DeviceStatistics& s, CPackageBlk& reply)
{
    addText(reply, u"m_sPhoneBrandName", s.m_sPhoneBrandName);
    addText(reply, u"m_sPhoneManfrName", s.m_sPhoneManfrName);
    addText(reply, u"m_sPhoneModelName", s.m_sPhoneModelName);
    addText(reply, u"m_sPhoneDeviceId", s.m_sPhoneDeviceId);
    addText(reply, u"m_sSysVerName", s.m_sSysVerName);
    addText(reply, u"m_sSysBuildNum", s.m_sSysBuildNum);
    addText(reply, u"m_sSysRadioVerName", s.m_sSysRadioVerName);
    addText(reply, u"m_sSysKernelVerName", s.m_sSysKernelVerName);
    addText(reply, u"m_sAgentVerName", s.m_sAgentVerName);
    addBlock(reply, u"m_intStorage", s.m_intStorage);
    addBlock(reply, u"m_extStorage", s.m_extStorage);
}

} // namespace

void ServeDevInfoCmdBlk(
    CmdBlockServer& server, const CxString& client, const CxString& block, const CxString& command, CUnpackageBlk&)
{
    // Used for the normal reply and handed to the refusal too, so both report under the same two
    // keys.
    const auto addOutcome = [](const CDevInfoCmdBlk& r, CPackageBlk& reply) {
        reply.Add(u"CDevInfoCmdBlk::m_nResult", r.m_nResult);
        reply.Add(u"CDevInfoCmdBlk::m_nLastError", r.m_nLastError);
    };
    server.ServeRecord<CDevInfoCmdBlk>(
        client, block, command, kKindDevInfo,
        [&](CDevInfoCmdBlk& r, CPackageBlk& reply) -> int {
            if (command == u"CMD_DEVIFO_GETSTATS") {
                // Must match the code the executor tests for; with another number the request
                // would end there as unsupported.
                r.m_nCmd = 1;
                return 0;
            }
            return RefuseUnsupported(r, reply, addOutcome);
        },
        [&](CDevInfoCmdBlk& r, CPackageBlk& reply) {
            // Packed without a look at m_nResult. If the phone call filled nothing, the client
            // gets empty texts and zeroed blocks, so it has to judge by the outcome items.
            packStats(r.m_devStat, reply);
            addOutcome(r, reply);
        });
}

bool ExecuteDevInfoCmdBlk(CMobileEquipment* phone, CDevInfoCmdBlk& r)
{
    if (!phone)
        return CompleteWithoutPhone(r);
    if (r.m_nCmd != 1)
        return CompleteUnsupported(r);
    r.m_nResult = phone->GetDeviceStats(r.m_devStat);
    // A success reports 0 whatever the phone's last error holds; the phone is asked for it only
    // after a failure.
    r.m_nLastError = r.m_nResult ? 0 : phone->GetLastError();
    return true;
}

bool CDevInfoCmdBlk::Execute(CMobileEquipment* phone)
{
    return ExecuteDevInfoCmdBlk(phone, *this);
}

} // namespace engine
