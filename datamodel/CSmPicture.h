// A black-and-white picture of a message (EMS elements 0x10 large, 0x11
// small, 0x12 variable), kept as a packed bitmap (CBmpWrp) in the raw data.
// Raw data that is not a whole bitmap counts as no picture. One thread at a
// time.
#pragma once

#include "datamodel/CSmMedia.h"
#include "datamodel/bitmap/CBmpWrp.h"

class SUNDRIX_EXPORT CSmPicture : public CSmMedia
{
public:
    CSmPicture();
    CSmPicture(const CSmPicture& other) = default;

    CSmMedia* Clone() const override;
    virtual bool SetData(const CBmpWrp& bitmap);
    using CSmMedia::SetData;
    int EstimateEncodeSize(bool inBytes, ME_SMS_ENCODE encoding) const override;
    int Encoder(ME_SMS_ENCODE encoding, unsigned char*& out, int& room) const override;
    bool Load(CArchive& ar) override;
    bool Save(CArchive& ar) const override;
    void Dump() const override { }

    // The bitmap in the raw data, or null when there is none or it is
    // shorter than its own header says.
    const CBmpWrp* GetBitmap() const;

    // As CSmTextFormat::_IeDecoder, for elements 0x10, 0x11 and 0x12. An
    // element whose pixels would run past its length byte gives null.
    static CSmPicture* _IeDecoder(const unsigned char*& cursor);

private:
    // Element identifier, width and rows written; false when not encodable.
    bool layout(int& id, int& width, int& rows) const;
};
