/*
 * Carries one numbered animation between the object and its three outside forms: the four-byte
 * message element, named package fields and an archive. The number -1 gates the message side:
 * GetData, EstimateEncodeSize and Encoder then give nothing, while PackData and Save still write
 * the -1.
 */
#include "datamodel/CSmAnimation.h"

#include <new>

CSmAnimation::CSmAnimation(int index)
    : CSmMedia(SMOBJ_ANIMATION)
    , m_nAnmIdx(index)
{
    m_nUsePos = 1;
}

CSmMedia* CSmAnimation::Clone() const
{
    return new (std::nothrow) CSmAnimation(*this);
}

bool CSmAnimation::GetData(int* index) const
{
    if (!IsPredefAnimation())
        return false;
    if (index)
        *index = m_nAnmIdx;
    return true;
}

bool CSmAnimation::SetData(int index)
{
    CSmMedia::SetData(nullptr, 0);
    m_nAnmIdx = index;
    return true;
}

int CSmAnimation::EstimateEncodeSize(bool inBytes, ME_SMS_ENCODE) const
{
    // Has to agree with the four bytes Encoder writes; counted in bits that is 32.
    const int bytes = IsPredefAnimation() ? 4 : 0;
    return inBytes ? bytes : 8 * bytes;
}

int CSmAnimation::Encoder(ME_SMS_ENCODE, unsigned char*& out, int& room) const
{
    // Room is checked before the first byte is written, so a refused call leaves out and room as
    // they were.
    if (!IsPredefAnimation() || room < 4)
        return 0;
    *out++ = 0x0D;
    *out++ = 0x02;
    *out++ = static_cast<unsigned char>(m_nBeginPos);
    *out++ = static_cast<unsigned char>(m_nAnmIdx % 15);
    room -= 4;
    return 4;
}

bool CSmAnimation::PackData(CxString prefix, CPackageBlk& package) const
{
    bool ok = CSmMedia::PackData(prefix, package);
    return package.Add(sundrix::packageKey(prefix, u".m_nAnmIdx"), m_nAnmIdx) && ok;
}

bool CSmAnimation::UnpackData(CxString prefix, CUnpackageBlk& package)
{
    CSmMedia::UnpackData(prefix, package);
    sundrix::readPackageInt(package, sundrix::packageKey(prefix, u".m_nAnmIdx"), m_nAnmIdx);
    return true;
}

CSmAnimation* CSmAnimation::_IeDecoder(const unsigned char*& cursor)
{
    // Length 2 promises two more bytes, which the caller must have checked are there, as
    // CSmContent::DecodeInfoElement does. The cursor moves only on success.
    if (cursor[0] != 0x0D || cursor[1] != 2)
        return nullptr;
    auto* animation = new (std::nothrow) CSmAnimation(cursor[3]);
    if (!animation)
        return nullptr;
    animation->m_nBeginPos = cursor[2];
    cursor += 4;
    return animation;
}

bool CSmAnimation::Load(CArchive& ar)
{
    int index = 0;
    return loadPositionAnd(ar, index) && SetData(index);
}

bool CSmAnimation::Save(CArchive& ar) const
{
    saveHead(ar);
    ar << m_nAnmIdx;
    return true;
}
