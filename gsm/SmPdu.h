// One raw PDU as the phone stores it (service-centre address followed by the
// TPDU), with the facts the executor, encoder and decoder attach to it.
#pragma once

#include "briefpost_export.h"
#include "gsm/Buffer.h"

namespace Briefpost {

enum EStorage : int { StorageNone = -1, StorageSim = 0, StoragePhone = 1, StorageBoth = 2 };
enum ESmStat : int { StatNone = -1, StatUnread = 0, StatRead = 1, StatUnsent = 2, StatSent = 3 };
enum ESmCodec : int { Codec7Bit = 0, Codec8Bit = 1, CodecUcs2 = 2 };

class BRIEFPOST_EXPORT CSmPDU
{
public:
    CSmPDU();
    CSmPDU(const CSmPDU& other);
    CSmPDU& operator=(const CSmPDU& other);
    static CSmPDU* New(const CSmPDU* source);

    void Reset();

    int GetMessageId() const { return m_reference; }
    void SetMessageId(int id) { m_reference = id; }
    int GetSegments() const { return m_segments; }
    void SetSegments(int n) { m_segments = n; }
    int GetCurrentSegmentId() const { return m_segment; }
    void SetCurrentSegmentId(int n) { m_segment = n; }
    ESmCodec GetTextCodec() const { return m_codec; }
    void SetTextCodec(ESmCodec codec) { m_codec = codec; }
    int GetPDUSize() const { return m_pduSize; }
    CBuffer& GetPDU() { return m_bytes; }
    const CBuffer& GetPDU() const { return m_bytes; }
    unsigned long GetHandle() const { return m_handle; }
    void SetHandle(unsigned long handle) { m_handle = handle & 0xFFFFFFFFul; }
    void SetHandle(EStorage storage, int index);
    ESmStat GetStat() const { return m_state; }
    void SetStat(ESmStat state) { m_state = state; }

    void SetPDU(const CBuffer& bytes);
    void SetPDUSize(int size, int userDataOffset, int userDataLength);
    // The user data inside the bytes, or null when the sizes do not allow it.
    const unsigned char* GetUserData(int* userDataLength, int* length) const;

private:
    int m_reference = 0;
    int m_segments = 1;
    int m_segment = 1;
    ESmCodec m_codec = Codec7Bit;
    int m_pduSize = 0;
    CBuffer m_bytes;
    int m_userDataLength = 0;
    int m_userDataOffset = 0;
    unsigned long m_handle = 0xFFFFFFFFul;
    ESmStat m_state = StatNone;
};

// Storage in the high 16 bits, index in the low 16; 0xFFFFFFFF is none.
constexpr unsigned long kNoHandle = 0xFFFFFFFFul;
inline EStorage StorageOfHandle(unsigned long handle)
{
    return handle == kNoHandle ? StorageNone : static_cast<EStorage>(static_cast<short>(handle >> 16));
}
inline int IndexOfHandle(unsigned long handle)
{
    return static_cast<int>(handle & 0xFFFF);
}

} // namespace Briefpost
