/*
 * Holds the raw bytes of a PDU together with separately set facts about them. SetPDU replaces the
 * bytes alone, so SetPDUSize has to be called as well before GetUserData can find the user data;
 * Reset clears both.
 */
#include "gsm/SmPdu.h"

#include <new>

namespace Briefpost {

CSmPDU::CSmPDU()
    : m_bytes(176)
{ }

CSmPDU::CSmPDU(const CSmPDU& other)
    : m_reference(other.m_reference)
    , m_segments(other.m_segments)
    , m_segment(other.m_segment)
    , m_codec(other.m_codec)
    , m_pduSize(other.m_pduSize)
    , m_bytes(512)
    , m_userDataLength(other.m_userDataLength)
    , m_userDataOffset(other.m_userDataOffset)
    , m_handle(other.m_handle)
    , m_state(other.m_state)
{
    m_bytes.Copy(other.m_bytes);
}

CSmPDU& CSmPDU::operator=(const CSmPDU& other)
{
    if (this != &other) {
        m_reference = other.m_reference;
        m_segments = other.m_segments;
        m_segment = other.m_segment;
        m_codec = other.m_codec;
        m_pduSize = other.m_pduSize;
        m_bytes.Copy(other.m_bytes);
        m_userDataLength = other.m_userDataLength;
        m_userDataOffset = other.m_userDataOffset;
        m_handle = other.m_handle;
        m_state = other.m_state;
    }
    return *this;
}

CSmPDU* CSmPDU::New(const CSmPDU* source)
{
    return source ? new (std::nothrow) CSmPDU(*source) : new (std::nothrow) CSmPDU();
}

void CSmPDU::Reset()
{
    m_reference = 0;
    m_segments = 1;
    m_segment = 1;
    m_codec = Codec7Bit;
    m_pduSize = 0;
    m_bytes.Clear();
    m_userDataLength = 0;
    m_userDataOffset = 0;
    m_handle = kNoHandle;
    m_state = StatNone;
}

void CSmPDU::SetHandle(EStorage storage, int index)
{
    // Masking both parts to 16 bits keeps them from overlapping: StoragePhone (1) with index 5
    // gives 0x00010005. StorageNone (-1) puts 0xFFFF in the high half.
    m_handle = ((static_cast<unsigned long>(storage) & 0xFFFF) << 16) | (static_cast<unsigned long>(index) & 0xFFFF);
}

void CSmPDU::SetPDU(const CBuffer& bytes)
{
    m_bytes.Copy(bytes);
}

void CSmPDU::SetPDUSize(int size, int userDataOffset, int userDataLength)
{
    m_pduSize = size;
    m_userDataOffset = userDataOffset;
    m_userDataLength = userDataLength;
}

const unsigned char* CSmPDU::GetUserData(int* userDataLength, int* length) const
{
    const int held = static_cast<int>(m_bytes.GetSize());
    // An offset of 0, as after Reset, means no user data is known. An offset equal to the bytes
    // held passes: with 20 bytes, offset 20 gives length 0, while 21 gives null. On null the out
    // parameters are left untouched.
    if (m_pduSize <= 0 || held < m_pduSize || m_userDataOffset <= 0
        || (m_userDataOffset > held && m_userDataLength != 0) || m_userDataOffset > held) {
        return nullptr;
    }
    // userDataLength gets the figure given to SetPDUSize; length gets the bytes actually held
    // after the offset.
    if (userDataLength) {
        *userDataLength = m_userDataLength;
    }
    if (length) {
        *length = held - m_userDataOffset;
    }
    return m_bytes.GetData() + m_userDataOffset;
}

} // namespace Briefpost
