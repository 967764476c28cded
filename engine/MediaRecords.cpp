#include "engine/MediaRecords.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

class Keys
{
public:
    explicit Keys(const std::u16string& prefix)
        : m_prefix(prefix)
    { }
    const char16_t* operator()(const char16_t* member)
    {
        m_key = m_prefix + member;
        return m_key.c_str();
    }

private:
    std::u16string m_prefix;
    std::u16string m_key;
};

void readU32(CUnpackageBlk& package, const char16_t* key, std::uint32_t& value)
{
    void* data = nullptr;
    DWORD length = 0;
    if (package.GetData(key, data, length) && length == 4)
        std::memcpy(&value, data, 4);
}

void readText(CUnpackageBlk& package, const char16_t* key, std::u16string& value)
{
    void* data = nullptr;
    DWORD length = 0;
    if (!package.GetData(key, data, length))
        return;
    // A text item is UTF-16 with its NUL; take at most what the item holds.
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::u16string text;
    for (DWORD at = 0; at + 1 < length; at += 2) {
        const auto unit = static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8);
        if (!unit)
            break;
        text += unit;
    }
    value = std::move(text);
}

// A temp-file item: the bytes when present and not empty and the object
// holds none yet; a missing or empty item leaves no bytes.
void readBytes(CUnpackageBlk& package, const char16_t* key, DataBytes& bytes)
{
    void* data = nullptr;
    DWORD length = 0;
    const bool found = package.GetTempFileData(key, data, length);
    if (found && length > 0 && bytes.empty()) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.assign(p, p + length);
    } else if (!found || length == 0) {
        bytes.clear();
    }
    if (found && package.IsEnableTemplate())
        std::free(data);
}

void addU32(CPackageBlk& package, const char16_t* key, std::uint32_t value)
{
    package.Add(key, static_cast<unsigned int>(value));
}

} // namespace

void ME_PICTURE::PackData(const std::u16string& prefix, CPackageBlk& p) const
{
    Keys k(prefix);
    addU32(p, k(u"hHandle"), hHandle);
    p.Add(k(u"szName"), szName.c_str());
    p.Add(k(u"szNewName"), szNewName.c_str());
    p.Add(k(u"szOrgFilePathName"), szOrgFilePathName.c_str());
    addU32(p, k(u"tDate"), tDate);
    addU32(p, k(u"tDateTaken"), tDateTaken);
    addU32(p, k(u"nFileSize"), nFileSize);
    addU32(p, k(u"dwPermission"), dwPermission);
    p.Add(k(u"szUid"), szUid.c_str());
    p.Add(k(u"szFullPathName"), szFullPathName.c_str());
    addU32(p, k(u"nLogoType"), nLogoType);
    p.Add(k(u"szGroup"), szGroup.c_str());
    p.Add(k(u"szPhone"), szPhone.c_str());
    addU32(p, k(u"nRingtone"), nRingtone);
    addU32(p, k(u"nGraphic"), nGraphic);
    addU32(p, k(u"nGroup"), nGroup);
    addU32(p, k(u"nMCC"), nMCC);
    addU32(p, k(u"nMNC"), nMNC);
    addU32(p, k(u"bWriteOnly"), bWriteOnly);
    p.Add(k(u"szMessage"), szMessage.c_str());
    p.Add(k(u"szDescription"), szDescription.c_str());
    addU32(p, k(u"dwFlags"), dwFlags);
    const std::u16string ota = prefix + u"OTA";
    Keys o(ota);
    addU32(p, o(u"nWidth"), image.nWidth);
    addU32(p, o(u"nHeight"), image.nHeight);
    addU32(p, o(u"nDepth"), image.nDepth);
    addU32(p, o(u"nSize"), image.nSize);
    addU32(p, o(u"nFormat"), image.nFormat);
    // The size the members claim, never more than the bytes held.
    const std::uint64_t claimed = image.nSize ? image.nSize : std::uint64_t(image.nWidth) * image.nHeight * 4;
    const auto length = static_cast<DWORD>(std::min<std::uint64_t>(claimed, image.pImage.size()));
    if (length)
        p.AddTempFile(o(u"pImage"), image.pImage.data(), length);
}

void ME_PICTURE::UnpackData(const std::u16string& prefix, CUnpackageBlk& p)
{
    Keys k(prefix);
    readU32(p, k(u"hHandle"), hHandle);
    readText(p, k(u"szName"), szName);
    readText(p, k(u"szNewName"), szNewName);
    readText(p, k(u"szOrgFilePathName"), szOrgFilePathName);
    readU32(p, k(u"tDate"), tDate);
    readU32(p, k(u"tDateTaken"), tDateTaken);
    readU32(p, k(u"nFileSize"), nFileSize);
    readU32(p, k(u"dwPermission"), dwPermission);
    readText(p, k(u"szUid"), szUid);
    readText(p, k(u"szFullPathName"), szFullPathName);
    readU32(p, k(u"nLogoType"), nLogoType);
    readText(p, k(u"szGroup"), szGroup);
    readText(p, k(u"szPhone"), szPhone);
    readU32(p, k(u"nRingtone"), nRingtone);
    readU32(p, k(u"nGraphic"), nGraphic);
    readU32(p, k(u"nGroup"), nGroup);
    readU32(p, k(u"nMCC"), nMCC);
    readU32(p, k(u"nMNC"), nMNC);
    readU32(p, k(u"bWriteOnly"), bWriteOnly);
    readText(p, k(u"szMessage"), szMessage);
    readText(p, k(u"szDescription"), szDescription);
    readU32(p, k(u"dwFlags"), dwFlags);
    const std::u16string ota = prefix + u"OTA";
    Keys o(ota);
    readU32(p, o(u"nWidth"), image.nWidth);
    readU32(p, o(u"nHeight"), image.nHeight);
    readU32(p, o(u"nDepth"), image.nDepth);
    readU32(p, o(u"nSize"), image.nSize);
    readU32(p, o(u"nFormat"), image.nFormat);
    readBytes(p, o(u"pImage"), image.pImage);
}

void ME_MELODY::PackData(const std::u16string& prefix, CPackageBlk& p)
{
    Keys k(prefix);
    addU32(p, k(u"hHandle"), hHandle);
    addU32(p, k(u"dwMdyType"), dwMdyType);
    addU32(p, k(u"dwPermission"), dwPermission);
    p.Add(k(u"szUid"), szUid.c_str());
    p.Add(k(u"szTitle"), szTitle.c_str());
    p.Add(k(u"strNotation"), strNotation.c_str());
    addU32(p, k(u"dwMdyFmt"), dwMdyFmt);
    addU32(p, k(u"nSize"), nSize);
    const auto length = static_cast<DWORD>(std::min<std::size_t>(nSize, pMelodyInfo.size()));
    if (length)
        p.AddTempFile(k(u"pMelodyInfo"), pMelodyInfo.data(), length);
    pMelodyInfo.clear();
}

void ME_MELODY::UnpackData(const std::u16string& prefix, CUnpackageBlk& p)
{
    Keys k(prefix);
    readU32(p, k(u"hHandle"), hHandle);
    readU32(p, k(u"dwMdyType"), dwMdyType);
    readU32(p, k(u"dwPermission"), dwPermission);
    readText(p, k(u"szUid"), szUid);
    readText(p, k(u"szTitle"), szTitle);
    readText(p, k(u"strNotation"), strNotation);
    if (strNotation.size() > kNotationUnits - 1)
        strNotation.resize(kNotationUnits - 1);
    readU32(p, k(u"dwMdyFmt"), dwMdyFmt);
    readU32(p, k(u"nSize"), nSize);
    readBytes(p, k(u"pMelodyInfo"), pMelodyInfo);
}

void ME_VIDEO::PackData(const std::u16string& prefix, CPackageBlk& p) const
{
    Keys k(prefix);
    addU32(p, k(u"hHandle"), hHandle);
    p.Add(k(u"szName"), szName.c_str());
    p.Add(k(u"szNewName"), szNewName.c_str());
    p.Add(k(u"szFullPathName"), szFullPathName.c_str());
    p.Add(k(u"szUid"), szUid.c_str());
    addU32(p, k(u"tDate"), tDate);
    addU32(p, k(u"nFileSize"), nFileSize);
    addU32(p, k(u"dwPermission"), dwPermission);
    addU32(p, k(u"nVideoType"), nVideoType);
    addU32(p, k(u"nWidth"), nWidth);
    addU32(p, k(u"nHeight"), nHeight);
    addU32(p, k(u"dwFlags"), dwFlags);
}

void ME_VIDEO::UnpackData(const std::u16string& prefix, CUnpackageBlk& p)
{
    Keys k(prefix);
    readU32(p, k(u"hHandle"), hHandle);
    readText(p, k(u"szName"), szName);
    readText(p, k(u"szNewName"), szNewName);
    readText(p, k(u"szFullPathName"), szFullPathName);
    readText(p, k(u"szUid"), szUid);
    readU32(p, k(u"tDate"), tDate);
    readU32(p, k(u"nFileSize"), nFileSize);
    readU32(p, k(u"dwPermission"), dwPermission);
    readU32(p, k(u"nVideoType"), nVideoType);
    readU32(p, k(u"nWidth"), nWidth);
    readU32(p, k(u"nHeight"), nHeight);
    readU32(p, k(u"dwFlags"), dwFlags);
}

void ME_APPOBJ::PackData(const std::u16string& prefix, CPackageBlk& p)
{
    Keys k(prefix);
    addU32(p, k(u"hHandle"), hHandle);
    addU32(p, k(u"dwFlags"), dwFlags);
    addU32(p, k(u"nVersionCode"), nVersionCode);
    addU32(p, k(u"nPackageSize"), nPackageSize);
    addU32(p, k(u"nHandleCount"), nHandleCount);
    addU32(p, k(u"nIconSize"), nIconSize);
    p.Add(k(u"szLabel"), szLabel.c_str());
    p.Add(k(u"szPackageName"), szPackageName.c_str());
    p.Add(k(u"szVerName"), szVerName.c_str());
    p.Add(k(u"szSourcDir"), szSourcDir.c_str());
    // Never more than the bytes held, whatever the size members say.
    if (nPackageSize > 0 && !pPackageData.empty())
        p.AddTempFile(
            k(u"pPackageData"), pPackageData.data(), DWORD(std::min<std::size_t>(nPackageSize, pPackageData.size())));
    DataBytes().swap(pPackageData);
    if (nIconSize > 0 && !pIconData.empty())
        p.AddTempFile(k(u"pIconData"), pIconData.data(), DWORD(std::min<std::size_t>(nIconSize, pIconData.size())));
    DataBytes().swap(pIconData);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const std::string digits = std::to_string(i);
        std::u16string name = prefix + u"[Handle";
        name.append(digits.begin(), digits.end());
        name += u"]";
        p.Add(name.c_str(), handles[i].c_str());
    }
}

void ME_APPOBJ::UnpackData(const std::u16string& prefix, CUnpackageBlk& p)
{
    Keys k(prefix);
    readU32(p, k(u"hHandle"), hHandle);
    readU32(p, k(u"dwFlags"), dwFlags);
    readU32(p, k(u"nVersionCode"), nVersionCode);
    readU32(p, k(u"nPackageSize"), nPackageSize);
    readU32(p, k(u"nHandleCount"), nHandleCount);
    readU32(p, k(u"nIconSize"), nIconSize);
    readText(p, k(u"szLabel"), szLabel);
    readText(p, k(u"szPackageName"), szPackageName);
    readText(p, k(u"szVerName"), szVerName);
    readText(p, k(u"szSourcDir"), szSourcDir);
    readBytes(p, k(u"pPackageData"), pPackageData);
    readBytes(p, k(u"pIconData"), pIconData);
    handles.clear();
    // Missing items are skipped; a package cannot hold more items than it
    // has bytes, so a hostile count costs no more than the package's size.
    const std::uint32_t most = std::min<std::uint32_t>(nHandleCount, p.GetPackageSize() / 4);
    for (std::uint32_t i = 0; i < most; ++i) {
        const std::string digits = std::to_string(i);
        std::u16string name = prefix + u"[Handle";
        name.append(digits.begin(), digits.end());
        name += u"]";
        void* data = nullptr;
        DWORD length = 0;
        if (!p.GetData(name.c_str(), data, length))
            continue;
        std::u16string text;
        readText(p, name.c_str(), text);
        handles.push_back(std::move(text));
    }
}

} // namespace engine
