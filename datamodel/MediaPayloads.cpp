// The picture, ringtone, video, application and device-statistics objects.
#include "datamodel/PackageFields.h"
#include "datamodel/PayloadObjects.h"

#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"

#include <algorithm>
#include <string>

namespace relay {

namespace {

// A picture's members in package order, written and read alike.
template<class Fields, class Members>
void pictureFields(Fields& f, Members& m)
{
    // One list serves both directions: a FieldWriter with a const picture sends each member and a
    // FieldReader stores into it, so a key added or renamed here changes both sides together.
    f.u32(u"hHandle", m.hHandle);
    f.text(u"szName", m.szName);
    f.text(u"szNewName", m.szNewName);
    f.text(u"szOrgFilePathName", m.szOrgFilePathName);
    f.u32(u"tDate", m.tDate);
    f.u32(u"tDateTaken", m.tDateTaken);
    f.u32(u"nFileSize", m.nFileSize);
    f.u32(u"dwPermission", m.dwPermission);
    f.text(u"szUid", m.szUid);
    f.text(u"szFullPathName", m.szFullPathName);
    f.u32(u"nLogoType", m.nLogoType);
    f.text(u"szGroup", m.szGroup);
    f.text(u"szPhone", m.szPhone);
    f.u32(u"nRingtone", m.nRingtone);
    f.u32(u"nGraphic", m.nGraphic);
    f.u32(u"nGroup", m.nGroup);
    f.u32(u"nMCC", m.nMCC);
    f.u32(u"nMNC", m.nMNC);
    f.u32(u"bWriteOnly", m.bWriteOnly);
    f.text(u"szMessage", m.szMessage);
    f.text(u"szDescription", m.szDescription);
    f.u32(u"dwFlags", m.dwFlags);
}

// A picture's image under its own prefix. The data goes with the buffer's
// own length, whatever nSize or the dimensions claim: a length taken from
// them could read past the buffer.
template<class Fields, class Image>
void pictureImageFields(Fields& f, Image& image)
{
    f.u32(u"nWidth", image.nWidth);
    f.u32(u"nHeight", image.nHeight);
    f.u32(u"nDepth", image.nDepth);
    f.u32(u"nSize", image.nSize);
    f.u32(u"nFormat", image.nFormat);
    // An empty image writes no item at all, and on reading the missing key clears pImage.
    f.data(u"pImage", image.pImage);
}

// A ringtone's members before its notation.
template<class Fields, class Members>
void melodyFields(Fields& f, Members& m)
{
    // The notation is left to the callers because it is a fixed array, while FieldReader::text
    // fills a std::u16string.
    f.u32(u"hHandle", m.hHandle);
    f.u32(u"dwMdyType", m.dwMdyType);
    f.u32(u"dwPermission", m.dwPermission);
    f.text(u"szUid", m.szUid);
    f.text(u"szTitle", m.szTitle);
}

// A video's members in package order.
template<class Fields, class Members>
void videoFields(Fields& f, Members& m)
{
    f.u32(u"hHandle", m.hHandle);
    f.text(u"szName", m.szName);
    f.text(u"szNewName", m.szNewName);
    f.text(u"szFullPathName", m.szFullPathName);
    f.text(u"szUid", m.szUid);
    f.u32(u"tDate", m.tDate);
    f.u32(u"nFileSize", m.nFileSize);
    f.u32(u"dwPermission", m.dwPermission);
    f.u32(u"nVideoType", m.nVideoType);
    f.u32(u"nWidth", m.nWidth);
    f.u32(u"nHeight", m.nHeight);
    f.u32(u"dwFlags", m.dwFlags);
}

// An application's members before its data.
template<class Fields, class Members>
void applicationFields(Fields& f, Members& m)
{
    // nHandleCount travels as it stands and is not taken from handles, so the caller must keep the
    // two equal: with 3 handles and a count of 2, three are written but only two are read back.
    f.u32(u"hHandle", m.hHandle);
    f.u32(u"dwFlags", m.dwFlags);
    f.u32(u"nVersionCode", m.nVersionCode);
    f.u32(u"nPackageSize", m.nPackageSize);
    f.u32(u"nHandleCount", m.nHandleCount);
    f.u32(u"nIconSize", m.nIconSize);
    f.text(u"szLabel", m.szLabel);
    f.text(u"szPackageName", m.szPackageName);
    f.text(u"szVerName", m.szVerName);
    f.text(u"szSourcDir", m.szSourcDir);
}

} // namespace

void ME_PICTURE::PackData(const std::u16string& prefix, CPackageBlk& package) const
{
    FieldWriter w(package, prefix);
    pictureFields(w, *this);
    // The image keys join "OTA" straight onto the prefix, with no separator: prefix "P_" gives
    // "P_OTAnWidth". UnpackData must build the same prefix.
    FieldWriter o(package, prefix + u"OTA");
    pictureImageFields(o, ota);
}

// A member whose key is missing keeps its former value, and pImage takes new data only while it is
// empty. Unpack into a fresh object to get just what the package holds.
void ME_PICTURE::UnpackData(const std::u16string& prefix, CUnpackageBlk& package)
{
    FieldReader r(package, prefix);
    pictureFields(r, *this);
    FieldReader o(package, prefix + u"OTA");
    pictureImageFields(o, ota);
}

void ME_MELODY::PackData(const std::u16string& prefix, CPackageBlk& package)
{
    FieldWriter w(package, prefix);
    melodyFields(w, *this);
    // The view spans the whole array, and FieldWriter::text cuts it at the first 0 unit, so even
    // an array without a 0 is read no further than its end.
    w.text(u"strNotation", std::u16string_view(strNotation.data(), strNotation.size()));
    w.u32(u"dwMdyFmt", dwMdyFmt);
    w.u32(u"nSize", nSize);
    // nSize only decides whether the data is sent; the length comes from the buffer. The reset
    // must follow the write, which still reads the bytes. With nSize 0 the buffer is neither sent
    // nor released.
    if (nSize > 0 && !pMelodyInfo.isNull()) {
        w.data(u"pMelodyInfo", pMelodyInfo);
        pMelodyInfo.reset();
    }
}

void ME_MELODY::UnpackData(const std::u16string& prefix, CUnpackageBlk& package)
{
    FieldReader r(package, prefix);
    melodyFields(r, *this);
    // Reading into a local text leaves strNotation untouched when the key is missing.
    std::u16string notation;
    if (r.text(u"strNotation", notation)) {
        // One unit is kept for the closing 0: a text of 1500 units is cut to 1023, and the 0 goes
        // to index 1023.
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
    videoFields(w, *this);
}

void ME_VIDEO::UnpackData(const std::u16string& prefix, CUnpackageBlk& package)
{
    FieldReader r(package, prefix);
    videoFields(r, *this);
}

void ME_APPOBJ::PackData(const std::u16string& prefix, CPackageBlk& package)
{
    FieldWriter w(package, prefix);
    applicationFields(w, *this);
    // Package data and icon are each sent only with a nonzero size member and a buffer,
    // independently of each other. Both are released after the write, so packing the same object
    // again sends the sizes without the data.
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
        w.text(indexedKey(u"[Handle%d]", index++), handle);
}

void ME_APPOBJ::UnpackData(const std::u16string& prefix, CUnpackageBlk& package)
{
    FieldReader r(package, prefix);
    applicationFields(r, *this);
    r.data(u"pPackageData", pPackageData);
    r.data(u"pIconData", pIconData);
    // Unlike the scalar members, the old handles go even when the package brings none; otherwise
    // the new ones would be appended to them.
    handles.clear();
    // The count comes from the reply: no more keys than the package can hold.
    const std::size_t count = std::min<std::size_t>(nHandleCount, r.packageSize() / kMinPackageItemBytes);
    // A reply of 1200 bytes that claims a million handles costs at most 1200 / 12 = 100 lookups. A
    // missing index is skipped and later handles move up, so a position in the list need not equal
    // the number in its key.
    for (std::size_t i = 0; i < count; ++i) {
        std::u16string handle;
        if (r.text(indexedKey(u"[Handle%d]", i), handle))
            handles.push_back(std::move(handle));
    }
}

void ME_DEVSTAT::UnpackData(const std::u16string& prefix, CUnpackageBlk& package)
{
    // The two tables run in parallel: names[i] is read into texts[i]. A new member must take the
    // same place in both, since the loop counts by texts alone.
    std::u16string* const texts[] = {&m_sPhoneBrandName, &m_sPhoneManfrName, &m_sPhoneModelName, &m_sPhoneDeviceId,
        &m_sSysVerName, &m_sSysBuildNum, &m_sSysRadioVerName, &m_sSysKernelVerName, &m_sAgentVerName};
    const char16_t* const names[]
        = {u"m_sPhoneBrandName", u"m_sPhoneManfrName", u"m_sPhoneModelName", u"m_sPhoneDeviceId", u"m_sSysVerName",
            u"m_sSysBuildNum", u"m_sSysRadioVerName", u"m_sSysKernelVerName", u"m_sAgentVerName"};
    // Zeroed first because raw leaves its target alone when the item is missing or has another
    // width.
    m_intStorage.fill(0);
    m_extStorage.fill(0);
    FieldReader r(package, prefix);
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        texts[i]->clear();
        r.text(names[i], *texts[i]);
    }
    // The item must be exactly 56 bytes, the size of the array; one of 55 or 60 bytes is not
    // copied in part but leaves the zeros.
    r.raw(u"m_intStorage", m_intStorage.data(), DWORD(m_intStorage.size()));
    r.raw(u"m_extStorage", m_extStorage.data(), DWORD(m_extStorage.size()));
}

} // namespace relay
