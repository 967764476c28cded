// A predefined animation of a message (EMS element 0x0D) by number; -1 is
// an animation without a number, which is never written. One thread at a time.
#pragma once

#include "datamodel/CSmMedia.h"

class SUNDRIX_EXPORT CSmAnimation : public CSmMedia
{
public:
    explicit CSmAnimation(int index = -1);
    CSmAnimation(const CSmAnimation& other) = default;

    CSmMedia* Clone() const override;
    bool IsPredefAnimation() const { return m_nAnmIdx != -1; }
    virtual bool GetData(int* index) const;
    using CSmMedia::GetData;
    virtual bool SetData(int index);
    using CSmMedia::SetData;
    int GetLength() const override { return m_nAnmIdx == -1 ? m_nRawLength : 0; }
    int EstimateEncodeSize(bool inBytes, ME_SMS_ENCODE encoding) const override;
    int Encoder(ME_SMS_ENCODE encoding, unsigned char*& out, int& room) const override;
    bool PackData(CxString prefix, CPackageBlk& package) const override;
    bool UnpackData(CxString prefix, CUnpackageBlk& package) override;
    void Dump() const override { }

    // As CSmTextFormat::_IeDecoder, for element 0x0D.
    static CSmAnimation* _IeDecoder(const unsigned char*& cursor);

    int m_nAnmIdx;
};
