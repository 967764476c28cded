// The picture, ringtone, video, application and device-statistics objects.
#include "datamodel/PackageFields.h"
#include "datamodel/PayloadObjects.h"

#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"

#include <algorithm>
#include <string>

namespace relay {

namespace {

// The smallest item a package can hold (length fields and a 0 unit): no
// count read from a reply may promise more items than that allows.
constexpr DWORD kMinItemBytes = 12;

std::u16string indexed(std::u16string_view pattern, std::size_t index)
{
    std::u16string key(pattern);
    const std::size_t at = key.find(u"%d");
    const std::string number = std::to_string(index);
    key.replace(at, 2, std::u16string(number.begin(), number.end()));
    return key;
}

} // namespace

void ME_PICTURE::PackData(const std::u16string& prefix, CPackageBlk& package) const
{
    FieldWriter w(package, prefix);
    w.u32(u"hHandle", hHandle);
    w.text(u"szName", szName);
    w.text(u"szNewName", szNewName);
    w.text(u"szOrgFilePathName", szOrgFilePathName);
    w.u32(u"tDate", tDate);
    w.u32(u"tDateTaken", tDateTaken);
    w.u32(u"nFileSize", nFileSize);
    w.u32(u"dwPermission", dwPermission);
    w.text(u"szUid", szUid);
    w.text(u"szFullPathName", szFullPathName);
    w.u32(u"nLogoType", nLogoType);
    w.text(u"szGroup", szGroup);
    w.text(u"szPhone", szPhone);
    w.u32(u"nRingtone", nRingtone);
    w.u32(u"nGraphic", nGraphic);
    w.u32(u"nGroup", nGroup);
    w.u32(u"nMCC", nMCC);
    w.u32(u"nMNC", nMNC);
    w.u32(u"bWriteOnly", bWriteOnly);
    w.text(u"szMessage", szMessage);
    w.text(u"szDescription", szDescription);
    w.u32(u"dwFlags", dwFlags);
    FieldWriter o(package, prefix + u"OTA");
    o.u32(u"nWidth", ota.nWidth);
    o.u32(u"nHeight", ota.nHeight);
    o.u32(u"nDepth", ota.nDepth);
    o.u32(u"nSize", ota.nSize);
    o.u32(u"nFormat", ota.nFormat);
    // The buffer's own length, whatever nSize or the dimensions claim: a
    // length taken from them could read past the buffer.
    o.data(u"pImage", ota.pImage);
}

void ME_PICTURE::UnpackData(const std::u16string& prefix, CUnpackageBlk& package)
{
    FieldReader r(package, prefix);
    r.u32(u"hHandle", hHandle);
    r.text(u"szName", szName);
    r.text(u"szNewName", szNewName);
    r.text(u"szOrgFilePathName", szOrgFilePathName);
    r.u32(u"tDate", tDate);
    r.u32(u"tDateTaken", tDateTaken);
    r.u32(u"nFileSize", nFileSize);
    r.u32(u"dwPermission", dwPermission);
    r.text(u"szUid", szUid);
    r.text(u"szFullPathName", szFullPathName);
    r.u32(u"nLogoType", nLogoType);
    r.text(u"szGroup", szGroup);
    r.text(u"szPhone", szPhone);
    r.u32(u"nRingtone", nRingtone);
    r.u32(u"nGraphic", nGraphic);
    r.u32(u"nGroup", nGroup);
    r.u32(u"nMCC", nMCC);
    r.u32(u"nMNC", nMNC);
    r.u32(u"bWriteOnly", bWriteOnly);
    r.text(u"szMessage", szMessage);
    r.text(u"szDescription", szDescription);
    r.u32(u"dwFlags", dwFlags);
    FieldReader o(package, prefix + u"OTA");
    o.u32(u"nWidth", ota.nWidth);
    o.u32(u"nHeight", ota.nHeight);
    o.u32(u"nDepth", ota.nDepth);
    o.u32(u"nSize", ota.nSize);
    o.u32(u"nFormat", ota.nFormat);
    o.data(u"pImage", ota.pImage);
}

void ME_MELODY::PackData(const std::u16string& prefix, CPackageBlk& package)
{
    FieldWriter w(package, prefix);
    w.u32(u"hHandle", hHandle);
    w.u32(u"dwMdyType", dwMdyType);
    w.u32(u"dwPermission", dwPermission);
    w.text(u"szUid", szUid);
    w.text(u"szTitle", szTitle);
    w.text(u"strNotation", std::u16string_view(strNotation.data(), strNotation.size()));
    w.u32(u"dwMdyFmt", dwMdyFmt);
    w.u32(u"nSize", nSize);
    if (nSize > 0 && !pMelodyInfo.isNull()) {
        w.data(u"pMelodyInfo", pMelodyInfo);
        pMelodyInfo.reset();
    }
}

void ME_MELODY::UnpackData(const std::u16string& prefix, CUnpackageBlk& package)
{
    FieldReader r(package, prefix);
    r.u32(u"hHandle", hHandle);
    r.u32(u"dwMdyType", dwMdyType);
    r.u32(u"dwPermission", dwPermission);
    r.text(u"szUid", szUid);
    r.text(u"szTitle", szTitle);
    std::u16string notation;
    if (r.text(u"strNotation", notation)) {
        const std::size_t units = std::min(notation.size(), kNotationUnits - 1);
        std::copy_n(notation.begin(), units, strNotation.begin());
        strNotation[units] = 0;
    }
    r.u32(u"dwMdyFmt", dwMdyFmt);
    r.u32(u"nSize", nSize);
    r.data(u"pMelodyInfo", pMelodyInfo);
}

void ME_VIDEO::PackData(const std::u16string& prefix, CPackageBlk& package) const
{
    FieldWriter w(package, prefix);
    w.u32(u"hHandle", hHandle);
    w.text(u"szName", szName);
    w.text(u"szNewName", szNewName);
    w.text(u"szFullPathName", szFullPathName);
    w.text(u"szUid", szUid);
    w.u32(u"tDate", tDate);
    w.u32(u"nFileSize", nFileSize);
    w.u32(u"dwPermission", dwPermission);
    w.u32(u"nVideoType", nVideoType);
    w.u32(u"nWidth", nWidth);
    w.u32(u"nHeight", nHeight);
    w.u32(u"dwFlags", dwFlags);
}

void ME_VIDEO::UnpackData(const std::u16string& prefix, CUnpackageBlk& package)
{
    FieldReader r(package, prefix);
    r.u32(u"hHandle", hHandle);
    r.text(u"szName", szName);
    r.text(u"szNewName", szNewName);
    r.text(u"szFullPathName", szFullPathName);
    r.text(u"szUid", szUid);
    r.u32(u"tDate", tDate);
    r.u32(u"nFileSize", nFileSize);
    r.u32(u"dwPermission", dwPermission);
    r.u32(u"nVideoType", nVideoType);
    r.u32(u"nWidth", nWidth);
    r.u32(u"nHeight", nHeight);
    r.u32(u"dwFlags", dwFlags);
}

void ME_APPOBJ::PackData(const std::u16string& prefix, CPackageBlk& package)
{
    FieldWriter w(package, prefix);
    w.u32(u"hHandle", hHandle);
    w.u32(u"dwFlags", dwFlags);
    w.u32(u"nVersionCode", nVersionCode);
    w.u32(u"nPackageSize", nPackageSize);
    w.u32(u"nHandleCount", nHandleCount);
    w.u32(u"nIconSize", nIconSize);
    w.text(u"szLabel", szLabel);
    w.text(u"szPackageName", szPackageName);
    w.text(u"szVerName", szVerName);
    w.text(u"szSourcDir", szSourcDir);
    if (nPackageSize > 0 && !pPackageData.isNull()) {
        w.data(u"pPackageData", pPackageData);
        pPackageData.reset();
    }
    if (nIconSize > 0 && !pIconData.isNull()) {
        w.data(u"pIconData", pIconData);
        pIconData.reset();
    }
    std::size_t index = 0;
    for (const std::u16string& handle : handles)
        w.text(indexed(u"[Handle%d]", index++), handle);
}

void ME_APPOBJ::UnpackData(const std::u16string& prefix, CUnpackageBlk& package)
{
    FieldReader r(package, prefix);
    r.u32(u"hHandle", hHandle);
    r.u32(u"dwFlags", dwFlags);
    r.u32(u"nVersionCode", nVersionCode);
    r.u32(u"nPackageSize", nPackageSize);
    r.u32(u"nHandleCount", nHandleCount);
    r.u32(u"nIconSize", nIconSize);
    r.text(u"szLabel", szLabel);
    r.text(u"szPackageName", szPackageName);
    r.text(u"szVerName", szVerName);
    r.text(u"szSourcDir", szSourcDir);
    r.data(u"pPackageData", pPackageData);
    r.data(u"pIconData", pIconData);
    handles.clear();
    // The count comes from the reply: no more keys than the package can hold.
    const std::size_t count = std::min<std::size_t>(nHandleCount, r.packageSize() / kMinItemBytes);
    for (std::size_t i = 0; i < count; ++i) {
        std::u16string handle;
        if (r.text(indexed(u"[Handle%d]", i), handle))
            handles.push_back(std::move(handle));
    }
}

void ME_DEVSTAT::UnpackData(const std::u16string& prefix, CUnpackageBlk& package)
{
    std::u16string* const texts[] = {&m_sPhoneBrandName, &m_sPhoneManfrName, &m_sPhoneModelName, &m_sPhoneDeviceId,
        &m_sSysVerName, &m_sSysBuildNum, &m_sSysRadioVerName, &m_sSysKernelVerName, &m_sAgentVerName};
    const char16_t* const names[]
        = {u"m_sPhoneBrandName", u"m_sPhoneManfrName", u"m_sPhoneModelName", u"m_sPhoneDeviceId", u"m_sSysVerName",
            u"m_sSysBuildNum", u"m_sSysRadioVerName", u"m_sSysKernelVerName", u"m_sAgentVerName"};
    m_intStorage.fill(0);
    m_extStorage.fill(0);
    FieldReader r(package, prefix);
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        texts[i]->clear();
        r.text(names[i], *texts[i]);
    }
    r.raw(u"m_intStorage", m_intStorage.data(), DWORD(m_intStorage.size()));
    r.raw(u"m_extStorage", m_extStorage.data(), DWORD(m_extStorage.size()));
}

} // namespace relay
