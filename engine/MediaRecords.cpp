/*
 * Writes four kinds of media record into a package and reads them back, one item per member, each
 * under a key made of the caller's prefix and the member's name. Numbers and texts travel as plain
 * items, byte buffers as temp-file items whose length is capped by the bytes held. A PackData and
 * its UnpackData must spell the keys alike, since the key is all that ties the two sides together.
 * Packing a picture or video leaves the object as it was; packing a melody or application object
 * empties its byte buffers, so those can be sent only once.
 */
#include "engine/MediaRecords.h"

#include "engine/PimBlockItems.h"

#include <algorithm>
#include <cstdlib>

namespace engine {

namespace {

// Joins a fixed prefix to a member name: "Pic" and "szName" give "PicszName". The result points
// into m_key and holds only until the next call on the same object, so use one key per package
// call and a second Keys for a second prefix.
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

// A temp-file item: the bytes when present and not empty and the object
// holds none yet; a missing or empty item leaves no bytes.
void readBytes(CUnpackageBlk& package, const char16_t* key, DataBytes& bytes)
{
    void* data = nullptr;
    DWORD length = 0;
    const bool found = package.GetTempFileData(key, data, length);
    // Bytes already held win over a non-empty item: with 10 bytes held and an item of 20, neither
    // branch runs and the 10 stay. Clear the vector before unpacking to replace its data.
    if (found && length > 0 && bytes.empty()) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.assign(p, p + length);
    } else if (!found || length == 0) {
        bytes.clear();
    }
    // In template mode the buffer is this function's to release, and that has to wait until the
    // copy above is done. Otherwise the pointer is left alone.
    if (found && package.IsEnableTemplate())
        std::free(data);
}

// "<prefix>[Handle<i>]": the application object's handle list.
std::u16string handleKey(const std::u16string& prefix, std::size_t i)
{
    // Decimal digits are ASCII, so each char widens unchanged to char16_t. Prefix "App" and i = 2
    // give "App[Handle2]".
    const std::string digits = std::to_string(i);
    std::u16string key = prefix + u"[Handle";
    key.append(digits.begin(), digits.end());
    key += u"]";
    return key;
}

void addU32(CPackageBlk& package, const char16_t* key, std::uint32_t value)
{
    package.Add(key, static_cast<unsigned int>(value));
}

} // namespace

// Const, so the image bytes stay and the same picture can be packed again. Texts go in through
// c_str(), so one with an embedded NUL is packed only up to it.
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
    // Image members sit under a longer prefix: "P" leads to "POTAnWidth". UnpackData has to build
    // it the same way.
    const std::u16string ota = prefix + u"OTA";
    Keys o(ota);
    addU32(p, o(u"nWidth"), image.nWidth);
    addU32(p, o(u"nHeight"), image.nHeight);
    addU32(p, o(u"nDepth"), image.nDepth);
    addU32(p, o(u"nSize"), image.nSize);
    addU32(p, o(u"nFormat"), image.nFormat);
    // The size the members claim, never more than the bytes held.
    const std::uint64_t claimed = image.nSize ? image.nSize : std::uint64_t(image.nWidth) * image.nHeight * 4;
    // With nSize 0, a 16 x 8 image claims 16 * 8 * 4 = 512 bytes; if pImage holds 300, 300 go out.
    // The width is widened to 64 bits first, since 65536 x 65536 would wrap to 0 in 32.
    const auto length = static_cast<DWORD>(std::min<std::uint64_t>(claimed, image.pImage.size()));
    // A length of 0 adds no item, which readBytes on the receiving side turns into an empty
    // pImage.
    if (length)
        p.AddTempFile(o(u"pImage"), image.pImage.data(), length);
}

void ME_PICTURE::UnpackData(const std::u16string& prefix, CUnpackageBlk& p)
{
    Keys k(prefix);
    ReadItemU32(p, k(u"hHandle"), hHandle);
    ReadItemText(p, k(u"szName"), szName);
    ReadItemText(p, k(u"szNewName"), szNewName);
    ReadItemText(p, k(u"szOrgFilePathName"), szOrgFilePathName);
    ReadItemU32(p, k(u"tDate"), tDate);
    ReadItemU32(p, k(u"tDateTaken"), tDateTaken);
    ReadItemU32(p, k(u"nFileSize"), nFileSize);
    ReadItemU32(p, k(u"dwPermission"), dwPermission);
    ReadItemText(p, k(u"szUid"), szUid);
    ReadItemText(p, k(u"szFullPathName"), szFullPathName);
    ReadItemU32(p, k(u"nLogoType"), nLogoType);
    ReadItemText(p, k(u"szGroup"), szGroup);
    ReadItemText(p, k(u"szPhone"), szPhone);
    ReadItemU32(p, k(u"nRingtone"), nRingtone);
    ReadItemU32(p, k(u"nGraphic"), nGraphic);
    ReadItemU32(p, k(u"nGroup"), nGroup);
    ReadItemU32(p, k(u"nMCC"), nMCC);
    ReadItemU32(p, k(u"nMNC"), nMNC);
    ReadItemU32(p, k(u"bWriteOnly"), bWriteOnly);
    ReadItemText(p, k(u"szMessage"), szMessage);
    ReadItemText(p, k(u"szDescription"), szDescription);
    ReadItemU32(p, k(u"dwFlags"), dwFlags);
    const std::u16string ota = prefix + u"OTA";
    Keys o(ota);
    ReadItemU32(p, o(u"nWidth"), image.nWidth);
    ReadItemU32(p, o(u"nHeight"), image.nHeight);
    ReadItemU32(p, o(u"nDepth"), image.nDepth);
    ReadItemU32(p, o(u"nSize"), image.nSize);
    ReadItemU32(p, o(u"nFormat"), image.nFormat);
    // The bytes are not compared with nSize or the dimensions just read, so code that walks the
    // pixels must bound itself by pImage.size().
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
    // Unlike the picture, nSize 0 has no fallback and sends no data even when bytes are held.
    // nSize 100 with 60 bytes held sends 60.
    const auto length = static_cast<DWORD>(std::min<std::size_t>(nSize, pMelodyInfo.size()));
    if (length)
        p.AddTempFile(k(u"pMelodyInfo"), pMelodyInfo.data(), length);
    // Must follow AddTempFile, which reads from this vector. nSize keeps its value, so a second
    // pack would write the size without the data.
    pMelodyInfo.clear();
}

void ME_MELODY::UnpackData(const std::u16string& prefix, CUnpackageBlk& p)
{
    Keys k(prefix);
    ReadItemU32(p, k(u"hHandle"), hHandle);
    ReadItemU32(p, k(u"dwMdyType"), dwMdyType);
    ReadItemU32(p, k(u"dwPermission"), dwPermission);
    ReadItemText(p, k(u"szUid"), szUid);
    ReadItemText(p, k(u"szTitle"), szTitle);
    ReadItemText(p, k(u"strNotation"), strNotation);
    // Keeps the limit of 1023 units on text that comes from a package; a longer notation loses its
    // tail. PackData does not trim.
    if (strNotation.size() > kNotationUnits - 1)
        strNotation.resize(kNotationUnits - 1);
    ReadItemU32(p, k(u"dwMdyFmt"), dwMdyFmt);
    ReadItemU32(p, k(u"nSize"), nSize);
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
    // Width and height use the bare prefix here, where the picture puts its own under "OTA".
    addU32(p, k(u"nWidth"), nWidth);
    addU32(p, k(u"nHeight"), nHeight);
    addU32(p, k(u"dwFlags"), dwFlags);
}

void ME_VIDEO::UnpackData(const std::u16string& prefix, CUnpackageBlk& p)
{
    Keys k(prefix);
    ReadItemU32(p, k(u"hHandle"), hHandle);
    ReadItemText(p, k(u"szName"), szName);
    ReadItemText(p, k(u"szNewName"), szNewName);
    ReadItemText(p, k(u"szFullPathName"), szFullPathName);
    ReadItemText(p, k(u"szUid"), szUid);
    ReadItemU32(p, k(u"tDate"), tDate);
    ReadItemU32(p, k(u"nFileSize"), nFileSize);
    ReadItemU32(p, k(u"dwPermission"), dwPermission);
    ReadItemU32(p, k(u"nVideoType"), nVideoType);
    ReadItemU32(p, k(u"nWidth"), nWidth);
    ReadItemU32(p, k(u"nHeight"), nHeight);
    ReadItemU32(p, k(u"dwFlags"), dwFlags);
}

void ME_APPOBJ::PackData(const std::u16string& prefix, CPackageBlk& p)
{
    Keys k(prefix);
    addU32(p, k(u"hHandle"), hHandle);
    addU32(p, k(u"dwFlags"), dwFlags);
    addU32(p, k(u"nVersionCode"), nVersionCode);
    addU32(p, k(u"nPackageSize"), nPackageSize);
    // The count is packed as it stands, apart from handles.size(). UnpackData reads no further
    // than this count, so with nHandleCount 2 and three handles the third is written but not read
    // back.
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
    // Swapping with a temporary releases the memory at once, where clear() would keep the
    // capacity. It must come after the bytes were handed over.
    DataBytes().swap(pPackageData);
    if (nIconSize > 0 && !pIconData.empty())
        p.AddTempFile(k(u"pIconData"), pIconData.data(), DWORD(std::min<std::size_t>(nIconSize, pIconData.size())));
    DataBytes().swap(pIconData);
    // Numbering starts at 0 without gaps, matching the loop in UnpackData.
    for (std::size_t i = 0; i < handles.size(); ++i)
        p.Add(handleKey(prefix, i).c_str(), handles[i].c_str());
}

void ME_APPOBJ::UnpackData(const std::u16string& prefix, CUnpackageBlk& p)
{
    Keys k(prefix);
    ReadItemU32(p, k(u"hHandle"), hHandle);
    ReadItemU32(p, k(u"dwFlags"), dwFlags);
    ReadItemU32(p, k(u"nVersionCode"), nVersionCode);
    ReadItemU32(p, k(u"nPackageSize"), nPackageSize);
    ReadItemU32(p, k(u"nHandleCount"), nHandleCount);
    ReadItemU32(p, k(u"nIconSize"), nIconSize);
    ReadItemText(p, k(u"szLabel"), szLabel);
    ReadItemText(p, k(u"szPackageName"), szPackageName);
    ReadItemText(p, k(u"szVerName"), szVerName);
    ReadItemText(p, k(u"szSourcDir"), szSourcDir);
    readBytes(p, k(u"pPackageData"), pPackageData);
    readBytes(p, k(u"pIconData"), pIconData);
    // The list is rebuilt from the package, while the two buffers above keep any bytes they
    // already held.
    handles.clear();
    // Missing items are skipped; a package cannot hold more items than it
    // has bytes, so a hostile count costs no more than the package's size.
    const std::uint32_t most = std::min<std::uint32_t>(nHandleCount, p.GetPackageSize() / 4);
    // A count of 1000000 in a package of 4000 bytes gives 4000 / 4 = 1000 rounds.
    for (std::uint32_t i = 0; i < most; ++i) {
        std::u16string text;
        // A skipped index leaves no gap: items 0 and 2 alone become handles[0] and handles[1], so
        // handles can end up shorter than nHandleCount.
        if (ReadItemText(p, handleKey(prefix, i).c_str(), text))
            handles.push_back(std::move(text));
    }
}

} // namespace engine
