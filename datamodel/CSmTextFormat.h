// Text formatting of a message (EMS element 0x0A): alignment, font size and
// style in the format byte, fore- and background in the colour byte, over
// m_nEffectLen characters from its position. One thread at a time.
#pragma once

#include "datamodel/CSmMedia.h"

class SUNDRIX_EXPORT CSmTextFormat : public CSmMedia
{
public:
    CSmTextFormat();
    CSmTextFormat(const CSmTextFormat& other) = default;

    CSmMedia* Clone() const override;
    int EstimateEncodeSize(bool inBytes, ME_SMS_ENCODE encoding) const override;
    int Encoder(ME_SMS_ENCODE encoding, unsigned char*& out, int& room) const override;
    bool PackData(CxString prefix, CPackageBlk& package) const override;
    bool UnpackData(CxString prefix, CUnpackageBlk& package) override;
    void Dump() const override { }

    // cursor at the element's identifier; the element (identifier, length
    // byte and that many bytes) must lie in the caller's buffer. Null for an
    // element this kind does not take; cursor then stays.
    static CSmTextFormat* _IeDecoder(const unsigned char*& cursor);

    unsigned char m_cFormat = 3;
    unsigned char m_cColor = 9;
    int m_nEffectLen = 0;

protected:
    bool packsRawData() const override { return false; }
};
