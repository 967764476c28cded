/*
 * Turns one formatting record into a fixed six-byte element and back. EstimateEncodeSize, Encoder
 * and _IeDecoder rely on the same layout (identifier, length 4, position, span, format, colour),
 * so a change to one has to be made in all three. PackData and UnpackData carry the format, colour
 * and span under matching keys, after the base class has handled its own part.
 */
#include "datamodel/CSmTextFormat.h"

#include <new>

CSmTextFormat::CSmTextFormat()
    : CSmMedia(SMOBJ_TEXT_FORMAT)
{ }

CSmMedia* CSmTextFormat::Clone() const
{
    return new (std::nothrow) CSmTextFormat(*this);
}

int CSmTextFormat::EstimateEncodeSize(bool inBytes, ME_SMS_ENCODE) const
{
    return inBytes ? 6 : 48;
}

int CSmTextFormat::Encoder(ME_SMS_ENCODE, unsigned char*& out, int& room) const
{
    // Refuses before the first byte is written, so out and room are unchanged when this returns 0.
    if (room < 6)
        return 0;
    *out++ = 0x0A;
    *out++ = 0x04;
    *out++ = static_cast<unsigned char>(m_nBeginPos);
    *out++ = static_cast<unsigned char>(m_nEffectLen);
    *out++ = m_cFormat;
    *out++ = m_cColor;
    room -= 6;
    return 6;
}

bool CSmTextFormat::PackData(CxString prefix, CPackageBlk& package) const
{
    using sundrix::packageKey;
    bool ok = CSmMedia::PackData(prefix, package);
    // Add stands left of ok, so the later fields are still tried after a failure.
    ok = package.Add(packageKey(prefix, u".m_cFormat"), static_cast<int>(m_cFormat)) && ok;
    ok = package.Add(packageKey(prefix, u".m_cColor"), static_cast<int>(m_cColor)) && ok;
    ok = package.Add(packageKey(prefix, u".m_nEffectLen"), m_nEffectLen) && ok;
    return ok;
}

bool CSmTextFormat::UnpackData(CxString prefix, CUnpackageBlk& package)
{
    using sundrix::packageKey;
    CSmMedia::UnpackData(prefix, package);
    sundrix::readPackageByte(package, packageKey(prefix, u".m_cFormat"), m_cFormat);
    sundrix::readPackageByte(package, packageKey(prefix, u".m_cColor"), m_cColor);
    sundrix::readPackageInt(package, packageKey(prefix, u".m_nEffectLen"), m_nEffectLen);
    return true;
}

CSmTextFormat* CSmTextFormat::_IeDecoder(const unsigned char*& cursor)
{
    if (cursor[0] != 0x0A || cursor[1] != 4)
        return nullptr;
    auto* format = new (std::nothrow) CSmTextFormat();
    if (!format)
        return nullptr;
    format->m_nBeginPos = cursor[2];
    format->m_nEffectLen = cursor[3];
    // Drops bit 3 of the format byte: 0x0B is kept as 0x03.
    format->m_cFormat = static_cast<unsigned char>(cursor[4] & ~0x08);
    format->m_cColor = cursor[5];
    cursor += 6;
    return format;
}
